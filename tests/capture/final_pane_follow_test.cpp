// The finals pane on a long meeting: while at the end it stays at the end through new finals,
// bursts, a banner taking height, a narrower window and renamed speakers; a user who scrolled up
// keeps the row they read and is offered "回到底部". A new final lays out its own row only.
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "platform/state/provider_container.h"
#include "shared/speakers/speakers_controller.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace norvale;
using namespace norvale::test;

namespace {

constexpr int kSettleMs = 120000; // a 10,000-row relayout under the sanitizers on a busy machine

QString lineText(int i)
{
    // Rows of one, two and three lines at the window's widths.
    static const QStringList texts = {
        QStringLiteral("好的。"),
        QStringLiteral("我们把接口联调和性能压测的安排再确认一遍，下周五发布之前要把回归测试全部跑完。"),
        QStringLiteral("第三个议题是客户反馈的导出问题：Word 文档里的表格在旧版本里会错位，需要在发布说明里"
                       "写清楚升级步骤，同时请测试同学补一条针对旧版本的回归用例，周三前给出结论。"),
    };
    // The leading number makes each row's text distinct, and the remainder by three mixes row
    // heights, so positions cannot be worked out from one fixed height.
    return QStringLiteral("%1 %2").arg(i).arg(texts[i % texts.size()]);
}

// Everything follows from the index: 4 gives id f4, speaker 1, and 12000 to 14500 ms. The same
// index gives the same id, so a final sent twice would address the same row.
core::TranscriptEvent finalEvent(int i)
{
    return core::TranscriptEvent{core::TranscriptKind::final_,
                                 QStringLiteral("f%1").arg(i),
                                 i % 3,
                                 lineText(i),
                                 i * 3000LL,
                                 i * 3000LL + 2500};
}

// A window with a hidden banner above the finals pane, loaded with the given number of finals. The
// banner and the pane are children of the window, which deletes them.
struct FollowRig {
    explicit FollowRig(int finals)
    {
        window = themedWindow(900, 640);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        banner = new QLabel(QStringLiteral("ASR 重连中"), window.get());
        banner->setFixedHeight(44);
        banner->hide();
        column->addWidget(banner);
        pane = new capture::FinalTranscriptPane({}, window.get());
        // The stretch gives the pane all the height left over, so showing the 44-pixel banner
        // shrinks the list by that much.
        column->addWidget(pane, 1);
        QList<core::SegmentRecord> records;
        for (int i = 0; i < finals; ++i) {
            const core::TranscriptEvent e = finalEvent(i);
            core::SegmentRecord record;
            record.segmentId = e.segmentId;
            record.speaker = e.speaker;
            record.text = e.text;
            record.startMs = e.startMs;
            records.append(record);
        }
        // Continues the numbering after the loaded rows: with 1000 loaded, f0 to f999 exist and
        // the first append adds f1000.
        next = finals;
        // Loads the rows in one call, as opposed to append, which sends them as separate events.
        transcript().setFinals(records);
    }

    capture::LiveTranscriptController& transcript()
    {
        return providers->notifier(capture::liveTranscriptProvider);
    }
    capture::FinalTranscriptView* view() const { return pane->listView(); }
    void append(int count)
    {
        for (int i = 0; i < count; ++i) {
            transcript().applyFinalEvent(finalEvent(next++));
        }
    }
    // Waits until the pane reports its layout done. Positions read before that may still change,
    // so tests call this after each change.
    bool settle()
    {
        return runUntil([this] { return pane->settled(); }, kSettleMs);
    }
    // In viewport coordinates, so a row scrolled out above has a negative top. An empty model
    // gives an invalid rectangle, which lastRowVisible rejects.
    QRect lastRow() const
    {
        return view()->visualRect(view()->model()->index(view()->model()->rowCount() - 1, 0));
    }
    bool lastRowVisible() const
    {
        const QRect row = lastRow();
        // The row must fit whole. QRect::bottom() is the last pixel inside, so a row at top 500
        // and 40 high has bottom 539 and just fits a height of 540.
        return row.isValid() && row.top() >= 0 && row.bottom() < view()->viewport()->height();
    }
    // The row under a point one pixel below the top edge, or -1 if there is none.
    int topRow() const { return view()->indexAt(QPoint(4, 1)).row(); }
    bool offersBottom() const
    {
        // A button that was never made counts as not offered, the same as a hidden one.
        QWidget* button = findByKey(window.get(), QStringLiteral("final-scroll-to-bottom"));
        return button != nullptr && button->isVisible();
    }
    // The user turns the wheel away from the end.
    void wheelUp(int notches)
    {
        // A scroll area takes wheel input on its viewport, so the event goes there.
        QWidget* target = view()->viewport();
        const QPoint at = target->rect().center();
        // One notch is 120 units of angle, and a positive value turns towards the start, so 10
        // notches send 1200.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        drainEvents();
    }

