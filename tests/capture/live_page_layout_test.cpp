// The live page as it lies on screen: draft lines as wide as the finals above them with the
// control bar clear of them, a right-to-left speaker name that keeps its row in order, drafts cut
// off by a mute, a pause or a lost link leaving the strip, and the strip on the page's background.
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "core/services/live_stream_service.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "meeting_page_test_support.h"
#include "shared/speakers/speaker_label_editor.h"
#include "shared/speakers/speakers_controller.h"
#include "support/drawn.h"
#include "support/widget_input.h"

#include <QAbstractItemView>
#include <QImage>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <limits>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;
using core::MeetingStateStatus;

namespace live_page_layout_test {

const QString kId = QStringLiteral("m-live");

core::TranscriptEvent transcriptEvent(core::TranscriptKind kind, const QString& id, const QString& text,
                                      qint32 speaker = 0)
{
    return core::TranscriptEvent{kind, id, speaker, text, 1000, 1900};
}

core::MeetingStateEvent stateEvent(MeetingStateStatus status, bool asrConnected,
                                   std::optional<QString> message = std::nullopt)
{
    return core::MeetingStateEvent{kId, status, asrConnected, std::move(message), false};
}

// A live page re-attached to a recording meeting whose speech link is up.
void openLive(LivePageRig& rig)
{
    rig.port->on(&ApiPort::isDriverAlive).reply(true);
    rig.meetings().markStarted(kId);
    rig.open(shell::ResumeEntry{kId});
    ASSERT_TRUE(runUntil([&] { return rig.page() && rig.page()->fields().meetingId == kId; }));
    rig.port->on(&ApiPort::meetingStateStream).add(stateEvent(MeetingStateStatus::recording, true));
    drainEvents();
    ASSERT_TRUE(rig.meetings().state().isAsrConnected);
}

QRect onWindow(QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

const QString kLongDraft =
    QStringLiteral("我们把接口联调和性能压测的安排再确认一遍，下周五发布之前要把回归测试全部跑完，"
                   "同时请测试同学补一条针对旧版本的回归用例。");

TEST(LivePageLayout, DraftLinesKeepTheWidthOfTheFinalsAndTheControlBarKeepsClear)
{
    struct Case {
        const char* what;
        int width, height;
        bool meetingId, recording;
    };
    const std::vector<Case> cases{
        {"1024x600, all three buttons", 1024, 600, true, true},
        {"1024x600, the end button alone", 1024, 600, true, false},
        {"1024x600, no meeting known yet", 1024, 600, false, true},
        {"1440x800, all three buttons", 1440, 800, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LivePageRig rig;
        openLive(rig);
        rig.window->resize(c.width, c.height);
        drainEvents();
        if (!c.recording) {
            rig.meetings().markStopped();
        }
        auto& transcript = rig.port->on(&ApiPort::transcriptStream);
        transcript.add(transcriptEvent(core::TranscriptKind::final_, QStringLiteral("f1"), kLongDraft));
        transcript.add(transcriptEvent(core::TranscriptKind::draft, QStringLiteral("d1"), kLongDraft));
        if (!c.meetingId) {
            rig.page()->update([](capture::MeetingPageFields& f) { f.meetingId.reset(); });
        }
        drainEvents();
        ASSERT_TRUE(rig.shows(QStringLiteral("draft-d1")));
        EXPECT_EQ(rig.window->size(), QSize(c.width, c.height)) << "the page asks for more than the window";
        auto* finals = rig.find<QAbstractItemView>(QStringLiteral("final-list"));
        ASSERT_NE(finals, nullptr);
        const QRect draft = onWindow(rig.find(QStringLiteral("draft-d1")));
        const QRect finalsArea = onWindow(finals->viewport());
        // A final row gives its text all but the time, the speaker dot and the star (138 px).
        EXPECT_GE(draft.width(), finalsArea.width() - 138)
            << "draft text " << draft.width() << " px under finals " << finalsArea.width() << " px wide";
        EXPECT_GE(draft.right(), finalsArea.right() - 138);
        QWidget* bar = rig.find(QStringLiteral("meeting-control-bar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isVisibleTo(rig.window.get()), c.meetingId);
        if (c.meetingId) {
            const QRect barArea = onWindow(bar);
            EXPECT_FALSE(barArea.intersects(draft)) << "the bar lies over the draft line";
            EXPECT_FALSE(barArea.intersects(onWindow(rig.find(QStringLiteral("meeting-draft-strip")))));
            EXPECT_FALSE(barArea.intersects(finalsArea));
            EXPECT_TRUE(rig.window->rect().contains(barArea)) << "the bar is cut by the window";
            // Still in the transcript column's lower right corner, 24 px from both edges.
            const QRect page = onWindow(rig.find(QStringLiteral("meeting-side-column")));
            EXPECT_EQ(barArea.right() + 1 + 24, page.left());
            EXPECT_EQ(barArea.bottom() + 1 + 24, rig.window->height());
        }
        if (c.width == 1024 && c.recording) {
            // The picture once the line has faded in.
            QWidget* line = rig.find(QStringLiteral("draft-d1"))->parentWidget();
            rig.clock->advance(capture::kDraftFadeMs); // the fade goes by the app's clock
            EXPECT_EQ(line->graphicsEffect(), nullptr);
            saveScreen(rig.window.get(), c.meetingId ? QStringLiteral("meeting-live-1024x600")
                                                     : QStringLiteral("meeting-live-1024x600-no-id"));
        }
    }
}

TEST(LivePageLayout, ASnackBarLeavesTheControlBarFree)
{
    LivePageRig rig;
    openLive(rig);
    rig.window->resize(1024, 600);
    drainEvents();
    kit::showAppSuccess(rig.page(), QStringLiteral("截图已添加为会议材料"));
    drainEvents();
    auto* snack = rig.find(QStringLiteral("app-snackbar"));
    ASSERT_NE(snack, nullptr);
    for (const char* key : {"meeting-mic-btn", "meeting-pause-btn", "meeting-end-btn"}) {
        SCOPED_TRACE(key);
        QWidget* button = rig.find(QString::fromLatin1(key));
        ASSERT_TRUE(button != nullptr && button->isVisible());
        EXPECT_FALSE(onWindow(snack).intersects(onWindow(button)));
        // What a click at the button's centre reaches is the button.
        QWidget* hit = rig.window->childAt(onWindow(button).center());
        EXPECT_TRUE(hit == button || button->isAncestorOf(hit));
    }
    saveScreen(rig.window.get(), QStringLiteral("meeting-live-1024x600-snackbar"));
}

TEST(LivePageLayout, ARightToLeftSpeakerNameStaysBeforeItsText)
{
    // The name is drawn in the speaker's colour, the text in the text colour: on every row the
    // name's pixels come first, the text's after them, whichever way name and text read.
    for (const NameAndText& c : namesAndTextsEitherWay()) {
        SCOPED_TRACE(c.what);
        LivePageRig rig;
        openLive(rig);
        rig.port->on(&ApiPort::getSpeakers).reply({core::SpeakerRecord{1, QStringLiteral("B"), c.label}});
        rig.providers->notifier(shared::speakersProvider).setSpeakers({shared::SpeakerEntry{1, c.label}});
        rig.port->on(&ApiPort::transcriptStream)
            .add(transcriptEvent(core::TranscriptKind::final_, QStringLiteral("f1"), c.text, 1));
        // The new row's highlight fades first.
        rig.clock->advance(1000);
        drainEvents();
        auto* finals = rig.find<QAbstractItemView>(QStringLiteral("final-list"));
        ASSERT_NE(finals, nullptr);
        QRect row = finals->visualRect(finals->model()->index(0, 0));
        ASSERT_FALSE(row.isEmpty());
        // The text column: after the time and the speaker dot, before the star.
        row.setLeft(row.left() + 92);
        row.setRight(row.right() - 48);
        const QImage image = finals->viewport()->grab().toImage();
        expectNameBeforeText(image, row, shared::speakerColor(1), kit::appColorsOf(finals).primaryText);
        if (std::string_view(c.what).starts_with("Arabic")) {
            saveScreen(rig.window.get(), QStringLiteral("meeting-live-rtl-speaker"));
        }
    }
}

TEST(LivePageLayout, ADraftCutOffByAMutePauseOrLostLinkLeavesTheStrip)
{
    struct Case {
        const char* what;
        std::function<void(LivePageRig&)> cut;
        bool stays;
    };
    const std::vector<Case> cases{
        {"the microphone muted",
         [](LivePageRig& rig) {
             rig.port->on(&ApiPort::setMicMuted).reply(true);
             click(rig.find(QStringLiteral("meeting-mic-btn")));
         },
         false},
        {"the meeting paused",
         [](LivePageRig& rig) {
             rig.port->on(&ApiPort::meetingStateStream).add(stateEvent(MeetingStateStatus::paused, false));
         },
         false},
        {"the speech link lost",
         [](LivePageRig& rig) {
             rig.port->on(&ApiPort::meetingStateStream).add(stateEvent(MeetingStateStatus::recording, false));
         },
         false},
        // A notice that leaves the link up cuts nothing: the line is still being heard.
        {"the duration notice with the link up",
         [](LivePageRig& rig) {
             rig.port->on(&ApiPort::meetingStateStream)
                 .add(stateEvent(MeetingStateStatus::durationLimitApproaching, true));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LivePageRig rig;
        openLive(rig);
        auto& transcript = rig.port->on(&ApiPort::transcriptStream);
        transcript.add(
            transcriptEvent(core::TranscriptKind::final_, QStringLiteral("f1"), QStringLiteral("早上好")));
        transcript.add(
            transcriptEvent(core::TranscriptKind::draft, QStringLiteral("d2"), QStringLiteral("接下来我们")));
        drainEvents();
        ASSERT_TRUE(rig.shows(QStringLiteral("draft-d2")));
        c.cut(rig);
        ASSERT_TRUE(rig.port->settle());
        drainEvents();
        EXPECT_EQ(rig.shows(QStringLiteral("draft-d2")), c.stays);
        EXPECT_EQ(rig.shows(QStringLiteral("draft-empty")), !c.stays);
        // The finals stay as they were.
        EXPECT_EQ(rig.find<QAbstractItemView>(QStringLiteral("final-list"))->model()->rowCount(), 1);
    }
}

TEST(LivePageLayout, TheDraftStripKeepsThePageBackgroundWhileDraftsShow)
{
    LivePageRig rig;
    openLive(rig);
    rig.window->resize(1024, 600);
    drainEvents();
    QWidget* strip = rig.find(QStringLiteral("meeting-draft-strip"));
    ASSERT_NE(strip, nullptr);
    // A pixel of the strip in the lines' left margin, where no text is drawn.
    const QPoint spot = strip->mapTo(rig.window.get(), QPoint(8, strip->height() / 2));
    const QColor empty = rig.window->grab().toImage().pixelColor(spot);
    rig.port->on(&ApiPort::transcriptStream)
        .add(transcriptEvent(core::TranscriptKind::draft, QStringLiteral("d1"), QStringLiteral("好的")));
    rig.clock->advance(1000); // past the line's fade-in
    drainEvents();
    ASSERT_TRUE(rig.shows(QStringLiteral("draft-d1")));
    EXPECT_EQ(rig.window->grab().toImage().pixelColor(spot).name(), empty.name());
}

} // namespace live_page_layout_test
