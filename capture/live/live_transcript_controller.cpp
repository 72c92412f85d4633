/*
 * Turns transcript events, stored records and star changes into successive transcript states. Each
 * public mutator builds the next state, edits it and passes it to one publishing step, with a note
 * of what happened to the finals. The starred ids are kept apart from the finals, so a star can be
 * set before its final exists and is applied when that final arrives. The row index and the
 * duplicate flag live outside the state, so code that adds or replaces the list of finals must
 * bring them up to date before publishing.
 */
#include "capture/live/live_transcript_controller.h"

namespace norvale::capture {

namespace {

TranscriptSegment segmentOf(const core::TranscriptEvent& event, bool justReplaced, bool isKey)
{
    return TranscriptSegment{event.segmentId, event.speaker, event.text, event.startMs,
                             event.endMs,     justReplaced,  isKey};
}

} // namespace

// The change can be read through lastFinalsChange() only while setState runs; afterwards it is
// back to `none`. A state equal to the current one is dropped, so repeating the same draft or star
// publishes nothing.
void LiveTranscriptController::publish(TranscriptViewState next, FinalsChange change)
{
    if (next == state()) {
        return;
    }
    m_lastChange = change;
    setState(std::move(next));
    m_lastChange = {};
}

// The first row wins for a repeated id: ids a, b, a give a = 0 and b = 1 and set the duplicate
// flag, which makes setSegmentKey search beyond the first row.
void LiveTranscriptController::reindex(const SegmentList& finals)
{
    m_finalRows.clear();
    m_finalRows.reserve(finals.size());
    m_hasDuplicateIds = false;
    for (qsizetype row = 0; row < finals.size(); ++row) {
        const QString& id = finals.at(row).segmentId;
        if (m_finalRows.contains(id)) {
            m_hasDuplicateIds = true;
        } else {
            m_finalRows.insert(id, row);
        }
    }
}

void LiveTranscriptController::applyDraftEvent(const core::TranscriptEvent& event)
{
    TranscriptViewState next = state();
    TranscriptSegment segment = segmentOf(event, false, false);
    auto found = std::find_if(next.drafts.begin(), next.drafts.end(), [&](const TranscriptSegment& draft) {
        return draft.segmentId == event.segmentId;
    });
    // A known draft is overwritten in place, so the strip keeps its order while the text grows; a
    // new id goes to the end.
    if (found != next.drafts.end()) {
        *found = std::move(segment);
    } else {
        next.drafts.append(std::move(segment));
    }
    publish(std::move(next), {});
}

void LiveTranscriptController::applyFinalEvent(const core::TranscriptEvent& event)
{
    TranscriptViewState next = state();
    // The star is looked up by id, so one set while the segment was still a draft carries over to
    // its final.
    TranscriptSegment segment = segmentOf(event, true, next.keyedIds.contains(event.segmentId));
    next.drafts.removeIf([&](const TranscriptSegment& draft) { return draft.segmentId == event.segmentId; });
    FinalsChange change;
    const qsizetype row = finalRowOf(event.segmentId);
    if (row >= 0) {
        next.finals = next.finals.replacedAt(row, std::move(segment));
        change = {FinalsChange::Kind::replaced, row};
    } else {
        // The size before appending is the new row: with three finals the new one gets row 3, and
        // a later event with the same id replaces row 3.
        const qsizetype appendedRow = next.finals.size();
        next.finals = next.finals.appended(std::move(segment));
        // Indexed before publishing, so finalRowOf already knows the row while the new state is
        // being set.
        m_finalRows.insert(event.segmentId, appendedRow);
        change = {FinalsChange::Kind::appended, appendedRow};
    }
    publish(std::move(next), change);
}

void LiveTranscriptController::setFinals(const QList<core::SegmentRecord>& records)
{
    TranscriptViewState next = state();
    QList<TranscriptSegment> segments;
    segments.reserve(records.size());
    QSet<QString> settled;
    for (const core::SegmentRecord& record : records) {
        // Stars come from the ids already held, and setKeyedIds goes over the finals already held,
        // so the two may be called in either order.
        segments.append(TranscriptSegment{record.segmentId, record.speaker, record.text, record.startMs,
                                          record.endMs, false, next.keyedIds.contains(record.segmentId)});
        settled.insert(record.segmentId);
    }
    // A draft whose final arrived while no live page listened is finished: its final is among these.
    next.drafts.removeIf([&](const TranscriptSegment& draft) { return settled.contains(draft.segmentId); });
    next.finals = SegmentList::of(segments);
    reindex(next.finals);
    publish(std::move(next), {FinalsChange::Kind::reset, -1});
}

// Only adds ids: a star missing from `ids` stays. If no final changes but an id is new, the state
// is still published, with kind `none`.
void LiveTranscriptController::setKeyedIds(const QList<QString>& ids)
{
    TranscriptViewState next = state();
    for (const QString& id : ids) {
        next.keyedIds.insert(id);
    }
    bool changed = false;
    for (qsizetype row = 0; row < next.finals.size(); ++row) {
        const TranscriptSegment& segment = next.finals.at(row);
        const bool isKey = next.keyedIds.contains(segment.segmentId);
        if (segment.isKey != isKey) {
            // Edited as a copy because stored segments are const and their chunk may be shared
            // with earlier states.
            TranscriptSegment copy = segment;
            copy.isKey = isKey;
            next.finals = next.finals.replacedAt(row, std::move(copy));
            changed = true;
        }
    }
    publish(std::move(next), changed ? FinalsChange{FinalsChange::Kind::reset, -1} : FinalsChange{});
}

bool LiveTranscriptController::toggleKey(const QString& segmentId)
{
    // Decided from the id set rather than from a final's flag, so it also works for an id that has
    // no final yet.
    const bool flag = !state().keyedIds.contains(segmentId);
    setSegmentKey(segmentId, flag);
    return flag;
}

void LiveTranscriptController::setSegmentKey(const QString& segmentId, bool isKey)
{
    TranscriptViewState next = state();
    if (isKey) {
        next.keyedIds.insert(segmentId);
    } else {
        next.keyedIds.remove(segmentId);
    }
    FinalsChange change;
    // Every final with that id: only stored finals can hold an id twice.
    const qsizetype first = finalRowOf(segmentId);
    if (first >= 0) {
        for (qsizetype row = first; row < next.finals.size(); ++row) {
            const TranscriptSegment& segment = next.finals.at(row);
            if (segment.segmentId == segmentId && segment.isKey != isKey) {
                TranscriptSegment copy = segment;
                copy.isKey = isKey;
                next.finals = next.finals.replacedAt(row, std::move(copy));
                // A change can name one row only, so a second changed row widens it to a reset: an
                // id at rows 2 and 5 gives `replaced` 2, then `reset` -1.
                change = change.kind == FinalsChange::Kind::none
                             ? FinalsChange{FinalsChange::Kind::replaced, row}
                             : FinalsChange{FinalsChange::Kind::reset, -1};
            }
            // Without duplicates no later row can match, so one star costs one row instead of a
            // walk through the whole list.
            if (row == first && !m_hasDuplicateIds) {
                break;
            }
        }
    }
    publish(std::move(next), change);
}

void LiveTranscriptController::resetTranscript()
{
    // The index must go with the finals: a leftover row would send the next final with that id to
    // replacedAt on an empty list.
    m_finalRows.clear();
    m_hasDuplicateIds = false;
    publish(TranscriptViewState{}, {FinalsChange::Kind::reset, -1});
}

void LiveTranscriptController::dropDrafts()
{
    TranscriptViewState next = state();
    next.drafts.clear();
    publish(std::move(next), {});
}

} // namespace norvale::capture