    // Declared before the window so that it is destroyed after it: the pane is gone before the
    // state it shows.
    platform::ScopedProviders providers;
    std::unique_ptr<QWidget> window;
    QLabel* banner = nullptr;
    capture::FinalTranscriptPane* pane = nullptr;
    int next = 0;
};

struct Step {
    const char* name;
    std::function<void(FollowRig&)> run;
};

// Run in order on one rig, each step on top of the ones before: the burst arrives while the banner
// is taking height, and the last final is laid out at the narrower width with the new name.
// Together they add 52 finals.
const QList<Step>& steps()
{
    static const QList<Step> all = {
        {"one final", [](FollowRig& rig) { rig.append(1); }},
        {"banner shown", [](FollowRig& rig) { rig.banner->show(); }},
        {"burst of 50", [](FollowRig& rig) { rig.append(50); }},
        {"banner gone", [](FollowRig& rig) { rig.banner->hide(); }},
        {"narrower window", [](FollowRig& rig) { rig.window->resize(700, 640); }},
        {"speaker named",
         [](FollowRig& rig) {
             // Speaker 1 is on each third row, so the long name changes rows all through the list,
             // many of them above the view.
             rig.providers->notifier(shared::speakersProvider)
                 .setSpeakers({shared::SpeakerEntry{1, QStringLiteral("王总监（产品与研发中心）")}});
         }},
        {"final after the rename", [](FollowRig& rig) { rig.append(1); }},
    };
    return all;
}

} // namespace

// Checks three things after each step, since they can part ways: the last row is in view, the pane
// still follows, and the button to the bottom stays away.
TEST(FinalPaneFollow, AtTheEndTheLastRowStaysInViewThroughEveryChange)
{
    for (const int finals : {1000, 10000}) {
        FollowRig rig(finals);
        ASSERT_TRUE(rig.settle()) << finals;
        EXPECT_TRUE(rig.lastRowVisible()) << finals << " finals loaded";
        for (const Step& step : steps()) {
            step.run(rig);
            ASSERT_TRUE(rig.settle()) << finals << " " << step.name;
            EXPECT_TRUE(rig.lastRowVisible())
                << finals << " finals, after " << step.name << ": last row at " << rig.lastRow().top()
                << ", view height " << rig.view()->viewport()->height();
            EXPECT_TRUE(rig.pane->autoFollow()) << step.name;
            EXPECT_FALSE(rig.offersBottom()) << step.name;
        }
        if (finals == 10000) {
            saveScreen(rig.window.get(), QStringLiteral("live-finals-10000-bottom"));
        }
    }
}

// The opposite case: after the wheel is turned up, none of the steps may move the reader or turn
// following back on.
TEST(FinalPaneFollow, AUserWhoScrolledUpKeepsTheirRowAndIsOfferedTheBottom)
{
    for (const int finals : {1000, 10000}) {
        FollowRig rig(finals);
        ASSERT_TRUE(rig.settle());
        rig.wheelUp(10);
        ASSERT_FALSE(rig.pane->autoFollow()) << finals;
        ASSERT_TRUE(rig.offersBottom());
        const int reading = rig.topRow();
        // Rules out -1 for no row, and 0, where the view would be at the very start and staying
        // put would prove little.
        ASSERT_GT(reading, 0);
        for (const Step& step : steps()) {
            step.run(rig);
            ASSERT_TRUE(rig.settle()) << step.name;
            // Finals are appended at the end, so the index goes on naming the same row. The scroll
            // offset itself may change when rows above wrap differently.
            EXPECT_EQ(rig.topRow(), reading) << finals << " finals, after " << step.name;
            EXPECT_FALSE(rig.pane->autoFollow()) << step.name;
            EXPECT_TRUE(rig.offersBottom()) << step.name;
        }
        saveScreen(rig.window.get(), QStringLiteral("live-finals-scrolled-up"));
        // "回到底部" follows again, to the end as it is now.
        findByKey<QAbstractButton>(rig.window.get(), QStringLiteral("final-scroll-to-bottom"))->click();
        ASSERT_TRUE(rig.settle());
        EXPECT_TRUE(rig.lastRowVisible());
        // Finals added after the click show that following is on again, and that the click was not
        // a single jump to the end.
        rig.append(5);
        ASSERT_TRUE(rig.settle());
        EXPECT_TRUE(rig.lastRowVisible());
    }
}

