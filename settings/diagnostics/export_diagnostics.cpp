/*
 * Runs the diagnostics export as one coroutine: confirm, choose a path, write the zip, show where
 * it went. The context may be destroyed while a wait is pending, so it is held as a QPointer and
 * checked again before it is used. A cancel at either question ends the flow silently; a failure
 * in choosing or writing is logged and shown with one shared message. The path picker comes from a
 * provider, with the platform's save dialog as the fallback.
 */
#include "settings/diagnostics/export_diagnostics.h"

#include "core/errors/attempt.h"
#include "core/log/logger.h"
#include "core/utils/save_file_dialog.h"
#include "kit/app_buttons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/confirm_dialog.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "platform/async/uncaught.h"
#include "settings/diagnostics/diagnostics_service.h"
#include "shell/auth/consent.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("diagnostics");
const QString kExportFailed = QStringLiteral("诊断包导出失败，请确认保存位置可写后重试");

QCoro::Task<std::optional<QString>> openDiagnosticsSaveDialog(QString suggestedName)
{
    auto dialog = core::saveFileDialog({QStringLiteral("zip")}, QStringLiteral("导出诊断包"), suggestedName);
    std::optional<QString> path = co_await dialog;
    co_return path;
}

void showExportResult(QWidget* context, const QString& path, int logCount)
{
    auto* body = new QWidget(context);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(kit::createDialogText(QStringLiteral("文件已保存到："), body));
    QLabel* pathLabel = kit::createDialogText(QDir::toNativeSeparators(path), body);
    pathLabel->setObjectName(QStringLiteral("diagnostics-result-path"));
    column->addWidget(pathLabel);
    // No logs still counts as a successful export: the zip exists, so the dialog shows its path
    // and adds this note.
    if (logCount == 0) {
        QLabel* note = kit::createDialogText(
            QStringLiteral("注意：本次未包含任何日志文件（原因见包内 manifest.txt）。"), body);
        note->setObjectName(QStringLiteral("diagnostics-result-no-logs"));
        column->addWidget(note);
    }
    const kit::AppTheme& theme = kit::appThemeOf(context);
    QLabel* mail =
        kit::createPlainLabel(QStringLiteral("请将该 zip 作为附件发送至反馈邮箱 ") + shell::kSupportMailbox,
                              theme.font(12), kit::appColorsOf(context).secondaryText, body);
    mail->setWordWrap(true);
    column->addWidget(mail);

    auto* card = new kit::DialogCard(QStringLiteral("诊断包已导出"), body, context);
    card->setObjectName(QStringLiteral("diagnostics-result-dialog"));
    auto* overlay = new kit::ModalOverlay(context, card);
    auto* close = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("关闭"), card);
    close->setObjectName(QStringLiteral("diagnostics-result-close"));
    card->addButton(close);
    // The button and the overlay's own request both end in dismiss, so there is one way to close.
    QObject::connect(close, &QPushButton::clicked, overlay, &kit::ModalOverlay::dismiss);
    QObject::connect(overlay, &kit::ModalOverlay::dismissRequested, overlay, &kit::ModalOverlay::dismiss);
    overlay->open();
}

} // namespace

PickSavePathFunction diagnosticsSavePathPicker()
{
    const std::shared_ptr<const PickSavePathFunction> held =
        platform::providers().read(pickDiagnosticsSavePathProvider);
    // Two cases fall through to the dialog: a null pointer, which is the provider's default, and a
    // pointer to an empty function, which would throw when called.
    if (held && *held) {
        return *held;
    }
    return &openDiagnosticsSaveDialog;
}

QString diagnosticsExportConfirmText()
{
    return QStringLiteral("将打包以下内容保存为 zip：\n• 运行日志（client.log / ") +
           QString::fromLatin1(core::kAppLogFileName) +
           QStringLiteral(" 等）\n• "
                          "版本与系统基本信息\n\n不含音频、转写文本、会议数据库与账号信息；日志中可能包含本机"
                          "文件路径（含 Windows "
                          "用户名）。发送前可解压自行核对。");
}

QCoro::Task<void> exportDiagnostics(QPointer<QWidget> context)
{
    kit::ConfirmDialogOptions options;
    options.cancelKey = QStringLiteral("diagnostics-cancel");
    options.confirmKey = QStringLiteral("diagnostics-confirm");
    auto asking =
        kit::showConfirmDialog(context.data(), QStringLiteral("导出"), diagnosticsExportConfirmText(),
                               QStringLiteral("导出诊断包"), options);
    const std::optional<bool> answer = co_await asking;
    // The answer is three-valued. None and false both differ from true, so an explicit yes is
    // needed to go on.
    if (answer != true || !context) {
        co_return;
    }
    // Looked up while the context is known to be alive, because the error paths below report
    // through it without checking the context again.
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(context.data());

    std::shared_ptr<const DiagnosticsService> service;
    std::optional<QString> path;
    // The provider reads and the suggested name are inside the try as well, so a failure there is
    // reported like one in the dialog.
    try {
        service = platform::providers().read(diagnosticsExportServiceProvider);
        const PickSavePathFunction pick = diagnosticsSavePathPicker();
        auto picking = pick(service->diagnosticsFileName());
        path = co_await picking;
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("save dialog failed: ") +
                                platform::describeException(std::current_exception()));
        kit::showAppErrorOn(messenger, kExportFailed);
        co_return;
    }
    if (!path) {
        co_return;
    }

    const QString savePath = *path;
    // The lambda holds its own copies of the service pointer and the path, so both last until the
    // write ends, even if the page is gone by then.
    QCoro::Task<core::Attempt<int>> writing =
        core::attempt<int>([service, savePath] { return service->writeDiagnosticsZip(savePath); });
    const core::Attempt<int> logCount = co_await std::move(writing);
    // A failed write arrives as a value in the attempt, not as an exception, so ok() must be
    // checked before value is dereferenced below.
    if (!logCount.ok()) {
        core::logWarn(kTag, QStringLiteral("export failed: ") + platform::describeException(logCount.error));
        kit::showAppErrorOn(messenger, kExportFailed);
        co_return;
    }
    // The zip is already on disk here. A closed page costs the user the result dialog, not the
    // file.
    if (!context) {
        co_return;
    }
    showExportResult(context.data(), savePath, *logCount.value);
}

} // namespace norvale::settings
