// The transcript drawer's editing actions: replace all, undo, a hotword from the selection, the
// segment editor with its switch between segments, and stars.

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/loading_view.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "review/transcript/key_segments_bar.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/speakers_panel.h"
#include "review/transcript/transcript_drawer.h"
#include "review/transcript/transcript_drawer_support.h"
#include "review/transcript/transcript_edit_history.h"
#include "review/transcript/transcript_list_view.h"
#include "review/transcript/transcript_rows_model.h"
#include "review/transcript/transcript_segment_editor.h"
#include "review/transcript/transcript_text.h"
#include "shared/speakers/speakers_controller.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

using core::apiErrorMessage;
using core::attempt;
using core::Attempt;
using drawer::history;
using drawer::kTag;
using drawer::transcript;

QString describe(std::exception_ptr error)
{
    return platform::describeException(std::move(error));
}

} // namespace

// ---- replace-all ----

void TranscriptDrawer::replaceAll()
{
    // The find field starts as null and stays so where no toolbar is built. During a switch the
    // open correction is still being saved through the same history, so a replace has to wait for
    // that too.
    if (m_switching || m_findField == nullptr) {
        return;
    }
    const QString find = m_findField->text();
    const QString replacement = m_replaceField->text();
    // Both texts are copied first, then an open correction is dropped unsaved, so that no editor
    // stays open over a row whose text the replace may change.
    cancelEditing();
    setReplacing(true);
    platform::detach(kTag, runReplaceAll(QPointer<TranscriptDrawer>(this), m_meetingId, find, replacement));
}

// The coroutine is static and takes its strings by value and the drawer as a QPointer. Its frame
// therefore owns what it needs and can finish after the drawer is destroyed, and the pointer is
// checked once the wait is over.
QCoro::Task<> TranscriptDrawer::runReplaceAll(QPointer<TranscriptDrawer> drawer, QString meetingId,
                                              QString find, QString replacement)
{
    QCoro::Task<Attempt<ReplaceAllOutcome>> replacing = attempt<ReplaceAllOutcome>(
        [find, meetingId, replacement] { return history().replaceAll(find, meetingId, replacement); });
    const Attempt<ReplaceAllOutcome> replaced = co_await std::move(replacing);
    // Closing the drawer does not stop the replace. With nowhere left to show a message, an error
    // that carries a text for the user is dropped and only an unexpected one is logged.
    if (!drawer) {
        if (!replaced.ok() && !apiErrorMessage(replaced.error)) {
            core::logError(kTag, QStringLiteral("replaceAll 未预期异常: ") + describe(replaced.error));
        }
        co_return;
    }
    if (!replaced.ok()) {
        if (const std::optional<QString> message = apiErrorMessage(replaced.error)) {
            kit::showAppError(drawer, *message);
        } else {
            core::logError(kTag, QStringLiteral("replaceAll 未预期异常: ") + describe(replaced.error));
            kit::showAppError(drawer, QStringLiteral("替换失败，请重试"));
        }
    } else if (replaced.value->result.count > 0) {
        const ReplaceAllOutcome& outcome = *replaced.value;
        std::optional<kit::SnackBarAction> hotword;
        if (isHotwordCandidate(replacement)) {
            const QString word = replacement.trimmed();
            hotword = kit::SnackBarAction{QStringLiteral("加入热词"), [drawer, word] {
                                              if (drawer) {
                                                  drawer->addHotword(word);
                                              }
                                          }};
        }
        std::optional<kit::SnackBarAction> undoAction;
        // The edit id is empty when the history took no entry, for example because it was cleared
        // during the request or another meeting is shown by now. The message then comes without an
        // undo button.
        if (outcome.editId) {
            // Only while this replace is still the newest edit: a later one is never taken back here.
            const quint64 editId = *outcome.editId;
            undoAction = kit::SnackBarAction{QStringLiteral("撤销"), [drawer, meetingId, editId] {
                                                 // The button can outlive its edit. If this replace
                                                 // got id 7 and a later correction got id 8, newestOf
                                                 // returns 8 and the press does nothing, where a
                                                 // plain undo would take back the correction.
                                                 const TranscriptEdit* newest = history().newestOf(meetingId);
                                                 if (drawer && newest != nullptr && newest->id == editId) {
                                                     drawer->undo();
                                                 }
                                             }};
        }
        kit::showAppSuccess(drawer, QStringLiteral("已替换 %1 处").arg(outcome.result.count), hotword,
                            undoAction);
    } else {
        // Nothing was replaced and nothing was remembered: there is nothing to take back.
        kit::showAppSuccess(drawer, QStringLiteral("已替换 0 处"));
    }
    // Failure, zero matches and success all meet here, so the flag raised in replaceAll comes down
    // on each of these paths. Only a destroyed drawer skips it.
    drawer->setReplacing(false);
}

