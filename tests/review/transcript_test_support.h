/*
 * Scripts the fake port's replies, mounts one drawer in a window and drives it through its own
 * widgets. build() sets the replies first, then clears the shared providers, creates the drawer
 * and starts the load, and returns once loading has ended and the queued events have run. After
 * that the helpers turn row keys into rectangles and send mouse input to the list's viewport,
 * while state() and history() read what the providers hold. Helpers that go through the drawer
 * need build() to have run, since the pointer is null before it.
 */
#pragma once

// The transcript drawer in a themed window over the fake port: a meeting's segments, gaps, stars
// and speakers scripted, the drawer loaded, its rows found and clicked by key, the snack bar on
// screen and the usage events sent.

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/usage_fake_core.h"
#include "kit/app_snack_bar.h"
#include "platform/async/detach.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/transcript_drawer.h"
#include "review/transcript/transcript_edit_history.h"
#include "review/transcript/transcript_list_view.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/page_feedback.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvale::test::transcript_support {

// Belongs to m-1, the meeting build() loads, and lasts 2000 ms: a start of 5000 gives an end of
// 7000.
inline core::SegmentRecord segment(const QString& id, qint64 startMs,
                                   const QString& text = QStringLiteral("文本"), qint32 speaker = 0)
{
    core::SegmentRecord record;
    record.segmentId = id;
    record.meetingId = QStringLiteral("m-1");
    record.speaker = speaker;
    record.text = text;
    record.startMs = startMs;
    record.endMs = startMs + 2000;
    return record;
}

// Takes id, start, speaker and text from the segment, so the star carries the id of the row it
// belongs to.
inline core::KeySegment star(const core::SegmentRecord& segment)
{
    return core::KeySegment{QStringLiteral("m-1"), segment.segmentId, segment.startMs, segment.speaker,
                            segment.text};
}

