#pragma once

// Stand-ins for the pages still to be built: each names its location and its page, keyed as the
// page will be, and lists the arguments the route gave it.

#include "platform/router/router.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace norvale::app {

using PlaceholderArguments = QList<QPair<QString, QString>>;

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    // `location` as shown, `page` the page's type name; a page of its own gets the title bar.
    PlaceholderPage(const QString& location, const QString& page, const QString& key,
                    PlaceholderArguments arguments = {}, bool withTitleBar = false,
                    QWidget* parent = nullptr);

    // "<location> · <page>".
    QString title() const;
    std::optional<QString> argument(const QString& name) const;

private:
    QString m_title;
    PlaceholderArguments m_arguments;
};

} // namespace norvale::app
