/*
 * Builds the import page and redraws it from one state object. User actions go to that state,
 * which emits a change signal; the refresh then reads the phase and picks one of three stacked
 * views: choosing a file, filling in the form, or following progress and failure. The free
 * functions at the top turn state into display text and stage rows without touching widgets.
 * Widgets must all exist before the first refresh, because it writes to them without null checks.
 */
#include "library/import/import_page.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/code_point_limit_formatter.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/flow_layout.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/pressable.h"
#include "library/import/import_page_state.h"
#include "library/import/import_page_widgets.h"
#include "library/import/media_files.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/materials/material_card.h"
#include "shared/materials/paste_shortcut.h"
#include "shared/meeting_form/form_section_card.h"
#include "shared/meeting_form/participants_editor.h"
#include "shell/navigation/app_locations.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace norvale::library {

// Takes the text after the last dot, in upper case: "talk.final.mp3" gives "MP3". A missing name,
// a name without a dot and one that ends in a dot give no label.
std::optional<QString> fileExtensionLabel(const std::optional<QString>& fileName)
{
    if (!fileName) {
        return std::nullopt;
    }
    const qsizetype dot = fileName->lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName->size() - 1) {
        return std::nullopt;
    }
    return fileName->mid(dot + 1).toUpper();
}

// Units are powers of 1024 and the limits are tested before rounding: 1023 gives "1023 B", 1536
// gives "1.5 KB", 1048576 gives "1.0 MB", but 1048575 is still below the last limit and gives
// "1024.0 KB".
QString importFileSizeText(qint64 size)
{
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = 1024 * 1024;
    if (size < kKb) {
        return QStringLiteral("%1 B").arg(size);
    }
    if (size >= kMb) {
        return QStringLiteral("%1 MB").arg(double(size) / double(kMb), 0, 'f', 1);
    }
    return QStringLiteral("%1 KB").arg(double(size) / double(kKb), 0, 'f', 1);
}

// Joins just the parts that are known, so a lone part has no separator. With neither, the text is
// empty, which the progress view uses to hide its line.
QString fileMetaText(const std::optional<QString>& fileName, const std::optional<qint64>& fileSize)
{
    QStringList parts;
    if (const std::optional<QString> extension = fileExtensionLabel(fileName)) {
        parts << *extension;
    }
    if (fileSize) {
        parts << importFileSizeText(*fileSize);
    }
    return parts.join(QStringLiteral(" · "));
}

// Takes a fraction, not a percentage, and rounds to the nearest whole number: 0.456 gives "46%",
// and 0.996 already gives "100%" before the upload is complete.
QString uploadPercentText(double progress)
{
    return QStringLiteral("%1%").arg(static_cast<qint64>(std::round(progress * 100)));
}

// The three stages are judged separately, so the terms can still be building while the upload runs
// or after it is done. The order of the result matters, because the page assigns the stages to its
// rows by index.
std::array<ImportStage, 3> importStages(const ImportPageState& s)
{
    ImportStage upload;
    upload.title = QStringLiteral("上传音视频");
    upload.state = s.uploadCompleted() ? StageState::done : StageState::inProgress;
    upload.status = s.uploadCompleted() ? QStringLiteral("已完成") : uploadPercentText(s.progress());
    upload.emphasised = !s.uploadCompleted();
    // Only an unfinished upload carries a progress value; the other stages report a state and a
    // text.
    if (!s.uploadCompleted()) {
        upload.progress = s.progress();
    }

    ImportStage terms;
    terms.title = QStringLiteral("定制你的术语");
    // Skipped terms show as pending rather than done, and the line below explains that the names
    // and terms entered by hand still help.
    terms.state = s.termsBuilding()  ? StageState::inProgress
                  : s.termsSkipped() ? StageState::pending
                                     : StageState::done;
    terms.status = s.termsBuilding()  ? QStringLiteral("构建中")
                   : s.termsSkipped() ? QStringLiteral("已跳过")
                                      : QStringLiteral("已完成");
    terms.line = s.termsSkipped() ? QStringLiteral("本场未能智能提取专属词，已填写的参会人与术语仍会辅助识别")
                 : s.extractable() ? s.termsHint()
                                   : QStringLiteral("参考过往会议的常用词，人名和术语识别更准");
    terms.emphasised = s.termsBuilding();

    const bool transcribing = s.phase() == ImportPhase::transcribing;
    ImportStage transcribe;
    transcribe.title = QStringLiteral("音视频转写");
    transcribe.state = transcribing ? StageState::inProgress : StageState::pending;
    transcribe.status = transcribing ? QStringLiteral("转写中") : QStringLiteral("等待中");
    transcribe.line = QStringLiteral("通常需要几分钟，时长越长耗时越久");
    transcribe.emphasised = transcribing;
    return {upload, terms, transcribe};
}

