/*
 * Shows what deleting an account removes and keeps, and sends the request once the user has ticked
 * the consent box. Two flags, consent and a running request, decide through refresh() whether the
 * submit button is enabled. A click starts requestAccountDeletion as a detached coroutine, which
 * holds the page only weakly because the page may close during a wait. It deletes the account on
 * the server first and removes the local account entry only after that has succeeded; a failed
 * request leaves the local entry in place and lets the user try again.
 */
#include "settings/account/account_deletion_page.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "platform/async/detach.h"
#include "settings/account/account_hooks.h"
#include "settings/account/section_pieces.h"
#include "settings/settings_app_bar.h"
#include "shared/live/meeting_controller.h"
#include "shell/navigation/app_locations.h"
#include "shell/storage/app_storage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("auth");

} // namespace

AccountDeletionPage::AccountDeletionPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-settings-account-deletion"));
    // A child QWidget otherwise lets its parent show through.
    setAutoFillBackground(true);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(
        createSettingsAppBar(QStringLiteral("注销账号"), QStringLiteral("settings-app-bar-back"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::applySlimScrollBar(scroll);
    auto* holder = new QWidget(scroll);
    auto* centre = new QHBoxLayout(holder);
    auto* content = new QWidget(holder);
    // On a wide window the text column stops at 760 pixels and sits in the middle; on a narrow one
    // it shrinks with the view.
    content->setMaximumWidth(760);
    centre->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);

    auto* banner = new QFrame(content);
    banner->setObjectName(QStringLiteral("settings-delete-account-banner"));
    // The selector must match the object name set above. It keeps the background and the rounded
    // corners off the widgets inside the banner.
    banner->setStyleSheet(
        QStringLiteral("#settings-delete-account-banner { background: %1; border-radius: 10px; }")
            .arg(kit::cssColor(colors.dangerBackground)));
    auto* bannerLine = new QHBoxLayout(banner);
    bannerLine->setContentsMargins(14, 12, 14, 12);
    bannerLine->addWidget(
        createGlyphBadge(kit::AppIcon::warning, theme.scheme.onError, theme.scheme.error, 24, banner));
    bannerLine->addWidget(kit::createPlainLabel(QStringLiteral("注销账号不可恢复"),
                                                theme.font(14, QFont::DemiBold), colors.dangerText, banner),
                          1);
    column->addWidget(banner);

    column->addWidget(createSectionCard(
        QStringLiteral("将被删除"),
        QStringLiteral("云端账号信息、转写任务元数据、分享记录（永久删除，不可恢复）"), {}, content));
    column->addWidget(
        createSectionCard(QStringLiteral("不受影响"), QStringLiteral("本机会议记录与录音"), {}, content));
    auto* exportButton =
        kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("去录音管理导出"), content);
    exportButton->setObjectName(QStringLiteral("settings-delete-account-export"));
    connect(exportButton, &QPushButton::clicked, this,
            [] { pushSettingsLocation(shell::locations::settingsRecordings); });
    auto* exportRow = new QWidget(content);
    auto* exportLine = new QHBoxLayout(exportRow);
    exportLine->addWidget(exportButton);
    exportLine->addStretch(1);
    column->addWidget(createSectionCard(QStringLiteral("注销前建议"), QStringLiteral("先导出重要纪要"),
                                        {exportRow}, content));

    m_agree = new QCheckBox(QStringLiteral("我已了解注销不可恢复，自愿申请注销"), content);
    m_agree->setObjectName(QStringLiteral("settings-delete-account-agree"));
    column->addWidget(m_agree);
    kit::AppButtonLook destructive;
    destructive.destructive = true;
    m_submit = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("确认注销账号"), content,
                                    destructive);
    m_submit->setObjectName(QStringLiteral("settings-delete-account-submit"));
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_submit);
    column->addStretch(1);
    // The scroll area takes ownership of the holder here, after its layout has been filled.
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    // The coroutine never reads the consent flag; consent is enforced only by the button's enabled
    // state.
    connect(m_agree, &QCheckBox::toggled, this, [this](bool checked) {
        m_agreed = checked;
        refresh();
    });
    // The weak pointer is made at the click and copied into the coroutine, so closing the page
    // does not leave the request with a dangling pointer.
    connect(m_submit, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, requestAccountDeletion(QPointer<AccountDeletionPage>(this))); });
    // Brings the button in line with the flags before the first click.
    refresh();
}

// Must follow each change to either flag. With the box ticked and a request running, the button
// stays disabled until the request ends.
void AccountDeletionPage::refresh()
{
    m_submit->setEnabled(m_agreed && !m_busy);
}

QCoro::Task<void> requestAccountDeletion(QPointer<AccountDeletionPage> page)
{
    if (!page) {
        co_return;
    }
    // Checked once, before anything is sent: a recording id that is set refuses the request and
    // leaves the busy flag untouched.
    if (platform::providers().read(shared::meetingControllerProvider).currentRecordingId) {
        kit::showAppError(page, QStringLiteral("会议进行中，请先结束会议再注销账号"));
        co_return;
    }
    // Guards callers that do not come through the button. There is no wait between this test and
    // setting the flag, so two calls on the same thread cannot both pass.
    if (page->m_busy) {
        co_return;
    }
    page->m_busy = true;
    page->refresh();
    core::logInfo(kTag, QStringLiteral("delete account requested"));
    // Looked up while the page is known to exist; the failure messages after the wait are shown on
    // it.
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(page);
    try {
        // The coroutine holds its own share of the port, which keeps it alive until the request
        // has finished.
        const std::shared_ptr<core::ApiPort> port = platform::providers().read(core::apiPortProvider);
        auto deleting = port->deleteAccount();
        co_await deleting;
    } catch (const core::ApiError& error) {
        core::logError(kTag, QStringLiteral("deleteAccount 失败"),
                       core::describeApiError(std::current_exception()));
        // The page may have been destroyed during the wait. If so, the failure is only logged;
        // otherwise the flag is cleared so that the user can try again.
        if (page) {
            kit::showAppErrorOn(messenger, core::errorMessageFor(core::QsException::fromApiError(error)));
            page->m_busy = false;
            page->refresh();
        }
        // Leaves before the local cleanup: the account may still exist, so its entry stays.
        co_return;
    } catch (...) {
        // Anything other than an ApiError has no message meant for the user, so the details go to
        // the log and the page shows a general text.
        core::logError(kTag, QStringLiteral("deleteAccount 未预期异常: ") +
                                 core::describeError(std::current_exception()));
        if (page) {
            kit::showAppErrorOn(messenger, QStringLiteral("注销失败，请重试"));
            page->m_busy = false;
            page->refresh();
        }
        co_return;
    }
    // The deleted account's own entry goes too: its user id and phone stay on no list.
    QCoro::Task<core::Attempt<void>> clearing = core::attempt<void>(
        [] { return platform::providers().read(shell::appStorageProvider)->forgetCurrentAccount(); });
    const core::Attempt<void> cleared = co_await std::move(clearing);
    // Logged only: the server has already deleted the account, so the user is still told of
    // success.
    if (!cleared.ok()) {
        core::logError(kTag, QStringLiteral("clearCurrent 失败（注销后续）"),
                       core::describeError(cleared.error));
    }
    // Tested again after the second wait. If the page is gone, both deletion steps have still run
    // and only the message is dropped.
    if (page) {
        kit::showAppSuccess(page, QStringLiteral("账号已注销"));
        page->m_busy = false;
        page->refresh();
    }
}

} // namespace norvale::settings
