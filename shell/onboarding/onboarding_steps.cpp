/*
 * Builds the views of the three onboarding steps and runs the work behind their buttons: storing
 * the consent, signing in, and saving the terms with the onboarded key. The views don't switch
 * themselves; their buttons call next() or back() on the shared controller, and whoever watches
 * its state replaces the view. What must outlive a view, such as the terms, therefore lives in the
 * controller. Stored work runs in detached coroutines that hold the view through a QPointer and
 * test it after each wait. In the consent and terms steps, refresh() copies the member flags to
 * the widgets, so a flag change must be followed by a call to it.
 */
#include "shell/onboarding/onboarding_steps.h"

#include "core/config/settings_controller.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/config_service.h"
#include "core/usage/usage_events.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/widgets/app_logo.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/terms_editor.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "platform/router/start_focus.h"
#include "shared/network/proxy_settings_entry.h"
#include "shell/auth/auth_state.h"
#include "shell/auth/consent.h"
#include "shell/login/login_form.h"
#include "shell/onboarding/onboarding_controller.h"
#include "shell/onboarding/onboarding_step_frame.h"
#include "shell/session/auth_flags.h"
#include "shell/storage/app_storage.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::shell {

namespace {

const QString kTag = QStringLiteral("onboarding");

OnboardingController& controller()
{
    // Looked up on each use, so no step holds a reference to the notifier between events.
    return platform::providers().notifier(onboardingControllerProvider);
}

// Lets a click on the words of a check box's sentence toggle it, as a click on the box does.
class SentenceClicks : public QObject {
public:
    // The box is borrowed, not owned. In the consent row the box, this filter and the labels share
    // one parent and go away together.
    SentenceClicks(QAbstractButton* box, QObject* parent) : QObject(parent), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The cast is unchecked, so this filter may be installed on widgets only.
            const auto* words = static_cast<QWidget*>(watched);
            // Qt sends the release to the widget that got the press, even when the pointer has
            // left it. The rect test lets the user cancel a click by dragging off the words.
            if (mouse->button() == Qt::LeftButton && words->rect().contains(mouse->position().toPoint()) &&
                m_box->isEnabled()) {
                // click() emits clicked with the new state, just as the mouse does on the box.
                // setChecked() would not emit it, and the consent would not be stored.
                m_box->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton* m_box;
};

QVBoxLayout* fill(QWidget* step)
{
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QLabel* centred(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = kit::createPlainLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

QFrame* card(QWidget* parent, const QString& key)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(key);
    // The selector names the frame's own objectName, so the border and background don't spread to
    // the labels inside. The key must therefore be usable as a style sheet id and differ from the
    // names of the children.
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(key, kit::cssColor(kit::appThemeOf(parent).scheme.surface),
                                  kit::cssColor(kit::appColorsOf(parent).border)));
    return frame;
}

// A link that opens `location` on top of the onboarding page.
QPushButton* pushLink(const QString& text, const QString& location, QWidget* parent)
{
    kit::AppButtonLook look;
    // Without side padding the link sits close to the words around it in the consent sentence.
    look.horizontalPadding = 0;
    QPushButton* link = kit::createAppButton(kit::AppButtonStyle::text, text, parent, look);
    // The location is captured by value because the click comes long after this function has
    // returned. The link is also the connection's context, so the handler ends with it.
    QObject::connect(link, &QPushButton::clicked, link, [location] {
        platform::detach(kTag, platform::providers().read(platform::routerProvider)->push(location));
    });
    return link;
}

} // namespace

// ---- welcome --------------------------------------------------------------------------------------

OnboardingIntroStep::OnboardingIntroStep(QWidget* parent) : QWidget(parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* frame = new OnboardingStepFrame(QStringLiteral("onboarding-intro"), 0, this);
    fill(this)->addWidget(frame);
    QWidget* box = frame->contentBox();
    QVBoxLayout* column = frame->content();
    column->addWidget(new kit::AppLogo(56, box), 0, Qt::AlignHCenter);
    column->addWidget(centred(QStringLiteral("欢迎使用 Norvale"), theme.font(22, QFont::DemiBold),
                              colors.primaryText, box));
    column->addWidget(
        centred(QStringLiteral("隐私优先的智能会议助手"), theme.font(14), colors.secondaryText, box));

    QFrame* privacy = card(box, QStringLiteral("onboarding-privacy-card"));
    auto* privacyRow = new QHBoxLayout(privacy);
    privacyRow->setContentsMargins(16, 14, 16, 14);
    privacyRow->setSpacing(12);
    privacyRow->addWidget(new kit::AppIconView(kit::AppIcon::lock, 24, theme.scheme.primary, privacy), 0,
                          Qt::AlignTop);
    auto* privacyText = new QVBoxLayout();
    privacyText->setSpacing(4);
    privacyText->addWidget(kit::createPlainLabel(
        QStringLiteral("数据加密存储于本机"), theme.font(14, QFont::DemiBold), colors.primaryText, privacy));
    for (const QString& line : {QStringLiteral("会议录音和转写内容均存储在本机加密数据库中。"),
                                QStringLiteral("转写经云端服务实时处理，完成后即销毁，云端不留存。")}) {
        QLabel* label = kit::createPlainLabel(line, theme.font(13), colors.secondaryText, privacy);
        label->setWordWrap(true);
        privacyText->addWidget(label);
    }
    privacyRow->addLayout(privacyText, 1);
    column->addWidget(privacy);

    auto* consentRow = new QWidget(box);
    consentRow->setObjectName(QStringLiteral("onboarding-consent-row"));
    auto* consent = new QHBoxLayout(consentRow);
    consent->setContentsMargins(0, 0, 0, 0);
    consent->setSpacing(2);
    m_box = new QCheckBox(consentRow);
    m_box->setObjectName(QStringLiteral("onboarding-consent-checkbox"));
    // The box has no text of its own, since the sentence is split over labels and links. A screen
    // reader gets the whole sentence from here.
    m_box->setAccessibleName(QStringLiteral("已阅读并同意《服务条款》与《隐私政策》"));
    consent->addWidget(m_box);
    // One filter serves both plain labels of the sentence. The two links don't get it, so a click
    // on them opens their page and leaves the box alone.
    auto* sentenceClicks = new SentenceClicks(m_box, consentRow);
    const QFont small = theme.font(13);
    QLabel* agreed =
        kit::createPlainLabel(QStringLiteral("已阅读并同意"), small, colors.primaryText, consentRow);
    agreed->setObjectName(QStringLiteral("onboarding-consent-label"));
    agreed->installEventFilter(sentenceClicks);
    consent->addWidget(agreed);
    QPushButton* terms = pushLink(QStringLiteral("《服务条款》"), QStringLiteral("/terms"), consentRow);
    terms->setObjectName(QStringLiteral("onboarding-terms-link"));
    consent->addWidget(terms);
    QLabel* conjunction = kit::createPlainLabel(QStringLiteral("与"), small, colors.primaryText, consentRow);
    conjunction->installEventFilter(sentenceClicks);
    consent->addWidget(conjunction);
    QPushButton* privacyLink =
        pushLink(QStringLiteral("《隐私政策》"), QStringLiteral("/privacy"), consentRow);
    privacyLink->setObjectName(QStringLiteral("onboarding-consent-link"));
    consent->addWidget(privacyLink);
    consent->addStretch(1);
    column->addWidget(consentRow);

    m_start = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("开始使用"), box);
    m_start->setObjectName(QStringLiteral("onboarding-intro-next"));
    m_start->setMinimumHeight(44);
    column->addWidget(m_start);
    m_hint = centred(QStringLiteral("勾选同意后继续"), theme.font(12), colors.secondaryText, box);
    m_hint->setObjectName(QStringLiteral("onboarding-intro-hint"));
    column->addWidget(m_hint);

