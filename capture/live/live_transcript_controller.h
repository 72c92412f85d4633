#pragma once

// The live transcript of the meeting on the live page: drafts, finals and the starred ids.
//
//     auto& transcript = providers().notifier(liveTranscriptProvider);
//     transcript.applyFinalEvent(event);
//     const FinalsChange change = transcript.lastFinalsChange();   // what the finals list did
//
// Every change publishes a whole new state. The finals share their storage between states (see
// SegmentList), and the controller keeps an index from segment id to row, so applying one final
// costs the same on a short meeting as on a five-hour one. User-scoped.

#include "capture/live/segment_list.h"
#include "core/records/meeting_records.h"
#include "platform/state/provider_container.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace norvale::capture {

struct TranscriptViewState {
    QList<TranscriptSegment> drafts;
    SegmentList finals;
    QSet<QString> keyedIds;

    bool operator==(const TranscriptViewState&) const = default;
};

// What the last publication did to the finals, for a view that updates rows instead of rebuilding.
struct FinalsChange {
    enum class Kind { none, appended, replaced, reset };
    Kind kind = Kind::none;
    // The row appended or replaced; every row for `reset`.
    qsizetype row = -1;
    bool operator==(const FinalsChange&) const = default;
};

class LiveTranscriptController final : public platform::StateNotifier<TranscriptViewState> {
public:
    LiveTranscriptController() : StateNotifier(TranscriptViewState{}) {}

    void applyDraftEvent(const core::TranscriptEvent& event);
    void applyFinalEvent(const core::TranscriptEvent& event);
    // The stored finals replace the finals; the drafts of their segments go, the others stay.
    void setFinals(const QList<core::SegmentRecord>& records);
    void setKeyedIds(const QList<QString>& ids);
    // Flips the id's star at once; the new flag.
    bool toggleKey(const QString& segmentId);
    void setSegmentKey(const QString& segmentId, bool isKey);
    void resetTranscript();
    // Takes every draft off the strip, finals and stars kept: the lines under way when the core
    // stopped hearing (a mute, a pause, a lost link) will never be finished under their ids.
    void dropDrafts();

    // The row of the final with `segmentId`, or -1.
    qsizetype finalRowOf(const QString& segmentId) const { return m_finalRows.value(segmentId, -1); }
    FinalsChange lastFinalsChange() const { return m_lastChange; }

private:
    void publish(TranscriptViewState next, FinalsChange change);
    void reindex(const SegmentList& finals);

    // Segment id to its first row among the finals.
    QHash<QString, qsizetype> m_finalRows;
    FinalsChange m_lastChange;
    bool m_hasDuplicateIds = false;
};

inline const platform::NotifierProvider<LiveTranscriptController> liveTranscriptProvider{
    QStringLiteral("liveTranscriptProvider"),
    [](platform::Ref) { return std::make_unique<LiveTranscriptController>(); },
    platform::ProviderScope::user};

} // namespace norvale::capture