// ---- undo ----

void TranscriptDrawer::undo()
{
    // A switch is saving a correction that will become the newest entry. Undoing before it arrives
    // would take back the edit before it instead.
    if (m_switching) {
        return;
    }
    cancelEditing();
    platform::detach(kTag, runUndo(QPointer<TranscriptDrawer>(this), m_meetingId));
}

QCoro::Task<> TranscriptDrawer::runUndo(QPointer<TranscriptDrawer> drawer, QString meetingId)
{
    QCoro::Task<Attempt<std::optional<QString>>> undoing =
        attempt<std::optional<QString>>([meetingId] { return history().undo(meetingId); });
    const Attempt<std::optional<QString>> undone = co_await std::move(undoing);
    if (!undone.ok()) {
        const std::optional<QString> message = apiErrorMessage(undone.error);
        if (!message) {
            core::logError(kTag, QStringLiteral("undo 未预期异常: ") + describe(undone.error));
        }
        if (drawer) {
            kit::showAppError(drawer, message.value_or(QStringLiteral("撤销失败，请重试")));
        }
        co_return;
    }
    // The label is empty when the history held no edit of this meeting. That is not an error, so
    // the undo then ends without a message.
    const std::optional<QString>& label = *undone.value;
    if (drawer && label) {
        kit::showAppSuccess(drawer, QStringLiteral("已撤销：") + *label);
    }
}

// ---- hotword ----

void TranscriptDrawer::addHotword(const QString& word)
{
    // The bar on show may be the one whose button led here, so the old offer is taken down before
    // the request starts.
    if (QPointer<QWidget> messenger = kit::snackBarMessengerOf(this)) {
        kit::SnackBarMessenger::of(messenger)->hideCurrent();
    }
    platform::detach(kTag, runAddHotword(QPointer<TranscriptDrawer>(this), m_meetingId, word));
}

QCoro::Task<> TranscriptDrawer::runAddHotword(QPointer<TranscriptDrawer> drawer, QString meetingId,
                                              QString word)
{
    // This goes straight to the API port and not through the edit history, so undo does not take a
    // hotword back.
    QCoro::Task<Attempt<void>> adding = attempt<void>([meetingId, word] {
        return platform::providers().read(core::apiPortProvider)->addHotword(meetingId, word);
    });
    const Attempt<void> added = co_await std::move(adding);
    if (!added.ok()) {
        const std::optional<QString> message = apiErrorMessage(added.error);
        if (!message) {
            core::logError(kTag, QStringLiteral("addHotword 未预期异常: ") + describe(added.error));
        }
        if (drawer) {
            kit::showAppError(drawer, message.value_or(QStringLiteral("加入热词失败，请重试")));
        }
        co_return;
    }
    if (drawer) {
        kit::showAppSuccess(drawer, QStringLiteral("「%1」已加入热词，下场会议自动生效").arg(word));
    }
}

// ---- editing ----

