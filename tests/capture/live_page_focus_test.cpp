// The live page by keys and by a screen reader: one first focus when it opens, the paused panel
// taking the focus on 继续会议 and giving it back to 暂停, Tab in reading order (transcript, controls,
// side panels), and the finals as a named list whose new rows are read out without moving the focus.
#include "capture/live/live_transcript_controller.h"
#include "kit/painted_list.h"
#include "meeting_page_test_support.h"
#include "platform/router/start_focus.h"
#include "shared/live/meeting_controller.h"
#include "shared/speakers/speakers_controller.h"
#include "support/widget_input.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;

namespace live_page_focus_test {

const QString kLiveId = QStringLiteral("m-live");

core::TranscriptEvent liveFinal(const QString& id, const QString& text, qint32 speaker, qint64 startMs)
{
    return core::TranscriptEvent{core::TranscriptKind::final_, id, speaker, text, startMs, startMs + 900};
}

void openRecording(LivePageRig& rig)
{
    rig.port->on(&ApiPort::isDriverAlive).reply(true);
    rig.meetings().markStarted(kLiveId);
    rig.open(shell::ResumeEntry{kLiveId});
    ASSERT_TRUE(runUntil([&] { return rig.page() && rig.page()->fields().meetingId == kLiveId; }));
    drainEvents();
}

QWidget* liveFocus(LivePageRig& rig)
{
    return platform::focusInWindowOf(rig.page());
}

QString keyOf(const QWidget* widget)
{
    if (widget == nullptr) {
        return QStringLiteral("(nothing)");
    }
    if (!widget->objectName().isEmpty()) {
        return widget->objectName();
    }
    const QWidget* named = widget->parentWidget();
    while (named != nullptr && named->objectName().isEmpty()) {
        named = named->parentWidget();
    }
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" in ") +
           (named != nullptr ? named->objectName() : QString());
}

// The key of the control with the focus, as a failure prints it.
std::string focusKey(LivePageRig& rig)
{
    return keyOf(liveFocus(rig)).toStdString();
}

// The region of the page `widget` is in, in reading order.
int regionOf(LivePageRig& rig, const QWidget* widget)
{
    const QStringList regions = {
        QStringLiteral("meeting-status-bar"), QStringLiteral("final-transcript-pane"),
        QStringLiteral("meeting-control-row"), QStringLiteral("meeting-side-column")};
    for (int i = 0; i < regions.size(); ++i) {
        QWidget* region = rig.find(regions.at(i));
        if (region != nullptr && (region == widget || region->isAncestorOf(widget))) {
            return i;
        }
    }
    return -1;
}

} // namespace live_page_focus_test

using namespace live_page_focus_test;

TEST(LivePageFocus, TheLivePageOpensWithTheFocusOnPauseEveryTime)
{
    for (int time = 0; time < 3; ++time) {
        SCOPED_TRACE(time);
        LivePageRig rig;
        openRecording(rig);
        EXPECT_EQ(focusKey(rig), "meeting-pause-btn");
    }
}

// A meeting being started shows 结束会议 before it records; once it records, 暂停 is the first focus,
// not the button that ends the meeting. A user who put the focus somewhere keeps it there.
TEST(LivePageFocus, AMeetingThatStartsRecordingMovesTheFirstFocusToPause)
{
    for (const bool userMoved : {false, true}) {
        SCOPED_TRACE(userMoved ? "the user moved the focus" : "the page's own focus");
        LivePageRig rig;
        openRecording(rig);
        rig.meetings().markStopped(); // as before the recording starts
        drainEvents();
        ASSERT_EQ(focusKey(rig), "meeting-end-btn");
        if (userMoved) {
            rig.find(QStringLiteral("final-list"))->setFocus(Qt::TabFocusReason);
            rig.find(QStringLiteral("meeting-end-btn"))->setFocus(Qt::TabFocusReason);
        }
        rig.meetings().markRecording(kLiveId);
        ASSERT_TRUE(runUntil([&] { return rig.shows(QStringLiteral("meeting-pause-btn")); }));
        drainEvents();
        EXPECT_EQ(focusKey(rig), userMoved ? "meeting-end-btn" : "meeting-pause-btn");
    }
}

