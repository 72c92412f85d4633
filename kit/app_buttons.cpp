/*
 * Gives push buttons the theme's look: the style picks background, label colour, border and
 * padding, the caller's options override some of them, and the outcome is written as one style
 * sheet. createAppButton runs its new button through styleAppButton, so new and existing buttons
 * are dressed the same way.
 */
#include "kit/app_buttons.h"

#include "kit/app_theme.h"

#include <QPushButton>

namespace norvale::kit {

void styleAppButton(QPushButton* button, AppButtonStyle style, const AppButtonLook& look)
{
    const AppTheme& theme = appThemeOf(button);
    const AppColorScheme& scheme = theme.scheme;
    const QColor accent = look.destructive ? scheme.error : scheme.primary;
    const QColor onAccent = look.destructive ? scheme.onError : scheme.onPrimary;

    QColor background = Qt::transparent;
    // The outlined and text kinds keep this value; filled replaces it with the accent's own label
    // colour, and tonal has a different fallback.
    QColor foreground = look.foreground.value_or(accent);
    QString border = QStringLiteral("none");
    int padding = 12;
    switch (style) {
    case AppButtonStyle::filled:
        background = accent;
        foreground = onAccent;
        padding = 20;
        break;
    case AppButtonStyle::outlined:
        border = QStringLiteral("1px solid %1").arg(cssColor(scheme.outline));
        padding = 20;
        break;
    case AppButtonStyle::text:
        break;
    case AppButtonStyle::tonal:
        background = scheme.secondaryContainer;
        foreground = look.foreground.value_or(scheme.onSecondaryContainer);
        padding = 20;
        break;
    }
    // An override counts whenever it is present, so 0 removes the side padding instead of falling
    // back to the kind's 12 or 20.
    padding = look.horizontalPadding.value_or(padding);

    // Hover and press darken (or tint) the button the way the rest of the kit does.
    const QColor hover = background.alpha() == 0 ? withOpacity(foreground, 0.08) : background.darker(108);
    // A step stronger than hover: darker(116) divides the brightness by 1.16, so 232 becomes 200.
    // A transparent background has nothing to darken and takes a 14% tint of the label colour.
    const QColor pressed = background.alpha() == 0 ? withOpacity(foreground, 0.14) : background.darker(116);
    const QColor disabledBackground =
        background.alpha() == 0 ? QColor(Qt::transparent) : withOpacity(scheme.onSurface, 0.12);
    const QString radius = QString::number(theme.buttonRadius);
    // Each arg call fills the lowest placeholders still open: the first takes %1 to %4, the
    // padding %5, the last %6 to %9. A new placeholder must keep that order.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: %3; "
                                         "border-radius: %4px; padding: 0px %5px; }"
                                         "QPushButton:hover { background-color: %6; }"
                                         "QPushButton:pressed { background-color: %7; }"
                                         "QPushButton:disabled { background-color: %8; color: %9; }")
                              .arg(cssColor(background), cssColor(foreground), border, radius)
                              .arg(padding)
                              .arg(cssColor(hover), cssColor(pressed), cssColor(disabledBackground),
                                   cssColor(withOpacity(scheme.onSurface, 0.38))));
    button->setFont(theme.font(theme.buttonPixelSize, QFont::DemiBold));
    button->setMinimumSize(theme.buttonMinWidth, look.minHeight.value_or(theme.buttonMinHeight));
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("appButtonStyle", static_cast<int>(style));
    button->setProperty("appButtonDestructive", look.destructive);
}

QPushButton* createAppButton(AppButtonStyle style, const QString& label, QWidget* parent,
                             const AppButtonLook& look)
{
    // The parent is given before styling, because styleAppButton looks the theme up from the
    // button.
    auto* button = new QPushButton(label, parent);
    styleAppButton(button, style, look);
    return button;
}

} // namespace norvale::kit
