/*
 * Builds a question dialog from a text, an optional extra widget and two or three buttons, then
 * suspends until an answer comes. Text and extra form the body of a DialogCard, which is handed to
 * a ModalOverlay. The button clicks, a dismissal and the overlay's destruction all complete one
 * shared OverlayAnswer, whose value is returned.
 */
#include "kit/confirm_dialog.h"

#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "platform/async/completer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::kit {

namespace {

using Answer = std::optional<bool>;

QString keyOr(const QString& key, const char* fallback)
{
    return key.isEmpty() ? QString::fromLatin1(fallback) : key;
}

} // namespace

QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* context, QString confirmLabel, QString content,
                                                   QString title, ConfirmDialogOptions options)
{
    if (context == nullptr) {
        // The dialog owns `extra` from the call on, so it is freed even when nothing is shown;
        // null is fine here.
        delete options.extra;
        core::logWarn(QStringLiteral("app_dialog"),
                      QStringLiteral("confirm dialog dropped: no context, title=%1").arg(title));
        co_return std::nullopt;
    }

    auto* body = new QWidget(context);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* text = createDialogText(content, body);
    text->setObjectName(QStringLiteral("app-dialog-content"));
    column->addWidget(text);
    if (options.extra != nullptr) {
        column->addWidget(options.extra);
    }

    auto* card = new DialogCard(title, body, context);
    auto* overlay = new ModalOverlay(context, card);
    const OverlayAnswer<Answer> answer(overlay, std::nullopt);

    auto* cancel = createAppButton(AppButtonStyle::text, options.cancelLabel, card);
    cancel->setObjectName(keyOr(options.cancelKey, "app-dialog-cancel"));
    const bool hasThird = options.thirdLabel.has_value();
    // With a third button, false is that button's answer, so cancel gives an empty one. The lambda
    // copies `answer`, so it does not refer to the coroutine's locals.
    QObject::connect(cancel, &QPushButton::clicked, overlay,
                     [answer, hasThird] { answer.finish(hasThird ? Answer() : Answer(false)); });
    card->addButton(cancel);

    if (hasThird) {
        auto* third = createAppButton(AppButtonStyle::text, *options.thirdLabel, card);
        third->setObjectName(keyOr(options.thirdKey, "app-dialog-third"));
        QObject::connect(third, &QPushButton::clicked, overlay, [answer] { answer.finish(false); });
        card->addButton(third);
    }

    AppButtonLook confirmLook;
    confirmLook.destructive = options.destructive;
    auto* confirm = createAppButton(AppButtonStyle::filled, confirmLabel, card, confirmLook);
    confirm->setObjectName(keyOr(options.confirmKey, "app-dialog-confirm"));
    QObject::connect(confirm, &QPushButton::clicked, overlay, [answer] { answer.finish(true); });
    // Added last on purpose: DialogCard takes the last button in the row as the main one, which
    // Enter presses when no safe button is set.
    card->addButton(confirm);
    if (options.destructive) {
        card->setSafeButton(cancel);
    }

    overlay->open();
    // The overlay may be gone on resuming, and `context` with it, so no widget is touched after
    // this point.
    const Answer result = co_await answer.wait();
    co_return result;
}

} // namespace norvale::kit
