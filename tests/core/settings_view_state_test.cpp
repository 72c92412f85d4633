// The settings record: its updates and clamps, the parsing of stored numbers and close behaviours,
// and its text form.
#include "core/config/settings_view_notifier.h"

#include <gtest/gtest.h>

#include <limits>

using namespace norvale;
using namespace norvale::core;

// Checks the settings record without a controller, a port or stored data. A SettingsViewNotifier
// is built directly, changed through its update methods and read back through state(), while the
// parsers and toText are called as plain functions. The minute rows run both updates on one number
// to show their separate inclusive ranges, 5 to 120 and 30 to 240: 121 becomes 120 for the
// auto-pause but stays 121 for the timeout. The qint64 extremes need the clamp to come before the
// narrowing to int, since the maximum cut to 32 bits would be -1 and end at the lower bound.
TEST(SettingsViewStateTest, MinuteUpdatesAreClampedToTheirRanges)
{
    struct Case {
        qint64 given;
        int autoPause;
        int pauseTimeout;
    };
    const Case cases[] = {
        {std::numeric_limits<qint64>::min(), 5, 30},
        {-1, 5, 30},
        {4, 5, 30},
        {5, 5, 30},
        {60, 60, 60},
        {120, 120, 120},
        {121, 120, 121},
        {240, 120, 240},
        {241, 120, 240},
        {std::numeric_limits<qint64>::max(), 120, 240},
    };
    SettingsViewNotifier settings;
    for (const auto& c : cases) {
        settings.updateAutoPauseMinutes(c.given);
        settings.updatePauseTimeoutMinutes(c.given);
        EXPECT_EQ(settings.state().autoPauseMinutes, c.autoPause) << c.given;
        EXPECT_EQ(settings.state().pauseTimeoutMinutes, c.pauseTimeout) << c.given;
    }
}

TEST(SettingsViewStateTest, EachUpdateReplacesOneField)
{
    SettingsViewNotifier settings;
    // Set first, so the updates that follow must each carry the flag along; it is still expected
    // at the end.
    settings.markCloudFeaturesUnknown();
    settings.updateNoteStyle(NoteStyle::detailed);
    settings.updateCloseBehavior(CloseBehavior::tray);
    settings.updateAsrLanguage(AsrLanguage::ko);
    settings.updateRecordingEnabled(false);
    settings.updateStatsEnabled(true);

    SettingsViewState expected;
    expected.noteStyle = NoteStyle::detailed;
    expected.closeBehavior = CloseBehavior::tray;
    expected.asrLanguage = AsrLanguage::ko;
    expected.recordingEnabled = false;
    expected.statsEnabled = true;
    expected.cloudFeaturesReadFailed = true;
    // Compares the whole record, so an update that disturbs a field it does not own fails here.
    EXPECT_EQ(settings.state(), expected);

    // A known value sets the switch and clears its unknown mark in one update.
    settings.updateCloudFeaturesEnabled(true);
    EXPECT_TRUE(settings.state().cloudFeaturesEnabled);
    EXPECT_FALSE(settings.state().cloudFeaturesReadFailed);
}

TEST(SettingsViewStateTest, StoredIntegersParseStrictlyAndSaturate)
{
    struct Case {
        const char* text;
        std::optional<qint64> value;
    };
    // Spaces around the number, a plus sign and leading zeros are accepted; anything else that is
    // not plain decimal digits gives nullopt. Overflow saturates instead, and the difference
    // matters to the load: nullopt keeps the default, while a saturated number is clamped to the
    // end of its range.
    const Case cases[] = {
        {"30", 30},
        {" 45 ", 45},
        {"+7", 7},
        {"-12", -12},
        {"007", 7},
        {"99999999999999999999999", std::numeric_limits<qint64>::max()},
        {"-99999999999999999999999", std::numeric_limits<qint64>::min()},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"１２", std::nullopt}, // full-width digits
        {"3 0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseStoredInteger(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

TEST(SettingsViewStateTest, CloseBehaviourTextsAndTextForm)
{
    EXPECT_EQ(parseCloseBehavior(QStringLiteral("exit")), CloseBehavior::exit);
    EXPECT_EQ(parseCloseBehavior(QStringLiteral("tray")), CloseBehavior::tray);
    EXPECT_EQ(parseCloseBehavior(QStringLiteral("ask")), CloseBehavior::ask);
    // Matching is case-sensitive, and unknown or missing text gives ask.
    EXPECT_EQ(parseCloseBehavior(QStringLiteral("Tray")), CloseBehavior::ask);
    EXPECT_EQ(parseCloseBehavior(std::nullopt), CloseBehavior::ask);
    EXPECT_EQ(platform::toText(CloseBehavior::tray), QStringLiteral("CloseBehavior.tray"));

    // Fixes the defaults as well as the field names and their order. The load tests compare states
    // through this text, so a field left out of it would go unchecked there.
    EXPECT_EQ(
        platform::toText(SettingsViewState{}),
        QStringLiteral("SettingsViewState(noteStyle: NoteStyle.concise, recordingEnabled: true, "
                       "autoPauseEnabled: true, autoPauseMinutes: 30, pauseTimeoutMinutes: 150, "
                       "closeBehavior: CloseBehavior.ask, asrLanguage: AsrLanguage.zhEn, "
                       "cloudFeaturesEnabled: false, statsEnabled: false, cloudFeaturesReadFailed: false, "
                       "statsReadFailed: false)"));
}
