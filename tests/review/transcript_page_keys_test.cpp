// The transcript inside the post-meeting page, joined through the page's hooks: the page resets,
// clears and loads it on entry, and its keys reach the inline drawer (Ctrl+F with an editor open,
// then Escape twice: the find bar first, then the page).
#include "post_meeting_test_support.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/transcript_drawer.h"
#include "review/transcript/transcript_list_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;

namespace transcript_page_keys_test {

core::SegmentRecord pageSegment(const QString& id, qint64 startMs, const QString& text)
{
    core::SegmentRecord segment;
    segment.segmentId = id;
    segment.meetingId = QStringLiteral("m-1");
    segment.text = text;
    segment.startMs = startMs;
    return segment;
}

TEST(TranscriptInThePage, CtrlFWithAnEditorOpenThenEscapeTwice)
{
    PostMeetingRig rig;
    // The real transcript instead of the rig's recorders.
    ScopedPostMeetingHosted joined(defaultPostMeetingHosted());
    rig.fake->on(&core::ApiPort::hasNote).reply(false);
    rig.fake->on(&core::ApiPort::getFinalSegments)
        .reply({pageSegment(QStringLiteral("s-1"), 0, QStringLiteral("第一段")),
                pageSegment(QStringLiteral("s-2"), 5000, QStringLiteral("第二段"))});
    rig.open();
    ASSERT_TRUE(runUntil([&] { return !rig.providers->read(postMeetingTranscriptProvider).loading; }));
    drainEvents();
    EXPECT_EQ(rig.providers->read(postMeetingTranscriptProvider).meetingId, QStringLiteral("m-1"));
    auto* drawer = rig.key<TranscriptDrawer>(QStringLiteral("transcript-drawer"));
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(drawer->isVisible());

    const QRect row = drawer->listView()->keyRect(QStringLiteral("transcript-seg-s-1"));
    ASSERT_FALSE(row.isEmpty());
    click(drawer->listView()->viewport(), row.center());
    drainEvents();
    ASSERT_EQ(drawer->editingSegmentId(), QStringLiteral("s-1"));
    ASSERT_TRUE(drawer->editor()->field()->hasFocus());

    pressKey(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    drainEvents();
    EXPECT_FALSE(drawer->editingSegmentId());
    EXPECT_TRUE(drawer->isFindBarOpen());
    EXPECT_TRUE(drawer->findField()->hasFocus());

    rig.state().openDrawer();
    drainEvents();
    ASSERT_TRUE(rig.state().drawerOpen());
    pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(drawer->isFindBarOpen());
    EXPECT_TRUE(rig.state().drawerOpen());
    // The second goes to the page, which closes its drawer.
    pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(rig.state().drawerOpen());
}

} // namespace transcript_page_keys_test
