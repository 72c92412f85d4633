/*
 * Runs one feedback upload inside a dialog and answers the awaiting caller with whether it was
 * completed. show() opens the dialog, draws the running page and starts the stream; the stream's
 * callbacks then set the phase and the texts, and refresh() draws them from the fields. The phase
 * leaves running once, to done or failed, and later events no longer change it. The button of
 * either final page goes through finish(), which closes the dialog and completes the result.
 */
#include "settings/feedback/feedback_submit_view.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/awaited_answer.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "settings/backup/backup_dialog_parts.h"
#include "settings/feedback/feedback_rules.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("feedback");

// Appends one page to the stack. The order of calls matters: refresh() uses the number of the
// phase as the page index, so pages must be added as running, done, failed.
QVBoxLayout* addPage(QStackedWidget* pages)
{
    auto* page = new QWidget(pages);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    pages->addWidget(page);
    return column;
}

// The stretch pushes the button to the right edge. The row has no parent until the caller adds it
// to a page's column.
QHBoxLayout* endButton(QPushButton* button)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(button);
    return row;
}

} // namespace

FeedbackSubmitView::FeedbackSubmitView(QWidget* context) : QWidget(context)
{
    setObjectName(QStringLiteral("feedback-progress-dialog"));
    const kit::AppTheme& theme = kit::appThemeOf(context);
    const kit::AppColors& colors = kit::appColorsOf(context);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    QVBoxLayout* running = addPage(m_pages);
    auto* bar = new QProgressBar(this);
    // An empty range makes Qt draw a busy bar without a percentage; the sent and total bytes
    // appear only in the text below.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    running->addWidget(bar);
    m_progressText = createBackupLine(QString(), this, QStringLiteral("feedback-progress-text"));
    running->addWidget(m_progressText);

    QVBoxLayout* done = addPage(m_pages);
    done->addWidget(new kit::AppIconView(kit::AppIcon::checkCircle, 40, colors.success, this), 0,
                    Qt::AlignHCenter);
    done->addWidget(createBackupLine(QStringLiteral("感谢反馈，我们已收到。"), this));
    done->addWidget(createBackupLine(QStringLiteral("反馈编号（可复制）"), this));
    m_receipt = createBackupLine(QString(), this, QStringLiteral("feedback-receipt-id"));
    // Makes the number selectable, as the line above it promises that it can be copied.
    m_receipt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    done->addWidget(m_receipt);
    QLabel* reply = kit::createPlainLabel(QStringLiteral("我们会通过你填写的联系方式回复你（若已填写）。"),
                                          theme.font(12), colors.secondaryText, this);
    done->addWidget(reply);
    auto* close = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("完成"), this);
    close->setObjectName(QStringLiteral("feedback-receipt-close"));
    done->addLayout(endButton(close));

    QVBoxLayout* failed = addPage(m_pages);
    auto* errorRow = new QHBoxLayout();
    errorRow->addWidget(new kit::AppIconView(kit::AppIcon::errorOutline, 22, theme.scheme.error, this));
    m_error = createBackupLine(QString(), this, QStringLiteral("feedback-error"));
    errorRow->addWidget(m_error, 1);
    failed->addLayout(errorRow);
    failed->addWidget(createBackupLine(QStringLiteral("已填写的内容仍保留，可返回修改后重试。"), this));
    auto* back = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("feedback-error-close"));
    failed->addLayout(endButton(back));

    connect(close, &QPushButton::clicked, this, [this] { finish(true); });
    connect(back, &QPushButton::clicked, this, [this] { finish(false); });
}

QCoro::Task<bool> FeedbackSubmitView::show(QWidget* context, FeedbackSubmission submission)
{
    auto* view = new FeedbackSubmitView(context);
    // A copy of the completer is kept in the coroutine, which waits on it without touching the
    // view again: the view may be gone by the time the answer comes.
    platform::Completer<bool> result = view->m_result;
    view->m_overlay = openBackupDialog(context, QStringLiteral("正在提交反馈…"), view, &view->m_card);
    // Its window went away with the dialog open: the form stays as it is.
    kit::answerWhenDestroyed<bool>(view->m_overlay, result, false);
    // Drawn before the start, so an upload that fails at once replaces a complete running page and
    // is not overwritten by it.
    view->refresh();
    view->start(submission);
    const bool answer = co_await result.wait();
    co_return answer;
}