// The timeout is tested first because it would otherwise be covered by the general failure texts.
// Without one, a completed upload means that the transcription failed, and an incomplete one that
// the import itself did.
QString importFailureTitle(const ImportPageState& s)
{
    return s.timedOut()          ? QStringLiteral("转写超时")
           : s.uploadCompleted() ? QStringLiteral("转写失败")
                                 : QStringLiteral("导入失败");
}

QString importRetryLabel(const ImportPageState& s)
{
    return s.timedOut() ? QStringLiteral("重新导入") : QStringLiteral("重试");
}

// The state is created before the widgets and its signal is connected only after they are built.
// The refresh at the end therefore shows whatever the state already holds, including changes made
// before the connection.
ImportPage::ImportPage(std::optional<QString> resumeMeetingId, QWidget* parent)
    : QWidget(parent), m_state(std::make_unique<ImportPageState>(this, std::move(resumeMeetingId)))
{
    setObjectName(QStringLiteral("page-importing"));
    kit::applyAppTheme(this, kit::appThemeOf(parent));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_paste = new shared::PasteShortcut(
        [this] {
            // Pasting a screenshot applies only to the form view. The card is tested too, since
            // this callback exists before the views are built.
            if (m_state->phase() == ImportPhase::selected && m_materialCard) {
                m_materialCard->pasteScreenshot();
            }
        },
        this);
    outer->addWidget(m_paste);
    auto* frame = new QWidget(m_paste);
    m_paste->setChild(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildImportHeader());
    auto* headerLine = new QFrame(frame);
    headerLine->setFixedHeight(1);
    headerLine->setAutoFillBackground(true);
    QPalette linePalette = headerLine->palette();
    linePalette.setColor(QPalette::Window, kit::appColorsOf(this).border);
    headerLine->setPalette(linePalette);
    column->addWidget(headerLine);

    m_scroll = new QScrollArea(frame);
    m_scroll->setObjectName(QStringLiteral("import-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applySlimScrollBar(m_scroll);
    m_views = new QStackedWidget;
    m_idle = buildIdleView();
    m_selected = buildSelectedView();
    m_progress = buildProgressView();
    for (QWidget* view : {m_idle, m_selected, m_progress}) {
        m_views->addWidget(view);
    }
    auto* centred = new QWidget;
    auto* centredRow = new QHBoxLayout(centred);
    centredRow->setContentsMargins(24, 20, 24, 24);
    centredRow->addStretch(1);
    m_views->setMaximumWidth(kImportContentWidth);
    // The stretch of 100 against 1 on each side gives the views nearly all the width until they
    // reach their maximum; the side stretches then share the rest equally and keep the content
    // centred.
    centredRow->addWidget(m_views, 100);
    centredRow->addStretch(1);
    m_scroll->setWidget(centred);
    column->addWidget(m_scroll, 1);
    column->addWidget(buildStartBar());

    connect(m_state.get(), &ImportPageState::changed, this, &ImportPage::refresh);
    refresh();
}

// Defined here because the unique pointer needs the complete state type to delete it.
ImportPage::~ImportPage() = default;

void ImportPage::pickFile()
{
    platform::detach(kImportTag, m_state->pickMediaFile());
}

void ImportPage::openPrivacyPolicy()
{
    platform::detach(kImportTag,
                     platform::providers().read(platform::routerProvider)->push(shell::locations::privacy));
}

// Copies the state into the form's fields, and runs in every phase, even when the form is hidden.
// Text is written only when it differs, because setting it again would move the cursor while the
// user types.
void ImportPage::refreshForm()
{
    const ImportPageState& s = *m_state;
    if (m_titleField->text() != s.title()) {
        m_titleField->setText(s.title());
    }
    if (m_agendaField->toPlainText() != s.agenda()) {
        m_agendaField->setPlainText(s.agenda());
    }
    // Only a different number of rows rebuilds the editor, so typing in an existing row does not
    // replace the fields under the user. A participant without a role gets an empty text.
    if (m_participants->rowCount() != s.participantRows().size()) {
        QList<QPair<QString, QString>> rows;
        for (const core::Participant& participant : s.participantRows()) {
            rows.append({participant.name, participant.role.value_or(QString())});
        }
        m_participants->setRows(rows);
    }
    m_materialCard->setMaterials(s.materials());
    m_materialCard->setDisabled(s.materialsBusy());
}

// Sets every phase-dependent part on each change instead of tracking what changed, so it can be
// called at any time after construction. The header badge and background control show only while
// uploading or transcribing, not after a failure.
void ImportPage::refresh()
{
    const ImportPageState& s = *m_state;
    const ImportPhase phase = s.phase();
    const bool working = phase == ImportPhase::uploading || phase == ImportPhase::transcribing;
    m_badge->setVisible(working);
    m_background->setVisible(working);
    m_startBar->setVisible(phase == ImportPhase::selected);
    m_paste->setEnabledPaste(phase == ImportPhase::selected);
    // Both cards read the same drag flag, so each also checks its phase and only the visible one
    // lights up.
    m_pickerCard->setHovering(phase == ImportPhase::idle && s.dragHovering());
    m_selectedCard->setHovering(phase == ImportPhase::selected && s.dragHovering());
    const QString meta = fileMetaText(s.fileName(), s.fileSize());
    refreshForm();
    QWidget* const current = phase == ImportPhase::idle       ? m_idle
                             : phase == ImportPhase::selected ? m_selected
                                                              : m_progress;
    // The stack is as tall as the view shown, so a short view does not scroll.
    for (QWidget* view : {m_idle, m_selected, m_progress}) {
        // A stacked layout leaves a page with the Ignored policy out of its size hint, so only the
        // current view counts. This must run on each phase change, or the previous view would
        // still set the height.
        view->setSizePolicy(QSizePolicy::Preferred,
                            view == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    switch (phase) {
    case ImportPhase::idle:
        m_views->setCurrentWidget(m_idle);
        break;
    case ImportPhase::selected:
        m_views->setCurrentWidget(m_selected);
        m_selectedName->setText(s.fileName().value_or(QString()));
        m_selectedMeta->setText(meta);
        // Starting has to wait until the work on the materials is over.
        m_startButton->setEnabled(!s.materialsBusy());
        break;
    case ImportPhase::uploading:
    case ImportPhase::transcribing:
    // These three phases share one view: a failure swaps the stage rows for a message and a retry
    // button, and a return to work swaps them back.
    case ImportPhase::failed: {
        m_views->setCurrentWidget(m_progress);
        m_progressName->setText(s.fileName().value_or(QString()));
        m_progressMeta->setText(meta);
        m_progressMeta->setVisible(!meta.isEmpty());
        const bool failed = phase == ImportPhase::failed;
        m_failure->setVisible(failed);
        m_stagesPart->setVisible(!failed);
        if (failed) {
            m_failureTitle->setText(importFailureTitle(s));
            m_failureMessage->setText(s.errorText().value_or(QStringLiteral("未知错误，请重试")));
            m_retryButton->setText(importRetryLabel(s));
        } else {
            const std::array<ImportStage, 3> stages = importStages(s);
            for (std::size_t i = 0; i < stages.size(); ++i) {
                m_stageRows[i]->display(stages[i]);
            }
        }
        break;
    }
    }
}

} // namespace norvale::library
