// The settings load: stored values, missing keys and failed reads, the clamps of stored numbers, the
// legacy recording key, the native switches, the proxy and the common terms, and a sign-out while
// the load is under way.
#include "core/config/config_keys.h"
#include "settings_test_support.h"

using namespace norvale;
using namespace norvale::core;
using namespace norvale::test;

namespace {

// Runs the settings controller's load against a scripted port and checks the view state, the load
// state, the calls made and the problems logged. The fixture's stored map and sets of failing keys
// decide what configGet and configSet answer, and load() creates the controller and waits until
// its state says loaded. The provider keeps its controller, so a test that wants another load has
// to call invalidateUserScope() first. The table test builds each expected state from the defaults
// and changes just the fields that differ.
struct LoadCase {
    const char* name;
    QMap<QString, QString> stored;
    QStringList failingReads;
    SettingsViewState expected;
    bool loadFailed = false;
};

// Builds an expected state from a default-constructed one, so a case names only what differs. The
// cloud switch is turned on before the change runs because its default is off while the fixture's
// port answers true.
SettingsViewState with(std::function<void(SettingsViewState&)> change)
{
    SettingsViewState state;
    state.cloudFeaturesEnabled = true; // what the fixture's core reports
    change(state);
    return state;
}

const SettingsViewState kDefaults = with([](SettingsViewState&) {});

} // namespace

TEST_F(SettingsTest, LoadAppliesStoredValuesDefaultsAndMarksFailedReads)
{
    // Lies beyond the qint64 maximum of about 9.2e18, so it tests saturation in the parser before
    // the clamp to the setting's range.
    const QString huge = QStringLiteral("99999999999999999999999");
    const std::vector<LoadCase> cases = {
        {"an empty store loads the defaults", {}, {}, kDefaults},
        {"every key stored",
         {{"noteStyle", "detailed"},
          {"recording_enabled", "false"},
          {"auto_pause_enabled", "false"},
          {"auto_pause_minutes", "45"},
          {"pause_timeout_minutes", "200"},
          {"close_behavior", "tray"},
          {"asr_language", "yue-en"}},
         {},
         with([](auto& s) {
             s.noteStyle = NoteStyle::detailed;
             s.recordingEnabled = false;
             s.autoPauseEnabled = false;
             s.autoPauseMinutes = 45;
             s.pauseTimeoutMinutes = 200;
             s.closeBehavior = CloseBehavior::tray;
             s.asrLanguage = AsrLanguage::yueEn;
         })},
        {"numbers below the range are raised to it",
         {{"auto_pause_minutes", "3"}, {"pause_timeout_minutes", "10"}},
         {},
         with([](auto& s) {
             // 3 is raised to the lower bound 5, and 10 to the lower bound 30; the two settings
             // have separate ranges.
             s.autoPauseMinutes = 5;
             s.pauseTimeoutMinutes = 30;
         })},
        {"numbers above the range are lowered to it",
         {{"auto_pause_minutes", "500"}, {"pause_timeout_minutes", "999"}},
         {},
         with([](auto& s) {
             s.autoPauseMinutes = 120;
             s.pauseTimeoutMinutes = 240;
         })},
        {"numbers too large for any integer are clamped too, not reset",
         {{"auto_pause_minutes", huge}, {"pause_timeout_minutes", QStringLiteral("-") + huge}},
         {},
         with([](auto& s) {
             // The parser saturates the huge text to the largest qint64, which the clamp lowers to
             // 120. With the minus sign it becomes the smallest qint64, which is raised to 30.
             // Treating overflow as unreadable would have left 30 and 150, the defaults.
             s.autoPauseMinutes = 120;
             s.pauseTimeoutMinutes = 30;
         })},
        {"texts that are no integer leave the defaults without a failure",
         {{"auto_pause_minutes", "ten"}, {"pause_timeout_minutes", "60.5"}},
         {},
         kDefaults},
        {"any auto-pause text but \"false\" is on; other styles stay concise",
         {{"auto_pause_enabled", "no"}, {"noteStyle", "Detailed"}},
         {},
         kDefaults},
        {"any recording text but \"true\" is off",
         {{"recording_enabled", "TRUE"}, {"recording_consent", "true"}},
         {},
         with([](auto& s) { s.recordingEnabled = false; })},
        {"unknown close behaviour and language fall back to ask and zhEn",
         {{"close_behavior", "minimize"}, {"asr_language", "fr"}},
         {},
         kDefaults},
        {"each failed read keeps its default and marks the load",
         {{"noteStyle", "detailed"}, {"close_behavior", "exit"}, {"asr_language", "ja"}},
         {"noteStyle", "recording_enabled", "close_behavior"},
         with([](auto& s) { s.asrLanguage = AsrLanguage::ja; }),
         true},
        {"a failed read of a number marks the load",
         {{"auto_pause_minutes", "60"}},
         {"auto_pause_minutes"},
         kDefaults,
         true},
        {"a failed legacy read counts as not refused", {}, {"recording_consent"}, kDefaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the controller and view of the case before. Without this, load() would find loaded
        // already true and the case would be compared with the previous result.
        providers->invalidateUserScope();
        stored.clear();
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it) {
            stored.insert(it.key(), it.value());
        }
        // Replaces the whole set, so a key that failed in one case reads normally in the next. It
        // must be in place before load(), which starts reading at once.
        failingReads = QSet<QString>(c.failingReads.begin(), c.failingReads.end());
        load();
        // Compares the text forms, so a mismatch prints both states field by field.
        EXPECT_EQ(platform::toText(view()), platform::toText(c.expected));
        EXPECT_EQ(loadState().loadFailed, c.loadFailed);
        EXPECT_FALSE(loadState().workTermsLoadFailed);
    }
    // Checked once for all cases: loading defaults, clamping a number or replacing an unknown text
    // must not write the corrected value back. The one write a load may make needs a legacy
    // refusal, and no case stores one.
    EXPECT_TRUE(writes().isEmpty()) << writes().join(QLatin1Char('\n')).toStdString();
}

