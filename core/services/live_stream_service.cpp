/*
 * Builds the two shared streams: each function takes the service, opens one native stream and
 * hands it to SharedEventStream::keep along with the provider it belongs to.
 */
#include "core/services/live_stream_service.h"

namespace norvale::core {

SharedEventStream<MeetingStateEvent> makeMeetingStateStream(platform::Ref ref)
{
    // Watched, not just read, so that a changed port leads to a new stream.
    const auto service = ref.watch(liveStreamServiceProvider);
    return SharedEventStream<MeetingStateEvent>::keep(ref, meetingStateStreamProvider,
                                                      service->meetingStateStream());
}

SharedEventStream<TranscriptEvent> makeTranscriptStream(platform::Ref ref)
{
    const auto service = ref.watch(liveStreamServiceProvider);
    return SharedEventStream<TranscriptEvent>::keep(ref, transcriptStreamProvider,
                                                    service->transcriptStream());
}

} // namespace norvale::core
