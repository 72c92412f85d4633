#include "core/utils/external_link.h"

#include "core/log/logger.h"
#include "core/utils/url_handler_command.h"
#include "platform/async/completer.h"
#include "platform/async/uncaught.h"

#include <QProcess>
#include <QUrl>

#include <memory>
#include <stdexcept>
#include <utility>

namespace norvale::core {

namespace {

const QString kTag = QStringLiteral("external");

// The process is deleted through the event loop: its last signal resumes the coroutine that
// owns it, so it must not be deleted inside that signal.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

ProcessRunner& runnerSlot()
{
    static ProcessRunner runner;
    return runner;
}

} // namespace

bool isHttpsUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QCoro::Task<bool> openExternalLink(QString url, std::optional<QSet<QString>> allowedHosts)
{
    if (!isHttpsUrl(url)) {
        logWarn(kTag, QStringLiteral("拒绝打开非 https 外链（scheme 白名单）"));
        co_return false;
    }
    const QUrl checked(url, QUrl::StrictMode);
    const QString host = checked.host().toLower();
    if (allowedHosts && !allowedHosts->contains(host)) {
        logWarn(kTag, QStringLiteral("拒绝打开白名单外 host 外链 host: ") + host);
        co_return false;
    }
    try {
        // The handler gets the URL exactly as it was checked, re-encoded, so that it cannot read the
        // text in another way than the test above did.
        co_await runUrlHandler(checked.toString(QUrl::FullyEncoded));
    } catch (...) {
        logWarn(kTag,
                QStringLiteral("外链拉起失败: ") + platform::describeException(std::current_exception()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> runUrlHandler(QString url)
{
    const UrlHandlerCommand command = urlHandlerCommand(url);
    ProcessRunner runner = runnerSlot() ? runnerSlot() : ProcessRunner(runProcess);
    co_await runner(command.program, command.arguments); // the exit code is not examined
}

QCoro::Task<int> runProcess(QString program, QStringList arguments)
{
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    platform::Completer<int> ended;
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::errorOccurred, raw, [ended, raw](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart) {
            ended.fail(std::make_exception_ptr(std::runtime_error(raw->errorString().toStdString())));
        }
    });
    QObject::connect(raw, &QProcess::finished, raw,
                     [ended](int exitCode, QProcess::ExitStatus) mutable { ended.complete(exitCode); });
    process->start();
    const int exitCode = co_await ended.wait();
    co_return exitCode;
}

ProcessRunner setUrlHandlerRunner(ProcessRunner runner)
{
    return std::exchange(runnerSlot(), std::move(runner));
}

} // namespace norvale::core
