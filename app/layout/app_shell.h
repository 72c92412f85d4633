#pragma once

#include <QWidget>

namespace norvale::app {

class AppSidebar;

// The frame of every shell page (key app-shell): the application's title bar on top, below it the
// sidebar on the left and `child` (the routed page area) on the right.
class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(QWidget* child, QWidget* parent = nullptr);

    AppSidebar* sidebar() const { return m_sidebar; }
    QWidget* child() const { return m_child; }

private:
    AppSidebar* m_sidebar;
    QWidget* m_child;
};

} // namespace norvale::app
