/*
 * Sorts failures by rethrowing the held exception and catching it by type, then derives a user
 * message, a log text or a feedback location from it. User messages go through errorMessageFor,
 * which lets the service's own text through for a few codes and otherwise falls back to the code's
 * fixed text. Apart from apiErrorOf and apiErrorMessage, the functions taking an exception_ptr
 * need a non-null one, because rethrowing null is undefined.
 */
#include "core/errors/error_messages.h"

#include "platform/async/uncaught.h"

#include <array>

namespace norvale::core {

namespace {

// Service messages for internalError that are shown as they are.
const QString kSmsSendFailed = QStringLiteral("短信发送失败，请稍后重试");
const QString kDiskFullPrefix = QStringLiteral("磁盘已满");
const std::array<QString, 3> kNoteGeneratingPrefixes = {
    QStringLiteral("纪要正在生成中"),
    QStringLiteral("纪要生成中，请生成完成后再切换账号"),
    QStringLiteral("纪要生成期间切换了账号，未能保存"),
};

// Prefix matches allow details to follow the known text, while the SMS text must match in full.
bool passesInternalErrorMessage(const QString& message)
{
    if (message == kSmsSendFailed || message.startsWith(kDiskFullPrefix)) {
        return true;
    }
    for (const QString& prefix : kNoteGeneratingPrefixes) {
        if (message.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString errorMessageFor(const QsException& error)
{
    const QString& message = error.message();
    switch (error.code()) {
    case QsErrorCode::rateLimited:
        // The bare "rate limited" tells the user nothing, so it gets the fixed text, as an empty
        // message does.
        if (!message.isEmpty() && message != QLatin1String("rate limited")) {
            return message;
        }
        break;
    case QsErrorCode::importValidation:
    case QsErrorCode::proxyConfigInvalid:
        if (!message.isEmpty()) {
            return message;
        }
        break;
    case QsErrorCode::internalError:
        // Other internal messages may be technical text, such as the one logGuardedUnexpected
        // stores, so they are replaced by the fixed one.
        if (passesInternalErrorMessage(message)) {
            return message;
        }
        break;
    default:
        break;
    }
    return fixedMessageOf(error.code());
}

std::optional<ApiError> apiErrorOf(std::exception_ptr error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> apiErrorMessage(std::exception_ptr error)
{
    const std::optional<ApiError> apiError = apiErrorOf(std::move(error));
    if (!apiError) {
        return std::nullopt;
    }
    return errorMessageFor(QsException::fromApiError(*apiError));
}

std::exception_ptr toQsException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return std::make_exception_ptr(QsException::fromApiError(apiError));
    } catch (...) {
        // Returns the same pointer, so the original exception type survives for later handlers.
        return error;
    }
}

QString describeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError.code() + QStringLiteral(": ") + apiError.message();
    } catch (const CoreStreamError& streamError) {
        return streamError.message();
    } catch (...) {
        return platform::describeException(error);
    }
}

QString describeApiError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the code is not
        // replaced.
        return QStringLiteral("code=%1, message=%2").arg(apiError.code(), apiError.message());
    } catch (...) {
        return platform::describeException(error);
    }
}

QString feedbackLocationFor(std::exception_ptr error)
{
    const QString base = QStringLiteral("/settings/feedback");
    try {
        std::rethrow_exception(error);
    } catch (const QsException& qsError) {
        // Only a QsException carries its code here, for example "?errorCode=RATE_LIMITED"; an
        // ApiError must pass through toQsException first or it gets the plain location.
        return base + QStringLiteral("?errorCode=") + wireNameOf(qsError.code());
    } catch (...) {
        return base;
    }
}

std::function<void()> feedbackActionFor(std::function<void(const QString&)> replaceLocation,
                                        std::exception_ptr error)
{
    // The action keeps the finished location string, not the exception.
    return [replaceLocation = std::move(replaceLocation), location = feedbackLocationFor(error)] {
        replaceLocation(location);
    };
}

} // namespace norvale::core
