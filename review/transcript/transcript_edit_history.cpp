/*
 * Sends transcript edits to the API port and remembers what is needed to take them back. A
 * replace-all and a single correction follow the same path: await the port, check that the result
 * still concerns the shown meeting, push an entry, then refresh the transcript. Undo takes the
 * meeting's newest entry out first, sends its changes, and puts it back if the call fails. One
 * list holds the entries of different meetings, oldest first and in the order of their ids.
 */
#include "review/transcript/transcript_edit_history.h"

#include "review/transcript/post_meeting_transcript_state.h"

#include <algorithm>

namespace norvale::review {

TranscriptEditNotifier::TranscriptEditNotifier(std::shared_ptr<core::ApiPort> apiPort,
                                               platform::ProviderContainer* container)
    : StateNotifier(TranscriptEditHistory{}), m_apiPort(std::move(apiPort)), m_container(container)
{
}

quint64 TranscriptEditNotifier::push(TranscriptEdit edit)
{
    // The counter goes on through clear, so an id kept by an undo button never matches a later
    // entry.
    edit.id = m_nextId++;
    const quint64 id = edit.id;
    TranscriptEditHistory next = state();
    next.entries.append(std::move(edit));
    // The limit covers the whole list, so the oldest entry goes first, whichever meeting it
    // belongs to.
    while (next.entries.size() > TranscriptEditHistory::kMaxEntries) {
        next.entries.removeFirst();
    }
    setState(std::move(next));
    return id;
}

void TranscriptEditNotifier::clear()
{
    // The new epoch tells calls still under way that their history is gone, so they neither add
    // nor restore an entry.
    ++m_epoch;
    setState(TranscriptEditHistory{});
}

// The pointer leads into the current state and is good only until the next setState. undo
// therefore copies the entry before it changes the list.
const TranscriptEdit* TranscriptEditNotifier::newestOf(const QString& meetingId) const
{
    const QList<TranscriptEdit>& entries = state().entries;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->meetingId == meetingId) {
            return &*it;
        }
    }
    return nullptr;
}

bool TranscriptEditNotifier::stillConcerns(quint64 epoch, const QString& meetingId) const
{
    if (epoch != m_epoch) {
        return false;
    }
    const PostMeetingTranscriptState& shown = m_container->read(postMeetingTranscriptProvider);
    return shown.meetingId == meetingId;
}

QCoro::Task<> TranscriptEditNotifier::refreshAfterEdit(QString meetingId)
{
    QCoro::Task<> refreshing = m_container->notifier(postMeetingTranscriptProvider).refreshSilent(meetingId);
    co_await std::move(refreshing);
}

QCoro::Task<ReplaceAllOutcome> TranscriptEditNotifier::replaceAll(QString find, QString meetingId,
                                                                  QString replacement)
{
    // The token, epoch and port are taken before the wait, because the notifier may be destroyed
    // or cleared during it.
    const platform::AliveToken alive = aliveToken();
    const quint64 epoch = m_epoch;
    const std::shared_ptr<core::ApiPort> port = m_apiPort;
    QCoro::Task<core::ReplaceAllResult> replacing = port->replaceAll(meetingId, find, replacement);
    ReplaceAllOutcome outcome;
    outcome.result = co_await std::move(replacing);
    // The token is tested first, as stillConcerns reads members. The count is returned in any
    // case, but without an edit id.
    if (!alive || outcome.result.count == 0 || !stillConcerns(epoch, meetingId)) {
        co_return outcome;
    }
    TranscriptEdit edit;
    edit.changes = outcome.result.changes.list();
    edit.label = QStringLiteral("替换 %1→%2（%3 处）").arg(find, replacement).arg(outcome.result.count);
    edit.meetingId = meetingId;
    outcome.editId = push(std::move(edit));
    QCoro::Task<> refreshing = refreshAfterEdit(meetingId);
    co_await std::move(refreshing);
    co_return outcome;
}

QCoro::Task<quint32> TranscriptEditNotifier::updateSegment(QString meetingId, QString newText,
                                                           QString oldText, QString segmentId)
{
    const platform::AliveToken alive = aliveToken();
    const quint64 epoch = m_epoch;
    const std::shared_ptr<core::ApiPort> port = m_apiPort;
    QCoro::Task<quint32> updating = port->updateSegment(meetingId, segmentId, newText);
    const quint32 count = co_await std::move(updating);
    if (!alive || count == 0 || !stillConcerns(epoch, meetingId)) {
        co_return count;
    }
    TranscriptEdit edit;
    // The entry keeps the text from before: for "foo" corrected to "bar" it holds "foo".
    edit.changes = {core::SegmentTextChange{segmentId, oldText}};
    edit.label = QStringLiteral("编辑 1 段");
    edit.meetingId = meetingId;
    push(std::move(edit));
    QCoro::Task<> refreshing = refreshAfterEdit(meetingId);
    co_await std::move(refreshing);
    co_return count;
}

QCoro::Task<std::optional<QString>> TranscriptEditNotifier::undo(QString meetingId)
{
    const TranscriptEdit* newest = newestOf(meetingId);
    if (newest == nullptr) {
        co_return std::nullopt;
    }
    const TranscriptEdit entry = *newest;
    // The entry leaves before the request starts, so a second undo during the wait takes the next
    // older edit and does not send this one twice.
    TranscriptEditHistory without = state();
    without.entries.removeIf([&](const TranscriptEdit& edit) { return edit.id == entry.id; });
    setState(std::move(without));

    const platform::AliveToken alive = aliveToken();
    const quint64 epoch = m_epoch;
    const std::shared_ptr<core::ApiPort> port = m_apiPort;
    try {
        QCoro::Task<quint32> undoing = port->undoTranscriptEdit(meetingId, entry.changes);
        co_await std::move(undoing);
    } catch (...) {
        // Nothing was written back: the entry returns to its place, unless the history has been
        // cleared meanwhile.
        if (alive && epoch == m_epoch) {
            TranscriptEditHistory restored = state();
            // The list stays sorted by id: with 3 and 5 present, a returning 4 goes in before 5.
            const auto place = std::find_if(restored.entries.begin(), restored.entries.end(),
                                            [&](const TranscriptEdit& edit) { return edit.id > entry.id; });
            restored.entries.insert(place, entry);
            while (restored.entries.size() > TranscriptEditHistory::kMaxEntries) {
                restored.entries.removeFirst();
            }
            setState(std::move(restored));
        }
        throw;
    }
    // The undo has succeeded even if the notifier is gone, so the label is still returned and only
    // the refresh is left out.
    if (!alive) {
        co_return entry.label;
    }
    QCoro::Task<> refreshing = refreshAfterEdit(meetingId);
    co_await std::move(refreshing);
    co_return entry.label;
}

} // namespace norvale::review
