/*
 * Holds the rules and the core calls behind the proxy form. The form's whole content is one
 * ProxyFormState value: setters and steps copy it, change the copy and hand it to update, which
 * signals only a real difference. The steps are static coroutines working through a QPointer,
 * because the form can disappear during any wait; they look at the pointer again after each wait
 * and then start from a fresh copy of the state. The same checks that decide whether a button is
 * usable also guard the test and save steps.
 */
#include "shared/network/proxy_form.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/proxy_config_provider.h"
#include "kit/app_snack_bar.h"
#include "platform/async/uncaught.h"

namespace norvale::shared {

namespace {

const QString kTag = QStringLiteral("settings.network");
const QString kPortError = QStringLiteral("请输入 1-65535 的端口号");

using core::attempt;
using core::Attempt;

std::shared_ptr<core::ApiPort> apiPort()
{
    return platform::providers().read(core::apiPortProvider);
}

// Only meaningful inside a catch block, where std::current_exception still refers to the error
// being handled.
QString currentError()
{
    return platform::describeException(std::current_exception());
}

} // namespace

// Reads the digits by hand and gives up at the first character outside ASCII 0 to 9.
std::optional<quint16> parseProxyPort(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    quint32 value = 0;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<quint32>(c.unicode() - u'0');
        // Checked after every digit, so the value is at most 65535 before the next multiplication
        // and cannot overflow, however long the text is. For "70000" the value is 7000 after four
        // digits, then 70000, which is refused.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    // Reached by "0" or "000", which pass the digit and upper range checks.
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<quint16>(value);
}

std::optional<QString> proxyHostError(const ProxyFormState& state)
{
    // With the proxy off the host is not needed, so an empty one must not block saving.
    if (!state.loaded || state.mode == core::ProxyMode::off) {
        return std::nullopt;
    }
    // The core's refusal of the last saved values comes before the local check and keeps both
    // buttons blocked until a setter clears it.
    if (state.hostServerError) {
        return state.hostServerError;
    }
    if (state.host.trimmed().isEmpty()) {
        return QStringLiteral("请输入代理主机地址");
    }
    return std::nullopt;
}

std::optional<QString> proxyPortError(const ProxyFormState& state)
{
    if (!state.loaded) {
        return std::nullopt;
    }
    // A typed port is checked in every mode, so "abc" blocks saving even with the proxy off. An
    // empty port is an error only when a proxy mode is chosen.
    if (!state.port.trimmed().isEmpty()) {
        return parseProxyPort(state.port) ? std::nullopt : std::optional<QString>(kPortError);
    }
    return state.mode == core::ProxyMode::off ? std::nullopt : std::optional<QString>(kPortError);
}

bool proxyFormUsable(const ProxyFormState& state)
{
    return state.loaded && !state.testing && !state.saving;
}

bool proxyCanTest(const ProxyFormState& state)
{
    // Off is excluded here but not in proxyCanSave: there is no proxy to probe, yet turning the
    // proxy off must be storable.
    return proxyFormUsable(state) && state.mode != core::ProxyMode::off && !proxyHostError(state) &&
           !proxyPortError(state);
}

bool proxyCanSave(const ProxyFormState& state)
{
    return proxyFormUsable(state) && !proxyHostError(state) && !proxyPortError(state);
}

core::ProxyConfig proxyFormConfig(const ProxyFormState& state)
{
    // Once proxyCanSave has passed, port 0 can only mean an empty field with the proxy off, since
    // any other unreadable port has been refused.
    return core::ProxyConfig{
        .mode = state.mode, .host = state.host.trimmed(), .port = parseProxyPort(state.port).value_or(0)};
}

QString proxyRefusalText(const core::ProbeResult& result, core::ProxyMode probedMode)
{
    if (!result.code) {
        return {};
    }
    const quint16 code = *result.code;
    if (probedMode != core::ProxyMode::socks5) {
        return QString::number(code);
    }
    static const QString meanings[] = {QStringLiteral("通用失败"),     QStringLiteral("规则不允许"),
                                       QStringLiteral("网络不可达"),   QStringLiteral("主机不可达"),
                                       QStringLiteral("连接被拒"),     QStringLiteral("TTL 过期"),
                                       QStringLiteral("不支持的命令"), QStringLiteral("地址类型不支持")};
    // Pads to two hex digits, so code 5 gives "REP 0x05" and then, through meanings[4], "：连接被拒".
    QString text = QStringLiteral("REP 0x") + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0'));
    // The table starts at code 1, hence the index code - 1. Code 0 and codes above 8 keep the bare
    // hex form and never index the table.
    if (code >= 1 && code <= 8) {
        text += QStringLiteral("：") + meanings[code - 1];
    }
    return text;
}

QString proxyProbeText(const core::ProbeResult& result, core::ProxyMode probedMode)
{
    if (result.ok) {
        return QStringLiteral("连接正常 · ") + QString::number(result.latencyMs.value_or(0)) +
               QStringLiteral("ms");
    }
    // A failure without a reason is worded like an unreachable gateway, which shares the final
    // return.
    switch (result.reason.value_or(core::ProbeFailReason::gatewayUnreachable)) {
    case core::ProbeFailReason::proxyUnreachable:
        return QStringLiteral("无法连接到代理，请确认代理已启动且地址正确");
    case core::ProbeFailReason::proxyRefused:
        return QStringLiteral("代理拒绝了连接（") + proxyRefusalText(result, probedMode) +
               QStringLiteral("），请确认代理允许转发该地址");
    case core::ProbeFailReason::tlsFailed:
        return QStringLiteral("通过代理的加密连接失败，请确认代理未拦截 Norvale");
    case core::ProbeFailReason::gatewayUnreachable:
        break;
    }
    return QStringLiteral("未能通过代理连接到服务器，请检查代理出口网络");
}

ProxySettingsForm::ProxySettingsForm(QWidget* panel) : QObject(panel), m_panel(panel) {}

void ProxySettingsForm::update(ProxyFormState next)
{
    // Setting an equal state is silent, so listeners must not count on a signal after every setter
    // call.
    if (next == m_state) {
        return;
    }
    m_state = std::move(next);
    Q_EMIT changed();
}

void ProxySettingsForm::setMode(core::ProxyMode mode)
{
    if (!m_state.loaded) {
        return;
    }
    ProxyFormState next = m_state;
    next.mode = mode;
    // The error concerned the values sent earlier. Left in place it would keep proxyHostError set,
    // and a corrected form could never be saved.
    next.hostServerError.reset();
    update(std::move(next));
}

void ProxySettingsForm::setHost(const QString& text)
{
    ProxyFormState next = m_state;
    next.host = text;
    next.hostServerError.reset();
    update(std::move(next));
}

void ProxySettingsForm::setPort(const QString& text)
{
    ProxyFormState next = m_state;
    next.port = text;
    next.hostServerError.reset();
    update(std::move(next));
}

QCoro::Task<void> ProxySettingsForm::readBack(QPointer<ProxySettingsForm> form)
{
    QCoro::Task<Attempt<core::ProxyConfig>> reading =
        attempt<core::ProxyConfig>([] { return apiPort()->proxyConfigGet(); });
    const Attempt<core::ProxyConfig> readBack = co_await std::move(reading);
    if (!readBack.ok()) {
        // No retry: the form stays inert until it is opened again.
        core::logWarn(kTag, QStringLiteral("代理配置读回失败，面板保持禁用门控"),
                      platform::describeException(readBack.error));
        co_return;
    }
    if (!form) {
        co_return;
    }
    const core::ProxyConfig& config = *readBack.value;
    ProxyFormState next = form->m_state;
    next.mode = config.mode;
    next.host = config.host;
    // Port 0 stands for no port and becomes an empty field. Shown as "0" it would fail
    // proxyPortError and block saving even with the proxy off.
    next.port = config.port == 0 ? QString() : QString::number(config.port);
    // Kept as the reference for the notice after a save; save itself does not change it.
    next.readBack = config;
    next.loaded = true;
    form->update(std::move(next));
}

QCoro::Task<void> ProxySettingsForm::save(QPointer<ProxySettingsForm> form)
{
    if (!form || !proxyCanSave(form->m_state)) {
        co_return;
    }
    // Fixed before the wait, so typing during the save does not change what is sent.
    const core::ProxyConfig config = proxyFormConfig(form->m_state);
    {
        ProxyFormState next = form->m_state;
        // Set before the wait; a second save or a test started meanwhile fails its check and
        // returns.
        next.saving = true;
        form->update(std::move(next));
    }
    std::optional<QString> failureNotice;
    std::optional<QString> hostError;
    bool saved = false;
    // The provider lookup is inside the try as well, so its failure also ends in the notice and
    // the saving flag is still reset below. The handlers only fill locals; the form is touched
    // after them, once it is known to exist.
    try {
        const auto port = apiPort();
        QCoro::Task<void> call = port->proxySave(config);
        co_await std::move(call);
        saved = true;
    } catch (const core::ApiError& error) {
        core::logWarn(kTag, QStringLiteral("代理配置保存失败"), currentError());
        // An invalid configuration is shown at the host field, without a snack bar; other failures
        // get the general notice.
        if (error.code() == QStringLiteral("PROXY_CONFIG_INVALID")) {
            hostError = core::errorMessageFor(core::QsException::fromApiError(error));
        } else {
            failureNotice = QStringLiteral("代理设置保存失败，请重试");
        }
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("代理配置保存失败"), currentError());
        failureNotice = QStringLiteral("代理设置保存失败，请重试");
    }
    if (!form) {
        co_return;
    }
    // Copied anew after the wait, because reusing the earlier copy would undo what was typed
    // meanwhile.
    ProxyFormState next = form->m_state;
    next.saving = false;
    if (hostError) {
        next.hostServerError = hostError;
    }
    form->update(std::move(next));
    if (saved) {
        platform::providers().invalidate(core::proxyConfigProvider);
        // Compared with the configuration read when the form was loaded, not with the last save.
        // Changing A to B asks for a restart; going back to A in the same form says only "已保存".
        kit::showAppSuccess(form->m_panel, config == form->m_state.readBack
                                               ? QStringLiteral("已保存")
                                               : QStringLiteral("已保存，重启应用后生效"));
    } else if (failureNotice) {
        kit::showAppError(form->m_panel, *failureNotice);
    }
}