TEST(LivePageFocus, ThePausedPanelTakesTheFocusOnResumeAndGivesItBackToPause)
{
    LivePageRig rig;
    openRecording(rig);
    auto* pause = rig.find<QPushButton>(QStringLiteral("meeting-pause-btn"));
    ASSERT_NE(pause, nullptr);
    ASSERT_EQ(liveFocus(rig), pause);
    pressKey(pause, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(runUntil([&] { return rig.port->on(&ApiPort::pause).callCount() == 1; }));
    ASSERT_TRUE(rig.port->settle());
    rig.meetings().markPaused(kLiveId); // the core's state event
    ASSERT_TRUE(runUntil([&] { return rig.shows(QStringLiteral("meeting-paused-overlay")); }));
    drainEvents();
    EXPECT_EQ(focusKey(rig), "meeting-resume-btn") << "not 粘贴截图 under the panel";
    // Tab stays on the panel: the transcript and the side panels under it take no keys.
    for (int i = 0; i < 4; ++i) {
        pressKey(liveFocus(rig), Qt::Key_Tab, QStringLiteral("\t"));
        QWidget* now = liveFocus(rig);
        EXPECT_TRUE(now != nullptr && (regionOf(rig, now) < 0 || regionOf(rig, now) == 0))
            << keyOf(now).toStdString();
    }
    rig.find(QStringLiteral("meeting-resume-btn"))->setFocus(Qt::TabFocusReason);
    pressKey(liveFocus(rig), Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(runUntil([&] { return rig.port->on(&ApiPort::resume).callCount() == 1; }));
    ASSERT_TRUE(rig.port->settle());
    rig.meetings().markRecording(kLiveId);
    ASSERT_TRUE(runUntil([&] { return !rig.shows(QStringLiteral("meeting-paused-overlay")); }));
    ASSERT_TRUE(runUntil([&] { return rig.shows(QStringLiteral("meeting-pause-btn")); }));
    drainEvents();
    EXPECT_EQ(focusKey(rig), "meeting-pause-btn");
}

TEST(LivePageFocus, TabGoesInReadingOrderTranscriptControlsSidePanels)
{
    LivePageRig rig;
    openRecording(rig);
    auto& transcript = rig.providers->notifier(capture::liveTranscriptProvider);
    transcript.applyFinalEvent(liveFinal(QStringLiteral("s1"), QStringLiteral("大家好"), 0, 5000));
    // Speakers come while the meeting runs: their fields are made after the controls.
    rig.providers->notifier(shared::speakersProvider).setSpeakers({{0, std::nullopt}, {1, std::nullopt}});
    drainEvents();
    // From the first stop of the page, once round.
    rig.find(QStringLiteral("final-list"))->setFocus(Qt::TabFocusReason);
    QStringList order;
    QList<int> regions;
    for (int i = 0; i < 40; ++i) {
        QWidget* now = liveFocus(rig);
        if (now == nullptr || !rig.page()->isAncestorOf(now)) {
            break;
        }
        order << keyOf(now);
        regions << regionOf(rig, now);
        pressKey(now, Qt::Key_Tab, QStringLiteral("\t"));
    }
    ASSERT_FALSE(regions.isEmpty());
    EXPECT_TRUE(std::is_sorted(regions.begin(), regions.end()))
        << order.join(QStringLiteral(" > ")).toStdString();
    EXPECT_TRUE(regions.contains(2) && regions.contains(3))
        << order.join(QStringLiteral(" > ")).toStdString();
    // Inside the side column too: the speakers above the materials.
    const qsizetype speaker = order.indexOf(QStringLiteral("speaker-label-1-input"));
    const qsizetype materials = order.indexOf(QStringLiteral("meeting-material-paste"));
    ASSERT_GE(speaker, 0) << order.join(QStringLiteral(" > ")).toStdString();
    ASSERT_GE(materials, 0) << order.join(QStringLiteral(" > ")).toStdString();
    EXPECT_LT(speaker, materials) << order.join(QStringLiteral(" > ")).toStdString();
}

TEST(LivePageFocus, TabFromOutsideComesInAtTheTranscriptAndLeavesAfterTheLastPanel)
{
    LivePageRig rig;
    openRecording(rig);
    rig.providers->notifier(capture::liveTranscriptProvider)
        .applyFinalEvent(liveFinal(QStringLiteral("s1"), QStringLiteral("大家好"), 0, 5000));
    // A control outside the page made once the meeting runs (as the sidebar's recording chip is),
    // and the speakers' fields made after it: in the focus chain they follow it.
    auto* outside = new QPushButton(QStringLiteral("正在录制"), rig.window.get());
    outside->setObjectName(QStringLiteral("outside"));
    outside->show();
    rig.providers->notifier(shared::speakersProvider).setSpeakers({{0, std::nullopt}, {1, std::nullopt}});
    drainEvents();

    outside->setFocus(Qt::TabFocusReason);
    pressKey(outside, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(focusKey(rig), "final-list") << "Tab comes in at the first stop of the page";

    // Once round from outside: the page's stops one run in reading order, then out again.
    QStringList order;
    QList<int> regions;
    for (int i = 0; i < 40 && rig.page()->isAncestorOf(liveFocus(rig)); ++i) {
        order << keyOf(liveFocus(rig));
        regions << regionOf(rig, liveFocus(rig));
        pressKey(liveFocus(rig), Qt::Key_Tab, QStringLiteral("\t"));
    }
    EXPECT_FALSE(rig.page()->isAncestorOf(liveFocus(rig))) << order.join(QStringLiteral(" > ")).toStdString();
    EXPECT_TRUE(std::is_sorted(regions.begin(), regions.end()))
        << order.join(QStringLiteral(" > ")).toStdString();
    EXPECT_TRUE(order.contains(QStringLiteral("speaker-label-1-input")) &&
                order.contains(QStringLiteral("meeting-pause-btn")))
        << order.join(QStringLiteral(" > ")).toStdString();

    pressKey(outside, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(keyOf(liveFocus(rig)), order.last()) << "Shift+Tab comes in at the last stop";
}

TEST(LivePageFocus, TheFinalsAreANamedListReadOutAsTheyComeWithoutMovingTheFocus)
{
    LivePageRig rig;
    openRecording(rig);
    auto& transcript = rig.providers->notifier(capture::liveTranscriptProvider);
    transcript.applyFinalEvent(liveFinal(QStringLiteral("s1"), QStringLiteral("大家好"), 0, 5000));
    drainEvents();
    QWidget* list = rig.find(QStringLiteral("final-list"));
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::List);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("实时转写"));
    ASSERT_EQ(face->childCount(), 1);
    EXPECT_EQ(face->child(0)->role(), QAccessible::ListItem);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QStringLiteral("00:00:05 发言人 1：大家好"));
    ASSERT_EQ(face->child(0)->childCount(), 1);
    EXPECT_EQ(face->child(0)->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(face->child(0)->child(0)->text(QAccessible::Name), QStringLiteral("标记为会议重点"));

    QWidget* before = liveFocus(rig);
    transcript.applyFinalEvent(liveFinal(QStringLiteral("s2"), QStringLiteral("开始吧"), 1, 9000));
    drainEvents();
    EXPECT_EQ(liveFocus(rig), before) << "the focus stays where it was";
    ASSERT_EQ(face->childCount(), 2);
    auto* announcer = rig.find(QStringLiteral("app-announcer"));
    ASSERT_NE(announcer, nullptr);
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(announcer);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::Notification);
    EXPECT_EQ(told->text(QAccessible::Name), QStringLiteral("00:00:09 发言人 2：开始吧"));
}

TEST(LivePageFocus, ASegmentIsStarredByKeys)
{
    LivePageRig rig;
    openRecording(rig);
    auto& transcript = rig.providers->notifier(capture::liveTranscriptProvider);
    transcript.applyFinalEvent(liveFinal(QStringLiteral("s1"), QStringLiteral("大家好"), 0, 5000));
    transcript.applyFinalEvent(liveFinal(QStringLiteral("s2"), QStringLiteral("开始吧"), 1, 9000));
    drainEvents();
    QWidget* list = rig.find(QStringLiteral("final-list"));
    list->setFocus(Qt::TabFocusReason);
    kit::PaintedList* keys = kit::PaintedList::of(list);
    ASSERT_NE(keys, nullptr);
    pressKey(list, Qt::Key_End);
    drainEvents();
    EXPECT_EQ(keys->keyboardRow(), 1);
    rig.port->on(&ApiPort::setSegmentKeyed).reply();
    pressKey(list, Qt::Key_Right);
    pressKey(list, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(rig.port->settle());
    drainEvents();
    EXPECT_TRUE(rig.providers->read(capture::liveTranscriptProvider).finals.at(1).isKey);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->child(1)->child(0)->text(QAccessible::Name),
              QStringLiteral("取消重点标记"));
    EXPECT_EQ(liveFocus(rig), list);
}