    // Connected to clicked, not toggled: refresh() calls setChecked(), which would emit toggled
    // and lead straight back into acceptConsent().
    connect(m_box, &QCheckBox::clicked, this, [this](bool checked) { acceptConsent(checked); });
    // The button is enabled only while m_ticked is set, so this can't be clicked before the
    // consent has been stored.
    connect(m_start, &QPushButton::clicked, this, [] { controller().next(); });
    // Comes last because it touches the box, the button and the hint, which must exist by then.
    refresh();
}

// Shows the stored state, not the click. After a tick Qt has already checked the box, but m_ticked
// is still false, so the box is cleared again until the write succeeds; the hint stays for as
// long.
void OnboardingIntroStep::refresh()
{
    // The box stays enabled while the consent is stored (a tick then is ignored): a disabled box
    // would hand the keyboard focus on to the next link.
    m_box->setChecked(m_ticked);
    m_start->setEnabled(m_ticked);
    kit::showButtonBusy(m_start, m_busy, QStringLiteral("开始使用"));
    m_hint->setVisible(!m_ticked);
}

void OnboardingIntroStep::acceptConsent(bool value)
{
    // Qt has flipped the box before this runs, so even an ignored click needs refresh() to put it
    // back. Unticking after a stored consent gives value = false and the box returns to ticked; a
    // second click during the write is undone in the same way.
    if (!value || m_busy) {
        refresh();
        return;
    }
    // Set before the coroutine starts, so that another click can't begin a second write.
    m_busy = true;
    refresh();
    platform::detach(kTag, storeConsent(QPointer<OnboardingIntroStep>(this)));
}

