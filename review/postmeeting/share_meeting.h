#pragma once

#include "core/records/review_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace norvale::review {

// What the share flow needs from the page that runs it. Every hook may be left empty.
struct ShareMeetingHooks {
    // The unsaved-edit guard with the action word ("分享"); true to go on. Empty: true.
    std::function<QCoro::Task<bool>(QString actionWord)> confirmUnsavedEdits;
    // The page's loading flag; setting it also clears the page's error text.
    std::function<void(bool loading)> setLoading;
    // The page's error text (shown in the editor's strip).
    std::function<void(QString errorText)> setErrorText;
    // The meeting the page shows now, for a page that can change meetings; empty: the one shared.
    std::function<QString()> shownMeetingId;
};

// The share flow of the post-meeting page: the unsaved-edit guard, the page's loading flag, the
// core's share link for the meeting under its listed title, then the usage event `share_created`
// and the share dialog (not awaited), or the error's message as the page's error text. When
// `page` is no longer shown after the core answered, or shows another meeting by then, nothing
// opens and nothing changes.
QCoro::Task<void> runShareMeeting(QPointer<QWidget> page, QString meetingId, ShareMeetingHooks hooks);

// The dialog "分享链接" over the window of `context` with the link and its password as selectable
// text and the buttons "复制密码" and "复制链接"; it closes on a click beside it or Escape. Returns
// the dialog's layer (null without a context).
QWidget* showShareDialog(QWidget* context, const core::ShareLink& link);

// Puts `text` on the clipboard, then "已复制<label>" while `dialog` is still shown; a failure is
// logged ("share copy failed: <error>") and shown as "复制失败，请重试" while the dialog is shown.
void copyShareValue(const QPointer<QWidget>& dialog, const QString& text, const QString& label);

} // namespace norvale::review
