#pragma once

// The live event streams of a meeting: the meeting-state stream (72) and the transcript stream (73).
// Each call of an operation sets up a new native stream; the providers below share one of each:
//
//     m_states = providers().read(meetingStateStreamProvider).listen(
//         [this](const MeetingStateEvent& event) { onMeetingState(event); });
//
// meetingStateStreamProvider keeps one stream for the whole application; transcriptStreamProvider
// sets its stream up when it is first read (the live page, when it first listens) and keeps it for
// the life of the process: it is not rebuilt per meeting and not discarded at sign-out. Both are
// rebuilt only when the port changes or the core ends the stream.

#include "core/api/api_providers.h"
#include "core/services/shared_event_stream.h"

#include <memory>

namespace norvale::core {

class LiveStreamService {
public:
    explicit LiveStreamService(std::shared_ptr<ApiPort> port) : m_port(std::move(port)) {}

    platform::Stream<MeetingStateEvent> meetingStateStream() const { return m_port->meetingStateStream(); }
    platform::Stream<TranscriptEvent> transcriptStream() const { return m_port->transcriptStream(); }

private:
    std::shared_ptr<ApiPort> m_port;
};

inline const platform::Provider<std::shared_ptr<LiveStreamService>> liveStreamServiceProvider{
    QStringLiteral("liveStreamServiceProvider"), &serviceOverPort<LiveStreamService>};

SharedEventStream<MeetingStateEvent> makeMeetingStateStream(platform::Ref ref);
SharedEventStream<TranscriptEvent> makeTranscriptStream(platform::Ref ref);

inline const platform::Provider<SharedEventStream<MeetingStateEvent>> meetingStateStreamProvider{
    QStringLiteral("meetingStateStreamProvider"), &makeMeetingStateStream};

inline const platform::Provider<SharedEventStream<TranscriptEvent>> transcriptStreamProvider{
    QStringLiteral("transcriptStreamProvider"), &makeTranscriptStream};

} // namespace norvale::core
