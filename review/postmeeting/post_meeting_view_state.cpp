/*
 * Turns loads, edits, saves and discards of the minutes into new state values. The partial changes
 * copy the current value, alter their own fields and hand the copy to setState, while a load
 * replaces the value whole.
 */
#include "review/postmeeting/post_meeting_view_state.h"

namespace norvale::review {

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString PostMeetingViewState::toText() const
{
    // One arg call fills the markers in a single pass, so a "%3" inside the minutes is left as
    // text.
    return QStringLiteral("PostMeetingViewState(loaded: %1, content: %2, dirty: %3, savedContent: %4)")
        .arg(boolText(loaded), content, boolText(dirty), savedContent.value_or(QStringLiteral("null")));
}

void PostMeetingViewNotifier::onLoaded(const QString& text)
{
    setState(PostMeetingViewState{.loaded = true, .content = text, .dirty = false, .savedContent = text});
}

// With content "B" typed over saved "A", a load of "C" keeps "B" and dirty; discardEdits then
// shows "C".
void PostMeetingViewNotifier::onLoadedBehindEdits(const QString& text)
{
    PostMeetingViewState next = state();
    next.loaded = true;
    next.savedContent = text;
    setState(std::move(next));
}

void PostMeetingViewNotifier::edit(const QString& text)
{
    PostMeetingViewState next = state();
    next.content = text;
    next.dirty = true;
    setState(std::move(next));
}

void PostMeetingViewNotifier::markSaved(const QString& text)
{
    PostMeetingViewState next = state();
    next.dirty = false;
    next.savedContent = text;
    setState(std::move(next));
}

void PostMeetingViewNotifier::discardEdits()
{
    PostMeetingViewState next = state();
    next.content = next.savedContent.value_or(QString());
    next.dirty = false;
    setState(std::move(next));
}

} // namespace norvale::review
