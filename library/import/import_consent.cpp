#include "library/import/import_consent.h"

#include "core/api/api_providers.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "shell/ui/app_snack_bar.h"
#include "shell/ui/confirm_dialog.h"

namespace norvale::library {

namespace {
const QString kTag = QStringLiteral("consent");
const QString kVersion = QStringLiteral("1.9");
} // namespace

QCoro::Task<ConsentOutcome> askSensitiveConsent(QPointer<QWidget> context)
{
    const QPointer<QWidget> messenger = shell::snackBarMessengerOf(context);
    std::optional<QString> stored;
    try {
        std::shared_ptr<core::ApiPort> port = platform::providers().read(core::apiPortProvider);
        QCoro::Task<std::optional<QString>> reading = port->sensitiveConsentVersion();
        stored = co_await std::move(reading);
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("read consent failed: ") +
                                core::describeError(std::current_exception()));
        shell::showAppErrorOn(messenger, QStringLiteral("无法确认敏感信息同意状态，请重试"));
        co_return ConsentOutcome::failed;
    }
    if (stored == kVersion) {
        co_return ConsentOutcome::granted;
    }
    if (!context) {
        co_return ConsentOutcome::failed;
    }
    QCoro::Task<std::optional<bool>> asking = shell::showConfirmDialog(
        context, QStringLiteral("同意并继续"),
        QStringLiteral("导入的音视频将上传至云端转写，其中可能包含人声等敏感个人信息。继续即表示你同意我们按"
                       "照隐私政策处理这些信息。"),
        QStringLiteral("敏感个人信息处理告知"), {.cancelLabel = QStringLiteral("不同意")});
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true) {
        co_return ConsentOutcome::declined;
    }
    try {
        std::shared_ptr<core::ApiPort> port = platform::providers().read(core::apiPortProvider);
        QCoro::Task<void> storing = port->grantSensitiveConsent(kVersion);
        co_await std::move(storing);
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("store consent failed: ") +
                                core::describeError(std::current_exception()));
        shell::showAppErrorOn(messenger, QStringLiteral("同意状态保存失败，请重试"));
        co_return ConsentOutcome::failed;
    }
    core::logInfo(kTag, QStringLiteral("sensitive consent granted: ") + kVersion);
    co_return ConsentOutcome::granted;
}

} // namespace norvale::library
