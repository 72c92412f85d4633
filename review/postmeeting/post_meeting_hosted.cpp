#include "review/postmeeting/post_meeting_hosted.h"

#include "review/postmeeting/post_meeting_header.h"
#include "shell/ui/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

// Stands in for the transcript until it is joined in.
QWidget* transcriptStandIn(const QString& meetingId, bool inlineMode, QWidget* parent)
{
    (void)meetingId;
    auto* view = new QWidget(parent);
    view->setObjectName(inlineMode ? QStringLiteral("postmeeting-inline-transcript")
                                   : QStringLiteral("postmeeting-drawer-transcript"));
    auto* column = new QVBoxLayout(view);
    QLabel* label = shell::createPlainLabel(QStringLiteral("转写原文"), shell::appThemeOf(parent).font(13),
                                            shell::appColorsOf(parent).secondaryText, view);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return view;
}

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
        .createTranscript = &transcriptStandIn,
        .resetTranscript = [] {},
        .clearTranscriptEdits = [] {},
        .loadTranscript = [](const QString&) {},
        .transcriptSegmentCount = [] { return 0; },
        .watchTranscript = [](std::function<void()>) { return platform::Subscription(); },
        .undoFromShortcut = [](QWidget*) {},
        .openFindBar = [](QWidget*) {},
        .closeFindBar = [](QWidget*) { return false; },
    };
}

const PostMeetingHosted& postMeetingHosted()
{
    return current();
}

PostMeetingHosted setPostMeetingHosted(PostMeetingHosted hosted)
{
    PostMeetingHosted defaults = defaultPostMeetingHosted();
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
    return std::exchange(current(), std::move(hosted));
}

} // namespace norvale::review