QCoro::Task<void> ProxySettingsForm::test(QPointer<ProxySettingsForm> form)
{
    if (!form || !proxyCanTest(form->m_state)) {
        co_return;
    }
    // Kept apart from the state, as the mode may be switched while the probe runs.
    const core::ProxyMode mode = form->m_state.mode;
    const core::ProxyConfig config = proxyFormConfig(form->m_state);
    {
        ProxyFormState next = form->m_state;
        next.testing = true;
        // Drops the previous result, so no old outcome is shown beside a running test.
        next.probeResult.reset();
        form->update(std::move(next));
    }
    QCoro::Task<Attempt<core::ProbeResult>> probing = attempt<core::ProbeResult>(
        [mode, config] { return apiPort()->proxyProbe(mode, config.host, config.port); });
    const Attempt<core::ProbeResult> probed = co_await std::move(probing);
    if (!probed.ok()) {
        core::logWarn(kTag, QStringLiteral("代理测试连接异常"), platform::describeException(probed.error));
    }
    // A probe that threw has no value and is shown as an unreachable gateway, so the user still
    // gets a result line.
    const core::ProbeResult result =
        probed.value.value_or(core::ProbeResult{.ok = false,
                                                .latencyMs = std::nullopt,
                                                .reason = core::ProbeFailReason::gatewayUnreachable,
                                                .code = std::nullopt});
    if (!form) {
        co_return;
    }
    ProxyFormState next = form->m_state;
    next.testing = false;
    next.probeResult = result;
    // The refusal code is worded by the mode that was probed, which can differ from the mode now
    // selected.
    next.testedMode = mode;
    form->update(std::move(next));
}

} // namespace norvale::shared
