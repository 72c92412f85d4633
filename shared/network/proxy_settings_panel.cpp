/*
 * Builds the widgets of the proxy form and keeps them in step with a ProxySettingsForm. User input
 * goes to the form's setters and steps; the form's changed signal leads to refresh, which writes
 * the whole state back into the widgets. Programmatic writes must therefore not look like user
 * input, or the two would trigger each other. The stored configuration is requested last in the
 * constructor, and until it arrives the inputs and buttons are disabled.
 */
#include "shared/network/proxy_settings_panel.h"

#include "kit/app_buttons.h"
#include "kit/app_theme.h"
#include "kit/keyboard_focus.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/detach.h"
#include "shared/network/proxy_form.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace norvale::shared {

namespace {

const QString kTag = QStringLiteral("settings.network");

// The position is also the radio button's id in the group and its place in modeChoices, so the
// three must keep the same order.
constexpr core::ProxyMode kModes[] = {core::ProxyMode::off, core::ProxyMode::http, core::ProxyMode::socks5};

QLabel* errorLine(const QString& key, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    QLabel* label = kit::createPlainLabel(QString(), theme.font(12), theme.scheme.error, parent);
    label->setObjectName(key);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// An error that is none empties and hides the label, so it takes no room in the layout.
void showError(QLabel* label, const std::optional<QString>& error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

// Writes only a differing text, because setText moves the cursor to the end. While the user types,
// the state already equals the field and the cursor stays put; in practice a write happens when
// the stored configuration arrives.
void syncText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text) {
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    }
}

} // namespace

// The form is a child of the panel and is deleted with it, which ends the steps still waiting
// through their QPointer.
ProxySettingsPanel::ProxySettingsPanel(QWidget* parent) : QWidget(parent), m_form(new ProxySettingsForm(this))
{
    setObjectName(QStringLiteral("proxy-settings-panel"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    // On the surface colour also where a scroll area fills its content (the dialog).
    QPalette surface = palette();
    surface.setColor(QPalette::Window, theme.scheme.surface);
    setPalette(surface);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QLabel* intro = kit::createPlainLabel(
        QStringLiteral("在受限网络（如企业内网）下，可将应用的网络连接通过代理服务器转发。"), theme.font(13),
        colors.secondaryText, this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    column->addWidget(kit::createPlainLabel(QStringLiteral("模式"), theme.font(13, QFont::DemiBold),
                                            theme.scheme.onSurface, this));
    m_modeBox = new QWidget(this);
    auto* modeRow = new QHBoxLayout(m_modeBox);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(16);
    m_modes = new QButtonGroup(m_modeBox);
    const std::pair<QString, QString> modeChoices[] = {
        {QStringLiteral("proxy-panel-mode-off"), QStringLiteral("关闭（默认）")},
        {QStringLiteral("proxy-panel-mode-http"), QStringLiteral("HTTP 代理")},
        {QStringLiteral("proxy-panel-mode-socks5"), QStringLiteral("SOCKS5")}};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(modeChoices[i].second, m_modeBox);
        radio->setObjectName(modeChoices[i].first);
        if (i == 2) {
            // The visible text lacks the word for proxy that the HTTP choice has, so the
            // accessible name adds it.
            radio->setAccessibleName(QStringLiteral("SOCKS5 代理"));
        }
        m_modes->addButton(radio, i);
        modeRow->addWidget(radio);
        // Uses clicked, which setChecked in refresh does not emit, so there is no loop.
        connect(radio, &QAbstractButton::clicked, this, [this, i] {
            m_form->setMode(kModes[i]);
            // setMode gives no signal when the mode is unchanged or not accepted. The explicit
            // call puts the checked button back in line with the state in those cases too.
            refresh();
        });
    }
    modeRow->addStretch(1);
    column->addWidget(m_modeBox);

    column->addWidget(kit::createPlainLabel(QStringLiteral("代理服务器"), theme.font(13, QFont::DemiBold),
                                            theme.scheme.onSurface, this));
    auto* inputs = new QHBoxLayout();
    inputs->setSpacing(12);
    auto* hostColumn = new QVBoxLayout();
    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("proxy-panel-host"));
    m_host->setAccessibleName(QStringLiteral("代理服务器地址"));
    m_hostError = errorLine(QStringLiteral("proxy-panel-host-error"), this);
    hostColumn->addWidget(new kit::DecoratedField(
        m_host, kit::formFieldDecoration(this, QStringLiteral("127.0.0.1"), QString()), this));
    hostColumn->addWidget(m_hostError);
    // The stretch keeps the field at the top when the other column grows by an error line.
    hostColumn->addStretch(1);
    auto* portColumn = new QVBoxLayout();
    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("proxy-panel-port"));
    m_port->setAccessibleName(QStringLiteral("代理服务器端口"));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_portError = errorLine(QStringLiteral("proxy-panel-port-error"), this);
    portColumn->addWidget(new kit::DecoratedField(
        m_port, kit::formFieldDecoration(this, QStringLiteral("8888"), QString()), this));
    portColumn->addWidget(m_portError);
    portColumn->addStretch(1);
    inputs->addLayout(hostColumn, 2);
    inputs->addLayout(portColumn, 1);
    column->addLayout(inputs);
    // textEdited reports only edits by the user and not setText, so syncText cannot feed a value
    // back into the form.
    connect(m_host, &QLineEdit::textEdited, this, [this](const QString& text) { m_form->setHost(text); });
    connect(m_port, &QLineEdit::textEdited, this, [this](const QString& text) { m_form->setPort(text); });

    m_test = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("测试连接"), this);
    m_test->setObjectName(QStringLiteral("proxy-panel-test"));
    column->addWidget(m_test, 0, Qt::AlignLeft);
    connect(m_test, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, ProxySettingsForm::test(QPointer<ProxySettingsForm>(m_form))); });
    m_result = kit::createPlainLabel(QString(), theme.font(13), theme.scheme.onSurface, this);
    m_result->setObjectName(QStringLiteral("proxy-panel-result"));
    m_result->setWordWrap(true);
    column->addWidget(m_result);

    m_save = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("proxy-panel-save"));
    column->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, ProxySettingsForm::save(QPointer<ProxySettingsForm>(m_form))); });
    // Ctrl+Enter in either field acts through the save button.
    kit::pressOnCtrlEnter(m_save, {m_host, m_port});
    QLabel* hint = kit::createPlainLabel(QStringLiteral("修改代理后需重启应用生效"), theme.font(12),
                                         colors.secondaryText, this);
    hint->setObjectName(QStringLiteral("proxy-panel-restart-hint"));
    column->addWidget(hint);

    // Connected before the read starts, so its result cannot be missed; the refresh in between
    // draws the form in its disabled, unloaded state.
    connect(m_form, &ProxySettingsForm::changed, this, &ProxySettingsPanel::refresh);
    refresh();
    platform::detach(kTag, ProxySettingsForm::readBack(QPointer<ProxySettingsForm>(m_form)));
}