// Static, with the step passed as a QPointer, because the step may be destroyed while the write is
// pending. The pointer is copied into the coroutine's frame and turns null with the widget,
// whereas a captured this would dangle.
QCoro::Task<void> OnboardingIntroStep::storeConsent(QPointer<OnboardingIntroStep> step)
{
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(step);
    // The shared pointer stays in the coroutine's frame and keeps the service alive until the
    // write has finished.
    const std::shared_ptr<core::ConfigService> config =
        platform::providers().read(core::configServiceProvider);
    const qint64 nowMs = platform::appClock().now().toMSecsSinceEpoch();
    QCoro::Task<core::Result<void>> storing = storePolicyConsent(config, nowMs);
    const core::Result<void> stored = co_await std::move(storing);
    // The step's members may be touched only after this test, since the event loop ran during the
    // wait.
    if (!step) {
        co_return;
    }
    // Cleared before the result is looked at, so both outcomes leave the step ready for input.
    step->m_busy = false;
    if (stored.isOk()) {
        step->m_ticked = true;
        step->refresh();
        // The step is brought up to date first and not used after this call, so listeners of the
        // flag are free to replace it.
        platform::providers().notifier(consentAcceptedProvider).set(true);
        co_return;
    }
    // The box goes back to unticked, so ticking it again is the way to retry.
    step->m_ticked = false;
    step->refresh();
    // Guarded separately from the step, since the messenger's widget has a lifetime of its own.
    if (messenger) {
        kit::AppSnackBar snackBar = kit::buildAppSnackBar(step, QStringLiteral("同意记录保存失败，请重试：") +
                                                                    core::errorMessageFor(stored.error()));
        snackBar.durationMs = 4000;
        kit::SnackBarMessenger::of(messenger)->show(std::move(snackBar));
    }
}

// ---- sign-in --------------------------------------------------------------------------------------

namespace {

QCoro::Task<void> signedInOnStep(QPointer<QWidget> step)
{
    QCoro::Task<void> refreshing = refreshOnboardedAfterLogin(&platform::providers());
    co_await std::move(refreshing);
    // If the user pressed "上一步" during the wait and this step is gone, the state is already intro.
    // next() would then push it forward to auth again, so a vanished step moves nothing.
    if (step) {
        controller().next();
    }
}

} // namespace

OnboardingLoginStep::OnboardingLoginStep(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* layout = fill(this);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 8, 8, 0);
    top->addStretch(1);
    top->addWidget(new shared::ProxySettingsEntry(this));
    layout->addLayout(top);
    auto* frame = new OnboardingStepFrame(QStringLiteral("onboarding-auth"), 1, this);
    layout->addWidget(frame, 1);
    // The column keeps the logo as its first item; rebuild() replaces only m_body below it.
    m_column = frame->content();
    m_column->addWidget(new kit::AppLogo(56, frame->contentBox()), 0, Qt::AlignHCenter);
    rebuild();
}

