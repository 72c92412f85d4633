#pragma once

// The import page (`/importing`): pick or drop one media file, fill in the meeting's information,
// materials and participants, start, and follow the upload, the terms step and the transcription
// until the post-meeting page opens. The views only read ImportPageState and call its operations.

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace norvale::shared {
class MaterialCard;
class ParticipantsEditor;
class PasteShortcut;
} // namespace norvale::shared

namespace norvale::kit {
class ElidedLabel;
}

namespace norvale::library {

class ImportPageState;
class ImportDropArea;
class ImportDropCard;
class ImportStageRow;

// "MP4" for "a.final.mp4"; none without a "." or when the name ends in one.
std::optional<QString> fileExtensionLabel(const std::optional<QString>& fileName);
// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB"; there is no larger unit.
QString importFileSizeText(qint64 size);
// The extension label and the size, joined by " · ", each when present.
QString fileMetaText(const std::optional<QString>& fileName, const std::optional<qint64>& fileSize);
// The upload's share in whole percent, halves away from zero: "33%".
QString uploadPercentText(double progress);

// The state of one step of the progress view, drawn as a check mark, a spinner or an empty ring.
enum class StageState { done, inProgress, pending };

// What one step of the progress view shows.
struct ImportStage {
    QString title;
    StageState state = StageState::pending;
    QString status;
    std::optional<QString> line;
    bool emphasised = false;
    std::optional<double> progress; // a progress bar under the row
    bool operator==(const ImportStage&) const = default;
};

// The upload, the terms step and the transcription, as the progress view shows them now.
std::array<ImportStage, 3> importStages(const ImportPageState& state);
// The failure view's title and its button's label.
QString importFailureTitle(const ImportPageState& state);
QString importRetryLabel(const ImportPageState& state);

class ImportPage : public QWidget {
    Q_OBJECT
public:
    explicit ImportPage(std::optional<QString> resumeMeetingId, QWidget* parent = nullptr);
    ~ImportPage() override;

    ImportPageState& state() { return *m_state; }
    shared::MaterialCard* materialCard() const { return m_materialCard; }

private:
    QWidget* buildImportHeader();
    QWidget* buildIdleView();
    QWidget* buildDropZone(QWidget* parent);
    QWidget* buildUsageSteps(QWidget* parent);
    QWidget* buildSelectedView();
    QWidget* buildStartBar();
    QWidget* buildProgressView();
    QWidget* buildFailureView(QWidget* parent);
    void refresh();
    void refreshForm();
    void pickFile();
    void openPrivacyPolicy();

    std::unique_ptr<ImportPageState> m_state;
    shared::PasteShortcut* m_paste = nullptr;
    QWidget* m_badge = nullptr;
    kit::ElidedLabel* m_background = nullptr;
    QScrollArea* m_scroll = nullptr;
    QStackedWidget* m_views = nullptr;
    QWidget* m_idle = nullptr;
    QWidget* m_selected = nullptr;
    QWidget* m_progress = nullptr;
    ImportDropArea* m_idleDrop = nullptr;
    ImportDropCard* m_pickerCard = nullptr;
    ImportDropArea* m_selectedDrop = nullptr;
    ImportDropCard* m_selectedCard = nullptr;
    kit::ElidedLabel* m_selectedName = nullptr;
    QLabel* m_selectedMeta = nullptr;
    QLineEdit* m_titleField = nullptr;
    QPlainTextEdit* m_agendaField = nullptr;
    shared::MaterialCard* m_materialCard = nullptr;
    shared::ParticipantsEditor* m_participants = nullptr;
    QWidget* m_startBar = nullptr;
    QPushButton* m_startButton = nullptr;
    kit::ElidedLabel* m_progressName = nullptr;
    QLabel* m_progressMeta = nullptr;
    QWidget* m_stagesPart = nullptr;
    std::array<ImportStageRow*, 3> m_stageRows{};
    QWidget* m_failure = nullptr;
    QLabel* m_failureTitle = nullptr;
    QLabel* m_failureMessage = nullptr;
    QPushButton* m_retryButton = nullptr;
};

} // namespace norvale::library
