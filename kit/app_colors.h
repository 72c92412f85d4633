#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

namespace norvale::kit {

// One shadow under a card: colour, offset, blur and spread in logical pixels.
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    bool operator==(const BoxShadow&) const = default;
};

using BoxShadowList = QList<BoxShadow>;

// The application palette: 25 colours followed by 4 shadow lists, always in this order. The
// default member values are the palette every screen uses unless a theme carries another one.
struct AppColors {
    QColor titleBarBackground{0xF2, 0xF2, 0xF7};      // 1: title bar and sidebar background
    QColor primaryText{0x1D, 0x1D, 0x1F};             // 2: primary text and icons
    QColor border{0xE5, 0xE5, 0xEA};                  // 3: borders (title bar bottom edge)
    QColor secondaryBorder{0xE5, 0xE5, 0xEA};         // 4: secondary borders (navigation)
    QColor text{0x1D, 0x1D, 0x1F};                    // 5: text (second role)
    QColor success{0x34, 0xC7, 0x59};                 // 6: success icon, status dots
    QColor white{0xFF, 0xFF, 0xFF};                   // 7
    QColor successBackground{0xE9, 0xF9, 0xEE};       // 8
    QColor successTint{0x34, 0xC7, 0x59, 0x33};       // 9: success at 20 %
    QColor successText{0x2E, 0x7D, 0x4F};             // 10
    QColor warning{0xFF, 0x95, 0x00};                 // 11
    QColor warningBackground{0xFF, 0x95, 0x00, 0x14}; // 12: warning at 8 %
    QColor warningBorder{0xFF, 0x95, 0x00, 0x33};     // 13: warning at 20 %
    QColor warningText{0xB4, 0x5F, 0x0E};             // 14
    QColor dangerBackground{0xFF, 0xEC, 0xEA};        // 15
    QColor dangerText{0xD7, 0x00, 0x15};              // 16
    QColor sidePanelBackground{0xF2, 0xF2, 0xF7};     // 17
    QColor secondaryText{0x6E, 0x6E, 0x73};           // 18: secondary text and icons
    QColor subtleSurface{0xF7, 0xF7, 0xFA};           // 19: input fills
    QColor settingsIcon{0x1D, 0x1D, 0x1F};            // 20: icons of settings rows
    QColor accentHighlight{0x2E, 0x9B, 0xFF};         // 21
    QColor infoBackground{0xEA, 0xF3, 0xFF};          // 22
    QColor infoText{0x0A, 0x6F, 0xE4};                // 23
    QColor subtleDivider{0xED, 0xED, 0xF0};           // 24
    QColor pressedOverlay{0x1D, 0x1D, 0x1F, 0x14};    // 25

    BoxShadowList cardShadow{{QColor(0, 0, 0, 0x0A), QPointF(0, 1), 3, 0},
                             {QColor(0, 0, 0, 0x0F), QPointF(0, 4), 12, 0}}; // 26: drawn under cards
    BoxShadowList raisedShadow{{QColor(0, 0, 0, 0x0F), QPointF(0, 2), 6, 0},
                               {QColor(0, 0, 0, 0x14), QPointF(0, 8), 24, 0}};        // 27
    BoxShadowList popoverShadow{{QColor(0, 0, 0, 0x1F), QPointF(0, 12), 32, -4}};     // 28
    BoxShadowList focusShadow{{QColor(0x00, 0x7A, 0xFF, 0x33), QPointF(0, 0), 0, 3}}; // 29

    // Each colour interpolated linearly towards `other` at `t` (channels rounded and kept within
    // 0..255); each shadow list is this palette's below t = 0.5 and `other`'s from there on, also
    // when t is not a number (colours then take `other`'s values too). No `other`: this palette.
    AppColors lerp(const AppColors* other, double t) const;

    bool operator==(const AppColors&) const = default;
};

// The palette used whenever a theme carries none.
const AppColors& defaultAppColors();

// The linear interpolation of two colours, channel by channel (alpha included).
QColor lerpColor(const QColor& from, const QColor& to, double t);

} // namespace norvale::kit
