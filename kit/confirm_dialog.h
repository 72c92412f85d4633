#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::kit {

struct ConfirmDialogOptions {
    // Shown below the content, 12 units apart; the dialog takes ownership.
    QWidget* extra = nullptr;
    QString cancelKey;
    QString cancelLabel = QStringLiteral("取消");
    QString confirmKey;
    // The confirm button destroys something: it is drawn in the error colours, and the focus starts
    // on cancel, which a bare Enter presses (DialogCard::setSafeButton).
    bool destructive = false;
    QString thirdKey;
    // A third button between cancel and confirm.
    std::optional<QString> thirdLabel;
};

// Asks a question in a modal dialog over the window of `context` and completes with the answer:
// true for the confirm button; false for the third button, and for cancel when there is no third
// button; none for cancel when there is a third button, and when the dialog is dismissed (a click
// beside it, Escape, or its window closing). Without a context nothing is shown and the answer is
// none. The dialog never runs an event loop of its own: the caller awaits the task.
QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* context, QString confirmLabel, QString content,
                                                   QString title, ConfirmDialogOptions options = {});

} // namespace norvale::kit
