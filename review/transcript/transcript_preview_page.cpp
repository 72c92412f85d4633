/*
 * Builds the page around a single drawer. The shared transcript state and the edit history are
 * emptied before the drawer is created, so it does not start on what an earlier page left there.
 * Loading begins last, with the drawer and its keys in place.
 */
#include "review/transcript/transcript_preview_page.h"

#include "platform/async/detach.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/transcript_drawer.h"
#include "review/transcript/transcript_drawer_keys.h"
#include "review/transcript/transcript_edit_history.h"

#include <QVBoxLayout>

namespace norvale::review {

TranscriptPreviewPage::TranscriptPreviewPage(const QString& meetingId, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-postmeeting"));
    platform::ProviderContainer& container = platform::providers();
    container.notifier(postMeetingTranscriptProvider).reset();
    container.notifier(transcriptEditProvider).clear();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_drawer = new TranscriptDrawer(meetingId, true, this);
    column->addWidget(m_drawer);
    installTranscriptDrawerKeys(this, m_drawer, [this] { ++m_escapes; });
    // The constructor cannot await the load, so the task runs on detached under a name and the
    // page returns before the rows are there.
    platform::detach(QStringLiteral("postmeeting_transcript"),
                     container.notifier(postMeetingTranscriptProvider).load(meetingId));
}

} // namespace norvale::review
