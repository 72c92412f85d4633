/*
 * Routes errors that nobody caught to one process-wide hook, or to standard error while no hook is
 * set. The hook sits in a function-local static, which makes it usable even during static
 * initialisation of other files.
 */
#include "platform/async/uncaught.h"

#include <cstdio>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace norvale::platform {

namespace {

UncaughtErrorHook& hookSlot()
{
    static UncaughtErrorHook hook;
    return hook;
}

void defaultHook(const QString& origin, std::exception_ptr error)
{
    std::fprintf(stderr, "uncaught error in %s: %s\n", qPrintable(origin),
                 qPrintable(describeException(error)));
}

} // namespace

UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook)
{
    return std::exchange(hookSlot(), std::move(hook));
}

void reportUncaught(const QString& origin, std::exception_ptr error)
{
    // Copy first: the hook may replace itself while it runs.
    UncaughtErrorHook hook = hookSlot();
    // Failures of the hook go straight to standard error, since passing them to the hook again
    // could recurse without end.
    try {
        if (hook) {
            hook(origin, error);
        } else {
            defaultHook(origin, error);
        }
    } catch (...) {
        std::fprintf(stderr, "the uncaught-error hook failed while reporting %s: %s\n", qPrintable(origin),
                     qPrintable(describeException(std::current_exception())));
    }
}

QString describeException(std::exception_ptr error)
{
    if (!error) {
        return QStringLiteral("(no error)");
    }
    // An exception_ptr can't be inspected directly, so it is rethrown and sorted by the catch
    // clauses; a thrown QString is its own message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace norvale::platform
