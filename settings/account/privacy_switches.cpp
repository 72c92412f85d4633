/*
 * Changes a privacy setting through the API port and keeps the shown switch in step with it. Both
 * toggles run through toggleWithReadBack, which shows the new value, sends it and, on failure,
 * asks the core for the real one. The results reach the page only through the settings view and
 * the busy provider. The reset of the anonymous id takes another way, over the stored core handle
 * and a replaceable call.
 */
#include "settings/account/privacy_switches.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_bindings.h"
#include "core/config/settings_view_notifier.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "kit/app_snack_bar.h"

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("settings");

ResetAnonIdCall& installedResetCall()
{
    static ResetAnonIdCall call;
    return call;
}

QCoro::Task<void> bindingsResetAnonId(core::QuastelApi api)
{
    auto call = core::CoreBindings::instance().resetAnonId(api);
    co_await call;
}

// What differs between the two switches. `cloud` picks the port calls and the busy flag, `setter`
// and `reader` are only written to the log, and `failure` is the start of a sentence that ends
// with the on or off state.
struct SwitchNames {
    bool cloud;
    QString setter;
    QString reader;
    QString failure;
};

// Changes one flag in a copy of the whole state, so the other switch's hold survives: with
// statistics busy, starting a cloud change gives true for both.
void setBusy(bool cloud, bool busy)
{
    auto& holder = platform::providers().notifier(privacySwitchBusyProvider);
    PrivacySwitchBusy state = holder.state();
    (cloud ? state.cloud : state.stats) = busy;
    holder.set(state);
}

void showSwitch(bool cloud, bool value)
{
    auto& view = platform::providers().notifier(core::settingsViewProvider);
    if (cloud) {
        view.updateCloudFeaturesEnabled(value);
    } else {
        view.updateStatsEnabled(value);
    }
}

// Example: statistics go from on to off and saving throws. The switch shows off at first; if the
// read-back reports on, it returns to on and the message says on. If the read-back fails too,
// !false gives the same result. The parameters are taken by value because the coroutine goes on
// after its caller's temporaries are gone.
QCoro::Task<void> toggleWithReadBack(QPointer<QWidget> context, bool value, SwitchNames names)
{
    // Held from the change to the read-back: the switch cannot be toggled again in between.
    setBusy(names.cloud, true);
    showSwitch(names.cloud, value);
    // Declared outside the try block because the read-back uses it too; it stays null if reading
    // the provider threw.
    std::shared_ptr<core::ApiPort> port;
    try {
        port = platform::providers().read(core::apiPortProvider);
        auto setting = names.cloud ? port->setCloudFeaturesEnabled(value) : port->setStatsEnabled(value);
        co_await setting;
        // Counted only after the core has accepted the change, and only for the cloud switch.
        if (names.cloud) {
            core::trackEventProps(
                QStringLiteral("cloud_features_toggled"),
                {{QStringLiteral("value"), value ? QStringLiteral("on") : QStringLiteral("off")}});
        }
        setBusy(names.cloud, false);
        co_return;
    } catch (...) {
        // C++ forbids co_await inside a handler, so this one only logs and the read-back follows
        // below it.
        core::logError(kTag, names.setter + QStringLiteral(" 失败: ") +
                                 core::describeError(std::current_exception()));
    }

    bool actual = !value;
    try {
        // Throwing here sends a missing port down the same path as a failed read: log, then roll
        // back.
        if (!port) {
            throw core::CoreStateError(core::kApiPortNotReadyText);
        }
        auto reading = names.cloud ? port->cloudFeaturesEnabled() : port->statsEnabled();
        actual = co_await reading;
    } catch (...) {
        core::logError(kTag, names.reader + QStringLiteral(" 回读失败，按翻转回滚: ") +
                                 core::describeError(std::current_exception()));
        actual = !value;
    }
    // Corrected before the hold is released, so the switch becomes usable with the right value
    // already shown. Neither step depends on the page still being there; only the message does.
    showSwitch(names.cloud, actual);
    setBusy(names.cloud, false);
    if (context) {
        kit::showAppError(context, names.failure +
                                       (actual ? QStringLiteral("开启") : QStringLiteral("关闭")) +
                                       QStringLiteral("状态，请重试"));
    }
}

} // namespace

QCoro::Task<void> toggleStatsEnabled(QPointer<QWidget> context, bool value)
{
    return toggleWithReadBack(context, value,
                              {false, QStringLiteral("setStatsEnabled"), QStringLiteral("statsEnabled"),
                               QStringLiteral("统计开关保存失败，统计仍处于")});
}

QCoro::Task<void> toggleCloudFeaturesEnabled(QPointer<QWidget> context, bool value)
{
    return toggleWithReadBack(context, value,
                              {true, QStringLiteral("setCloudFeaturesEnabled"),
                               QStringLiteral("cloudFeaturesEnabled"),
                               QStringLiteral("云端功能开关保存失败，功能仍处于")});
}

void setResetAnonIdCall(ResetAnonIdCall call)
{
    installedResetCall() = std::move(call);
}

QCoro::Task<void> resetAnonymousId(QPointer<QWidget> context)
{
    try {
        const std::optional<core::QuastelApi> handle = core::coreApiHandle();
        if (!handle) {
            throw core::CoreStateError("resetAnonId: no stored core handle");
        }
        // A copy, so replacing the installed call during the wait cannot destroy the one that is
        // running.
        const ResetAnonIdCall call =
            installedResetCall() ? installedResetCall() : ResetAnonIdCall(&bindingsResetAnonId);
        auto resetting = call(*handle);
        co_await resetting;
    } catch (...) {
        core::logError(kTag,
                       QStringLiteral("resetAnonId 失败: ") + core::describeError(std::current_exception()));
        if (context) {
            kit::showAppError(context, QStringLiteral("匿名标识重置失败，请重试"));
        }
        co_return;
    }
    // Outside the try block, so trouble in showing this message is not reported as a failed reset.
    if (context) {
        kit::showAppSuccess(context, QStringLiteral("已重置匿名统计标识"));
    }
}

} // namespace norvale::settings
