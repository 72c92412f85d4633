#include "library/import/import_page.h"

#include "core/utils/code_points.h"
#include "core/utils/format.h"
#include "library/import/import_page_state.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shell/navigation/app_locations.h"
#include "shell/ui/app_buttons.h"
#include "shell/ui/app_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace norvale::library {

namespace {

const QString kTag = QStringLiteral("importing");
constexpr int kMaxTitleLength = 100;
constexpr int kMaxAgendaLength = 500;

QLabel* plainLabel(QWidget* parent, const QString& key, int size, bool strong = false)
{
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    QLabel* label = shell::createPlainLabel(
        QString(), theme.font(size, strong ? QFont::DemiBold : QFont::Normal),
        strong ? shell::appColorsOf(parent).text : shell::appColorsOf(parent).secondaryText, parent);
    label->setObjectName(key);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* column(QWidget* view)
{
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    return layout;
}

} // namespace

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

QString fileMetaText(const std::optional<QString>& fileName, const std::optional<qint64>& fileSize)
{
    QStringList parts;
    if (const std::optional<QString> extension = fileExtensionLabel(fileName)) {
        parts << *extension;
    }
    if (fileSize) {
        parts << core::formatByteSize(*fileSize);
    }
    return parts.join(QStringLiteral(" · "));
}

QString uploadPercentText(double progress)
{
    return QStringLiteral("%1%").arg(static_cast<qint64>(std::round(progress * 100)));
}

ImportPage::ImportPage(std::optional<QString> resumeMeetingId, QWidget* parent)
    : QWidget(parent), m_state(std::make_unique<ImportPageState>(this, std::move(resumeMeetingId)))
{
    setObjectName(QStringLiteral("page-importing"));
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("import-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 12, 24, 12);
    headerRow->addWidget(shell::createPlainLabel(QStringLiteral("导入音视频"),
                                                 theme.font(20, QFont::DemiBold),
                                                 shell::appColorsOf(parent).text, header));
    headerRow->addStretch(1);
    m_background = plainLabel(header, QStringLiteral("import-background-hint"), 13);
    m_background->setText(QStringLiteral("可离开此页面，识别将在后台继续，完成后可在会议记录中查看"));
    m_background->setWordWrap(false);
    headerRow->addWidget(m_background);
    outer->addWidget(header);

    m_views = new QStackedWidget(this);
    m_idle = buildIdleView();
    m_selected = buildSelectedView();
    m_progress = buildProgressView();
    m_failure = buildFailureView();
    for (QWidget* view : {m_idle, m_selected, m_progress, m_failure}) {
        m_views->addWidget(view);
    }
    outer->addWidget(m_views, 1);

    connect(m_state.get(), &ImportPageState::changed, this, &ImportPage::refresh);
    refresh();
}

ImportPage::~ImportPage() = default;

QWidget* ImportPage::buildIdleView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("import-idle-view"));
    QVBoxLayout* layout = column(view);
    QLabel* hint = plainLabel(view, QStringLiteral("import-idle-hint"), 13);
    hint->setText(QStringLiteral("选择一个音视频文件，离线转写并生成纪要"));
    layout->addWidget(hint);
    QPushButton* pick =
        shell::createAppButton(shell::AppButtonStyle::filled, QStringLiteral("选择文件"), view);
    pick->setObjectName(QStringLiteral("import-pick-button"));
    connect(pick, &QPushButton::clicked, this, [this] { platform::detach(kTag, m_state->pickMediaFile()); });
    layout->addWidget(pick, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return view;
}

QWidget* ImportPage::buildSelectedView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("import-selected-view"));
    QVBoxLayout* layout = column(view);
    m_selectedName = plainLabel(view, QStringLiteral("import-file-name"), 16, true);
    m_selectedMeta = plainLabel(view, QStringLiteral("import-file-meta"), 12);
    layout->addWidget(m_selectedName);
    layout->addWidget(m_selectedMeta);

    m_titleField = new QLineEdit(view);
    m_titleField->setObjectName(QStringLiteral("import-title-field"));
    m_titleField->setPlaceholderText(QStringLiteral("会议标题：留空将在生成纪要时自动补全"));
    m_titleField->setMaxLength(kMaxTitleLength);
    connect(m_titleField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state->setTitle(text); });
    layout->addWidget(m_titleField);

    m_agendaField = new QPlainTextEdit(view);
    m_agendaField->setObjectName(QStringLiteral("import-agenda-field"));
    m_agendaField->setPlaceholderText(QStringLiteral("会议议程：粘贴议程或要点，帮助 AI 理解会议背景"));
    m_agendaField->setFixedHeight(m_agendaField->fontMetrics().lineSpacing() * 3 + 16);
    connect(m_agendaField, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_agendaField->toPlainText();
        if (text.size() > kMaxAgendaLength) {
            // Cut silently at the limit, as the title field does.
            text.truncate(kMaxAgendaLength);
            const QSignalBlocker blocking(m_agendaField);
            m_agendaField->setPlainText(text);
            m_agendaField->moveCursor(QTextCursor::End);
        }
        m_state->setAgenda(text);
    });
    layout->addWidget(m_agendaField);

    auto* buttons = new QHBoxLayout();
    QPushButton* repick =
        shell::createAppButton(shell::AppButtonStyle::outlined, QStringLiteral("重新选择"), view);
    repick->setObjectName(QStringLiteral("import-repick"));
    connect(repick, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, m_state->pickMediaFile()); });
    m_startButton = shell::createAppButton(shell::AppButtonStyle::filled, QStringLiteral("开始转写"), view);
    m_startButton->setObjectName(QStringLiteral("import-start-upload"));
    connect(m_startButton, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, m_state->confirmAndStart()); });
    buttons->addWidget(repick, 1);
    buttons->addWidget(m_startButton, 2);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return view;
}

