/*
 * Loads the user's settings from the native core once per controller, and writes them back on
 * request. The load reads everything into a LoadedValues first and then applies it to the settings
 * view in one go, while the load flags, work terms and proxy configuration go into the
 * controller's own state. Settings saves and work-terms saves each form a queue of their own
 * through a chain of completers. Since the controller can be disposed at any suspension, the code
 * checks an alive token after waiting and before it touches the state again.
 */
#include "core/config/settings_controller.h"

#include "core/config/config_keys.h"
#include "core/config/settings_view_notifier.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/config_service.h"
#include "platform/async/detach.h"

#include <QMetaObject>

#include <functional>

namespace norvale::core {

namespace {

const QString kTag = QStringLiteral("settings");

using StoredText = Result<std::optional<QString>>;

QString codeName(const QsException& error)
{
    return wireNameOf(error.code());
}

// A read of one of the native switches, straight through the port: any failure is logged and
// gives no value.
QCoro::Task<std::optional<bool>> readSwitch(std::shared_ptr<ApiPort> port, QString name,
                                            QCoro::Task<bool> (ApiPort::*read)())
{
    // The call is made inside the try as well, so an exception thrown before the task even exists
    // is handled like one from the awaited result.
    try {
        QCoro::Task<bool> call = ((*port).*read)();
        const bool value = co_await std::move(call);
        co_return value;
    } catch (...) {
        const QString error = platform::describeException(std::current_exception());
        logError(kTag, name + QStringLiteral(" 读取失败: ") + error, error);
    }
    // The missing value makes applyLoaded mark the switch as unknown and the load as failed.
    co_return std::nullopt;
}

// The stored keys as the load read them.
struct StoredKeys {
    // These defaults mean "read, but nothing stored", so a key that was not reached does not look
    // like a failed read.
    StoredText noteStyle = Ok<std::optional<QString>>{std::nullopt};
    // Kept apart from the value: after a failed read recordingEnabled stays true, and this flag is
    // what marks the load as failed.
    bool recordingReadFailed = false;
    bool recordingEnabled = true;
    StoredText autoPauseEnabled = Ok<std::optional<QString>>{std::nullopt};
    StoredText autoPauseMinutes = Ok<std::optional<QString>>{std::nullopt};
    StoredText pauseTimeoutMinutes = Ok<std::optional<QString>>{std::nullopt};
    StoredText closeBehavior = Ok<std::optional<QString>>{std::nullopt};
    StoredText asrLanguage = Ok<std::optional<QString>>{std::nullopt};
};

QString keyText(const char* name)
{
    return QString::fromLatin1(name);
}

// With no stored recording switch, a refusal kept under the legacy consent key is taken over and
// written back under the new key. Gives whether recording stays enabled.
QCoro::Task<bool> takeOverLegacyRecordingRefusal(std::shared_ptr<ConfigService> config,
                                                 platform::AliveToken alive)
{
    const StoredText consent = co_await config->get(keyText(config_keys::recordingConsent));
    if (!alive) {
        // The value does not matter here, since the caller checks the same token before going on.
        co_return true;
    }
    // An unreadable legacy key counts as no refusal and is only logged; it does not mark the load
    // as failed.
    if (consent.isErr()) {
        logWarn(kTag, QStringLiteral("录音备份遗留 consent 键读失败（按未拒绝默认开处理）: ") +
                          codeName(consent.error()));
        co_return true;
    }
    // An absent key compares unequal to "false" too, so it leaves recording enabled.
    if (consent.value() != QStringLiteral("false")) {
        co_return true;
    }
    const Result<void> written =
        co_await config->set(keyText(config_keys::recordingEnabled), QStringLiteral("false"));
    if (alive && written.isErr()) {
        // The refusal holds for this load even if the write failed. The new key is then still
        // absent, so the next load comes through here again.
        logWarn(kTag,
                QStringLiteral("录音备份拒绝态回填写失败（下次读链运行重试）: ") + codeName(written.error()));
    }
    co_return false;
}

// Reads the stored keys one after the other; stops early once the controller is gone.
QCoro::Task<StoredKeys> readStoredKeys(std::shared_ptr<ConfigService> config, platform::AliveToken alive)
{
    StoredKeys keys;
    keys.noteStyle = co_await config->get(keyText(config_keys::noteStyle));
    if (!alive) {
        co_return keys;
    }
    const StoredText recording = co_await config->get(keyText(config_keys::recordingEnabled));
    if (!alive) {
        co_return keys;
    }
    if (recording.isErr()) {
        keys.recordingReadFailed = true;
    } else if (recording.value()) {
        // Only the exact text "true" enables recording; any other stored text, such as "1", turns
        // it off.
        keys.recordingEnabled = *recording.value() == QStringLiteral("true");
    } else {
        keys.recordingEnabled = co_await takeOverLegacyRecordingRefusal(config, alive);
        if (!alive) {
            co_return keys;
        }
    }
    // Pairs each remaining key with the field that receives its result, so a further plain text
    // key needs a field and a row here, plus its handling in applyLoaded.
    const std::pair<const char*, StoredText*> keyed[] = {
        {config_keys::autoPauseEnabled, &keys.autoPauseEnabled},
        {config_keys::autoPauseMinutes, &keys.autoPauseMinutes},
        {config_keys::pauseTimeoutMinutes, &keys.pauseTimeoutMinutes},
        {config_keys::closeBehavior, &keys.closeBehavior},
        {config_keys::asrLanguage, &keys.asrLanguage},
    };
    for (const auto& [name, value] : keyed) {
        StoredText read = co_await config->get(keyText(name));
        if (!alive) {
            co_return keys;
        }
        *value = std::move(read);
    }
    co_return keys;
}

// The stored proxy configuration, straight through the port; a failure is logged and gives none.
QCoro::Task<std::optional<ProxyConfig>> readProxyConfig(std::shared_ptr<ApiPort> port)
{
    // Unlike a failed switch read, a failed proxy read does not mark the load as failed: runLoad
    // just leaves the proxy configuration as it was.
    try {
        QCoro::Task<ProxyConfig> call = port->proxyConfigGet();
        ProxyConfig proxy = co_await std::move(call);
        co_return proxy;
    } catch (...) {
        logWarn(kTag, QStringLiteral("proxyConfigGet 读取失败: ") +
                          platform::describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

// What the load read, before any of it is applied.
struct LoadedValues {
    StoredKeys stored;
    std::optional<bool> cloudFeaturesEnabled;
    std::optional<bool> statsEnabled;
    Result<std::optional<QStringList>> workTerms = Ok<std::optional<QStringList>>{std::nullopt};
};

// Applies `values` to the settings; returns whether any read failed.
bool applyLoaded(SettingsViewNotifier& settings, const LoadedValues& values)
{
    bool failed = false;
    // Each key: a failed read marks the load, no value leaves the current setting.
    const auto withText = [&failed](const StoredText& read,
                                    const std::function<void(const QString&)>& apply) {
        // An error skips `apply` but does not stop the load, so the other settings still take
        // their stored values.
        if (read.isErr()) {
            failed = true;
        } else if (read.value()) {
            apply(*read.value());
        }
    };
    withText(values.stored.noteStyle, [&](const QString& text) {
        // Any other stored text leaves the current style unchanged and is not counted as a
        // failure.
        if (text == enumName(NoteStyle::detailed)) {
            settings.updateNoteStyle(NoteStyle::detailed);
        }
    });
    failed = failed || values.stored.recordingReadFailed;
    settings.updateRecordingEnabled(values.stored.recordingEnabled);
    // On unless stored as "false"; an absent key is on too.
    if (values.stored.autoPauseEnabled.isErr()) {
        failed = true;
    } else {
        // Compares the optional itself, so both an absent key and unexpected text give true.
        settings.updateAutoPauseEnabled(values.stored.autoPauseEnabled.value() != QStringLiteral("false"));
    }
    withText(values.stored.autoPauseMinutes, [&](const QString& text) {
        // Text that does not parse as an integer leaves the current minutes in place without
        // marking the load as failed.
        if (const auto minutes = parseStoredInteger(text)) {
            settings.updateAutoPauseMinutes(*minutes);
        }
    });
    withText(values.stored.pauseTimeoutMinutes, [&](const QString& text) {
        if (const auto minutes = parseStoredInteger(text)) {
            settings.updatePauseTimeoutMinutes(*minutes);
        }
    });
    withText(values.stored.closeBehavior,
             [&](const QString& text) { settings.updateCloseBehavior(parseCloseBehavior(text)); });
    if (values.stored.asrLanguage.isErr()) {
        failed = true;
    } else {
        // An absent code and an unknown one both end as zhEn; only a failed read leaves the
        // current language.
        const auto& code = values.stored.asrLanguage.value();
        settings.updateAsrLanguage(code ? asrLanguageFromCode(*code).value_or(AsrLanguage::zhEn)
                                        : AsrLanguage::zhEn);
    }
    if (values.cloudFeaturesEnabled) {
        settings.updateCloudFeaturesEnabled(*values.cloudFeaturesEnabled);
    } else {
        // Marked as unknown instead of being given a default, so a failed read is not shown as the
        // user's choice.
        settings.markCloudFeaturesUnknown();
        failed = true;
    }
    if (values.statsEnabled) {
        settings.updateStatsEnabled(*values.statsEnabled);
    } else {
        settings.markStatsUnknown();
        failed = true;
    }
    // The work terms are not applied here, but a failure to read them still counts; runLoad stores
    // the list itself.
    return failed || values.workTerms.isErr();
}

} // namespace

SettingsController::SettingsController(platform::Ref ref)
    : StateNotifier(SettingsLoadState{}), m_ref(std::move(ref))
{
    // Both queues start with a finished turn; without this the first save of each kind would wait
    // forever.
    m_lastSave.complete();
    m_lastTermsSave.complete();
    scheduleLoad();
}

void SettingsController::scheduleLoad()
{
    // Set before the load is queued, so a second call cannot start another load beside it.
    if (m_loadStarted) {
        return;
    }
    m_loadStarted = true;
    // A task of its own on the event loop, not part of the controller's creation; dropped with the
    // controller when it is disposed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Qt drops the queued call if the object has been destroyed; this check covers a
            // controller that is disposed but still exists.
            if (!isDisposed()) {
                platform::detach(kTag, loadAll());
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<> SettingsController::loadAll()
{
    const platform::AliveToken alive = aliveToken();
    try {
        co_await runLoad(alive);
    } catch (...) {
        logError(kTag, QStringLiteral("配置读链异常终止（兜底置 loaded+loadFailed）: ") +
                           platform::describeException(std::current_exception()));
        // Setting loaded even after an exception keeps the state from staying unfinished for good.
        // A disposed controller's state is left alone.
        if (alive) {
            SettingsLoadState next = state();
            next.loaded = true;
            next.loadFailed = true;
            setState(std::move(next));
        }
    }
}

QCoro::Task<> SettingsController::runLoad(platform::AliveToken alive)
{
    // Both are fetched before the first suspension and held locally, so the reads below do not go
    // back to m_ref.
    const auto config = m_ref.read(configServiceProvider);
    const auto port = m_ref.read(apiPortProvider);
    LoadedValues values;

    // The steps in order. After each one, a controller that is gone (sign-out) reads and writes
    // nothing more for the user who left.
    QCoro::Task<StoredKeys> keys = readStoredKeys(config, alive);
    values.stored = co_await std::move(keys);
    if (!alive) {
        co_return;
    }
    QCoro::Task<std::optional<bool>> cloud =
        readSwitch(port, QStringLiteral("cloudFeaturesEnabled"), &ApiPort::cloudFeaturesEnabled);
    values.cloudFeaturesEnabled = co_await std::move(cloud);
    if (!alive) {
        co_return;
    }
    QCoro::Task<std::optional<bool>> stats =
        readSwitch(port, QStringLiteral("statsEnabled"), &ApiPort::statsEnabled);
    values.statsEnabled = co_await std::move(stats);
    if (!alive) {
        co_return;
    }
    QCoro::Task<std::optional<ProxyConfig>> proxyRead = readProxyConfig(port);
    std::optional<ProxyConfig> proxy = co_await std::move(proxyRead);
    if (!alive) {
        co_return;
    }
    // Published at once, before the load is finished, so listeners can see a new proxy
    // configuration while loaded is still false.
    if (proxy) {
        setProxyConfig(std::move(proxy));
    }
    values.workTerms = co_await config->getWorkBackground();
    if (!alive) {
        co_return;
    }

    // From here to the end nothing suspends, so the controller cannot go away between the token
    // check above and the last write.
    const bool failed = applyLoaded(m_ref.notifier(settingsViewProvider), values);
    SettingsLoadState next = state();
    next.loaded = true;
    next.workTermsLoadFailed = values.workTerms.isErr();
    // A failed read and an empty store both give an empty list; workTermsLoadFailed tells them
    // apart and makes saveWorkTerms refuse to overwrite the stored one.
    next.workTerms =
        next.workTermsLoadFailed ? QStringList{} : values.workTerms.value().value_or(QStringList{});
    next.loadFailed = failed;
    setState(std::move(next));
}

QCoro::Task<QStringList> SettingsController::persistAll()
{
    const platform::AliveToken alive = aliveToken();
    // Saves are queued: an earlier save still writing would otherwise overwrite newer values.
    platform::Completer<> done;
    // Takes the place at the end of the queue before waiting. With saves A, B and C, B waits for
    // A's completer and C for B's, so they write in call order. This relies on copies of a
    // Completer sharing one completion.
    const platform::Completer<> previous = std::exchange(m_lastSave, done);
    co_await previous.wait();
    QStringList failures;
    // A controller that went away while waiting writes nothing and returns an empty list, the same
    // result as a save without failures.
    if (alive) {
        try {
            failures = co_await writeSettings(alive);
        } catch (...) {
            // The turn must be ended on this path too, or every later save would wait forever.
            done.complete();
            throw;
        }
    }
    done.complete();
    co_return failures;
}

QCoro::Task<QStringList> SettingsController::writeSettings(platform::AliveToken alive)
{
    const auto config = m_ref.read(configServiceProvider);
    // Read after the wait, so a queued save writes the settings as they are when its turn comes,
    // not as they were when it was requested. It is a copy, so changes made during the writes do
    // not mix into this save.
    const SettingsViewState settings = m_ref.read(settingsViewProvider);
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    const std::pair<const char*, QString> writes[] = {
        {config_keys::noteStyle, enumName(settings.noteStyle)},
        {config_keys::recordingEnabled, flag(settings.recordingEnabled)},
        {config_keys::autoPauseEnabled, flag(settings.autoPauseEnabled)},
        {config_keys::autoPauseMinutes, QString::number(settings.autoPauseMinutes)},
        {config_keys::pauseTimeoutMinutes, QString::number(settings.pauseTimeoutMinutes)},
        {config_keys::closeBehavior, enumName(settings.closeBehavior)},
        {config_keys::asrLanguage, asrLanguageCode(settings.asrLanguage)},
    };
    QStringList failures;
    // A failed key does not stop the others. The result holds one message for each failed write,
    // so keys written before or after a failure stay written.
    for (const auto& entry : writes) {
        const QString key = QString::fromLatin1(entry.first);
        const Result<void> written = co_await config->set(key, entry.second);
        if (!alive) {
            co_return failures; // signed out: the rest would land in another user's settings
        }
        if (written.isErr()) {
            logWarn(kTag, QStringLiteral("persist %1 failed: %2").arg(key, codeName(written.error())),
                    written.error().toText());
            failures << errorMessageFor(written.error());
        }
    }
    co_return failures;
}

// Reads only the work terms again. Gives an error text when the read fails, and no value both on
// success and when the controller has gone. After a failure the state is unchanged, so saving
// stays blocked.
QCoro::Task<std::optional<QString>> SettingsController::reloadWorkTerms()
{
    const platform::AliveToken alive = aliveToken();
    const auto config = m_ref.read(configServiceProvider);
    const Result<std::optional<QStringList>> read = co_await config->getWorkBackground();
    if (!alive) {
        co_return std::nullopt;
    }
    if (read.isErr()) {
        logWarn(kTag, QStringLiteral("retry getWorkBackground failed: ") + codeName(read.error()));
        co_return errorMessageFor(read.error());
    }
    SettingsLoadState next = state();
    next.workTerms = read.value().value_or(QStringList{});
    // Clearing the flag is what lets saveWorkTerms write again.
    next.workTermsLoadFailed = false;
    setState(std::move(next));
    co_return std::nullopt;
}

QCoro::Task<WorkTermsSaveResult> SettingsController::saveWorkTerms(QStringList terms)
{
    if (state().workTermsLoadFailed) {
        // The stored list was never shown: replacing it now could lose terms the user never saw.
        co_return WorkTermsSaveResult{.blocked = true, .error = std::nullopt, .saved = false};
    }
    const platform::AliveToken alive = aliveToken();
    // Terms saves are queued as persistAll's are: an older save answered last would otherwise leave
    // the older list in the store and in the state, while the editor shows the newer one.
    platform::Completer<> done;
    const platform::Completer<> previous = std::exchange(m_lastTermsSave, done);
    // Ends the turn when the coroutine leaves by any return or exception, so the next queued save
    // can start without a complete() call on each path.
    struct CompleteOnExit {
        platform::Completer<> completer;
        ~CompleteOnExit() { completer.complete(); }
    } const turn{done};
    co_await previous.wait();
    if (!alive) {
        // Signed out while waiting: the list belongs to the user who left.
        co_return WorkTermsSaveResult{.blocked = false, .error = std::nullopt, .saved = false};
    }
    const auto config = m_ref.read(configServiceProvider);
    const Result<void> written = co_await config->setWorkBackground(terms);
    // The state keeps the previous list when the write fails, so it does not claim terms that the
    // store did not accept.
    if (written.isErr()) {
        co_return WorkTermsSaveResult{
            .blocked = false, .error = errorMessageFor(written.error()), .saved = false};
    }
    // If the controller went away during the write, the list is in the store and saved is still
    // true; only the state update is skipped.
    if (alive) {
        SettingsLoadState next = state();
        next.workTerms = terms;
        setState(std::move(next));
    }
    co_return WorkTermsSaveResult{.blocked = false, .error = std::nullopt, .saved = true};
}

// Replaces the configuration in the state only; nothing is written to the store here. Passing no
// value clears it.
void SettingsController::setProxyConfig(std::optional<ProxyConfig> config)
{
    SettingsLoadState next = state();
    next.proxyConfig = std::move(config);
    setState(std::move(next));
}

// Resets only the general flag. workTermsLoadFailed stays as it is, so dismissing the load failure
// does not unblock saving the work terms; that takes a successful reloadWorkTerms.
void SettingsController::clearLoadFailed()
{
    SettingsLoadState next = state();
    next.loadFailed = false;
    setState(std::move(next));
}

} // namespace norvale::core
