#pragma once

// The feedback form (/settings/feedback): category, description, up to four screenshots, an
// optional diagnostics package and a contact, submitted through the upload dialog.

#include "platform/state/provider_container.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace norvale::kit {
class CodePointLimitFormatter;
} // namespace norvale::kit

namespace norvale::settings {

// The first chosen screenshot's path, or none. None held: the open dialog "选择截图".
using ScreenshotPickFunction = std::function<QCoro::Task<std::optional<QString>>()>;
inline const platform::StateProvider<std::shared_ptr<const ScreenshotPickFunction>> screenshotPickerProvider =
    platform::stateProvider<std::shared_ptr<const ScreenshotPickFunction>>(
        QStringLiteral("screenshotPickerProvider"), nullptr);
// Where the diagnostics package of a feedback is written; none: the system's temporary folder.
inline const platform::StateProvider<std::optional<QString>> tempDirProvider =
    platform::stateProvider<std::optional<QString>>(QStringLiteral("tempDirProvider"), std::nullopt);

struct FeedbackScreenshot {
    QString path;
    QString displayName;
    qint64 sizeBytes = 0;
    bool temporary = false; // pasted into the temporary folder: this page deletes it

    bool operator==(const FeedbackScreenshot&) const = default;
};

class FeedbackPage : public QWidget {
    Q_OBJECT
public:
    FeedbackPage(std::optional<QString> errorCode, std::optional<QString> meetingId,
                 QWidget* parent = nullptr);
    ~FeedbackPage() override;

    const QList<FeedbackScreenshot>& screenshots() const { return m_screenshots; }
    bool isSubmitting() const { return m_submitting; }
    int descriptionLimit() const { return m_limit; }

private:
    void refresh();
    void rebuildShots();
    void clearForm();

    friend QCoro::Task<void> pasteFeedbackScreenshot(QPointer<FeedbackPage> page, bool showHint);
    friend QCoro::Task<void> pickFeedbackScreenshot(QPointer<FeedbackPage> page);
    friend QCoro::Task<void> submitFeedback(QPointer<FeedbackPage> page);

    std::optional<QString> m_errorCode;
    std::optional<QString> m_meetingId;
    std::optional<QString> m_category;
    QList<FeedbackScreenshot> m_screenshots;
    bool m_includeDiagnostics = false;
    bool m_submitting = false;
    int m_limit = 0;

    QList<QPushButton*> m_chips;
    QPlainTextEdit* m_description = nullptr;
    kit::CodePointLimitFormatter* m_formatter = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_pick = nullptr;
    QWidget* m_shotList = nullptr;
    QVBoxLayout* m_shotColumn = nullptr;
    QCheckBox* m_diagnostics = nullptr;
    QLineEdit* m_contact = nullptr;
    QLabel* m_contactCounter = nullptr;
    QPushButton* m_submit = nullptr;
};

QCoro::Task<void> pasteFeedbackScreenshot(QPointer<FeedbackPage> page, bool showHint);
QCoro::Task<void> pickFeedbackScreenshot(QPointer<FeedbackPage> page);
QCoro::Task<void> submitFeedback(QPointer<FeedbackPage> page);

// The body of the feedback section, for the settings shell.
QWidget* buildFeedbackSectionBody(const std::optional<QString>& errorCode,
                                  const std::optional<QString>& meetingId, QWidget* parent);

} // namespace norvale::settings
