/*
 * Checks how the window's starting size is chosen, first as plain arithmetic on a visible size,
 * then through the installed screen source and the log. clampWindowSize gets a size directly and
 * is compared with the expected one. computeInitialWindowSize takes no argument, so the second
 * fixture puts a fake screen in place before the call, sets its answers for the case, and then
 * reads the captured log record as well as the result. The fake has to be installed before the
 * call and the previous source put back afterwards, because that setting is shared by the whole
 * process.
 */
#include "app/entry/window_size.h"
#include "platform/desktop/window_manager.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace norvale;
using app::clampWindowSize;
using app::computeInitialWindowSize;

namespace {

// The visible size goes in and the expected size comes out. Fields are filled by position, so
// their order must match the lists below.
struct ClampCase {
    // GoogleTest finds this by argument-dependent lookup, so a failing case prints as 1366x728
    // rather than as raw bytes.
    friend void PrintTo(const ClampCase& c, std::ostream* os)
    {
        *os << c.visible.width() << "x" << c.visible.height();
    }
    QSize visible;
    QSize expected;
};

class WindowSizeClamp : public testing::TestWithParam<ClampCase> {};

// Each side is the smaller of its default (1440 or 800) and the visible side less 10: 1366x728
// gives 1356x718, and 1451x700 gives 1440x690. If either side comes out at zero or below, both
// sides go back to the default, so 8x900 gives 1440x800 and not 1440x800 by height alone.
TEST_P(WindowSizeClamp, LimitsEachSideToTheVisibleSizeLessTen)
{
    EXPECT_EQ(clampWindowSize(GetParam().visible), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowSizeClamp,
                         testing::Values(ClampCase{{1920, 1040}, {1440, 800}},
                                         ClampCase{{1366, 728}, {1356, 718}},
                                         ClampCase{{1200, 700}, {1190, 690}},
                                         ClampCase{{1450, 810}, {1440, 800}},
                                         ClampCase{{1451, 700}, {1440, 690}}, ClampCase{{11, 11}, {1, 1}},
                                         // Nothing left after taking 10 off a side: the default.
                                         ClampCase{{8, 900}, {1440, 800}}, ClampCase{{900, 10}, {1440, 800}},
                                         // Not positive to begin with.
                                         ClampCase{{0, 900}, {1440, 800}}, ClampCase{{1920, -1}, {1440, 800}},
                                         ClampCase{{-5, -5}, {1440, 800}}));

// One screen answer with the size and the log record it must lead to. The name also becomes the
// test's suffix, so it must be unique and made of letters and digits.
struct InitialCase {
    friend void PrintTo(const InitialCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::optional<QSize> visible;
    // Without a ratio the message says dpr=null. The ratio is logged but does not scale the size:
    // 1366x728 at 1.25 still gives 1356x718.
    std::optional<double> ratio;
    // Makes the fake throw, which wins over the size set in the same case: 1366x728 is there, yet
    // the default is expected.
    bool queryFails;
    QSize expected;
    core::QsLogLevel level;
    QString message;
    std::optional<QString> error;
};

class InitialWindowSize : public testing::TestWithParam<InitialCase> {
protected:
    // The fake is a member of the fixture, so the pointer handed over stays good until TearDown
    // has put the previous source back.
    void SetUp() override { m_previous = platform::setScreenInfo(&m_screen); }
    void TearDown() override { platform::setScreenInfo(m_previous); }

    test::LogCapture m_log;
    platform::FakeScreenInfo m_screen;
    platform::ScreenInfo* m_previous = nullptr;
};

TEST_P(InitialWindowSize, AsksTheScreenAndLogsItsDecisionUnderBoot)
{
    const InitialCase& c = GetParam();
    m_screen.visibleSize = c.visible;
    m_screen.ratio = c.ratio;
    m_screen.throwOnQuery = c.queryFails;

    EXPECT_EQ(computeInitialWindowSize(), c.expected);

    const std::vector<core::ConsoleRecord> records = m_log.records();
    // Stops here on a wrong count, since front() on an empty vector is undefined. It also means
    // one decision writes one record, not a warning followed by a summary.
    ASSERT_EQ(records.size(), 1u);
    const core::ConsoleRecord& record = records.front();
    EXPECT_EQ(record.tag, QStringLiteral("boot"));
    EXPECT_EQ(record.level, core::consoleLevelOf(c.level));
    EXPECT_EQ(record.message, c.message);
    EXPECT_EQ(record.error, c.error);
}

// The level tells a screen that is merely small from an unusable answer. 8x900 is positive, so it
// is logged as info although the default is used, while 0x900 and a missing size are warnings. The
// error field is filled in the throwing case alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialWindowSize,
    testing::Values(
        InitialCase{
            "clamped",
            QSize(1366, 728),
            1.25,
            false,
            {1356, 718},
            core::QsLogLevel::info,
            QStringLiteral("window size: visibleSize=1366x728 dpr=1.25 desired=1440x800 clamped=1356x718"),
            std::nullopt},
        InitialCase{
            "noView",
            QSize(1920, 1040),
            std::nullopt,
            false,
            {1440, 800},
            core::QsLogLevel::info,
            QStringLiteral("window size: visibleSize=1920x1040 dpr=null desired=1440x800 clamped=1440x800"),
            std::nullopt},
        InitialCase{"tooNarrow",
                    QSize(8, 900),
                    1.0,
                    false,
                    {1440, 800},
                    core::QsLogLevel::info,
                    QStringLiteral("window size: visibleSize=8x900 dpr=1 desired=1440x800 clamped=1440x800"),
                    std::nullopt},
        InitialCase{
            "missing",
            std::nullopt,
            1.0,
            false,
            {1440, 800},
            core::QsLogLevel::warn,
            QStringLiteral("screen plugin returned no visible area; using the default window size unclamped"),
            std::nullopt},
        InitialCase{"notPositive",
                    QSize(0, 900),
                    1.0,
                    false,
                    {1440, 800},
                    core::QsLogLevel::warn,
                    QStringLiteral("visibleSize 非正值（0x900），窗口默认尺寸不 clamp"),
                    std::nullopt},
        InitialCase{"negative",
                    QSize(-1920, -1080),
                    1.0,
                    false,
                    {1440, 800},
                    core::QsLogLevel::warn,
                    QStringLiteral("visibleSize 非正值（-1920x-1080），窗口默认尺寸不 clamp"),
                    std::nullopt},
        InitialCase{"queryFails",
                    QSize(1366, 728),
                    1.0,
                    true,
                    {1440, 800},
                    core::QsLogLevel::warn,
                    QStringLiteral("screen query failed; using the default window size unclamped"),
                    QStringLiteral("screen query failed")}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
