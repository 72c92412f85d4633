#pragma once

// The transcript of the finished meeting on screen: its final segments, its network gaps and its
// starred segments, behind one notifier. A full load shows a loading state; a silent refresh keeps
// the transcript on screen until the new one has arrived; a star toggle changes the screen first
// and rolls back when the core cannot store it. User-scoped.
//
//     auto& transcript = providers().notifier(postMeetingTranscriptProvider);
//     transcript.reset();
//     platform::detach(QStringLiteral("postmeeting_transcript"), transcript.load(meetingId));
//
// Late results: `load` and `reset` advance a sequence number; a fetch that finds it changed
// publishes nothing. The state also names its meeting, so a silent refresh or a star rollback of
// another meeting than the one on screen is dropped as well.

#include "core/api/api_port.h"
#include "core/api/api_providers.h"
#include "core/records/meeting_records.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

namespace norvale::review {

struct PostMeetingTranscriptState {
    bool loading = true;
    QList<core::SegmentRecord> segments;
    QList<core::NetworkGap> gaps; // only the gaps that count
    QList<core::KeySegment> keySegments;
    std::optional<QString> error;
    // The meeting the lists belong to; none before the first load.
    std::optional<QString> meetingId;

    bool operator==(const PostMeetingTranscriptState&) const = default;
    // "PostMeetingTranscriptState(loading: true, segments: [...], gaps: [...], keySegments: [...],
    // error: null)".
    QString toText() const;
};

// One row of the transcript list: a segment or a network gap.
using TranscriptRow = std::variant<core::SegmentRecord, core::NetworkGap>;

// Interleaves segments and gaps, each already in ascending start order, without sorting either:
// before each segment every gap not yet placed that starts earlier; after the last segment the
// rest. A gap starting at the same millisecond as a segment comes after it.
QList<TranscriptRow> mergeTranscriptRows(const QList<core::SegmentRecord>& segments,
                                         const QList<core::NetworkGap>& gaps);

class PostMeetingTranscriptNotifier final : public platform::StateNotifier<PostMeetingTranscriptState> {
public:
    explicit PostMeetingTranscriptNotifier(std::shared_ptr<core::ApiPort> apiPort);

    // Loads the meeting's transcript, showing the loading state meanwhile. Never fails for an error
    // the core reports; completes when the outcome is published or dropped.
    QCoro::Task<> load(QString meetingId);
    // Reads the transcript again while the old one stays on screen.
    QCoro::Task<> refreshSilent(QString meetingId);
    // Stars or unstars a segment: true when it is now starred, false when now unstarred, none when
    // storing failed and the change was rolled back.
    QCoro::Task<std::optional<bool>> toggleKey(QString meetingId, QString segmentId);
    // Drops whatever is still running and shows the initial state.
    void reset();

    quint64 loadSeq() const { return m_loadSeq; }

private:
    QCoro::Task<> fetch(QString meetingId, QString op, quint64 seq, bool silent);

    std::shared_ptr<core::ApiPort> m_apiPort;
    quint64 m_loadSeq = 0;
};

inline const platform::NotifierProvider<PostMeetingTranscriptNotifier> postMeetingTranscriptProvider{
    QStringLiteral("postMeetingTranscriptProvider"),
    [](platform::Ref ref) {
        return std::make_unique<PostMeetingTranscriptNotifier>(ref.read(core::apiPortProvider));
    },
    platform::ProviderScope::user};

} // namespace norvale::review
