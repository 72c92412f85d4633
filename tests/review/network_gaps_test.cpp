// Which network gaps count, how their lengths add up and read, the hint that follows the recording
// backup setting, and the row and banner on screen.
#include "core/config/settings_view_notifier.h"
#include "review/gaps/network_gap_row.h"
#include "review/gaps/network_gaps.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::review;
using core::NetworkGap;

namespace {

// The id comes from the length alone: gap(3400) is g3400, running from 10000 to 13400. Two gaps of
// one length share that id and differ only in their start.
NetworkGap gap(qint64 lengthMs, qint64 startMs = 10'000)
{
    return NetworkGap{QStringLiteral("g%1").arg(lengthMs), startMs, startMs + lengthMs};
}

} // namespace

// Follows the path of the figures: the gaps are filtered, each is rounded to seconds, the sum is
// formatted and the result goes into the hint.
TEST(NetworkGaps, CountingAddingAndWritingGaps)
{
    struct Case {
        const char* name;
        QList<NetworkGap> gaps;
        int kept;
        // Rounding comes before adding: 3400 ms is 3 s, so two of them make 6 s, where their sum
        // of 6800 ms would have rounded to 7.
        qint64 totalSeconds;
        QStringList warnings;
    };
    // The limit is strict, so 3000 ms is out and 3001 ms is in. Halves go up: 3500 ms gives 4 s
    // and 4500 ms gives 5 s.
    const std::vector<Case> cases{
        {"exactly 3000 ms does not count", {gap(3000)}, 0, 0, {}},
        {"3001 ms counts as 3 s", {gap(3001)}, 1, 3, {}},
        {"3500 ms rounds up to 4 s", {gap(3500)}, 1, 4, {}},
        {"2000 ms is dropped quietly", {gap(2000)}, 0, 0, {}},
        {"0 ms is dropped with a warning",
         {NetworkGap{QStringLiteral("z"), 5000, 5000}},
         0,
         0,
         {QStringLiteral("postmeeting: non-positive network gap window: z 5000..5000")}},
        {"a negative window is dropped with a warning",
         {NetworkGap{QStringLiteral("n"), 9000, 4000}},
         0,
         0,
         {QStringLiteral("postmeeting: non-positive network gap window: n 9000..4000")}},
        {"two of 3400 ms are rounded before adding", {gap(3400), gap(3400, 60'000)}, 2, 6, {}},
        {"far from the epoch, the 64-bit difference",
         {NetworkGap{QStringLiteral("far"), 4'000'000'000'000, 4'000'000'004'500}},
         1,
         5,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture warnings;
        EXPECT_EQ(filterNetworkGaps(c.gaps).size(), c.kept);
        EXPECT_EQ(warnings.lines({.level = core::QsLogLevel::warn}), c.warnings) << "filtering";
        // Emptied between the calls, so the second check sees only what the total itself logs.
        warnings.clear();
        // Takes the unfiltered list, so callers need not filter first.
        EXPECT_EQ(totalGapSeconds(c.gaps), c.totalSeconds);
        EXPECT_EQ(warnings.lines({.level = core::QsLogLevel::warn}), c.warnings)
            << "the total filters, and warns, again";
    }
    EXPECT_EQ(formatGapDuration(totalGapSeconds({gap(3400), gap(3400, 60'000)})), QStringLiteral("6 秒"));

    // Seconds after a minute have two digits, as in 65 giving 1 分 05 秒, and minutes are not
    // carried into hours: 3600 stays 60 分.
    const std::vector<std::pair<qint64, const char*>> durations{{0, "不足 1 秒"},   {45, "45 秒"},
                                                                {59, "59 秒"},      {60, "1 分 00 秒"},
                                                                {65, "1 分 05 秒"}, {3600, "60 分 00 秒"}};
    for (const auto& [seconds, written] : durations) {
        EXPECT_EQ(formatGapDuration(seconds), QString::fromUtf8(written)) << seconds;
    }
    // The flag changes the advice only; the sentence with the duration is the same for both.
    EXPECT_EQ(networkGapHintText(QStringLiteral("6 秒"), true),
              QStringLiteral("网络中断约 6 秒，该时段转写缺失。可在设置 > 录音管理中回顾音频补全。"));
    EXPECT_EQ(networkGapHintText(QStringLiteral("6 秒"), false),
              QStringLiteral(
                  "网络中断约 6 秒，该时段转写缺失。可在设置中开启「录音本地备份」，以便会后回顾音频。"));
}

TEST(NetworkGaps, TheRowAndTheBannerFollowTheRecordingBackupSetting)
{
    // Declared before the window, so the providers are there when the widgets are built and are
    // destroyed after them.
    platform::ScopedProviders providers;
    std::unique_ptr<QWidget> window = test::themedWindow(720, 240);
    auto* column = new QVBoxLayout(window.get());
    // 3400 ms counts as 3 s and 62000 ms as 62 s, together 65 s. That equals the single gap of the
    // row below, so both widgets can be held to the same text.
    auto* banner = NetworkGapRow::banner(totalGapSeconds({gap(3400), gap(62'000, 90'000)}), window.get());
    auto* row = new NetworkGapRow(gap(65'000), window.get());
    column->addWidget(banner);
    column->addWidget(row);
    column->addStretch(1);
    test::drainEvents();
    EXPECT_EQ(banner->objectName(), QStringLiteral("network-gap-banner"));
    // Nothing has touched the setting yet, so this also shows that recording backup starts
    // switched on.
    EXPECT_EQ(banner->hintText(), networkGapHintText(QStringLiteral("1 分 05 秒"), true));
    EXPECT_EQ(row->hintText(), networkGapHintText(QStringLiteral("1 分 05 秒"), true));
    test::saveScreen(window.get(), QStringLiteral("network-gap-recording-on"));

    // No events are processed before the next two checks: both hints have to read differently as
    // soon as the call returns.
    providers->notifier(core::settingsViewProvider).updateRecordingEnabled(false);
    EXPECT_EQ(row->hintText(), networkGapHintText(QStringLiteral("1 分 05 秒"), false));
    EXPECT_EQ(banner->hintText(), networkGapHintText(QStringLiteral("1 分 05 秒"), false));
    test::saveScreen(window.get(), QStringLiteral("network-gap-recording-off"));
}
