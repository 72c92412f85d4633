/*
 * Makes sure the user has agreed to the processing of sensitive data before a caller goes on, and
 * stores the policy consent. ensureSensitiveConsent asks the core for the accepted version, shows
 * a dialog if it is not the current one, and has the core record a yes. Its widgets may vanish at
 * each wait, so they are held in QPointers and the page is tested before it is used again. A
 * failure along the way gives failed, which is kept apart from a user's no.
 */
#include "shell/auth/consent.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "kit/app_buttons.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "kit/modal_overlay.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shell/session/auth_flags.h"

#include <QPointer>
#include <QPushButton>

namespace norvale::shell {

namespace {

const QString kTag = QStringLiteral("consent");
const QString kPrivacyLocation = QStringLiteral("/privacy");

QString failureText(std::exception_ptr error)
{
    // Rethrowing lets the handlers sort the error by type. ApiError is tried first so that its
    // code stays in the text.
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiError& apiError) {
        return QStringLiteral("%1 %2").arg(apiError.code(), apiError.message());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// The privacy policy on top of the page that asked; the dialog steps aside meanwhile and comes back
// when the policy page goes.
QCoro::Task<void> showPrivacyAboveDialog(QPointer<QWidget> button)
{
    // The dialog is found by walking up from the link inside it. It may be deleted while the
    // policy page is open; the pointer then turns null and nothing is reopened. If no overlay is
    // found, the policy page is simply pushed.
    QPointer<kit::ModalOverlay> overlay;
    for (QWidget* up = button; up != nullptr; up = up->parentWidget()) {
        if (auto* found = qobject_cast<kit::ModalOverlay*>(up)) {
            overlay = found;
            break;
        }
    }
    const std::shared_ptr<platform::Router> router = platform::providers().read(platform::routerProvider);
    if (overlay) {
        overlay->hide();
    }
    QCoro::Task<void> shown = router->push(kPrivacyLocation);
    co_await std::move(shown);
    if (overlay) {
        overlay->open();
    }
}

} // namespace

QString sensitiveConsentResultText(SensitiveConsentResult result)
{
    switch (result) {
    case SensitiveConsentResult::granted:
        return QStringLiteral("SensitiveConsentResult.granted");
    case SensitiveConsentResult::declined:
        return QStringLiteral("SensitiveConsentResult.declined");
    // Leaves the switch for the last return, which gives every path of the function a text.
    case SensitiveConsentResult::failed:
        break;
    }
    return QStringLiteral("SensitiveConsentResult.failed");
}

QCoro::Task<core::Result<void>> storePolicyConsent(std::shared_ptr<core::ConfigService> config, qint64 nowMs)
{
    // The time is written before the version, since consent_version is the key that
    // refreshOnboardedAfterLogin checks. If the first write fails, the version is not touched, so
    // no new consent counts without its time. If the second fails, only the time is left behind.
    QCoro::Task<core::Result<void>> storingTime =
        config->set(QStringLiteral("consent_accepted_at"), QString::number(nowMs));
    core::Result<void> time = co_await std::move(storingTime);
    if (time.isErr()) {
        co_return time;
    }
    QCoro::Task<core::Result<void>> storingVersion =
        config->set(QStringLiteral("consent_version"), kConsentVersion);
    core::Result<void> version = co_await std::move(storingVersion);
    co_return version;
}

QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(QWidget* context)
{
    const QPointer<QWidget> page(context);
    // Looked up before the first wait, while the context is sure to exist; the bare context
    // pointer is not used after that.
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(context);
    std::optional<QString> stored;
    try {
        const std::shared_ptr<core::ApiPort> port = platform::providers().read(core::apiPortProvider);
        QCoro::Task<std::optional<QString>> reading = port->sensitiveConsentVersion();
        stored = co_await std::move(reading);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        core::logWarn(kTag, QStringLiteral("敏感同意状态读取失败（fail-closed 不启动）: %1").arg(text), text);
        // The message is shown only while the page that asked is still there; the result is failed
        // either way.
        if (page) {
            kit::showAppErrorOn(messenger, QStringLiteral("无法确认敏感信息同意状态，请重试"));
        }
        co_return SensitiveConsentResult::failed;
    }
    // Only an exact match skips the dialog. With 1.9 current, a stored 1.8 or no version at all
    // asks again.
    if (stored == kConsentVersion) {
        co_return SensitiveConsentResult::granted;
    }
    // The page closed during the read, so there is nothing to show the dialog on. The user was
    // never asked, hence failed and not declined.
    if (!page) {
        co_return SensitiveConsentResult::failed;
    }

    auto* privacyLink = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("查看《隐私政策》"));
    privacyLink->setObjectName(QStringLiteral("sensitive-consent-privacy-link"));
    // The link is also the receiver, so the connection ends with it. The policy page runs as a
    // detached task because a click handler cannot wait for it.
    QObject::connect(privacyLink, &QPushButton::clicked, privacyLink, [privacyLink] {
        platform::detach(QStringLiteral("consent"), showPrivacyAboveDialog(QPointer<QWidget>(privacyLink)));
    });
    kit::ConfirmDialogOptions options;
    options.extra = privacyLink;
    options.confirmKey = QStringLiteral("sensitive-consent-confirm");
    options.cancelKey = QStringLiteral("sensitive-consent-cancel");
    options.cancelLabel = QStringLiteral("不同意");
    QCoro::Task<std::optional<bool>> asking = showConfirmDialog(
        page, QStringLiteral("同意并继续"),
        QStringLiteral(
            "【敏感个人信息处理】转写与纪要生成（含实时会议与导入转写）需要处理你的声音特征与转写文本，"
            "其中可能包含敏感个人信息。相关内容仅用于生成转写与纪要，处理完成后即销毁，云端不留存。"
            "上述处理均在中华人民共和国境内完成。\n\n"
            "若你不同意：本次操作将不启动云端转写，本地功能不受影响；也可随时在「设置 → 账号与隐私 → "
            "云端功能」停用全部云端功能。"),
        QStringLiteral("敏感个人信息处理告知"), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty answer, given without choosing either button, counts as a no.
    if (answer != true) {
        co_return SensitiveConsentResult::declined;
    }

    // A yes is not enough by itself: granted is returned only after the core has taken the record,
    // and an exception here ends in failed.
    try {
        const std::shared_ptr<core::ApiPort> port = platform::providers().read(core::apiPortProvider);
        QCoro::Task<void> granting = port->grantSensitiveConsent(kConsentVersion);
        co_await std::move(granting);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        core::logWarn(kTag, QStringLiteral("敏感同意留证失败（fail-closed 不启动）: %1").arg(text), text);
        if (page) {
            kit::showAppErrorOn(messenger, QStringLiteral("同意状态保存失败，请重试"));
        }
        co_return SensitiveConsentResult::failed;
    }
    core::logInfo(kTag, QStringLiteral("敏感信息单独同意已留证 v1.9"));
    core::trackEvent(QStringLiteral("sensitive_consent_granted"));
    // The page is not tested on this path, so granted can arrive after it has closed; a caller
    // must check its own widgets before using them.
    co_return SensitiveConsentResult::granted;
}

} // namespace norvale::shell