// Counts measured rows, not time, so the result does not depend on the machine. With 10000 rows, a
// change that laid out the whole list would show at once.
TEST(FinalPaneFollow, ANewOrReplacedFinalLaysOutItsOwnRowOnly)
{
    FollowRig rig(10000);
    ASSERT_TRUE(rig.settle());
    struct Case {
        const char* change;
        std::function<void(FollowRig&)> run;
        // How many rows may be measured for the change: one for each new or replaced final, and
        // none when only the height changes, since wrapping depends on width.
        qint64 layouts;
    };
    const QList<Case> cases = {
        {"new final", [](FollowRig& r) { r.append(1); }, 1},
        {"burst of 20", [](FollowRig& r) { r.append(20); }, 20},
        {"final replaced in place",
         [](FollowRig& r) {
             // The id f5 is already in the list, so its row is replaced and no row is added.
             r.transcript().applyFinalEvent(core::TranscriptEvent{
                 core::TranscriptKind::final_, QStringLiteral("f5"), 0, QStringLiteral("改过的一句"), 0, 10});
         },
         1},
        {"taller banner only", [](FollowRig& r) { r.banner->show(); }, 0},
    };
    for (const Case& c : cases) {
        // The counter keeps running through loading and earlier cases, so the difference is what
        // belongs to this change.
        const qint64 before = rig.view()->rowsMeasured();
        c.run(rig);
        ASSERT_TRUE(rig.settle()) << c.change;
        EXPECT_EQ(rig.view()->rowsMeasured() - before, c.layouts) << c.change;
    }
}

// Scrolling moves the rows already drawn and paints only what comes into view, and a new row's
// highlight repaints that row alone: what the window shows after each change is what painting the
// whole list afresh shows.
TEST(FinalPaneFollow, WhatScrollingAndHighlightsLeaveOnScreenIsWhatAWholePaintShows)
{
    FollowRig rig(300);
    // Puts the window at the screen's corner so that its whole area can be read back from the
    // screen.
    rig.window->move(0, 0);
    ASSERT_TRUE(rig.settle());
    const auto shownMatchesAWholePaint = [&rig](const char* after) {
        drainEvents();
        QWidget* window = rig.window.get();
        // Reads what the screen holds now, including pixels moved by scrolling or left from
        // earlier partial paints.
        const QImage onScreen = window->screen()
                                    ->grabWindow(window->winId(), 0, 0, window->width(), window->height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        // grab() renders the widget and its children anew. Both images get the same format,
        // because QImage treats different formats as unequal and alpha should play no part.
        const QImage whole = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // An assertion in a lambda leaves the lambda alone, so the test goes on to the next
        // change.
        ASSERT_EQ(onScreen.size(), whole.size()) << after;
        EXPECT_TRUE(onScreen == whole) << "stale pixels after " << after;
    };
    shownMatchesAWholePaint("loading");
    // Covers both directions: the view moving on with new rows, then turned back by hand, then
    // staying still while rows arrive out of sight.
    const QList<Step> changes = {
        {"a new final", [](FollowRig& r) { r.append(1); }},
        {"a burst", [](FollowRig& r) { r.append(7); }},
        {"the wheel turned up", [](FollowRig& r) { r.wheelUp(3); }},
        {"finals while scrolled up", [](FollowRig& r) { r.append(2); }},
    };
    for (const Step& change : changes) {
        change.run(rig);
        ASSERT_TRUE(rig.settle()) << change.name;
        shownMatchesAWholePaint(change.name);
    }
}