// Makes the part below the logo anew from two inputs, authedProvider and m_switching. It runs once
// from the constructor and again when the user asks to change the account.
void OnboardingLoginStep::rebuild()
{
    // Null on the first call, from the constructor, when there is nothing to remove.
    if (m_body != nullptr) {
        m_column->removeWidget(m_body);
        m_body->hide();
        // Deleted on a later turn because the click on "更换账号" comes from a button inside this very
        // body. Deleting at once would destroy the sender while its signal is still running.
        // Hiding it first keeps the old body from showing beside the new one.
        m_body->deleteLater();
    }
    QWidget* box = m_column->parentWidget();
    m_body = new QWidget(box);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // m_switching wins over the signed-in state: authed = true with switching = true gives the
    // form. Nothing here signs the user out, so the present account stays until the form does its
    // work.
    const bool ready = platform::providers().read(authedProvider) == true && !m_switching;
    if (ready) {
        column->addWidget(centred(QStringLiteral("账号已就绪"), theme.font(22, QFont::DemiBold),
                                  colors.primaryText, m_body));
        QFrame* panel = card(m_body, QStringLiteral("onboarding-auth-ready"));
        auto* panelColumn = new QVBoxLayout(panel);
        panelColumn->setContentsMargins(16, 20, 16, 20);
        panelColumn->setSpacing(12);
        panelColumn->addWidget(new kit::AppIconView(kit::AppIcon::person, 40, theme.scheme.primary, panel), 0,
                               Qt::AlignHCenter);
        // Read from storage on each rebuild, so the label follows the accounts as saved at that
        // moment.
        const AccountsFile accounts = platform::providers().read(appStorageProvider)->loadAccounts();
        QLabel* label = centred(labelOfCurrentAccount(accounts, QStringLiteral("已登录")), theme.font(15),
                                colors.primaryText, panel);
        label->setObjectName(QStringLiteral("onboarding-auth-label"));
        panelColumn->addWidget(label);
        QPushButton* next = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("继续"), panel);
        next->setObjectName(QStringLiteral("onboarding-auth-continue"));
        connect(next, &QPushButton::clicked, this, [] { controller().next(); });
        panelColumn->addWidget(next);
        QPushButton* switchAccount =
            kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("更换账号"), panel);
        switchAccount->setObjectName(QStringLiteral("onboarding-auth-switch"));
        connect(switchAccount, &QPushButton::clicked, this, [this] {
            // Lasts as long as this step object. Leaving and coming back makes a new step with the
            // flag false, which shows the ready panel again for a signed-in user.
            m_switching = true;
            rebuild();
        });
        panelColumn->addWidget(switchAccount, 0, Qt::AlignHCenter);
        column->addWidget(panel);
    } else {
        column->addWidget(centred(QStringLiteral("登录 Norvale"), theme.font(22, QFont::DemiBold),
                                  colors.primaryText, m_body));
        // The form keeps the callback and may call it late, so it gets a guarded pointer in place
        // of this.
        const QPointer<QWidget> self(this);
        column->addWidget(new LoginForm([self]() { return signedInOnStep(self); }, m_body), 0,
                          Qt::AlignHCenter);
    }
    // Added outside the two branches, so the way back is there both with the ready panel and with
    // the form.
    QPushButton* back = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("上一步"), m_body);
    back->setObjectName(QStringLiteral("onboarding-auth-back"));
    connect(back, &QPushButton::clicked, this, [] { controller().back(); });
    column->addWidget(back, 0, Qt::AlignHCenter);
    m_column->addWidget(m_body);
    // Qt doesn't show a child at once when it is made under a parent that is already visible,
    // which is the case on a rebuild after a click.
    m_body->show();
}

// ---- common terms ---------------------------------------------------------------------------------

OnboardingTermsStep::OnboardingTermsStep(QWidget* parent) : QWidget(parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* frame = new OnboardingStepFrame(QStringLiteral("onboarding-background"), 2, this);
    fill(this)->addWidget(frame);
    QWidget* box = frame->contentBox();
    QVBoxLayout* column = frame->content();
    column->addWidget(new kit::AppLogo(56, box), 0, Qt::AlignHCenter);
    column->addWidget(
        centred(QStringLiteral("常用术语"), theme.font(22, QFont::DemiBold), colors.primaryText, box));
    column->addWidget(centred(QStringLiteral("开会时这些词会被优先准确识别，\n人名、缩写、行业词不再被听错"),
                              theme.font(13), colors.secondaryText, box));

    QFrame* panel = card(box, QStringLiteral("onboarding-terms-card"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 16, 16, 16);
    panelColumn->setSpacing(10);
    panelColumn->addWidget(kit::createPlainLabel(QStringLiteral("你的常用术语"),
                                                 theme.font(14, QFont::DemiBold), colors.primaryText, panel));
    // Starts from the controller's terms and writes each reported change back there. The widget is
    // destroyed when the user goes back, so without this the words would be lost on return.
    auto* editor = new kit::TermsEditor(
        platform::providers().read(onboardingControllerProvider).terms,
        [](QStringList terms) { controller().setTerms(terms); }, QStringLiteral("bg-terms"), panel);
    // When the previous step held the focus, the page looks for a start field in the new one; this
    // makes it the terms input.
    platform::markStartFocus(editor->input());
    panelColumn->addWidget(editor);
    // Starts empty and is hidden by the refresh() at the end, so it takes no room in the card
    // until there is a message.
    m_error = kit::createPlainLabel(QString(), theme.font(13), theme.scheme.error, panel);
    m_error->setObjectName(QStringLiteral("bg-error"));
    m_error->setWordWrap(true);
    panelColumn->addWidget(m_error);
    auto* buttons = new QHBoxLayout();
    m_back = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("上一步"), panel);
    m_back->setObjectName(QStringLiteral("onboarding-bg-back"));
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    m_submit = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("完成设置"), panel);
    m_submit->setObjectName(QStringLiteral("bg-submit"));
    m_submit->setMinimumWidth(112);
    buttons->addWidget(m_submit);
    panelColumn->addLayout(buttons);
    column->addWidget(panel);
    column->addWidget(centred(QStringLiteral("随时可在『设置 → 通用 → 常用术语』中修改"), theme.font(12),
                              colors.secondaryText, box));

    connect(m_back, &QPushButton::clicked, this, [] { controller().back(); });
    connect(m_submit, &QPushButton::clicked, this, [this] { finishOnboarding(); });
    refresh();
}