// Compares the complete call list, so a read that is added, dropped, repeated or moved fails the
// test. The store is empty, so recording_enabled has no value and the legacy recording_consent is
// read right after it.
TEST_F(SettingsTest, LoadReadsEachValueInTurn)
{
    load();
    QStringList names;
    for (const auto& call : fake->calls()) {
        names << call.text();
    }
    EXPECT_EQ(names, QStringList({
                         "configGet(noteStyle)",
                         "configGet(recording_enabled)",
                         "configGet(recording_consent)",
                         "configGet(auto_pause_enabled)",
                         "configGet(auto_pause_minutes)",
                         "configGet(pause_timeout_minutes)",
                         "configGet(close_behavior)",
                         "configGet(asr_language)",
                         "cloudFeaturesEnabled()",
                         "statsEnabled()",
                         "proxyConfigGet()",
                         "getWorkBackground()",
                     }));
    // Reading the controller again does not load again.
    (void)controller();
    // Gives a wrongly started second load the chance to make its calls before they are counted;
    // the total must stay at 12.
    drainEvents();
    EXPECT_EQ(fake->calls().size(), static_cast<std::size_t>(names.size()));
}

// With recording_enabled missing and recording_consent stored as "false", the load turns recording
// off and writes that refusal under the new key. The fixture's configSet puts it into the stored
// map, which is how the second load finds it.
TEST_F(SettingsTest, LegacyRefusalOfRecordingIsMigratedOnce)
{
    stored.insert(QStringLiteral("recording_consent"), QStringLiteral("false"));
    load();
    EXPECT_FALSE(view().recordingEnabled);
    EXPECT_EQ(writes(), QStringList({"configSet(recording_enabled, false)"}));
    EXPECT_FALSE(loadState().loadFailed);

    // The next load finds the migrated key and leaves the legacy one alone.
    providers->invalidateUserScope();
    load();
    EXPECT_FALSE(view().recordingEnabled);
    // The count covers both loads, so a second migration would make it 2.
    EXPECT_EQ(writes().size(), 1);
}