// Starts the upload and listens to its progress. An exception thrown while the port is read or the
// stream is set up takes the same path as one delivered by the stream, so either way the user gets
// the failed page.
void FeedbackSubmitView::start(const FeedbackSubmission& submission)
{
    try {
        const std::shared_ptr<core::ApiPort> port = platform::providers().read(core::apiPortProvider);
        platform::Stream<core::FeedbackProgress> stream =
            port->uploadFeedback(submission.category, submission.content, submission.contact,
                                 submission.zipPath, submission.screenshotPaths);
        m_subscription =
            stream.listen([this](const core::FeedbackProgress& progress) { onEvent(progress); },
                          [this](std::exception_ptr error) { onError(error); }, [this] { onEnd(); });
    } catch (...) {
        onError(std::current_exception());
    }
}

void FeedbackSubmitView::refresh()
{
    // Titles are indexed by the phase, like the pages: a new phase needs an entry in both, at the
    // same position.
    static const QString titles[] = {QStringLiteral("正在提交反馈…"), QStringLiteral("反馈已提交"),
                                     QStringLiteral("提交失败")};
    m_pages->setCurrentIndex(static_cast<int>(m_phase));
    if (m_card != nullptr) {
        m_card->titleLabel()->setText(titles[static_cast<int>(m_phase)]);
    }
    // All three texts are written whatever the phase; those of the hidden pages are simply not
    // seen.
    m_progressText->setText(feedbackStageText(m_lastProgress));
    m_receipt->setText(m_feedbackId.value_or(QString()));
    m_error->setText(m_errorText.value_or(QStringLiteral("提交失败，请重试")));
}

void FeedbackSubmitView::finish(bool result)
{
    // The stream is cancelled before the dialog is dismissed, so that no event is handled for a
    // view on its way out.
    m_subscription.cancel();
    if (m_overlay) {
        m_overlay->dismiss();
    }
    m_result.complete(result);
}

void FeedbackSubmitView::onEvent(const core::FeedbackProgress& progress)
{
    // Once the dialog has left running, nothing a late frame says changes it.
    if (m_phase != Phase::running) {
        return;
    }
    m_lastProgress = progress;
    // Only this stage counts as success. The receipt number is stored before refresh() shows the
    // done page with it.
    if (progress.stage == QStringLiteral("completed")) {
        m_feedbackId = progress.feedbackId;
        m_phase = Phase::done;
        m_subscription.cancel();
    }
    refresh();
}

void FeedbackSubmitView::onError(std::exception_ptr error)
{
    // Logged before the phase is tested, so an error that comes too late to be shown still leaves
    // a trace.
    core::logWarn(kTag, QStringLiteral("submit stream error: ") + core::describeError(error));
    if (m_phase != Phase::running) {
        return;
    }
    m_phase = Phase::failed;
    m_errorText = QStringLiteral("提交失败，请重试");
    // Rethrown to learn its type: a core stream error brings its own message for the user, any
    // other keeps the general text set above.
    try {
        std::rethrow_exception(error);
    } catch (const core::CoreStreamError& streamError) {
        m_errorText = streamError.message();
    } catch (...) {
    }
    m_subscription.cancel();
    refresh();
}

// After a completed event the phase is already done and the end means nothing more. An end while
// still running means that no receipt came, so it is shown as a failure even though no error was
// raised.
void FeedbackSubmitView::onEnd()
{
    if (m_phase != Phase::running) {
        return;
    }
    core::logWarn(kTag, QStringLiteral("submit stream ended without completed event"));
    m_phase = Phase::failed;
    m_errorText = QStringLiteral("提交未完成，请重试");
    refresh();
}

} // namespace norvale::settings
