#pragma once

#include <QProxyStyle>

namespace norvale::kit {

// The one style of the program's widgets on every system: Qt's Fusion with its own palette, so the
// sliders, radios, check boxes and buttons look and measure the same on Windows as on Linux, with
// the kit's theme on top. It draws no focus rectangle: the kit's ring (FocusRing) is the one mark
// of the keyboard's focus, and a clicked button shows none.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Makes AppStyle the application's style and its standard palette the application's; nothing while
// the style it made is the application's. Called before the first widget is made where it can be, so that no
// system style is loaded at all.
void useAppStyle();

} // namespace norvale::kit
