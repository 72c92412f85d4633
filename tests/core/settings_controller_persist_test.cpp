// Storing the settings: one write per key in key order, overlapping saves that leave the newest
// values stored, and a sign-out while a save is under way.
#include "settings_test_support.h"

using namespace norvale;
using namespace norvale::core;
using namespace norvale::test;

namespace {

void changeEverything(SettingsViewNotifier& settings)
{
    settings.updateNoteStyle(NoteStyle::detailed);
    settings.updateRecordingEnabled(false);
    settings.updateAutoPauseEnabled(false);
    settings.updateAutoPauseMinutes(45);
    settings.updatePauseTimeoutMinutes(200);
    settings.updateCloseBehavior(CloseBehavior::exit);
    settings.updateAsrLanguage(AsrLanguage::yueEn);
}

const QStringList kChangedWrites = {
    "configSet(noteStyle, detailed)",        "configSet(recording_enabled, false)",
    "configSet(auto_pause_enabled, false)",  "configSet(auto_pause_minutes, 45)",
    "configSet(pause_timeout_minutes, 200)", "configSet(close_behavior, exit)",
    "configSet(asr_language, yue-en)",
};

} // namespace

TEST_F(SettingsTest, PersistWritesEachKeyBackedSettingInKeyOrder)
{
    load();
    const std::size_t loadWrites = writes().size();
    changeEverything(viewNotifier());
    viewNotifier().updateCloudFeaturesEnabled(false); // never written here: its page sets it natively
    EXPECT_TRUE(awaitTask(controller().persistAll()).isEmpty());
    EXPECT_EQ(writes().mid(static_cast<qsizetype>(loadWrites)), kChangedWrites);
    EXPECT_EQ(fake->on(&ApiPort::setCloudFeaturesEnabled).callCount(), 0u);

    // What was stored loads back as it was; the switch comes from the core again.
    SettingsViewState saved = view();
    saved.cloudFeaturesEnabled = true;
    providers->invalidateUserScope();
    load();
    EXPECT_EQ(platform::toText(view()), platform::toText(saved));
}

TEST_F(SettingsTest, OverlappingSavesEndWithTheNewestValuesStored)
{
    load();
    auto& set = fake->on(&ApiPort::configSet);
    set.hold();
    const std::size_t before = set.callCount();

    viewNotifier().updateAutoPauseMinutes(45);
    auto first = controller().persistAll();
    ASSERT_TRUE(runUntil([&] { return set.heldCount() == 1; }));

    changeEverything(viewNotifier());
    auto second = controller().persistAll();
    drainEvents();
    // The second save waits for the first one instead of writing beside it.
    EXPECT_EQ(set.heldCount(), 1u);

    // Answer the newest call first: saves written side by side would let the older one finish last.
    while (set.callCount() - before < 14 || set.heldCount() > 0) {
        ASSERT_TRUE(runUntil([&] { return set.heldCount() > 0; }));
        set.release(set.heldCount() - 1);
        drainEvents();
    }
    EXPECT_TRUE(awaitTask(std::move(first)).isEmpty());
    EXPECT_TRUE(awaitTask(std::move(second)).isEmpty());

    QMap<QString, QString> lastWritten;
    for (std::size_t i = before; i < set.callCount(); ++i) {
        const auto& [key, value] = set.calls()[i];
        lastWritten.insert(key, value);
    }
    EXPECT_EQ(lastWritten.value(QStringLiteral("auto_pause_minutes")), QStringLiteral("45"));
    EXPECT_EQ(lastWritten.value(QStringLiteral("noteStyle")), QStringLiteral("detailed"));
    EXPECT_EQ(lastWritten.value(QStringLiteral("close_behavior")), QStringLiteral("exit"));
    // The second save wrote only after the first had written everything.
    EXPECT_EQ(std::get<0>(set.calls()[before + 6]), QStringLiteral("asr_language"));
    EXPECT_EQ(std::get<1>(set.calls()[before + 6]), QStringLiteral("zh-en"));
    EXPECT_EQ(std::get<1>(set.calls()[before + 13]), QStringLiteral("yue-en"));
}

TEST_F(SettingsTest, SignOutStopsASaveUnderWayAndOneWaitingForItsTurn)
{
    load();
    auto& set = fake->on(&ApiPort::configSet);
    set.hold();
    const std::size_t before = set.callCount();
    changeEverything(viewNotifier());
    auto running = controller().persistAll();
    auto waiting = controller().persistAll();
    ASSERT_TRUE(runUntil([&] { return set.heldCount() == 1; }));

    providers->invalidateUserScope();
    set.release(0);
    EXPECT_TRUE(awaitTask(std::move(running)).isEmpty());
    EXPECT_TRUE(awaitTask(std::move(waiting)).isEmpty());
    // Only the write already sent went out; nothing more for the user who left.
    EXPECT_EQ(set.callCount() - before, 1u);
}