// Applies m_busy and m_errorText to the widgets. Both buttons are off during a save, so the user
// can't step back or submit twice in the middle of it.
void OnboardingTermsStep::refresh()
{
    m_back->setEnabled(!m_busy);
    m_submit->setEnabled(!m_busy);
    kit::showButtonBusy(m_submit, m_busy, QStringLiteral("完成设置"));
    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText.value_or(QString()));
}

void OnboardingTermsStep::finishOnboarding()
{
    // The method is public, so the disabled button alone doesn't keep out a second run.
    if (m_busy) {
        return;
    }
    m_busy = true;
    // A message from an earlier attempt is hidden as soon as the new one starts.
    m_errorText.reset();
    refresh();
    platform::detach(kTag, runFinish(QPointer<OnboardingTermsStep>(this)));
}

// Two writes in a fixed order: the terms, then the onboarded key. If the first fails, the key is
// not written and the user stays on the step. If the second fails, the terms are already saved,
// and a retry simply writes them again before trying the key.
QCoro::Task<void> OnboardingTermsStep::runFinish(QPointer<OnboardingTermsStep> step)
{
    platform::ProviderContainer& container = platform::providers();
    // A copy, taken before the first wait, so the list that is saved and the one the usage event
    // describes are the same even if the controller's state changes meanwhile.
    const QStringList terms = container.read(onboardingControllerProvider).terms;
    const std::shared_ptr<core::ConfigService> config = container.read(core::configServiceProvider);
    QCoro::Task<core::Result<void>> savingTerms = config->setWorkBackground(terms);
    const core::Result<void> saved = co_await std::move(savingTerms);
    // With the step gone the run ends here, before the onboarded key is written.
    if (!step) {
        co_return;
    }
    if (saved.isErr()) {
        step->m_busy = false;
        step->m_errorText = core::errorMessageFor(saved.error());
        step->refresh();
        co_return;
    }
    // The terms were written through the config service, past the settings controller.
    // Invalidating it and reading it again, with the value dropped, has it made anew so that it
    // can pick them up.
    container.invalidate(core::settingsControllerProvider);
    (void)container.read(core::settingsControllerProvider);

    QCoro::Task<core::Result<void>> storing =
        config->set(QStringLiteral("onboarded"), QStringLiteral("true"));
    const core::Result<void> stored = co_await std::move(storing);
    if (!step) {
        co_return;
    }
    // Treated like the first failure: the busy state ends, the message appears and neither the
    // flag nor the route changes.
    if (stored.isErr()) {
        step->m_busy = false;
        step->m_errorText = core::errorMessageFor(stored.error());
        step->refresh();
        co_return;
    }
    core::logInfo(kTag, QStringLiteral("background step done, onboarding complete"));
    // The event says just whether there were terms, "yes" or "no"; the words themselves are not
    // part of it.
    core::trackEventProps(
        QStringLiteral("onboarding_completed"),
        {{QStringLiteral("terms"), terms.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes")}});
    // Raised only after both writes succeeded, so the flag in memory doesn't run ahead of what is
    // stored.
    container.notifier(onboardedProvider).set(true);
    // Tested again although there was no wait: setting the flag runs its listeners, and these may
    // have taken the step away. In that case there is no move to /home from here.
    if (step) {
        step->m_busy = false;
        step->refresh();
        container.read(platform::routerProvider)->go(QStringLiteral("/home"));
    }
}

} // namespace norvale::shell
