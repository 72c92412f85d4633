/*
 * Stacks the title bar over a row of sidebar and page without gaps, giving spare height to the row
 * and spare width to the page.
 */
#include "app/layout/app_shell.h"

#include "app/layout/app_sidebar.h"
#include "app/root/app_title_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace norvale::app {

AppShell::AppShell(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("app-shell"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppTitleBar(this));
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new AppSidebar(this);
    row->addWidget(m_sidebar);
    // A null child leaves the sidebar alone in the row, and child() then returns null.
    if (m_child != nullptr) {
        m_child->setParent(this);
        row->addWidget(m_child, 1);
    }
    column->addLayout(row, 1);
}

} // namespace norvale::app
