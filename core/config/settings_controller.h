#pragma once

// Loads the stored user settings into settingsViewProvider once per signed-in user and writes them
// back when a settings page changes one (settings/save_settings_with_notice.h); keeps the proxy
// configuration and the common terms the settings pages show.
//
// Reading settingsControllerProvider the first time creates the controller, which schedules the
// load on the event loop (never inside its own creation). Both providers are user-scoped: a
// sign-out disposes the controller, and a load or save still running then touches nothing more.

#include "core/records/account_records.h"
#include "platform/async/completer.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::core {

struct SettingsLoadState {
    // The load has finished, successfully or not; set once per controller.
    bool loaded = false;
    // The proxy configuration as last read from the native core.
    std::optional<ProxyConfig> proxyConfig;
    QStringList workTerms;
    // Reading the common terms failed: saving them is refused until a reload succeeds.
    bool workTermsLoadFailed = false;
    // At least one value could not be read and shows its default; the settings shell clears it once
    // it has shown its notice.
    bool loadFailed = false;

    bool operator==(const SettingsLoadState&) const = default;
};

// The outcome of saveWorkTerms.
struct WorkTermsSaveResult {
    // Refused without a native call: the stored terms were never read, so they are not replaced.
    bool blocked = false;
    // The user message of a failed save.
    std::optional<QString> error;
    bool saved = false;

    bool operator==(const WorkTermsSaveResult&) const = default;
};

class SettingsController final : public platform::StateNotifier<SettingsLoadState> {
public:
    explicit SettingsController(platform::Ref ref);

    // The load of every setting; scheduled once when the controller is created. Never throws.
    QCoro::Task<> loadAll();

    // Writes the seven key-backed settings and returns one user message per failed write, in key
    // order. Saves run one after another: each one starts only when the one before it has ended, and
    // takes the settings as they are then, so the newest settings are the ones left in the store.
    // Once the controller is disposed (sign-out), a save still waiting or running writes no more.
    QCoro::Task<QStringList> persistAll();

    // Re-reads the common terms: no value on success, the user message of the error on failure.
    QCoro::Task<std::optional<QString>> reloadWorkTerms();

    // Stores the common terms. Saves run one after another, so the newest list is the one left in
    // the store and the state; one that was waiting when the controller was disposed writes nothing
    // (neither saved nor failed).
    QCoro::Task<WorkTermsSaveResult> saveWorkTerms(QStringList terms);

    void setProxyConfig(std::optional<ProxyConfig> config);

    // Clears loadFailed once its notice has been shown.
    void clearLoadFailed();

private:
    void scheduleLoad();
    QCoro::Task<> runLoad(platform::AliveToken alive);
    QCoro::Task<QStringList> writeSettings(platform::AliveToken alive);

    platform::Ref m_ref;
    bool m_loadStarted = false;
    // Ends when the latest save has ended; the next save waits for it.
    platform::Completer<> m_lastSave;
    // The same for the common terms.
    platform::Completer<> m_lastTermsSave;
};

inline const platform::NotifierProvider<SettingsController> settingsControllerProvider{
    QStringLiteral("settingsControllerProvider"),
    [](platform::Ref ref) { return std::make_unique<SettingsController>(ref); },
    platform::ProviderScope::user};

} // namespace norvale::core
