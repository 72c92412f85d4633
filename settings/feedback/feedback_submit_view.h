#pragma once

// The upload dialog of a feedback: it starts the native upload when it opens, shows the stage, and
// ends with the receipt number or the failure. It is closed only by its button: true after "完成",
// false after "返回" (and when its window goes away).

#include "core/records/native_records.h"
#include "platform/async/completer.h"
#include "platform/async/stream.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QStackedWidget;

namespace norvale::kit {
class DialogCard;
class ModalOverlay;
} // namespace norvale::kit

namespace norvale::settings {

struct FeedbackSubmission {
    QString category;
    QString content;
    std::optional<QString> contact;
    std::optional<QString> zipPath;
    QStringList screenshotPaths;
};

class FeedbackSubmitView : public QWidget {
    Q_OBJECT
public:
    enum class Phase { running, done, failed };

    Phase phase() const { return m_phase; }

    // Opens the dialog over the window of `context` and completes with its result.
    static QCoro::Task<bool> show(QWidget* context, FeedbackSubmission submission);

private:
    explicit FeedbackSubmitView(QWidget* context);
    void start(const FeedbackSubmission& submission);
    void refresh();
    void finish(bool result);
    void onEvent(const core::FeedbackProgress& progress);
    void onError(std::exception_ptr error);
    void onEnd();

    Phase m_phase = Phase::running;
    std::optional<core::FeedbackProgress> m_lastProgress;
    std::optional<QString> m_feedbackId;
    std::optional<QString> m_errorText;
    platform::Completer<bool> m_result;
    kit::DialogCard* m_card = nullptr;
    QPointer<kit::ModalOverlay> m_overlay;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_receipt = nullptr;
    QLabel* m_error = nullptr;
    platform::Subscription m_subscription; // last: it goes first
};

} // namespace norvale::settings
