/*
 * Keeps the signed-in flag in step with the core and runs what depends on it. Sign-out comes from
 * the port's stream through authStateProvider to listenToAuthState, which can only set
 * authedProvider to false. Sign-in ends in refreshOnboardedAfterLogin, which sets it to true. Both
 * changes reach the reactions built on reactToAuthed, which read flags and settings when the flag
 * turns true.
 */
#include "shell/auth/auth_state.h"

#include "core/api/api_providers.h"
#include "core/config/settings_controller.h"
#include "core/log/logger.h"
#include "core/services/config_service.h"
#include "platform/async/detach.h"
#include "platform/diagnostics/stack_frames.h"
#include "shell/bootstrap/bootstrap.h"
#include "shell/session/auth_flags.h"

#include <cstdlib>
#include <exception>
#include <memory>

namespace norvale::shell {

namespace {

const QString kAuthTag = QStringLiteral("auth");

// Reads one flag's configuration key and sets the flag, unless the reaction went away meanwhile.
QCoro::Task<void> readFlagInto(platform::Ref ref, bool onboarded)
{
    const std::shared_ptr<core::ConfigService> config = ref.read(core::configServiceProvider);
    QCoro::Task<bool> reading = onboarded ? readOnboarded(config) : readConsentAccepted(config);
    const bool value = co_await std::move(reading);
    // The provider may have been disposed of during the read, so its ref is checked before the
    // container is reached through it.
    if (!ref.isAlive()) {
        co_return;
    }
    ref.container().notifier(onboarded ? onboardedProvider : consentAcceptedProvider).set(value);
}

// "true" / "1.9" from a configuration read; nothing when the read failed (already logged).
QCoro::Task<std::optional<bool>> readConfigFlag(std::shared_ptr<core::ConfigService> config, QString key,
                                                QString expected)
{
    QCoro::Task<core::Result<std::optional<QString>>> reading = config->get(key);
    const core::Result<std::optional<QString>> value = co_await std::move(reading);
    if (value.isErr()) {
        co_return std::nullopt;
    }
    // A missing key compares unequal, so it gives false, not nothing. With "1.9" expected, a
    // stored "1.8" or no key gives false; only a failed read gives an empty result.
    co_return value.value() == expected;
}

QString stackTraceText()
{
    const QStringList frames = platform::currentStackFrames(32);
    QStringList lines;
    for (int i = 0; i < frames.size(); ++i) {
        lines << QStringLiteral("#%1 %2").arg(i).arg(frames.at(i));
    }
    return lines.join(QLatin1Char('\n'));
}

void logRefreshFailure(platform::ProviderContainer* container, const QString& failure)
{
    core::logError(kAuthTag,
                   QStringLiteral("refreshOnboardedAfterLogin 重读异常（按未 onboard 兜底，登录仍完成）"),
                   failure);
    core::logError(kAuthTag, QStringLiteral("stack: %1").arg(stackTraceText()));
    // This also undoes a true set earlier in the same refresh, when it is the consent step that
    // throws. The consent flag keeps its value.
    container->notifier(onboardedProvider).set(false);
}

} // namespace

QCoro::Task<core::SharedEventStream<core::AuthState>> runAuthState(platform::Ref ref)
{
    QCoro::Task<void> booting = ref.future(bootstrapProvider);
    // The port is read only after the bootstrap has completed.
    co_await std::move(booting);
    const std::shared_ptr<core::ApiPort> port = ref.read(core::apiPortProvider);
    platform::Stream<core::AuthState> source = port->authStateStream();
    ref.own(source.listen([](const core::AuthState& state) {
        if (!state.authed) {
            core::logWarn(kAuthTag, QStringLiteral("authState false (401 kicked out or logout)"));
        }
    }));
    co_return core::SharedEventStream<core::AuthState>::keep(ref, authStateProvider, source);
}

platform::Subscription listenToAuthState(platform::ProviderContainer& container)
{
    struct Listening {
        platform::Subscription items;
        platform::Subscription provider;
    };
    auto listening = std::make_shared<Listening>();
    platform::ProviderContainer* owner = &container;
    // The callback is kept by a subscription inside Listening. A shared pointer here would close a
    // cycle and keep both alive, so it holds a weak one and does nothing once Listening has gone.
    std::weak_ptr<Listening> weak = listening;
    auto follow = [owner, weak](const platform::AsyncValue<core::SharedEventStream<core::AuthState>>& value) {
        const std::shared_ptr<Listening> held = weak.lock();
        if (!held) {
            return;
        }
        // The old stream is let go first, so while the provider reloads or stands in error no
        // items are followed.
        held->items.cancel();
        if (value.isLoading() || !value.hasValue() || value.hasError()) {
            return;
        }
        held->items = value.value().listen([owner](const core::AuthState& state) {
            if (!state.authed) {
                owner->notifier(authedProvider).set(false);
            }
        });
    };
    listening->provider = container.watch(authStateProvider, follow);
    // Takes up the value the provider already has, so a stream that is open by now is followed
    // without waiting for a change.
    follow(container.read(authStateProvider));
    return platform::Subscription([listening] {
        listening->items.cancel();
        listening->provider.cancel();
    });
}

void reactToAuthed(platform::Ref ref, std::function<void(std::optional<bool>, std::optional<bool>)> react)
{
    // Starts from the current value, so a flag that is already true causes no call. From empty,
    // the values false, true, true give react(empty, false) and react(false, true), and the repeat
    // is dropped.
    auto before = std::make_shared<std::optional<bool>>(ref.read(authedProvider));
    ref.own(ref.container().watch(authedProvider, [before, react](const std::optional<bool>& now) {
        // The remembered value is updated before react runs, so a change made inside react is
        // compared with the right one.
        const std::optional<bool> was = std::exchange(*before, now);
        if (was != now) {
            react(was, now);
        }
    }));
}

bool startPostLoginFlags(platform::Ref ref)
{
    reactToAuthed(ref, [ref](std::optional<bool>, std::optional<bool> now) {
        if (now != true) {
            return;
        }
        // Two separate detached tasks, so a slow or failed read of one flag does not hold up the
        // other.
        platform::detach(QStringLiteral("postLoginFlags"), readFlagInto(ref, true));
        platform::detach(QStringLiteral("postLoginFlags"), readFlagInto(ref, false));
    });
    // The value is a constant; what matters to a watcher is that the provider, and with it the
    // listener, stays alive.
    return true;
}

bool startSettingsOnLogin(platform::Ref ref)
{
    reactToAuthed(ref, [ref](std::optional<bool>, std::optional<bool> now) {
        if (now == true) {
            (void)ref.container().read(core::settingsControllerProvider);
        }
    });
    return true;
}

void invalidateUserScope(platform::ProviderContainer& container)
{
    container.invalidateUserScope();
}

void resetUserScope(platform::ProviderContainer& container)
{
    // The order matters: a controller read before the invalidation would be discarded with the
    // rest of the user scope.
    invalidateUserScope(container);
    (void)container.read(core::settingsControllerProvider);
}

// The container is held as a bare pointer across the awaits, so it must outlive the task.
QCoro::Task<void> refreshOnboardedAfterLogin(platform::ProviderContainer* container)
{
    try {
        const std::shared_ptr<core::ConfigService> config = container->read(core::configServiceProvider);
        QCoro::Task<std::optional<bool>> readingOnboarded =
            readConfigFlag(config, QStringLiteral("onboarded"), QStringLiteral("true"));
        const std::optional<bool> onboarded = co_await std::move(readingOnboarded);
        if (!onboarded) {
            core::logWarn(kAuthTag,
                          QStringLiteral("登录重读 onboarded 失败，按未 onboard 兜底（将进 onboarding）"));
        }
        // A failed read becomes false rather than empty, because shellReady waits for as long as
        // this flag is empty.
        container->notifier(onboardedProvider).set(onboarded.value_or(false));

        QCoro::Task<std::optional<bool>> readingConsent =
            readConfigFlag(config, QStringLiteral("consent_version"), kConsentVersion);
        const std::optional<bool> consent = co_await std::move(readingConsent);
        if (!consent) {
            core::logWarn(kAuthTag,
                          QStringLiteral("登录重读 consent_version 失败，按未同意兜底（将重勾选政策）"));
        }
        container->notifier(consentAcceptedProvider).set(consent.value_or(false));
    } catch (const std::exception& error) {
        logRefreshFailure(container, QString::fromUtf8(error.what()));
    } catch (...) {
        logRefreshFailure(container, QStringLiteral("unknown failure"));
    }
    // Set last and outside the try block, so listeners find the other flags settled and a failed
    // read cannot block the sign-in. If the flag was already true, reactToAuthed reports no
    // change, and the reads above are the ones that count.
    container->notifier(authedProvider).set(true);
}

} // namespace norvale::shell