void TranscriptDrawer::openEditor(const core::SegmentRecord& segment, std::optional<QString> text)
{
    // The view owns an index widget and deletes it when it is replaced by null. If the row has
    // left the model there is no index to clear, so the editor has to be deleted here.
    if (m_editor) {
        const int oldRow = m_model->rowOfSegment(m_editor->segmentId());
        if (oldRow >= 0) {
            m_list->setIndexWidget(m_model->index(oldRow), nullptr);
        } else {
            m_editor->deleteLater();
        }
        m_editor = nullptr;
    }
    const int row = m_model->rowOfSegment(segment.segmentId);
    if (row < 0) {
        return;
    }
    m_editingSegmentId = segment.segmentId;
    // The hooks hold a guarded pointer and the segment's id, not the record or its row. A refresh
    // can change the text or move the row while the editor is open, so both are looked up again at
    // each call.
    QPointer<TranscriptDrawer> self(this);
    const QString id = segment.segmentId;
    TranscriptSegmentEditor::Hooks hooks{
        .cancel =
            [self] {
                if (self) {
                    self->cancelEditing();
                }
            },
        .save =
            [self, id] {
                if (!self || self->m_switching) {
                    return;
                }
                // The fresh record supplies the old text, which decides whether anything changed
                // and is what undo would write back. If the segment is no longer in the
                // transcript, no save starts.
                if (const std::optional<core::SegmentRecord> current = self->currentSegment(id)) {
                    platform::detach(kTag, self->updateSegment(*current));
                }
            },
        .heightChanged =
            [self, id] {
                if (self && self->m_list) {
                    self->m_list->rowHeightChanged(self->m_model->rowOfSegment(id));
                }
            },
    };
    auto* editor = new TranscriptSegmentEditor(segment, m_model->speakerName(segment.speaker),
                                               std::move(hooks), m_list->viewport());
    // Text passed in takes the place of the segment's own, with the cursor after its last
    // character. The segment's record stays as it was, so a save still compares against the stored
    // text.
    if (text) {
        editor->field()->setPlainText(*text);
        editor->field()->moveCursor(QTextCursor::End);
    }
    // runSwitch opens the next editor before it lowers the flag, so a new editor has to be told
    // the current state here.
    editor->setSwitching(m_switching);
    m_editor = editor;
    m_list->setEditingSegmentId(m_editingSegmentId);
    // This hands the editor to the view, which places it over the row. The row is measured again
    // only afterwards, and the focus comes last, once the editor is in its place.
    m_list->setIndexWidget(m_model->index(row), editor);
    m_list->rowHeightChanged(row);
    editor->field()->setFocus(Qt::OtherFocusReason);
}

// Closes the editor without saving and does nothing when none is open, so the other actions can
// call it freely. A successful save also ends here, since by then nothing is left to keep.
void TranscriptDrawer::cancelEditing()
{
    if (!m_editingSegmentId) {
        return;
    }
    const QString id = *m_editingSegmentId;
    m_editingSegmentId.reset();
    // Typing in the editor, the user goes back to its row in the list, not on down the page.
    const bool typing = m_editor && m_editor->isAncestorOf(QApplication::focusWidget());
    // The focus has to move before the editor is removed, because Qt passes the focus of a widget
    // that is being hidden on to the next one in the tab order.
    if (typing) {
        const int row = m_model->rowOfSegment(id);
        if (row >= 0) {
            m_list->setCurrentIndex(m_model->index(row));
        }
        m_list->setFocus(Qt::OtherFocusReason);
    }
    if (m_editor) {
        const int row = m_model->rowOfSegment(id);
        // The view is asked to remove the editor only if it still holds it at this row. Otherwise
        // clearing the row would leave the editor standing. It is hidden at once in that case, as
        // deleteLater waits for the event loop.
        if (row >= 0 && m_list->indexWidget(m_model->index(row)) == m_editor) {
            m_list->setIndexWidget(m_model->index(row), nullptr);
            m_list->rowHeightChanged(row);
        } else {
            m_editor->hide();
            m_editor->deleteLater();
        }
    }
    // A QPointer clears itself only when the object is really destroyed, so after a deferred
    // deletion it would still point to the closed editor.
    m_editor = nullptr;
    m_list->setEditingSegmentId(std::nullopt);
}

void TranscriptDrawer::startEditing(const core::SegmentRecord& segment)
{
    if (!m_inline || m_switching || m_list == nullptr) {
        return;
    }
    // Opening the segment that is already being edited changes nothing, which keeps the text typed
    // so far.
    if (m_editingSegmentId == segment.segmentId) {
        return;
    }
    if (!m_editingSegmentId) {
        openEditor(segment);
        return;
    }
    // Another segment is open, so its correction is saved before the editor moves on.
    platform::detach(kTag, runSwitch(QPointer<TranscriptDrawer>(this), segment));
}