TEST_F(SettingsTest, FailedMigrationWriteOnlyWarnsAndIsRetriedNextLoad)
{
    stored.insert(QStringLiteral("recording_consent"), QStringLiteral("false"));
    // The fixture throws before it stores anything, so recording_enabled stays missing and the
    // legacy refusal is still there for the next load to migrate.
    failingWrites.insert(QStringLiteral("recording_enabled"));
    load();
    // The refusal holds for this session even though it could not be written; a failed write must
    // not turn recording back on.
    EXPECT_FALSE(view().recordingEnabled);
    EXPECT_FALSE(loadState().loadFailed);
    EXPECT_TRUE(problems().contains(
        QStringLiteral("settings | 录音备份拒绝态回填写失败（下次读链运行重试）: VAULT_LOCKED")));

    failingWrites.clear();
    providers->invalidateUserScope();
    load();
    // Looks in the store rather than at the calls, since the failed attempt was recorded as a call
    // too.
    EXPECT_EQ(stored.value(QStringLiteral("recording_enabled")), QStringLiteral("false"));
}

TEST_F(SettingsTest, FailedSwitchReadIsShownAsUnknownNotAsOff)
{
    struct Case {
        const char* name;
        bool cloudFails;
        bool statsFails;
    };
    for (const Case& c : {Case{"cloud", true, false}, Case{"stats", false, true}}) {
        SCOPED_TRACE(c.name);
        providers->invalidateUserScope();
        // Both switches are scripted anew in each pass, because the pass before left one of them
        // failing.
        auto& cloud = fake->on(&ApiPort::cloudFeaturesEnabled);
        auto& stats = fake->on(&ApiPort::statsEnabled);
        c.cloudFails ? cloud.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))
                     : cloud.reply(true);
        c.statsFails ? stats.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))
                     : stats.reply(true);
        load();
        EXPECT_TRUE(loadState().loadFailed);
        EXPECT_EQ(view().cloudFeaturesReadFailed, c.cloudFails);
        EXPECT_EQ(view().statsReadFailed, c.statsFails);
        // A failed switch has the value false, the same as a switch that is off; only its
        // ReadFailed flag tells the two apart. In the "cloud" pass cloudFeaturesEnabled is false
        // with its flag set, while statsEnabled is true with its flag clear.
        EXPECT_EQ(view().cloudFeaturesEnabled, !c.cloudFails);
        EXPECT_EQ(view().statsEnabled, !c.statsFails);
        const QString line =
            QStringLiteral("settings | %1 读取失败: ")
                .arg(c.cloudFails ? QStringLiteral("cloudFeaturesEnabled") : QStringLiteral("statsEnabled"));
        EXPECT_TRUE(hasProblemStartingWith(line)) << problems().join(QLatin1Char('\n')).toStdString();
    }
    // A known value from the switch's page replaces the unknown one.
    viewNotifier().updateStatsEnabled(false);
    EXPECT_FALSE(view().statsReadFailed);
}

TEST_F(SettingsTest, ProxyIsKeptAndItsFailureOnlyLogs)
{
    const ProxyConfig proxy{ProxyMode::socks5, QStringLiteral("127.0.0.1"), 1080};
    // The first load gets the proxy and later ones get the error, so the second load shows whether
    // an old value could linger.
    fake->on(&ApiPort::proxyConfigGet)
        .replyOnce(proxy)
        .fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"));
    load();
    EXPECT_EQ(loadState().proxyConfig, proxy);

    providers->invalidateUserScope();
    load();
    // The new controller starts without a proxy and the failed read leaves it so. Unlike a failed
    // switch or terms read, this one does not set loadFailed.
    EXPECT_EQ(loadState().proxyConfig, std::nullopt);
    EXPECT_FALSE(loadState().loadFailed);
    EXPECT_TRUE(hasProblemStartingWith(QStringLiteral("settings | proxyConfigGet 读取失败: ")));
}

