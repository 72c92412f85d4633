/*
 * Loads a meeting's transcript with its network gaps and key segments, and stars or unstars single
 * segments. load and refreshSilent both go through fetch, which starts three reads, waits for all
 * of them and publishes one combined state. Only the segments are essential: a failed read of gaps
 * or keys becomes an empty list. m_loadSeq is raised by load and reset, so replies begun before
 * either are dropped. toggleKey changes the shown state first, then stores the change and takes it
 * back if storing fails.
 */
#include "review/transcript/post_meeting_transcript_state.h"

#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "platform/async/uncaught.h"
#include "platform/ffi/wire_record.h"
#include "review/gaps/network_gaps.h"

#include <QSet>

#include <exception>
#include <stdexcept>

namespace norvale::review {

namespace {

const QString kTag = QStringLiteral("postmeeting_transcript");

QString describe(std::exception_ptr error)
{
    return platform::describeException(std::move(error));
}

template <typename T> QString listText(const QList<T>& items)
{
    QStringList texts;
    for (const T& item : items) {
        texts << platform::toText(item);
    }
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The message shown for a failed segments read.
QString loadErrorText(std::exception_ptr error, bool* isApiError)
{
    // An exception_ptr can only be inspected by throwing it again, so the catch clauses sort out
    // the type. isApiError is set on both paths and needs no value from the caller.
    try {
        std::rethrow_exception(std::move(error));
    } catch (const core::ApiError& apiError) {
        *isApiError = true;
        return core::errorMessageFor(core::QsException::fromApiError(apiError));
    } catch (...) {
        *isApiError = false;
        return core::errorMessageFor(
            core::QsException(core::QsErrorCode::internalError, describe(std::current_exception())));
    }
}

// Makes the entry toggleKey shows before the change is stored. A segment missing from the list
// still gets one, with start 0, speaker -1 and no text, so that it counts as starred.
core::KeySegment keyEntryFor(const QList<core::SegmentRecord>& segments, const QString& meetingId,
                             const QString& segmentId)
{
    for (const core::SegmentRecord& segment : segments) {
        if (segment.segmentId == segmentId) {
            return core::KeySegment{meetingId, segmentId, segment.startMs, segment.speaker, segment.text};
        }
    }
    return core::KeySegment{meetingId, segmentId, 0, -1, QString()};
}

} // namespace

QString PostMeetingTranscriptState::toText() const
{
    return QStringLiteral("PostMeetingTranscriptState(loading: %1, segments: %2, gaps: %3, keySegments: %4, "
                          "error: %5)")
        .arg(loading ? QStringLiteral("true") : QStringLiteral("false"), listText(segments), listText(gaps),
             listText(keySegments), error ? *error : QStringLiteral("null"));
}

// Merges in one pass and never sorts, so both lists must already be ordered by startMs. At equal
// times the segment comes before the gap. Segments at 1000 and 5000 with gaps at 3000, 5000 and
// 9000 give segment 1000, gap 3000, segment 5000, gap 5000, gap 9000.
QList<TranscriptRow> mergeTranscriptRows(const QList<core::SegmentRecord>& segments,
                                         const QList<core::NetworkGap>& gaps)
{
    QList<TranscriptRow> rows;
    rows.reserve(segments.size() + gaps.size());
    qsizetype nextGap = 0;
    for (const core::SegmentRecord& segment : segments) {
        while (nextGap < gaps.size() && gaps[nextGap].startMs < segment.startMs) {
            rows.append(gaps[nextGap++]);
        }
        rows.append(segment);
    }
    while (nextGap < gaps.size()) {
        rows.append(gaps[nextGap++]);
    }
    return rows;
}

PostMeetingTranscriptNotifier::PostMeetingTranscriptNotifier(std::shared_ptr<core::ApiPort> apiPort)
    : StateNotifier(PostMeetingTranscriptState{}), m_apiPort(std::move(apiPort))
{
}

void PostMeetingTranscriptNotifier::reset()
{
    // Raising the number makes replies still under way fail the check in fetch, so they cannot
    // refill the cleared state.
    ++m_loadSeq;
    setState(PostMeetingTranscriptState{});
}

QCoro::Task<> PostMeetingTranscriptNotifier::load(QString meetingId)
{
    const quint64 seq = ++m_loadSeq;
    // The blank state with the new id goes out before the reads start. The previous meeting's rows
    // vanish at once, and calls that compare meetingId already see the new meeting.
    PostMeetingTranscriptState initial;
    initial.meetingId = meetingId;
    setState(std::move(initial));
    QCoro::Task<> fetching = fetch(meetingId, QStringLiteral("load"), seq, false);
    co_await std::move(fetching);
}

QCoro::Task<> PostMeetingTranscriptNotifier::refreshSilent(QString meetingId)
{
    // The current number is passed on without raising it: a refresh never cancels a load in
    // progress, while a later load or reset makes the refresh outdated.
    QCoro::Task<> fetching = fetch(meetingId, QStringLiteral("refreshSilent"), m_loadSeq, true);
    co_await std::move(fetching);
}

QCoro::Task<> PostMeetingTranscriptNotifier::fetch(QString meetingId, QString op, quint64 seq, bool silent)
{
    const platform::AliveToken alive = aliveToken();
    // The local copy keeps the port alive through the awaits even if the notifier is destroyed
    // meanwhile.
    const std::shared_ptr<core::ApiPort> port = m_apiPort;
    // The three reads start together; each is awaited in turn.
    std::optional<QCoro::Task<QList<core::SegmentRecord>>> segmentsTask;
    std::optional<QCoro::Task<QList<core::NetworkGap>>> gapsTask;
    std::optional<QCoro::Task<QList<core::KeySegment>>> keysTask;
    std::exception_ptr segmentsError;
    std::exception_ptr gapsError;
    std::exception_ptr keysError;
    // A port call may throw before it returns a task. Each start has its own catch, so such a
    // failure is stored like a failed read and the other two still start.
    try {
        segmentsTask.emplace(port->getFinalSegments(meetingId));
    } catch (...) {
        segmentsError = std::current_exception();
    }
    try {
        gapsTask.emplace(port->getNetworkGaps(meetingId));
    } catch (...) {
        gapsError = std::current_exception();
    }
    try {
        keysTask.emplace(port->getKeySegments(meetingId));
    } catch (...) {
        keysError = std::current_exception();
    }
    QList<core::SegmentRecord> segments;
    QList<core::NetworkGap> gaps;
    QList<core::KeySegment> keySegments;
    // An empty optional means the start itself threw and its error is already stored. The reads
    // after a failed one are still awaited, so none is abandoned halfway.
    if (segmentsTask) {
        try {
            segments = co_await std::move(*segmentsTask);
        } catch (...) {
            segmentsError = std::current_exception();
        }
    }
    if (gapsTask) {
        try {
            gaps = co_await std::move(*gapsTask);
        } catch (...) {
            gapsError = std::current_exception();
        }
    }
    if (keysTask) {
        try {
            keySegments = co_await std::move(*keysTask);
        } catch (...) {
            keysError = std::current_exception();
        }
    }
    // From here on the code uses state() and m_loadSeq, which is allowed only while the notifier
    // exists.
    if (!alive) {
        co_return;
    }
    // This comes before the fallbacks below; otherwise a program fault in the gaps or keys read
    // would be hidden as an empty list. It also runs for replies that would be dropped as
    // outdated.
    for (const std::exception_ptr& error : {segmentsError, gapsError, keysError}) {
        if (error) {
            core::rethrowDefect(error); // a fault of the program goes on to the caller
        }
    }
    if (gapsError) {
        gaps.clear();
        core::logWarn(
            kTag,
            QStringLiteral("%1 getNetworkGaps(%2) 降级空列表: %3").arg(op, meetingId, describe(gapsError)));
    } else {
        gaps = filterNetworkGaps(gaps);
    }
    if (keysError) {
        keySegments.clear();
        core::logWarn(kTag, QStringLiteral("%1 getKeySegments 降级空列表: %2").arg(op, describe(keysError)));
    }

    // A refresh of another meeting than the one on screen is dropped as well.
    const bool current = seq == m_loadSeq && (!silent || state().meetingId == meetingId);
    if (!segmentsError) {
        if (!current) {
            co_return;
        }
        PostMeetingTranscriptState next;
        next.loading = false;
        next.segments = std::move(segments);
        next.gaps = std::move(gaps);
        next.keySegments = std::move(keySegments);
        next.meetingId = meetingId;
        setState(std::move(next));
        co_return;
    }
    bool isApiError = false;
    const QString message = loadErrorText(segmentsError, &isApiError);
    // Unexpected failures are logged before the check for outdated replies, so they leave a trace
    // even when the screen does not change. API errors are not logged here.
    if (!isApiError) {
        const QString line = op + QStringLiteral(" 未预期异常: ") + describe(segmentsError);
        if (silent) {
            core::logWarn(kTag, line);
        } else {
            core::logError(kTag, line);
        }
    }
    // A failed refresh leaves shown segments in place. With no segments on screen there is nothing
    // to protect, so the error is shown even for a silent one.
    if (!current || (silent && !state().segments.isEmpty())) {
        co_return;
    }
    PostMeetingTranscriptState failed;
    failed.loading = false;
    failed.error = message;
    failed.meetingId = meetingId;
    setState(std::move(failed));
}

// Returns the new starred value once it is stored, or nullopt when storing failed and the old
// value holds. Faults that rethrowDefect passes on reach the caller as exceptions instead, before
// any rollback.
QCoro::Task<std::optional<bool>> PostMeetingTranscriptNotifier::toggleKey(QString meetingId,
                                                                          QString segmentId)
{
    const platform::AliveToken alive = aliveToken();
    const bool shown = state().meetingId == meetingId;
    const QList<core::KeySegment> before = state().keySegments;
    // All entries of the segment are kept, not just a flag, so a rollback can put back their
    // original times and texts.
    QList<core::KeySegment> previousOfSegment;
    for (const core::KeySegment& key : before) {
        if (key.segmentId == segmentId) {
            previousOfSegment << key;
        }
    }
    const bool starred = !previousOfSegment.isEmpty();
    const bool next = !starred;
    if (shown) {
        QList<core::KeySegment> keys;
        if (next) {
            keys = before;
            keys << keyEntryFor(state().segments, meetingId, segmentId);
        } else {
            for (const core::KeySegment& key : before) {
                if (key.segmentId != segmentId) {
                    keys << key;
                }
            }
        }
        PostMeetingTranscriptState changed = state();
        changed.keySegments = std::move(keys);
        setState(std::move(changed));
    }

    std::exception_ptr failure;
    try {
        QCoro::Task<> storing = m_apiPort->setSegmentKeyed(meetingId, segmentId, next);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success needs no check of the token, because nothing of the notifier is touched before
    // returning.
    if (!failure) {
        co_return next;
    }
    if (!alive) {
        co_return std::nullopt;
    }
    core::rethrowDefect(failure);
    // Only this segment goes back; changes of other segments made meanwhile stay. Another
    // meeting on screen by now is left alone.
    if (state().meetingId == meetingId) {
        // The rollback starts from the keys shown now, not from before. With a and b starred,
        // unstarring a leaves b; if c is starred meanwhile and storing a fails, the result is b,
        // c, a. When a new star failed, previousOfSegment is empty and the filter alone removes
        // it.
        QList<core::KeySegment> keys;
        for (const core::KeySegment& key : state().keySegments) {
            if (key.segmentId != segmentId) {
                keys << key;
            }
        }
        keys << previousOfSegment;
        PostMeetingTranscriptState rolledBack = state();
        rolledBack.keySegments = std::move(keys);
        setState(std::move(rolledBack));
    }
    core::logWarn(kTag, QStringLiteral("toggleKey 落库失败已回滚: ") + describe(failure));
    co_return std::nullopt;
}

} // namespace norvale::review