QCoro::Task<> TranscriptDrawer::runSwitch(QPointer<TranscriptDrawer> drawer, core::SegmentRecord target)
{
    // A QCoro task runs at once up to its first real wait, so the drawer is still alive here and
    // the flag is up before startEditing returns. With A open, a click on B starts the switch, and
    // a click on C during the save is ignored.
    drawer->setSwitching(true);
    const QString editing = drawer->m_editingSegmentId.value_or(QString());
    const std::optional<core::SegmentRecord> open = drawer->currentSegment(editing);
    // The segment being edited has left the transcript, so there is nothing to save to. Its editor
    // is closed and the switch goes on without a request.
    if (!open) {
        drawer->cancelEditing();
        if (const std::optional<core::SegmentRecord> next = drawer->currentSegment(target.segmentId)) {
            drawer->openEditor(*next);
        }
        drawer->setSwitching(false);
        co_return;
    }
    QCoro::Task<bool> saving = runUpdateSegment(drawer, drawer->m_meetingId, *open);
    const bool saved = co_await std::move(saving);
    if (!drawer) {
        co_return;
    }
    // After a failed save the first editor stays open with its text and the target is not opened.
    // After a good one the target is looked up again, because the save refreshed the transcript
    // and the record passed in may be out of date.
    if (saved) {
        if (const std::optional<core::SegmentRecord> next = drawer->currentSegment(target.segmentId)) {
            drawer->openEditor(*next);
        }
    }
    drawer->setSwitching(false);
}

QCoro::Task<bool> TranscriptDrawer::updateSegment(core::SegmentRecord segment)
{
    QCoro::Task<bool> saving =
        runUpdateSegment(QPointer<TranscriptDrawer>(this), m_meetingId, std::move(segment));
    // No member is touched after this wait, so the drawer may be destroyed during it.
    const bool saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<bool> TranscriptDrawer::runUpdateSegment(QPointer<TranscriptDrawer> drawer, QString meetingId,
                                                     core::SegmentRecord segment)
{
    const QString newText = drawer->m_editor ? drawer->m_editor->text() : QString();
    // Unchanged text needs no request and leaves no entry in the history. It counts as saved, so
    // that a switch can go on to its target.
    if (newText == segment.text) {
        drawer->cancelEditing();
        co_return true;
    }
    QCoro::Task<Attempt<quint32>> updating = attempt<quint32>([meetingId, newText, segment] {
        // The record's text travels along as the old text, which the history keeps for undo.
        return history().updateSegment(meetingId, newText, segment.text, segment.segmentId);
    });
    const Attempt<quint32> updated = co_await std::move(updating);
    if (!updated.ok()) {
        const std::optional<QString> message = apiErrorMessage(updated.error);
        if (!message) {
            core::logError(kTag, QStringLiteral("updateSegment 未预期异常: ") + describe(updated.error));
        }
        if (drawer) {
            kit::showAppError(drawer, message.value_or(QStringLiteral("保存失败，请重试")));
        }
        co_return false;
    }
    if (!drawer) {
        co_return false;
    }
    // The call succeeded but changed no segment, and the history recorded nothing. The editor
    // stays open, so the typed text is not lost.
    if (*updated.value == 0) {
        kit::showAppError(drawer, QStringLiteral("该段已不存在，请刷新后重试"));
        co_return false;
    }
    drawer->cancelEditing();
    core::trackEvent(QStringLiteral("transcript_edited"));
    co_return true;
}

// ---- stars and scrolling ----

void TranscriptDrawer::toggleStar(const core::SegmentRecord& segment)
{
    platform::detach(kTag, runToggleStar(QPointer<TranscriptDrawer>(this), m_meetingId, segment.segmentId));
}

QCoro::Task<> TranscriptDrawer::runToggleStar(QPointer<TranscriptDrawer> drawer, QString meetingId,
                                              QString segmentId)
{
    QCoro::Task<std::optional<bool>> toggling = transcript().toggleKey(meetingId, segmentId);
    const std::optional<bool> starred = co_await std::move(toggling);
    // Only an empty optional means failure. A contained false is a successful toggle too, so the
    // test is on the optional and the event is tracked for either value.
    if (!starred) {
        if (drawer) {
            kit::showAppError(drawer, QStringLiteral("标记保存失败，请重试"));
        }
        co_return;
    }
    core::trackEvent(QStringLiteral("transcript_starred"));
}

void TranscriptDrawer::scrollToSegment(const QString& segmentId)
{
    if (m_list == nullptr) {
        return;
    }
    // The rows come whole into view first, where the header takes part of the page.
    m_page->verticalScrollBar()->setValue(m_page->verticalScrollBar()->maximum());
    // The outer page has moved down by now, so the list's own scrolling only has to find the row.
    m_list->scrollToSegment(segmentId);
}

} // namespace norvale::review