// `count` segments with texts of varying length, every tenth row followed by a network gap.
inline void mixedMeeting(int count, QList<core::SegmentRecord>* segments, QList<core::NetworkGap>* gaps)
{
    static const QStringList texts = {
        QStringLiteral("好的。"),
        QStringLiteral("我们先看一下上周的进度，前端的改版已经完成了大部分页面。"),
        QStringLiteral(
            "这个问题需要和后端再确认一下接口的字段，尤其是时间格式和分页的参数，不然上线以后会出问题，"
            "我建议周三之前把文档补齐，然后大家一起过一遍。"),
        QStringLiteral("OK, let's move on to the next item on the agenda."),
    };
    // Texts repeat every 4 rows and speakers every 3, so a pair of both comes back after 12 rows.
    for (int i = 0; i < count; ++i) {
        segments->append(
            segment(QStringLiteral("s-%1").arg(i), i * 10'000LL, texts[i % texts.size()], i % 3));
        // Picks rows 5, 15, 25 and so on. For i = 5 the segment covers 50000 to 52000 ms and the
        // gap 54000 to 59000, which ends before row 6 starts at 60000.
        if (i % 10 == 5) {
            gaps->append(
                core::NetworkGap{QStringLiteral("g-%1").arg(i), i * 10'000LL + 4000, i * 10'000LL + 9000});
        }
    }
}

class TranscriptDrawerTest : public ::testing::Test {
protected:
    TranscriptDrawerTest() { core::setCoreApiHandle(ScopedFakePort::placeholderHandle()); }

    auto& segments() { return fake->on(&core::ApiPort::getFinalSegments); }
    auto& gaps() { return fake->on(&core::ApiPort::getNetworkGaps); }
    auto& keys() { return fake->on(&core::ApiPort::getKeySegments); }
    auto& speakers() { return fake->on(&core::ApiPort::getSpeakers); }
    auto& replace() { return fake->on(&core::ApiPort::replaceAll); }
    auto& update() { return fake->on(&core::ApiPort::updateSegment); }
    auto& undoCall() { return fake->on(&core::ApiPort::undoTranscriptEdit); }
    auto& keyed() { return fake->on(&core::ApiPort::setSegmentKeyed); }

    review::PostMeetingTranscriptState state()
    {
        return providers->read(review::postMeetingTranscriptProvider);
    }
    review::TranscriptEditHistory history() { return providers->read(review::transcriptEditProvider); }

    void TearDown() override
    {
        // The drawer goes while the window, the providers and the fake port are still alive.
        // Without a build() the pointer is null and the delete does nothing.
        delete drawer;
        drainEvents();
    }

    // The drawer of meeting m-1 over `list`, loaded and shown.
    void build(QList<core::SegmentRecord> list, bool inlineMode = true, QList<core::NetworkGap> gapList = {},
               QList<core::KeySegment> stars = {})
    {
        // The replies must be in place before load() starts below.
        segments().reply(list);
        gaps().reply(gapList);
        keys().reply(stars);
        providers->notifier(review::postMeetingTranscriptProvider).reset();
        providers->notifier(review::transcriptEditProvider).clear();
        drawer = new review::TranscriptDrawer(QStringLiteral("m-1"), inlineMode, window.get());
        window->layout()->addWidget(drawer);
        platform::detach(
            QStringLiteral("test"),
            providers->notifier(review::postMeetingTranscriptProvider).load(QStringLiteral("m-1")));
        // load() is detached, so this wait is what lets a test see finished data. A failed
        // assertion here returns from build() only, not from the calling test.
        ASSERT_TRUE(runUntil([&] { return !state().loading; }));
        drainEvents();
    }

    template <typename T = QWidget> T* key(const QString& name) { return findByKey<T>(window.get(), name); }
    review::TranscriptListView* list() { return drawer->listView(); }
    QWidget* viewport() { return list()->viewport(); }

    // Clicks the element of a row key (`transcript-seg-`, `-key-`, `-edit-`), scrolling its row
    // into view first; false when it is not laid out.
    bool clickKey(const QString& rowKey)
    {
        // An empty rectangle means no click is sent, so a test has to check the result to know
        // that the click happened.
        const QRect rect = list()->keyRect(rowKey);
        if (rect.isEmpty()) {
            return false;
        }
        click(viewport(), rect.center());
        drainEvents();
        return true;
    }
    // Moves the mouse over a segment's row.
    void hover(const QString& segmentId)
    {
        const QRect rect = list()->keyRect(QStringLiteral("transcript-seg-") + segmentId);
        // Unlike clickKey(), a row that is not laid out fails the test.
        ASSERT_FALSE(rect.isEmpty());
        sendMouse(viewport(), QEvent::MouseMove, rect.center(), Qt::NoButton);
        drainEvents();
    }
    void typeFind(const QString& text)
    {
        drawer->findField()->setText(text);
        drainEvents();
    }
    kit::SnackBarView* snackBar() { return kit::SnackBarMessenger::of(window.get())->current(); }
    QString snackText() { return snackBar() ? snackBar()->message() : QString(); }
    QAbstractButton* snackButton(const QString& label)
    {
        // Null stands both for no snack bar and for no button with exactly this text.
        if (!snackBar()) {
            return nullptr;
        }
        for (auto* button : snackBar()->findChildren<QAbstractButton*>()) {
            if (button->text() == label) {
                return button;
            }
        }
        return nullptr;
    }
    void closeSnackBar()
    {
        // Repeats until no bar is current, so one that takes the place of a hidden bar is closed
        // as well.
        while (snackBar()) {
            kit::SnackBarMessenger::of(window.get())->hideCurrent();
            drainEvents();
        }
    }
    // The usage events sent so far, as "name, [props]", and forgets them.
    QStringList events() { return takeUsageEvents(core.calls); }

    std::unique_ptr<QWidget> window = [] {
        auto w = themedWindow(900, 720);
        // build() adds the drawer through this layout, and the zero margins leave it the whole
        // window.
        new QVBoxLayout(w.get());
        w->layout()->setContentsMargins(0, 0, 0, 0);
        return w;
    }();
    LogCapture log;
    FakeDirectCore core;
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
    // Becomes null if the drawer is deleted earlier, for instance with its parent, so TearDown()
    // does not delete it twice.
    QPointer<review::TranscriptDrawer> drawer;
};

} // namespace norvale::test::transcript_support
