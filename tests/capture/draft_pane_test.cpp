// The draft strip: each new line fades in over 400 ms on the app clock, a change of its text in the
// middle carries the fade on from where it was, and lines already shown stay opaque. A line is one
// set of widgets for as long as its draft lasts, changed in place; a burst of draft events is shown
// in one update once the loop has handled it.
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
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
        post(id, text);
        test::drainEvents();
    }
    // The draft event arrives; the loop has not run since.
    void post(const QString& id, const QString& text)
    {
        providers->notifier(capture::liveTranscriptProvider).applyDraftEvent(draftEvent(id, text, 1000));
    }
    QLabel* line(const QString& id) { return window->findChild<QLabel*>(QStringLiteral("draft-") + id); }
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

TEST(DraftTranscriptPane, NewLinesFadeInAndAChangedTextCarriesTheFadeOn)
{
    DraftStrip strip;
    strip.draft(QStringLiteral("s1"), QStringLiteral("大家好"));
    EXPECT_LT(strip.opacityOf(QStringLiteral("s1")), 0.2); // just appeared

    // 200 ms later the line's text grows: the fade goes on from half way, and a second line starts
    // its own from transparent.
    strip.clock.advance(200);
    strip.draft(QStringLiteral("s1"), QStringLiteral("大家好，今天"));
    strip.draft(QStringLiteral("s2"), QStringLiteral("开始"));
    EXPECT_GE(strip.opacityOf(QStringLiteral("s1")), 0.5);
    EXPECT_LT(strip.opacityOf(QStringLiteral("s1")), 0.7);
    EXPECT_LT(strip.opacityOf(QStringLiteral("s2")), 0.2);

    // Past 400 ms a changed line is opaque at once.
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
    // The fade steps on as the clock goes, a frame at a time.
    strip.clock.advance(200);
    EXPECT_GE(strip.opacityOf(QStringLiteral("s1")), 0.4);
    EXPECT_LE(strip.opacityOf(QStringLiteral("s1")), 0.5);
    strip.clock.advance(200);
    auto* text = strip.line(QStringLiteral("s1"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->parentWidget()->graphicsEffect(), nullptr);
}

TEST(DraftTranscriptPane, ALineIsChangedInPlaceAsItsDraftGrows)
{
    DraftStrip strip;
    strip.draft(QStringLiteral("s1"), QStringLiteral("大家好"));
    strip.draft(QStringLiteral("s2"), QStringLiteral("开始"));
    // Held weakly: a line made again leaves them null.
    QPointer<QLabel> first = strip.line(QStringLiteral("s1"));
    QPointer<QLabel> second = strip.line(QStringLiteral("s2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const QPointer<QWidget> firstRow = first->parentWidget();

    strip.draft(QStringLiteral("s1"), QStringLiteral("大家好，今天"));
    ASSERT_NE(first, nullptr) << "the line was made again";
    ASSERT_NE(second, nullptr) << "the other line was made again";
    EXPECT_EQ(strip.line(QStringLiteral("s1")), first);
    EXPECT_EQ(first->parentWidget(), firstRow);
    EXPECT_EQ(strip.line(QStringLiteral("s2")), second);
    EXPECT_EQ(first->text(), QStringLiteral("大家好，今天"));
    EXPECT_EQ(second->text(), QStringLiteral("开始"));
    // The lines stay in the order they came, one set of widgets each.
    EXPECT_LT(first->parentWidget()->y(), second->parentWidget()->y());
    EXPECT_EQ(strip.window->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^draft-s"))).size(), 2);
}

TEST(DraftTranscriptPane, ABurstOfDraftEventsIsShownInOneUpdate)
{
    DraftStrip strip;
    strip.draft(QStringLiteral("s1"), QStringLiteral("大"));
    QPointer<QLabel> first = strip.line(QStringLiteral("s1"));
    ASSERT_NE(first, nullptr);

    // Sixty events arrive before the loop runs: none of them is laid out on its own.
    for (int i = 0; i < 60; ++i) {
        strip.post(QStringLiteral("s1"), QStringLiteral("大家好").repeated(i + 1));
        strip.post(QStringLiteral("s%1").arg(i % 3 + 2), QStringLiteral("第%1句").arg(i));
    }
    EXPECT_FALSE(strip.pane->upToDate());
    ASSERT_NE(first, nullptr) << "the line was made again before the loop ran";
    EXPECT_EQ(first->text(), QStringLiteral("大"));
    EXPECT_EQ(strip.line(QStringLiteral("s2")), nullptr);

    test::drainEvents();
    EXPECT_TRUE(strip.pane->upToDate());
    ASSERT_NE(first, nullptr) << "the line was made again";
    EXPECT_EQ(strip.line(QStringLiteral("s1")), first);
    EXPECT_EQ(first->text(), QStringLiteral("大家好").repeated(60));
    EXPECT_EQ(strip.line(QStringLiteral("s4"))->text(), QStringLiteral("第59句"));
    EXPECT_EQ(strip.line(QStringLiteral("s2"))->text(), QStringLiteral("第57句"));
}

} // namespace draft_pane_test
