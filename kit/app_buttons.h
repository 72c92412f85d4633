#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QPushButton;
class QWidget;

namespace norvale::kit {

// The theme's button kinds.
enum class AppButtonStyle {
    filled,   // primary background, white label
    outlined, // outline, primary label
    text,     // no background, primary label
    tonal,    // light container, dark label
};

// Deviations from a kind's usual look.
struct AppButtonLook {
    bool destructive = false;             // the error colour instead of the primary colour
    std::optional<int> minHeight;         // instead of the theme's 40
    std::optional<int> horizontalPadding; // instead of the kind's padding
    std::optional<QColor> foreground;     // label colour (text and outlined kinds)
};

// A push button of `style` with `label`, in the theme of `parent`.
QPushButton* createAppButton(AppButtonStyle style, const QString& label, QWidget* parent = nullptr,
                             const AppButtonLook& look = {});

// Gives an existing button the look of `style`.
void styleAppButton(QPushButton* button, AppButtonStyle style, const AppButtonLook& look = {});

} // namespace norvale::kit
