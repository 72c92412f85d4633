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

namespace norvale::shell {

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

// The one page of the five settings sections (key settings-section-host): its content (keyed
// page-settings-<section>) is swapped when the router moves to another section.
class SettingsSectionPlaceholder : public QWidget, public platform::RoutedPage {
    Q_OBJECT
public:
    explicit SettingsSectionPlaceholder(const platform::RouteMatch& match, QWidget* parent = nullptr);

    void routeUpdated(const platform::RouteMatch& match) override;

    const QString& location() const { return m_location; }
    const std::optional<QString>& errorCode() const { return m_errorCode; }
    const std::optional<QString>& meetingId() const { return m_meetingId; }
    QWidget* content() const { return m_content; }

private:
    void showSection(const platform::RouteMatch& match);

    QString m_location;
    std::optional<QString> m_errorCode;
    std::optional<QString> m_meetingId;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace norvale::shell
