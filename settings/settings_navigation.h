#pragma once

#include "kit/app_icons.h"
#include "kit/widgets/pressable.h"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace norvale::settings {

// The column of section entries (208 wide), keyed settings-nav-<segment>. The entry whose path
// equals the location is selected: filled, primary colour, semibold. A tap replaces the location
// with the entry's path (never pushes).
class SettingsNavigation : public QWidget {
    Q_OBJECT
public:
    explicit SettingsNavigation(const QString& location, QWidget* parent = nullptr);

    void setLocation(const QString& location);
    // The path of the selected entry; empty when none is.
    QString selectedPath() const;

private:
    struct Entry {
        QString path;
        kit::Pressable* row = nullptr;
        QWidget* fill = nullptr;
        kit::AppIconView* icon = nullptr;
        QLabel* label = nullptr;
    };
    void restyle();

    QString m_location;
    std::vector<Entry> m_entries;
};

} // namespace norvale::settings
