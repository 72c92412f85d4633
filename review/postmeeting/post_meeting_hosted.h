#pragma once

// What the post-meeting page shows from other pieces of meeting review: the header bar above the
// minutes, and the transcript (the drawer's panel, the inline transcript of a meeting without
// minutes, and the transcript state the page resets and loads). Each is reached only through the
// hooks below, so the page does not depend on how they are built; the defaults join the real
// pieces (post_meeting_hosted.cpp is the one place where they are joined). Tests replace the hooks
// with ScopedPostMeetingHosted.
//
// The header is any widget with the signals transcriptToggled() and questionsToggled() and the slot
// setDrawerState(int) (0 closed, 1 transcript, 2 questions); the page connects them by name and,
// when the header has a slot setHasNote(bool), tells it whether the meeting has minutes.

#include "platform/async/stream.h"

#include <QString>

#include <functional>

class QWidget;

namespace norvale::review {

struct PostMeetingHosted {
    // The header bar of the page for `meetingId`.
    std::function<QWidget*(const QString& meetingId, QWidget* parent)> createHeader;
    // The transcript of `meetingId`: inline in the minutes pane, or as the drawer's panel.
    std::function<QWidget*(const QString& meetingId, bool inlineMode, QWidget* parent)> createTranscript;
    // The shared transcript state: back to its initial value (a load still running drops its result).
    std::function<void()> resetTranscript;
    // Empties the undo history of transcript edits.
    std::function<void()> clearTranscriptEdits;
    // Starts loading the transcript of `meetingId` and its speakers; not awaited.
    std::function<void(const QString& meetingId)> loadTranscript;
    // How many final segments the transcript state holds, and a subscription to its changes.
    std::function<int()> transcriptSegmentCount;
    std::function<platform::Subscription(std::function<void()> changed)> watchTranscript;
    // The keyboard entry points of an inline transcript made by createTranscript.
    std::function<void(QWidget* transcript)> undoFromShortcut;
    std::function<void(QWidget* transcript)> openFindBar;
    // True when it closed an open find bar.
    std::function<bool(QWidget* transcript)> closeFindBar;
};

// The hooks in use (the defaults unless replaced).
const PostMeetingHosted& postMeetingHosted();
// The defaults of this build.
PostMeetingHosted defaultPostMeetingHosted();
// Replaces the hooks (empty members fall back to the defaults) and returns the previous ones.
PostMeetingHosted setPostMeetingHosted(PostMeetingHosted hosted);

// Replaces the hooks for its lifetime (tests).
class ScopedPostMeetingHosted {
public:
    explicit ScopedPostMeetingHosted(PostMeetingHosted hosted)
        : m_previous(setPostMeetingHosted(std::move(hosted)))
    {
    }
    ~ScopedPostMeetingHosted() { setPostMeetingHosted(std::move(m_previous)); }
    ScopedPostMeetingHosted(const ScopedPostMeetingHosted&) = delete;
    ScopedPostMeetingHosted& operator=(const ScopedPostMeetingHosted&) = delete;

private:
    PostMeetingHosted m_previous;
};

} // namespace norvale::review
