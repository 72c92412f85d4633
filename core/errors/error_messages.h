#pragma once

// What a failure says: to the user (errorMessageFor), in short (describeError) and in the log
// (describeApiError), and where its feedback shortcut leads.
//
// The pass-through rules of errorMessageFor return the service's own message for a few codes. That
// message is outside text: show it as plain text only (Qt::PlainText on labels), never as rich text.

#include "core/errors/qs_exception.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace norvale::core {

// The user message of `error`: the code's fixed text, or the service's message where a
// pass-through rule takes it:
// - rateLimited: the message when it is non-empty and not exactly "rate limited";
// - importValidation and proxyConfigInvalid: the message when it is non-empty;
// - internalError: the message when it is exactly "短信发送失败，请稍后重试" or begins with
//   "纪要正在生成中", "纪要生成中，请生成完成后再切换账号", "纪要生成期间切换了账号，未能保存" or
//   "磁盘已满" (a write that found the disk full).
QString errorMessageFor(const QsException& error);

// The ApiError that `error` holds, or nothing for any other failure (and for no error at all).
std::optional<ApiError> apiErrorOf(std::exception_ptr error);

// The user message (errorMessageFor) of the ApiError that `error` holds, or nothing for any other
// failure. Where another failure has a text of its own, give it as the fallback:
// `apiErrorMessage(error).value_or(fallback)`.
std::optional<QString> apiErrorMessage(std::exception_ptr error);

// `error` itself, except that an ApiError becomes QsException::fromApiError of it.
std::exception_ptr toQsException(std::exception_ptr error);

// A short text: "<code>: <message>" for an ApiError, the message of a CoreStreamError, the text
// form of anything else.
QString describeError(std::exception_ptr error);

// A log text: "code=<code>, message=<message>" for an ApiError, the text form of anything else.
QString describeApiError(std::exception_ptr error);

// Where an error view's feedback button leads: "/settings/feedback?errorCode=<WIRE_NAME>" for a
// QsException, "/settings/feedback" otherwise.
QString feedbackLocationFor(std::exception_ptr error);

// The feedback button's action: replaces the current location with feedbackLocationFor(error),
// computed now, through `replaceLocation` (the router's go).
std::function<void()> feedbackActionFor(std::function<void(const QString&)> replaceLocation,
                                        std::exception_ptr error);

} // namespace norvale::core
