#pragma once

// The dialog that renames a question-answering topic: one field of at most 50 code points with an
// n/50 counter, "取消" and "保存" (disabled while the trimmed text is empty).

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace norvale::review {

inline constexpr int kQaTopicTitleMaxCodePoints = 50;

// Asks for a new title over the window of `context`, starting from `title`. Completes with the
// trimmed text for "保存", none for "取消", a dismissal or the window going away. Without a context
// the answer is none at once.
QCoro::Task<std::optional<QString>> showQaRenameDialog(QWidget* context, QString title);

} // namespace norvale::review
