#pragma once

#include "kit/app_icons.h"
#include "kit/widgets/pressable.h"

#include <QWidget>

#include <functional>

namespace norvale::app {

// One window button of the title bar: 44 by 32, the icon at its size, the tooltip as its label.
// While hovered it is filled (the error colour with a white icon for the close button, the primary
// text colour at 8 % for the others); otherwise transparent with the icon in the primary text colour.
// As a window's caption buttons are, it is for the pointer only: it takes no keyboard focus.
class TitleBarButton : public kit::Pressable {
    Q_OBJECT
public:
    TitleBarButton(kit::AppIcon icon, qreal iconSize, const QString& tooltip, bool isClose,
                   std::function<void()> onPressed, QWidget* parent = nullptr);

    kit::AppIcon icon() const { return m_icon; }
    qreal iconSize() const { return m_iconSize; }
    bool isClose() const { return m_isClose; }
    bool hovered() const { return isHovered(); }

    QSize sizeHint() const override { return {44, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::AppIcon m_icon;
    qreal m_iconSize;
    bool m_isClose;
};

// The window's own title bar (key window-title-bar), 32 high: the logo mark, a drag area that moves
// the window (a double click toggles maximised) and the minimise, maximise and close buttons, all
// driving windowManager().
class AppTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit AppTitleBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace norvale::app
