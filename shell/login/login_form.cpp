/*
 * Runs phone-and-code sign-in from the fields to the service and back. User actions set the m_busy
 * or m_sending flag, clear the last error and start a detached coroutine, which writes the outcome
 * into the form's members. refresh() then derives the enabled buttons, captions, hints and error
 * line from those members, so a change of state has to be followed by a call to it. The coroutines
 * hold the form by QPointer and check it after the service call, since the form may be deleted
 * while they wait. A countdown blocks repeated code requests after a sent code or a refusal that
 * names a waiting time.
 */
#include "shell/login/login_form.h"

#include "core/errors/error_messages.h"
#include "core/services/config_service.h"
#include "core/services/proxy_config_provider.h"
#include "kit/announce.h"
#include "kit/app_buttons.h"
#include "kit/app_theme.h"
#include "kit/keyboard_focus.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/code_point_limit_formatter.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "platform/router/start_focus.h"
#include "platform/state/provider_container.h"
#include "shared/network/proxy_settings_entry.h"
#include "shell/auth/auth_service.h"
#include "shell/auth/auth_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUuid>
#include <QVBoxLayout>

#include <limits>

namespace norvale::shell {

namespace {

constexpr int kFormWidth = 360;
// The wait after a successful send. A refused send takes its wait from the service message
// instead, see runSendCode().
constexpr int kResendSeconds = 60;
// The cut applied to the code field. canSubmit() asks only for a non-empty code, so a shorter one
// can be submitted.
constexpr int kCodeLength = 6;

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    return kit::createPlainLabel(text, theme.font(13, QFont::Medium), kit::appColorsOf(parent).primaryText,
                                 parent);
}

// A random UUID without braces: 36 characters, lower-case hex with hyphens.
QString newDeviceId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// A label showing one in-app link. The target travels in the href: "/terms" comes back unchanged
// through linkActivated and goes to the router. The font is left to the caller.
QLabel* linkLabel(const QString& text, const QString& location, QWidget* parent)
{
    auto* link = new QLabel(parent);
    link->setTextFormat(Qt::RichText);
    // The text is escaped because the label renders it as HTML; the location goes in as it is, so
    // it must not contain a quote.
    link->setText(
        QStringLiteral("<a href=\"%1\" style=\"text-decoration:none;color:%2\">%3</a>")
            .arg(location, kit::cssColor(kit::appThemeOf(parent).scheme.primary), text.toHtmlEscaped()));
    // Keyboard access lets Tab reach the link and Enter follow it; the mouse flag alone would
    // leave it out of reach without a pointer.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(link, &QLabel::linkActivated, link, [](const QString& target) {
        platform::providers().read(platform::routerProvider)->go(target);
    });
    return link;
}

} // namespace

