#pragma once

// The import page (`/importing`): pick one media file, name the meeting, start, and follow the upload,
// the terms step and the transcription until the post-meeting page opens. Plain widgets over
// ImportPageState, keyed for tests.

#include "platform/async/stream.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace norvale::library {

class ImportPageState;

// "MP4" for "a.final.mp4"; none without a "." or when the name ends in one.
std::optional<QString> fileExtensionLabel(const std::optional<QString>& fileName);
// The extension label and the size, joined by " · ", each when present.
QString fileMetaText(const std::optional<QString>& fileName, const std::optional<qint64>& fileSize);
// The upload's share in whole percent, halves away from zero: "33%".
QString uploadPercentText(double progress);

class ImportPage : public QWidget {
    Q_OBJECT
public:
    explicit ImportPage(std::optional<QString> resumeMeetingId, QWidget* parent = nullptr);
    ~ImportPage() override;

    ImportPageState& state() { return *m_state; }

private:
    QWidget* buildIdleView();
    QWidget* buildSelectedView();
    QWidget* buildProgressView();
    QWidget* buildFailureView();
    void refresh();

    std::unique_ptr<ImportPageState> m_state;
    QLabel* m_background = nullptr;
    QStackedWidget* m_views = nullptr;
    QWidget* m_idle = nullptr;
    QWidget* m_selected = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_selectedName = nullptr;
    QLabel* m_selectedMeta = nullptr;
    QLineEdit* m_titleField = nullptr;
    QPlainTextEdit* m_agendaField = nullptr;
    QPushButton* m_startButton = nullptr;
    QLabel* m_progressName = nullptr;
    QLabel* m_progressMeta = nullptr;
    QLabel* m_progressLine = nullptr;
    QLabel* m_failureTitle = nullptr;
    QLabel* m_failureMessage = nullptr;
    QPushButton* m_retryButton = nullptr;
};

} // namespace norvale::library
