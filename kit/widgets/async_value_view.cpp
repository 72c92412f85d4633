/*
 * Swaps the one content widget of a loading area. Each show method returns early if its state is
 * already on screen, for an error with the same text too; otherwise it builds a widget from the
 * page's parts or the kit's defaults and passes it to replaceContent(), which retires the old
 * widget and records the new state.
 */
#include "kit/widgets/async_value_view.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/widgets/error_view.h"
#include "kit/widgets/loading_view.h"
#include "platform/router/router_provider.h"
#include "platform/state/provider_container.h"

#include <QVBoxLayout>

#include <optional>

namespace norvale::kit {

namespace {

// The user message of `error` when it is a core::QsException.
std::optional<QString> userMessageOf(const std::exception_ptr& error)
{
    if (!error) {
        return std::nullopt;
    }
    // An exception_ptr cannot be inspected in place, so it is rethrown to sort it by type; the
    // catch-all keeps other exceptions from escaping.
    try {
        std::rethrow_exception(error);
    } catch (const core::QsException& qsError) {
        return core::errorMessageFor(qsError);
    } catch (...) {
        return std::nullopt;
    }
}

void goTo(const QString& location)
{
    // The router is read when the action runs, not when the error view is built.
    platform::providers().read(platform::routerProvider)->go(location);
}

} // namespace

QString loadErrorText(const std::exception_ptr& error)
{
    return userMessageOf(error).value_or(QStringLiteral("加载失败，请重试"));
}

AsyncContentView::AsyncContentView(AsyncStateParts parts, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void AsyncContentView::replaceContent(QWidget* content, AsyncShown shown)
{
    if (m_content) {
        // Maybe inside one of its own clicks: it goes on a later turn.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    m_shown = shown;
    // Takes ownership even if a builder gave its widget another parent or none; a widget newly put
    // under a visible parent stays hidden until show().
    content->setParent(this);
    m_layout->addWidget(content, 1);
    content->show();
}

void AsyncContentView::showLoading()
{
    if (m_shown == AsyncShown::loading) {
        return;
    }
    QWidget* view = nullptr;
    if (m_parts.buildLoading) {
        view = m_parts.buildLoading(this);
    } else {
        view = buildLoadingView(this);
        if (!m_parts.loadingKey.isEmpty()) {
            view->setObjectName(m_parts.loadingKey);
        }
    }
    replaceContent(view, AsyncShown::loading);
}

void AsyncContentView::showError(const std::exception_ptr& error, const QString& errorText)
{
    if (m_shown == AsyncShown::error && m_errorShown == errorText) {
        return;
    }
    // The page's own text comes first, then the exception's user message, then the general text;
    // just this last case is logged here.
    QString message;
    if (m_parts.errorMessage) {
        message = m_parts.errorMessage(error);
    } else if (const std::optional<QString> userMessage = userMessageOf(error)) {
        message = *userMessage;
    } else {
        // Built once per failure shown, never from painting.
        message = loadErrorText(error);
        core::logError(m_parts.logTag, QStringLiteral("list load error: %1").arg(core::describeError(error)));
    }
    QWidget* view = nullptr;
    if (m_parts.buildError) {
        view = m_parts.buildError(message, this);
    } else {
        view = new ErrorView(message, m_parts.onRetry, core::feedbackActionFor(&goTo, error), this);
        if (!m_parts.errorKey.isEmpty()) {
            view->setObjectName(m_parts.errorKey);
        }
    }
    replaceContent(view, AsyncShown::error);
    // Compared at the next call while the error is still shown. After error, loading and the same
    // error again, m_shown is loading, so a new view is built despite the equal text.
    m_errorShown = errorText;
}

void AsyncContentView::showEmpty()
{
    if (m_shown == AsyncShown::empty) {
        return;
    }
    replaceContent(m_parts.buildEmpty ? m_parts.buildEmpty(this)
                                      : new EmptyStateView(m_parts.empty, m_parts.emptyKey, this),
                   AsyncShown::empty);
}

} // namespace norvale::kit
