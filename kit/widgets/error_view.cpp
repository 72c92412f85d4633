/*
 * Lays out an error icon, a message and two buttons in a vertically centred column, all built in
 * the constructor. The view does no retrying or reporting itself: each click is passed to the
 * callback given for that button.
 */
#include "kit/widgets/error_view.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/flow_layout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::kit {

// Either callback may be empty: its button is still shown, and a click on it does nothing.
ErrorView::ErrorView(const QString& message, std::function<void()> onRetry, std::function<void()> onFeedback,
                     QWidget* parent)
    : QWidget(parent)
{
    const AppTheme& theme = appThemeOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new AppIconView(AppIcon::errorOutline, 28, theme.scheme.error, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(8);

    QLabel* text = createPlainLabel(message, theme.font(13), theme.scheme.onSurfaceVariant, this);
    text->setObjectName(QStringLiteral("app-error-message"));
    text->setAlignment(Qt::AlignCenter);
    // Long messages wrap within the side margins: a view 300 wide leaves 252 for the text.
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(12);

    auto* buttons = new QWidget(this);
    auto* row = new FlowLayout(buttons, 8, true); // wraps in a narrow view
    auto* retry = createAppButton(AppButtonStyle::outlined, QStringLiteral("重试"), buttons);
    retry->setObjectName(QStringLiteral("app-error-retry"));
    // The callback is moved into the lambda, which owns it for as long as the connection lasts;
    // `onRetry` must not be used after this.
    connect(retry, &QPushButton::clicked, this, [callback = std::move(onRetry)] {
        if (callback) {
            callback();
        }
    });
    auto* feedback = createAppButton(AppButtonStyle::text, QStringLiteral("反馈问题"), buttons);
    feedback->setObjectName(QStringLiteral("app-error-feedback"));
    connect(feedback, &QPushButton::clicked, this, [callback = std::move(onFeedback)] {
        if (callback) {
            callback();
        }
    });
    row->addWidget(retry);
    row->addWidget(feedback);
    column->addWidget(buttons);
    column->addStretch(1);
}

} // namespace norvale::kit