QWidget* ImportPage::buildProgressView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("import-progress-view"));
    QVBoxLayout* layout = column(view);
    m_progressName = plainLabel(view, QStringLiteral("import-progress-file-name"), 16, true);
    m_progressMeta = plainLabel(view, QStringLiteral("import-progress-file-meta"), 12);
    m_progressLine = plainLabel(view, QStringLiteral("import-progress-line"), 13);
    layout->addWidget(m_progressName);
    layout->addWidget(m_progressMeta);
    layout->addWidget(m_progressLine);
    QPushButton* background =
        shell::createAppButton(shell::AppButtonStyle::outlined, QStringLiteral("后台运行"), view);
    background->setObjectName(QStringLiteral("run-in-background"));
    connect(background, &QPushButton::clicked, this,
            [] { platform::providers().read(platform::routerProvider)->go(shell::locations::home); });
    layout->addWidget(background);
    layout->addStretch(1);
    return view;
}

QWidget* ImportPage::buildFailureView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("import-failure-view"));
    QVBoxLayout* layout = column(view);
    m_failureTitle = plainLabel(view, QStringLiteral("import-failure-title"), 16, true);
    m_failureMessage = plainLabel(view, QStringLiteral("import-failure-message"), 13);
    layout->addWidget(m_failureTitle);
    layout->addWidget(m_failureMessage);
    m_retryButton = shell::createAppButton(shell::AppButtonStyle::filled, QStringLiteral("重试"), view);
    m_retryButton->setObjectName(QStringLiteral("import-retry"));
    connect(m_retryButton, &QPushButton::clicked, this, [this] { m_state->resetImport(); });
    layout->addWidget(m_retryButton);
    layout->addStretch(1);
    return view;
}

void ImportPage::refresh()
{
    const ImportPageState& s = *m_state;
    const bool working = s.phase() == ImportPhase::uploading || s.phase() == ImportPhase::transcribing;
    m_background->setVisible(working);
    const QString meta = fileMetaText(s.fileName(), s.fileSize());
    switch (s.phase()) {
    case ImportPhase::idle:
        m_views->setCurrentWidget(m_idle);
        break;
    case ImportPhase::selected:
        m_views->setCurrentWidget(m_selected);
        m_selectedName->setText(s.fileName().value_or(QString()));
        m_selectedMeta->setText(meta);
        m_startButton->setEnabled(!s.materialsBusy());
        break;
    case ImportPhase::uploading:
    case ImportPhase::transcribing: {
        m_views->setCurrentWidget(m_progress);
        m_progressName->setText(s.fileName().value_or(QString()));
        m_progressMeta->setText(meta);
        const QString upload =
            s.uploadCompleted() ? QStringLiteral("已完成") : uploadPercentText(s.progress());
        const QString terms = s.termsBuilding()  ? QStringLiteral("构建中")
                              : s.termsSkipped() ? QStringLiteral("已跳过")
                                                 : QStringLiteral("已完成");
        const QString transcribe =
            s.phase() == ImportPhase::transcribing ? QStringLiteral("转写中") : QStringLiteral("等待中");
        m_progressLine->setText(
            QStringLiteral("上传音视频 %1 · 定制你的术语 %2 · 音视频转写 %3").arg(upload, terms, transcribe));
        break;
    }
    case ImportPhase::failed:
        m_views->setCurrentWidget(m_failure);
        m_failureTitle->setText(s.timedOut()          ? QStringLiteral("转写超时")
                                : s.uploadCompleted() ? QStringLiteral("转写失败")
                                                      : QStringLiteral("导入失败"));
        m_failureMessage->setText(s.errorText().value_or(QStringLiteral("未知错误，请重试")));
        m_retryButton->setText(s.timedOut() ? QStringLiteral("重新导入") : QStringLiteral("重试"));
        break;
    }
}

} // namespace norvale::library
