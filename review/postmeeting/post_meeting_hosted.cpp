/*
 * Joins the page's hooks to the real header, transcript drawer and transcript providers, and keeps
 * the one set of hooks that the whole process uses. The default hooks hold no state: they look up
 * a provider, build a widget or cast one at the moment they are called. postMeetingHosted() hands
 * out the set by reference, while setPostMeetingHosted() fills the gaps of a new set, swaps it in
 * and gives back the old one, so the caller can restore it later.
 */
#include "review/postmeeting/post_meeting_hosted.h"

#include "platform/async/detach.h"
#include "platform/state/provider_container.h"
#include "review/postmeeting/post_meeting_header.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/speakers_panel.h"
#include "review/transcript/transcript_drawer.h"
#include "review/transcript/transcript_edit_history.h"

namespace norvale::review {

namespace {

// Null for a null widget and for a transcript of another class, which a replaced createTranscript
// may return; the keyboard hooks below then do nothing.
TranscriptDrawer* drawerOf(QWidget* transcript)
{
    return qobject_cast<TranscriptDrawer*>(transcript);
}

// Built from the defaults on first use. A swap changes the value in place, so a reference taken
// from postMeetingHosted() stays valid but sees the new hooks.
PostMeetingHosted& current()
{
    static PostMeetingHosted hosted = defaultPostMeetingHosted();
    return hosted;
}

} // namespace

PostMeetingHosted defaultPostMeetingHosted()
{
    return PostMeetingHosted{
        .createHeader = [](const QString& meetingId, QWidget* parent) -> QWidget* {
            return new PostMeetingHeader(meetingId, parent);
        },
        .createTranscript = [](const QString& meetingId, bool inlineMode, QWidget* parent) -> QWidget* {
            return new TranscriptDrawer(meetingId, inlineMode, parent);
        },
        .resetTranscript = [] { platform::providers().notifier(postMeetingTranscriptProvider).reset(); },
        .clearTranscriptEdits = [] { platform::providers().notifier(transcriptEditProvider).clear(); },
        .loadTranscript =
            [](const QString& meetingId) {
                platform::detach(
                    QStringLiteral("postmeeting_transcript"),
                    platform::providers().notifier(postMeetingTranscriptProvider).load(meetingId));
                // The meeting's speakers too: the page counts them before any panel shows them.
                platform::detach(
                    QStringLiteral("speaker"), reloadMeetingSpeakers(meetingId, [meetingId] {
                        // Compared when the predicate is called, not when the load starts: it is
                        // false once the transcript state names another meeting.
                        return platform::providers().read(postMeetingTranscriptProvider).meetingId ==
                               meetingId;
                    }));
            },
        .transcriptSegmentCount =
            [] {
                return static_cast<int>(
                    platform::providers().read(postMeetingTranscriptProvider).segments.size());
            },
        .watchTranscript =
            [](std::function<void()> changed) {
                return platform::providers().watch(
                    postMeetingTranscriptProvider,
                    [changed = std::move(changed)](const PostMeetingTranscriptState&) { changed(); });
            },
        .undoFromShortcut =
            [](QWidget* transcript) {
                if (TranscriptDrawer* drawer = drawerOf(transcript)) {
                    drawer->undoFromShortcut();
                }
            },
        .openFindBar =
            [](QWidget* transcript) {
                if (TranscriptDrawer* drawer = drawerOf(transcript)) {
                    drawer->openFindBar();
                }
            },
        .closeFindBar =
            [](QWidget* transcript) {
                TranscriptDrawer* drawer = drawerOf(transcript);
                // False also when the widget is no TranscriptDrawer, which leaves Escape free to
                // close the page's own drawer.
                return drawer != nullptr && drawer->closeFindBar();
            },
    };
}

const PostMeetingHosted& postMeetingHosted()
{
    return current();
}

PostMeetingHosted setPostMeetingHosted(PostMeetingHosted hosted)
{
    PostMeetingHosted defaults = defaultPostMeetingHosted();
    // An empty std::function throws when called, and the page calls these hooks without testing
    // them, so a missing member takes the default.
    const auto fill = [](auto& member, auto& fallback) {
        if (!member) {
            member = std::move(fallback);
        }
    };
    fill(hosted.createHeader, defaults.createHeader);
    fill(hosted.createTranscript, defaults.createTranscript);
    fill(hosted.resetTranscript, defaults.resetTranscript);
    fill(hosted.clearTranscriptEdits, defaults.clearTranscriptEdits);
    fill(hosted.loadTranscript, defaults.loadTranscript);
    fill(hosted.transcriptSegmentCount, defaults.transcriptSegmentCount);
    fill(hosted.watchTranscript, defaults.watchTranscript);
    fill(hosted.undoFromShortcut, defaults.undoFromShortcut);
    fill(hosted.openFindBar, defaults.openFindBar);
    fill(hosted.closeFindBar, defaults.closeFindBar);
    // The swap comes after the gaps are filled, so the set in use has no empty member, and neither
    // has the one returned here.
    return std::exchange(current(), std::move(hosted));
}

} // namespace norvale::review