TEST_F(SettingsTest, UnreadableTermsBlockTheirSaveUntilAReloadSucceeds)
{
    // The answers are used up in order: the load takes the first failure, the first reload the
    // second, and the second reload gets the terms.
    fake->on(&ApiPort::getWorkBackground)
        .failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))
        .failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))
        .reply(QStringList{QStringLiteral("季度复盘")});
    load();
    EXPECT_TRUE(loadState().workTermsLoadFailed);
    EXPECT_TRUE(loadState().loadFailed);
    EXPECT_TRUE(loadState().workTerms.isEmpty());

    const QStringList replacement{QStringLiteral("新词")};
    // While the stored terms are unknown, a save could overwrite terms the user never saw. It is
    // therefore refused before the port is called, and blocked, not error, tells the caller why.
    EXPECT_EQ(awaitTask(controller().saveWorkTerms(replacement)),
              (WorkTermsSaveResult{.blocked = true, .error = std::nullopt, .saved = false}));
    EXPECT_EQ(fake->on(&ApiPort::setWorkBackground).callCount(), 0u);

    const auto failedReload = awaitTask(controller().reloadWorkTerms());
    // A reload returns the message to show on failure and nullopt on success; the block stays
    // until it succeeds.
    EXPECT_EQ(failedReload,
              errorMessageFor(QsException(QsErrorCode::networkError, QStringLiteral("offline"))));
    EXPECT_TRUE(loadState().workTermsLoadFailed);
    EXPECT_TRUE(
        problems().contains(QStringLiteral("settings | retry getWorkBackground failed: NETWORK_ERROR")));

    EXPECT_EQ(awaitTask(controller().reloadWorkTerms()), std::nullopt);
    EXPECT_FALSE(loadState().workTermsLoadFailed);
    EXPECT_EQ(loadState().workTerms, QStringList{QStringLiteral("季度复盘")});

    EXPECT_EQ(awaitTask(controller().saveWorkTerms(replacement)),
              (WorkTermsSaveResult{.blocked = false, .error = std::nullopt, .saved = true}));
    EXPECT_EQ(loadState().workTerms, replacement);
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::setWorkBackground).lastCall()), replacement);

    // A save that reaches the port and fails must leave the terms of the last successful save in
    // the state, not the ones that were refused.
    fake->on(&ApiPort::setWorkBackground).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    const auto failedSave = awaitTask(controller().saveWorkTerms({QStringLiteral("另一个")}));
    EXPECT_FALSE(failedSave.saved);
    EXPECT_TRUE(failedSave.error.has_value());
    EXPECT_EQ(loadState().workTerms, replacement);
}

TEST_F(SettingsTest, LoadThatCannotStartEndsLoadedAndFailed)
{
    // No port yet (the bootstrap has not run): the chain stops at its start.
    platform::ScopedProviders bare;
    // Creating the controller starts the load, so everything below goes through bare; the
    // fixture's own helpers would read the container that has the fake port.
    auto& controllerWithoutPort = bare->notifier(settingsControllerProvider);
    (void)controllerWithoutPort;
    // loaded has to become true even when the load breaks off, or whoever waits for it would wait
    // forever; loadFailed carries the bad news.
    ASSERT_TRUE(runUntil([&] { return bare->read(settingsControllerProvider).loaded; }));
    EXPECT_TRUE(bare->read(settingsControllerProvider).loadFailed);
    EXPECT_TRUE(
        hasProblemStartingWith(QStringLiteral("settings | 配置读链异常终止（兜底置 loaded+loadFailed）: ")));
}

TEST_F(SettingsTest, SignOutDuringLoadLeavesTheNewControllerUntouched)
{
    stored.insert(QStringLiteral("close_behavior"), QStringLiteral("tray"));
    // The first user's load waits on its first read.
    fake->on(&ApiPort::configGet).holdOnce();
    (void)controller();
    // Makes sure the old load is really suspended in its first read before the sign-out.
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::configGet).heldCount() == 1; }));

    // Sign-out: the user-scoped providers are discarded; the next user's controller loads.
    providers->invalidateUserScope();
    load();
    const SettingsViewState newView = view();
    const SettingsLoadState newState = loadState();
    EXPECT_EQ(newView.closeBehavior, CloseBehavior::tray);
    const std::size_t callsBefore = fake->calls().size();

    // The old load's read comes back late: it must stop there.
    fake->on(&ApiPort::configGet).release(0, QStringLiteral("detailed"));
    ASSERT_TRUE(fake->settle());
    EXPECT_EQ(view(), newView);
    EXPECT_EQ(loadState(), newState);
    // An unchanged count shows that the old load did not go on to its next key either.
    EXPECT_EQ(fake->calls().size(), callsBefore);
    EXPECT_TRUE(problems().isEmpty()) << problems().join(QLatin1Char('\n')).toStdString();
}
