#pragma once

#include "kit/app_colors.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <optional>

class QAbstractScrollArea;
class QLabel;
class QWidget;

namespace norvale::kit {

// The colour roles screens take from the theme (besides the palette).
struct AppColorScheme {
    QColor primary{0x00, 0x7A, 0xFF};
    QColor onPrimary{0xFF, 0xFF, 0xFF};
    QColor secondaryContainer{0xEC, 0xEC, 0xF1}; // tonal buttons
    QColor onSecondaryContainer{0x1D, 0x1D, 0x1F};
    QColor error{0xFF, 0x3B, 0x30};
    QColor onError{0xFF, 0xFF, 0xFF};
    QColor errorContainer{0xFF, 0xEC, 0xEA};
    QColor onErrorContainer{0xD7, 0x00, 0x15};
    QColor surface{0xFF, 0xFF, 0xFF};
    QColor onSurface{0x1D, 0x1D, 0x1F};
    QColor onSurfaceVariant{0x6E, 0x6E, 0x73};
    QColor surfaceContainerHighest{0xEC, 0xEC, 0xF0};
    QColor outline{0xAE, 0xAE, 0xB2};
    QColor outlineVariant{0xC7, 0xC7, 0xCC};
    QColor scrim{0x00, 0x00, 0x00};
    QColor background{0xFF, 0xFF, 0xFF};

    bool operator==(const AppColorScheme&) const = default;
};

// The application's light theme: colour scheme, fonts, the sizes of dialogs, fields and buttons,
// and the palette extension.
struct AppTheme {
    AppColorScheme scheme;
    // Asked in this order; the first one present on the machine draws the text.
    QStringList fontFamilies{QStringLiteral("AlibabaPuHuiTi"), QStringLiteral("SourceHanSansSC"),
                             QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"),
                             QStringLiteral("Noto Sans CJK SC")};
    QStringList monoFontFamilies{QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
                                 QStringLiteral("Noto Sans Mono CJK SC")};
    int bodyPixelSize = 15;
    // The size of the application's font, what a widget that keeps no font from its parent draws in:
    // the size of the platform's default on Linux (9 pt at 96 DPI).
    int applicationPixelSize = 12;

    int dialogWidth = 560;
    qreal dialogRadius = 16;
    int dialogTitlePixelSize = 16;
    int dialogContentPixelSize = 13;

    qreal fieldRadius = 10;
    int fieldPixelSize = 15;

    int buttonPixelSize = 13;
    int buttonMinWidth = 64;
    int buttonMinHeight = 40;
    qreal buttonRadius = 10;

    // The palette extension; none means the default palette.
    std::optional<AppColors> colors = AppColors{};

    // A font in the application's families at a pixel size and weight.
    QFont font(int pixelSize, QFont::Weight weight = QFont::Normal) const;
    // The same in the monospaced families.
    QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal) const;

    bool operator==(const AppTheme&) const = default;
};

// The application's theme; pure, the same value on every call.
AppTheme buildAppTheme();

// Opens the faces the first screens write in: the theme's font at its demi-bold and regular
// weights, for Latin and Chinese text. The first use of a font is slow under wine: a weight the
// family lacks (demi-bold) makes Qt read every installed family once, a list of several families
// makes it look for fallbacks among all of them, and each weight's CJK face file costs a quarter of
// a second when first opened. Demi-bold first, so that the one reading of all families serves the
// fallbacks too; done on a thread of its own while the UI thread makes the window, it is over
// before the first screen asks. Safe on any thread.
void openThemeFaces();

// Makes `theme` the theme of `root` and everything inside it: sets the widget's font and palette and
// lets appThemeOf find it from any descendant. Calling it again replaces the theme. Makes the
// application's theme's font at its application size the application's font too: a widget below a
// style sheet keeps no font from its parent (Qt's style sheets cut the inheritance) and would draw
// in the platform's default, another family and size on every system.
void applyAppTheme(QWidget* root, const AppTheme& theme = buildAppTheme());

// The theme of the nearest ancestor of `context` (itself included) that has one, else the
// application's theme.
const AppTheme& appThemeOf(const QWidget* context);

// The theme's palette, or the default palette when the theme carries none.
const AppColors& appColorsOf(const QWidget* context);

// A label showing `text` as plain text (never as markup) in `font` and `color`.
QLabel* createPlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// Gives the vertical scroll bar of `area` the kit's slim look (a thin rounded handle, no arrows).
void applySlimScrollBar(QAbstractScrollArea* area);

// "#RRGGBB" for opaque colours, "rgba(r, g, b, a)" otherwise, for style sheets.
QString cssColor(const QColor& color);

// `color` with its alpha multiplied by `opacity` (0..1).
QColor withOpacity(const QColor& color, qreal opacity);

} // namespace norvale::kit
