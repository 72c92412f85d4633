// The draft strip: each new line fades in over 400 ms, a rebuild in the middle carries the fade on
// from where it was, and lines already shown stay opaque.
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;

namespace draft_pane_test {

core::TranscriptEvent draftEvent(const QString& id, const QString& text, qint64 startMs)
{
    return core::TranscriptEvent{core::TranscriptKind::draft, id, 0, text, startMs, startMs + 500};
}

struct DraftStrip {
    DraftStrip()
    {
        previousClock = platform::setClock(&clock);
        new QVBoxLayout(window.get());
        pane = new capture::DraftTranscriptPane(window.get());
        window->layout()->addWidget(pane);
        window->show();
        test::drainEvents();
    }
    ~DraftStrip() { platform::setClock(previousClock); }

    void draft(const QString& id, const QString& text)
    {
        providers->notifier(capture::liveTranscriptProvider).applyDraftEvent(draftEvent(id, text, 1000));
        test::drainEvents();
    }
    // The opacity a line is painted with: its effect's, or 1 without one.
    double opacityOf(const QString& id)
    {
        auto* text = window->findChild<QLabel*>(QStringLiteral("draft-") + id);
        if (!text) {
            return -1;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(text->parentWidget()->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }

    platform::FakeClock clock;
    platform::Clock* previousClock = nullptr;
    platform::ScopedProviders providers;
    std::unique_ptr<QWidget> window = test::themedWindow(800, 120);
    capture::DraftTranscriptPane* pane = nullptr;
};

TEST(DraftTranscriptPane, NewLinesFadeInAndARebuildCarriesTheFadeOn)
{
    DraftStrip strip;
    strip.draft(QStringLiteral("s1"), QStringLiteral("大家好"));
    EXPECT_LT(strip.opacityOf(QStringLiteral("s1")), 0.2); // just appeared

    // 200 ms later the line's text grows and the list is rebuilt: the fade goes on from half way,
    // and a second line starts its own from transparent.
    strip.clock.advance(200);
    strip.draft(QStringLiteral("s1"), QStringLiteral("大家好，今天"));
    strip.draft(QStringLiteral("s2"), QStringLiteral("开始"));
    EXPECT_GE(strip.opacityOf(QStringLiteral("s1")), 0.5);
    EXPECT_LT(strip.opacityOf(QStringLiteral("s1")), 0.7);
    EXPECT_LT(strip.opacityOf(QStringLiteral("s2")), 0.2);

    // Past 400 ms a rebuilt line is opaque at once.
    strip.clock.advance(400);
    strip.draft(QStringLiteral("s1"), QStringLiteral("大家好，今天我们"));
    EXPECT_DOUBLE_EQ(strip.opacityOf(QStringLiteral("s1")), 1.0);
    EXPECT_DOUBLE_EQ(strip.opacityOf(QStringLiteral("s2")), 1.0);
}

TEST(DraftTranscriptPane, AFinishedFadeLeavesTheLinePaintedWithoutAnEffect)
{
    DraftStrip strip;
    strip.draft(QStringLiteral("s1"), QStringLiteral("你好"));
    ASSERT_LT(strip.opacityOf(QStringLiteral("s1")), 0.2);
    ASSERT_TRUE(test::runUntil([&] { return strip.opacityOf(QStringLiteral("s1")) == 1.0; }, 2000));
}

} // namespace draft_pane_test
