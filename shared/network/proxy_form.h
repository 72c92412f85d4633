#pragma once

// What the proxy settings form holds and decides, apart from its widgets: the field checks, which
// buttons may be used, the texts of a probe result, and the three steps against the native core
// (read back once, test, save).

#include "core/records/account_records.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::shared {

// The port as typed: the trimmed text must be ASCII digits only and name 1..65535 ("080" is 80).
// No sign, no inner blank, no full-width digits; anything else gives none.
std::optional<quint16> parseProxyPort(const QString& text);

struct ProxyFormState {
    core::ProxyMode mode = core::ProxyMode::off;
    QString host = {};
    QString port = {};
    bool loaded = false;
    bool testing = false;
    bool saving = false;
    std::optional<core::ProbeResult> probeResult = {};
    std::optional<core::ProxyMode> testedMode = {};
    core::ProxyConfig readBack{.mode = core::ProxyMode::off, .host = QString(), .port = 0};
    std::optional<QString> hostServerError = {};

    bool operator==(const ProxyFormState&) const = default;
};

// The field checks: an error text or none; both none until loaded.
std::optional<QString> proxyHostError(const ProxyFormState& state);
std::optional<QString> proxyPortError(const ProxyFormState& state);
// Loaded, and neither a probe nor a save running.
bool proxyFormUsable(const ProxyFormState& state);
bool proxyCanTest(const ProxyFormState& state);
bool proxyCanSave(const ProxyFormState& state);
// The mode, the trimmed host and the port (0 when empty or not a port).
core::ProxyConfig proxyFormConfig(const ProxyFormState& state);

// What a proxy's refusal code says: empty without a code; the decimal code unless the probe was
// through SOCKS5; for SOCKS5 "REP 0x<two hex digits>", with "：<meaning>" for the standard codes.
QString proxyRefusalText(const core::ProbeResult& result, core::ProxyMode probedMode);
// The result line: "连接正常 · <ms>ms" or the failure text of its reason.
QString proxyProbeText(const core::ProbeResult& result, core::ProxyMode probedMode);

// The state and steps of one shown form; it belongs to its panel (QObject parent) and every step
// stops when the panel is gone. Snack bars go to the panel's window.
class ProxySettingsForm : public QObject {
    Q_OBJECT
public:
    explicit ProxySettingsForm(QWidget* panel);

    const ProxyFormState& state() const { return m_state; }

    // Taken only once loaded; each clears the native core's host error.
    void setMode(core::ProxyMode mode);
    void setHost(const QString& text);
    void setPort(const QString& text);

    // The three steps against the native core, through the port.
    static QCoro::Task<void> readBack(QPointer<ProxySettingsForm> form);
    static QCoro::Task<void> save(QPointer<ProxySettingsForm> form);
    static QCoro::Task<void> test(QPointer<ProxySettingsForm> form);

Q_SIGNALS:
    void changed();

private:
    void update(ProxyFormState next);

    QPointer<QWidget> m_panel;
    ProxyFormState m_state;
};

} // namespace norvale::shared
