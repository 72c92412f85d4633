/*
 * Builds a checkable button whose look comes entirely from one style sheet, with the corners
 * chosen by the button's place in its row and the colours taken from the parent's theme at
 * creation.
 */
#include "review/postmeeting/segment_button.h"

#include "kit/app_theme.h"

#include <QPushButton>

namespace norvale::review {

QPushButton* createSegmentButton(const QString& label, const QString& key, SegmentEdge edge, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme.font(13));
    // Only the outer side of a first or last segment is rounded, so two neighbours meet at a
    // straight seam; a lone toggle is rounded all round.
    const QString corners =
        edge == SegmentEdge::first
            ? QStringLiteral("border-top-left-radius: 8px; border-bottom-left-radius: 8px;")
        : edge == SegmentEdge::last
            ? QStringLiteral("border-top-right-radius: 8px; border-bottom-right-radius: 8px;")
            : QStringLiteral("border-radius: 8px;");
    // The checked rule follows the hover rule with equal weight, so a checked button keeps its
    // accent background under the pointer.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: 5px 14px; %3 }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:checked { background: %5; color: %6; font-weight: 600; }")
            .arg(kit::cssColor(edge == SegmentEdge::alone ? QColor(Qt::transparent)
                                                          : theme.scheme.secondaryContainer),
                 kit::cssColor(colors.secondaryText), corners, kit::cssColor(colors.pressedOverlay),
                 kit::cssColor(kit::withOpacity(theme.scheme.primary, 0.12)),
                 kit::cssColor(theme.scheme.primary)));
    return button;
}

} // namespace norvale::review