// Redraws everything from the state and keeps nothing of its own, so it may be called at any time
// and repeatedly.
void ProxySettingsPanel::refresh()
{
    const ProxyFormState& state = m_form->state();
    for (int i = 0; i < 3; ++i) {
        if (kModes[i] == state.mode) {
            QAbstractButton* button = m_modes->button(i);
            // Blocks the button's signals, so that showing a mode is not reported as a change by
            // the user.
            const QSignalBlocker blocker(button);
            button->setChecked(true);
        }
    }
    // Disabling the box disables the radio buttons inside it.
    m_modeBox->setEnabled(state.loaded);
    syncText(m_host, state.host);
    syncText(m_port, state.port);
    m_host->setEnabled(state.loaded);
    m_port->setEnabled(state.loaded);
    showError(m_hostError, proxyHostError(state));
    showError(m_portError, proxyPortError(state));

    kit::showButtonBusy(m_test, state.testing, QStringLiteral("测试连接"));
    // The same check guards the step itself, so the button and the step cannot disagree about when
    // a test may start.
    m_test->setEnabled(proxyCanTest(state));
    kit::showButtonBusy(m_save, state.saving, QStringLiteral("保存"));
    m_save->setEnabled(proxyCanSave(state));

    // The result stays through later edits until the next test begins.
    if (state.probeResult) {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        const QColor color = state.probeResult->ok ? kit::appColorsOf(this).success : theme.scheme.error;
        // Worded by the tested mode: a SOCKS5 refusal with code 5 still reads "REP 0x05" after the
        // user switches to HTTP.
        m_result->setText(proxyProbeText(*state.probeResult, state.testedMode.value_or(state.mode)));
        QPalette palette = m_result->palette();
        palette.setColor(QPalette::WindowText, color);
        m_result->setPalette(palette);
        m_result->show();
    } else {
        m_result->clear();
        m_result->hide();
    }
}

} // namespace norvale::shared