std::optional<int> parseRetryAfter(const QString& message)
{
    static const QRegularExpression pattern(QStringLiteral("请 ([0-9]+) 秒后再试"));
    const QRegularExpressionMatch match = pattern.match(message);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Parsed wide, then narrowed: 3000000000 fits a qlonglong but exceeds the int maximum of
    // 2147483647, and a 25-digit number already fails the conversion. Both give none, as does 0.
    bool fits = false;
    const qlonglong value = match.captured(1).toLongLong(&fits);
    if (!fits || value < 1 || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

LoginForm::LoginForm(std::function<QCoro::Task<void>()> onSuccess, QWidget* parent)
    : QWidget(parent), m_onSuccess(std::move(onSuccess))
{
    setObjectName(QStringLiteral("login-form"));
    setFixedWidth(kFormWidth);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(fieldLabel(QStringLiteral("手机号"), this));
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("login-phone"));
    m_phone->setFont(theme.font(theme.fieldPixelSize));
    // A hint for input methods, not a filter: other characters can still be typed, and canSend()
    // checks only that the field is not empty.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setAccessibleName(QStringLiteral("手机号"));
    platform::markStartFocus(m_phone);
    kit::InputDecoration phoneLook =
        kit::formFieldDecoration(this, QStringLiteral("请输入手机号"), QString());
    // Belongs to the decoration, not to the field's text, so the number goes to AuthService
    // without "+86 ".
    phoneLook.prefix = QStringLiteral("+86 ");
    auto* phoneField = new kit::DecoratedField(m_phone, phoneLook, this);
    phoneField->setObjectName(QStringLiteral("login-phone-box"));
    column->addWidget(phoneField);

    column->addWidget(fieldLabel(QStringLiteral("验证码"), this));
    auto* codeRow = new QHBoxLayout();
    codeRow->setSpacing(8);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("login-code"));
    m_code->setFont(theme.font(theme.fieldPixelSize));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setAccessibleName(QStringLiteral("验证码"));
    // Digits only: a pasted "123 456" loses its blank before the cut to six.
    auto* codeFormat = new kit::CodePointLimitFormatter(kCodeLength, m_code);
    codeFormat->setDigitsOnly(true);
    codeFormat->attach(m_code);
    codeRow->addWidget(
        new kit::DecoratedField(
            m_code, kit::formFieldDecoration(this, QStringLiteral("请输入验证码"), QString()), this),
        1);
    m_send = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("发送验证码"), this);
    m_send->setObjectName(QStringLiteral("login-send-sms"));
    m_send->setFixedHeight(48);
    m_send->setMinimumWidth(112);
    codeRow->addWidget(m_send);
    column->addLayout(codeRow);

    m_expireHint =
        kit::createPlainLabel(QString(), theme.font(12), kit::appColorsOf(this).secondaryText, this);
    m_expireHint->setObjectName(QStringLiteral("login-expire-hint"));
    column->addWidget(m_expireHint);
    m_error = kit::createPlainLabel(QString(), theme.font(13), theme.scheme.error, this);
    m_error->setObjectName(QStringLiteral("login-error"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_proxyHint = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("代理设置"), this);
    m_proxyHint->setObjectName(QStringLiteral("login-proxy-hint"));
    column->addWidget(m_proxyHint, 0, Qt::AlignLeft);

    m_submit = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("登录"), this);
    m_submit->setObjectName(QStringLiteral("login-submit"));
    m_submit->setMinimumHeight(44);
    column->addSpacing(8);
    column->addWidget(m_submit);

    auto* consent = new QHBoxLayout();
    consent->setSpacing(0);
    consent->addStretch(1);
    const QFont small = theme.font(12);
    consent->addWidget(kit::createPlainLabel(QStringLiteral("登录即表示同意 "), small,
                                             kit::appColorsOf(this).secondaryText, this));
    QLabel* terms = linkLabel(QStringLiteral("服务条款"), QStringLiteral("/terms"), this);
    terms->setObjectName(QStringLiteral("login-terms-link"));
    terms->setFont(small);
    consent->addWidget(terms);
    consent->addWidget(
        kit::createPlainLabel(QStringLiteral(" 与 "), small, kit::appColorsOf(this).secondaryText, this));
    QLabel* privacy = linkLabel(QStringLiteral("隐私政策"), QStringLiteral("/privacy"), this);
    privacy->setObjectName(QStringLiteral("login-privacy-link"));
    privacy->setFont(small);
    consent->addWidget(privacy);
    consent->addStretch(1);
    column->addSpacing(8);
    column->addLayout(consent);

    connect(m_phone, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_code, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Enter in the phone field moves on to the code rather than submitting, since the code is
    // normally still missing.
    connect(m_phone, &QLineEdit::returnPressed, this, [this] { m_code->setFocus(); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_send, &QPushButton::clicked, this, [this] { sendCode(); });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    kit::pressOnCtrlEnter(m_submit, {m_phone, m_code});
    connect(m_proxyHint, &QPushButton::clicked, this, [this] {
        platform::detach(QStringLiteral("login"), shared::showProxyDialog(QPointer<QWidget>(this)));
    });
    // The proxy hint depends on this configuration, which can change while an error is showing.
    // The callback captures this, so the subscription is a member and goes with the form.
    m_proxyWatch = platform::providers().watch(core::proxyConfigProvider, [this](const auto&) { refresh(); });
    // Brings the new widgets in line with the empty state: both buttons disabled, and the expiry
    // hint, error line and proxy hint hidden.
    refresh();
}

LoginForm::~LoginForm() = default;

// A running sign-in blocks sending too, but not the other way round: canSubmit() ignores m_sending
// and the countdown, so a code already at hand can be used meanwhile.
bool LoginForm::canSend() const
{
    return !m_phone->text().isEmpty() && m_countdownSeconds == 0 && !m_sending && !m_busy;
}

bool LoginForm::canSubmit() const
{
    return !m_phone->text().isEmpty() && !m_code->text().isEmpty() && !m_busy;
}

// A configuration that is still loading, failed or absent counts as no proxy, so the hint may show
// in those states.
bool LoginForm::proxyInEffect() const
{
    const platform::AsyncValue<core::ProxyConfig> proxy =
        platform::providers().read(core::proxyConfigProvider);
    if (proxy.isLoading() || proxy.hasError() || !proxy.hasValue()) {
        return false;
    }
    return proxy.value().mode != core::ProxyMode::off;
}

// Can be called at any time and repeatedly, as it only reads the members and updates the widgets.
// The button caption follows the countdown, for example "59s" after the first tick of 60.
void LoginForm::refresh()
{
    m_send->setEnabled(canSend());
    m_submit->setEnabled(canSubmit());
    if (m_sending) {
        kit::showButtonBusy(m_send, true, QString());
    } else {
        kit::showButtonBusy(m_send, false,
                            m_countdownSeconds < 1 ? QStringLiteral("发送验证码")
                                                   : QStringLiteral("%1s").arg(m_countdownSeconds));
    }
    kit::showButtonBusy(m_submit, m_busy, QStringLiteral("登录"));
    const bool validity = m_codeValiditySeconds && *m_codeValiditySeconds > 0;
    m_expireHint->setVisible(validity);
    if (validity) {
        // Whole minutes, rounded down: 300 seconds show as 5, and 90 as 1.
        m_expireHint->setText(QStringLiteral("验证码 %1 分钟内有效").arg(*m_codeValiditySeconds / 60));
    }
    m_error->setVisible(m_errorText.has_value());
    // Compared before setText() below, so that a tick or keystroke does not announce the same
    // error again. A new attempt empties the label first, so an identical error after a retry is
    // announced.
    const bool newError = m_errorText.has_value() && m_error->text() != *m_errorText;
    m_error->setText(m_errorText.value_or(QString()));
    if (newError) {
        kit::announceAlert(m_error);
    }
    // The text is tested as well as the code because onTick() clears only the text; a leftover
    // network error code must not keep the hint visible.
    m_proxyHint->setVisible(m_errorText.has_value() && m_errorCode == core::QsErrorCode::networkError &&
                            !proxyInEffect());
}

void LoginForm::keepFocusInTheCodeField(const QWidget* turningOff)
{
    // A button turned off while it works would hand the focus on to the link after the form; the
    // code is what is typed next (or again, after a wrong one).
    if (turningOff->hasFocus()) {
        m_code->setFocus(Qt::OtherFocusReason);
    }
}

void LoginForm::sendCode()
{
    // Public, so it can be called while the button is disabled; the same rule is checked again
    // here.
    if (!canSend()) {
        return;
    }
    m_sending = true;
    m_errorText.reset();
    m_errorCode.reset();
    // Has to come before refresh(), which disables the button: a disabled button has lost its
    // focus, and the check would find nothing to move.
    keepFocusInTheCodeField(m_send);
    refresh();
    platform::detach(QStringLiteral("login"), runSendCode(QPointer<LoginForm>(this), m_phone->text()));
}

// Static, with its arguments by value: the coroutine keeps its own copies and touches no member
// until the form is known to exist. Editing the phone field meanwhile does not alter the request.
QCoro::Task<void> LoginForm::runSendCode(QPointer<LoginForm> form, QString phone)
{
    const std::shared_ptr<AuthService> auth = platform::providers().read(authServiceProvider);
    QCoro::Task<core::Result<qint64>> sending = auth->sendSms(phone);
    const core::Result<qint64> sent = co_await std::move(sending);
    if (!form) {
        co_return;
    }
    form->m_sending = false;
    if (sent.isOk()) {
        form->m_codeValiditySeconds = sent.value();
        // Also refreshes the form, so this path needs no refresh() of its own.
        form->startCountdown(kResendSeconds);
        co_return;
    }
    form->m_errorText = core::errorMessageFor(sent.error());
    form->m_errorCode = sent.error().code();
    // Works on the displayed message: one containing "请 45 秒后再试" starts a countdown at 45 with the
    // error still visible. Changing that wording in the message or the pattern loses the wait, and
    // the button is enabled again at once.
    if (const std::optional<int> wait = parseRetryAfter(*form->m_errorText)) {
        form->startCountdown(*wait);
        co_return;
    }
    form->refresh();
}

void LoginForm::startCountdown(int seconds)
{
    m_countdownSeconds = seconds;
    // An earlier timer must go, or two would count down the same number. Deleting null is harmless
    // when none is running.
    delete m_countdownTimer;
    m_countdownTimer = new platform::AppTimer(this);
    connect(m_countdownTimer, &platform::AppTimer::timeout, this, [this] { onTick(); });
    m_countdownTimer->start(1000, true);
    refresh();
}

void LoginForm::onTick()
{
    --m_countdownSeconds;
    // Also catches a countdown started at 0, which the first tick takes to -1; canSend() needs
    // exactly 0.
    if (m_countdownSeconds <= 0) {
        m_countdownSeconds = 0;
        // A message that names a wait is out of date once the wait has passed.
        m_errorText.reset();
        m_countdownTimer->stop();
        // This runs inside the timer's own timeout signal, so deletion is put off until control
        // returns to the event loop. The pointer is cleared so that startCountdown() cannot delete
        // the timer a second time.
        m_countdownTimer->deleteLater();
        m_countdownTimer = nullptr;
    }
    refresh();
}

void LoginForm::submit()
{
    // Enter in the code field arrives even while the sign-in button is disabled.
    if (!canSubmit()) {
        return;
    }
    // Set before the coroutine starts, so a second Enter during the sign-in stops at canSubmit().
    m_busy = true;
    m_errorText.reset();
    m_errorCode.reset();
    keepFocusInTheCodeField(m_submit);
    refresh();
    platform::detach(QStringLiteral("login"),
                     runSubmit(QPointer<LoginForm>(this), m_phone->text(), m_code->text()));
}

// Settles the device id first, then signs in with it. m_busy stays set through all of these steps.
QCoro::Task<void> LoginForm::runSubmit(QPointer<LoginForm> form, QString phone, QString code)
{
    platform::ProviderContainer& container = platform::providers();
    const std::shared_ptr<core::ConfigService> config = container.read(core::configServiceProvider);
    QCoro::Task<core::Result<std::optional<QString>>> readingId = config->get(QStringLiteral("device_id"));
    const core::Result<std::optional<QString>> stored = co_await std::move(readingId);
    // A failed read, no stored value and an empty one all lead to a new id.
    const QString deviceId =
        stored.isOk() && stored.value() && !stored.value()->isEmpty() ? *stored.value() : newDeviceId();
    // Stored before the sign-in, so the id is kept for the next attempt even if this one fails.
    // The result is dropped: a failed write does not stop the sign-in.
    QCoro::Task<core::Result<void>> storingId = config->set(QStringLiteral("device_id"), deviceId);
    (void)co_await std::move(storingId);

    const std::shared_ptr<AuthService> auth = container.read(authServiceProvider);
    QCoro::Task<core::Result<core::AuthSession>> signingIn = auth->login(phone, code, deviceId);
    const core::Result<core::AuthSession> session = co_await std::move(signingIn);
    if (!form) {
        co_return;
    }
    form->m_busy = false;
    if (session.isErr()) {
        form->m_errorText = core::errorMessageFor(session.error());
        form->m_errorCode = session.error().code();
        form->refresh();
        co_return;
    }
    form->refresh();
    // Comes before the callback, so whatever the callback loads is loaded after the reset.
    container.read(resetUserScopeProvider)();
    // Copied into the coroutine because the callback may lead to the form's deletion while it is
    // awaited, and the member, with anything its lambda captured, would go with it.
    std::function<QCoro::Task<void>()> onSuccess = form->m_onSuccess;
    if (onSuccess) {
        QCoro::Task<void> succeeding = onSuccess();
        co_await std::move(succeeding);
    }
}

} // namespace norvale::shell
