#include "library/import/import_page.h"

// The import page's views: the header, the idle picker with its steps, the selected file's form,
// the start bar, the progress and the failure.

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

QWidget* ImportPage::buildImportHeader()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("import-header"));
    header->setFixedHeight(56);
    header->setStyleSheet(
        QStringLiteral("#import-header { border-bottom: 1px solid %1; }").arg(kit::cssColor(colors.border)));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(10);
    row->addWidget(importLabel(QStringLiteral("导入音视频"), 20, QFont::DemiBold, colors.text, header));

    m_badge = new QFrame(header);
    m_badge->setObjectName(QStringLiteral("import-processing-badge"));
    m_badge->setStyleSheet(QStringLiteral("#import-processing-badge { background: %1; border-radius: 11px; }")
                               .arg(kit::cssColor(kit::withOpacity(theme.scheme.primary, 0.1))));
    m_badge->setFixedHeight(22);
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(8, 0, 10, 0);
    badgeRow->setSpacing(6);
    auto* dot = new QLabel(m_badge);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 3px;").arg(kit::cssColor(theme.scheme.primary)));
    badgeRow->addWidget(dot);
    badgeRow->addWidget(
        importLabel(QStringLiteral("处理中"), 12, QFont::Medium, theme.scheme.primary, m_badge));
    row->addWidget(m_badge);

    row->addSpacing(16);
    auto* hint = importElidedLabel(13, QFont::Normal, colors.secondaryText, header,
                                   QStringLiteral("import-background-hint"));
    hint->setText(QStringLiteral("可离开此页面，识别将在后台继续，完成后可在会议记录中查看"));
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_background = hint;
    row->addWidget(m_background, 1);
    return header;
}

QWidget* ImportPage::buildIdleView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("import-idle-view"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->addWidget(buildDropZone(view), 13, Qt::AlignTop);
    row->addWidget(buildUsageSteps(view), 10, Qt::AlignTop);
    return view;
}

QWidget* ImportPage::buildDropZone(QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    m_idleDrop = new ImportDropArea(
        parent, [this](bool hovering) { m_state->setDragHovering(hovering); },
        [this](QStringList paths) { platform::detach(kImportTag, m_state->onDrop(std::move(paths))); });
    m_idleDrop->setObjectName(QStringLiteral("import-drop-zone"));
    auto* area = new QVBoxLayout(m_idleDrop);
    area->setContentsMargins(0, 0, 0, 0);
    auto* picker = new kit::Pressable(m_idleDrop);
    picker->setLabel(QStringLiteral("拖拽音视频文件到这里"));
    connect(picker, &QAbstractButton::clicked, this, [this] { pickFile(); });
    auto* pickerArea = new QVBoxLayout(picker);
    pickerArea->setContentsMargins(0, 0, 0, 0);
    m_pickerCard = new ImportDropCard(ImportDropCard::Look::picker, picker);
    m_pickerCard->setObjectName(QStringLiteral("file-picker-card"));
    pickerArea->addWidget(m_pickerCard);
    area->addWidget(picker);

    auto* card = new QVBoxLayout(m_pickerCard);
    card->setContentsMargins(28, 36, 28, 28);
    card->setSpacing(10);
    card->addWidget(importTintedIcon(kit::appIcon(kit::AppIcon::uploadFile, theme.scheme.primary, 28), 56, 28,
                                     m_pickerCard),
                    0, Qt::AlignHCenter);
    card->addSpacing(4);
    card->addWidget(
        importLabel(QStringLiteral("拖拽音视频文件到这里"), 16, QFont::DemiBold, colors.text, m_pickerCard),
        0, Qt::AlignHCenter);
    card->addWidget(importLabel(QStringLiteral("或"), 13, QFont::Normal, colors.secondaryText, m_pickerCard),
                    0, Qt::AlignHCenter);
    QPushButton* pick =
        kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("选择文件"), m_pickerCard);
    pick->setObjectName(QStringLiteral("import-pick-button"));
    pick->setMinimumWidth(140);
    connect(pick, &QPushButton::clicked, this, [this] { pickFile(); });
    card->addWidget(pick, 0, Qt::AlignHCenter);
    card->addSpacing(10);

    // One row of chips per kind: the label, then the extensions in upper case, wrapping.
    const auto buildFormatChips = [&](const QString& kind, const QStringList& extensions,
                                      const QString& key) {
        auto* chips = new QWidget(m_pickerCard);
        chips->setObjectName(key);
        auto* line = new QHBoxLayout(chips);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(importLabel(kind, 12, QFont::Medium, colors.secondaryText, chips), 0, Qt::AlignTop);
        auto* flowHost = new QWidget(chips);
        auto* flow = new kit::FlowLayout(flowHost, 6);
        for (const QString& extension : extensions) {
            QLabel* chip =
                importLabel(extension.toUpper(), 11, QFont::Medium, colors.secondaryText, flowHost);
            chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px; padding: 1px 8px;")
                                    .arg(kit::cssColor(colors.subtleSurface)));
            flow->addWidget(chip);
        }
        line->addWidget(flowHost, 1);
        return chips;
    };
    const QStringList& all = mediaFileExtensions();
    card->addWidget(
        buildFormatChips(QStringLiteral("音频"), all.mid(0, 9), QStringLiteral("import-audio-chips")));
    card->addWidget(
        buildFormatChips(QStringLiteral("视频"), all.mid(9), QStringLiteral("import-video-chips")));
    card->addSpacing(6);
    card->addWidget(importLabel(QStringLiteral("音频 ≤ 600 MB · 视频 ≤ 3 GB · 时长 ≤ 5 小时"), 12,
                                QFont::Normal, colors.secondaryText, m_pickerCard,
                                QStringLiteral("import-limits")),
                    0, Qt::AlignHCenter);
    card->addStretch(1);
    return m_idleDrop;
}

QWidget* ImportPage::buildUsageSteps(QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* steps = new QWidget(parent);
    steps->setObjectName(QStringLiteral("import-usage-steps"));
    auto* column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* flow = new ImportPlainCard(steps);
    auto* flowColumn = new QVBoxLayout(flow);
    flowColumn->setContentsMargins(20, 18, 20, 18);
    flowColumn->setSpacing(14);
    flowColumn->addWidget(importLabel(QStringLiteral("使用流程"), 15, QFont::DemiBold, colors.text, flow));
    const struct {
        const char* title;
        const char* line;
    } rows[] = {
        {"选择音视频文件", "支持 21 种音视频格式"},
        {"补充会前信息（可选）", "相关术语和人名转写更准确，纪要更贴合会议"},
        {"云端转写", "通常需要几分钟，可后台运行"},
        {"查看转写与纪要", "完成后自动跳转，或在会议记录中查看"},
    };
    int number = 1;
    for (const auto& step : rows) {
        // buildUsageStep: a numbered ring, the title and a line under it; the first is current.
        const bool current = number == 1;
        auto* item = new QWidget(flow);
        item->setObjectName(QStringLiteral("import-usage-step-%1").arg(number));
        auto* line = new QHBoxLayout(item);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        QLabel* ring = importLabel(QString::number(number), 12, current ? QFont::DemiBold : QFont::Normal,
                                   current ? theme.scheme.primary : colors.secondaryText, item);
        ring->setFixedSize(24, 24);
        ring->setAlignment(Qt::AlignCenter);
        ring->setStyleSheet(current
                                ? QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;")
                                      .arg(kit::cssColor(kit::withOpacity(theme.scheme.primary, 0.1)),
                                           kit::cssColor(theme.scheme.primary))
                                : QStringLiteral("border: 1px solid %1; border-radius: 12px;")
                                      .arg(kit::cssColor(theme.scheme.outlineVariant)));
        line->addWidget(ring, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(importLabel(QString::fromUtf8(step.title), 13,
                                     current ? QFont::DemiBold : QFont::Medium,
                                     current ? theme.scheme.primary : colors.text, item));
        QLabel* under =
            importLabel(QString::fromUtf8(step.line), 12, QFont::Normal, colors.secondaryText, item);
        under->setWordWrap(true);
        texts->addWidget(under);
        line->addLayout(texts, 1);
        flowColumn->addWidget(item);
        ++number;
    }
    column->addWidget(flow);

    auto* privacy = new ImportPlainCard(steps);
    auto* privacyColumn = new QVBoxLayout(privacy);
    privacyColumn->setContentsMargins(20, 16, 20, 16);
    privacyColumn->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* shield = new QLabel(privacy);
    shield->setPixmap(kit::appIcon(kit::AppIcon::shield, colors.success, 18).pixmap(18, 18));
    head->addWidget(shield);
    head->addWidget(importLabel(QStringLiteral("隐私承诺"), 14, QFont::DemiBold, colors.text, privacy), 1);
    privacyColumn->addLayout(head);
    QLabel* promise =
        importLabel(QStringLiteral("音视频仅用于本次转写，云端不留存；转写结果仅加密存储在本机"), 12,
                    QFont::Normal, colors.secondaryText, privacy);
    promise->setWordWrap(true);
    privacyColumn->addWidget(promise);
    auto* link = new QPushButton(QStringLiteral("查看隐私政策"), privacy);
    link->setObjectName(QStringLiteral("idle-privacy-policy-link"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    QFont linkFont = theme.font(12);
    linkFont.setUnderline(true);
    link->setFont(linkFont);
    link->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; color: %1; text-align: left; }")
            .arg(kit::cssColor(theme.scheme.primary)));
    connect(link, &QPushButton::clicked, this, [this] { openPrivacyPolicy(); });
    privacyColumn->addWidget(link, 0, Qt::AlignLeft);
    column->addWidget(privacy);
    column->addStretch(1);
    return steps;
}

QWidget* ImportPage::buildSelectedView()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    m_selectedDrop = new ImportDropArea(
        nullptr, [this](bool hovering) { m_state->setDragHovering(hovering); },
        [this](QStringList paths) { platform::detach(kImportTag, m_state->onDrop(std::move(paths))); });
    m_selectedDrop->setObjectName(QStringLiteral("import-selected-view"));
    auto* area = new QVBoxLayout(m_selectedDrop);
    area->setContentsMargins(0, 0, 0, 0);
    m_selectedCard = new ImportDropCard(ImportDropCard::Look::form, m_selectedDrop);
    m_selectedCard->setObjectName(QStringLiteral("import-selected-card"));
    area->addWidget(m_selectedCard);
    auto* card = new QVBoxLayout(m_selectedCard);
    card->setContentsMargins(24, 20, 24, 20);
    card->setSpacing(16);

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    fileRow->addWidget(importTintedIcon(kit::appIcon(kit::AppIcon::audioFile, theme.scheme.primary, 22), 44,
                                        22, m_selectedCard));
    auto* fileTexts = new QVBoxLayout;
    fileTexts->setSpacing(2);
    m_selectedName = importElidedLabel(16, QFont::DemiBold, colors.text, m_selectedCard,
                                       QStringLiteral("import-file-name"));
    m_selectedMeta = importLabel(QString(), 12, QFont::Normal, colors.secondaryText, m_selectedCard,
                                 QStringLiteral("import-file-meta"));
    fileTexts->addWidget(m_selectedName);
    fileTexts->addWidget(m_selectedMeta);
    fileRow->addLayout(fileTexts, 1);
    card->addLayout(fileRow);

    auto* info = new shared::FormSectionCard(QStringLiteral("会议信息"), colors.border, m_selectedCard);
    info->setObjectName(QStringLiteral("import-info-card"));
    m_titleField = new QLineEdit(info);
    m_titleField->setObjectName(QStringLiteral("import-title-field"));
    auto* titleLimit = new kit::CodePointLimitFormatter(kImportTitleMaxLength, m_titleField);
    titleLimit->attach(m_titleField);
    info->body()->addWidget(
        new kit::DecoratedField(m_titleField,
                                kit::formFieldDecoration(info, QStringLiteral("留空将在生成纪要时自动补全"),
                                                         QStringLiteral("会议标题")),
                                info));
    connect(m_titleField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state->setTitle(text); });
    m_agendaField = new QPlainTextEdit(info);
    kit::applySlimScrollBar(m_agendaField);
    m_agendaField->setObjectName(QStringLiteral("import-agenda-field"));
    m_agendaField->setTabChangesFocus(true);
    m_agendaField->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_agendaField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Files dropped on the form go to the view's drop target, not into the text.
    m_titleField->setAcceptDrops(false);
    m_agendaField->setAcceptDrops(false);
    m_agendaField->viewport()->setAcceptDrops(false);
    const int lineHeight = QFontMetrics(m_agendaField->font()).lineSpacing();
    m_agendaField->setFixedHeight(
        3 * lineHeight + 2 * static_cast<int>(std::ceil(m_agendaField->document()->documentMargin())) +
        2 * m_agendaField->frameWidth() + 6);
    auto* agendaLimit = new kit::CodePointLimitFormatter(kImportAgendaMaxLength, m_agendaField);
    agendaLimit->attach(m_agendaField);
    info->body()->addWidget(new kit::DecoratedField(
        m_agendaField,
        kit::formFieldDecoration(info, QStringLiteral("粘贴议程或要点，帮助 AI 理解会议背景"),
                                 QStringLiteral("会议议程")),
        info));
    connect(m_agendaField, &QPlainTextEdit::textChanged, this,
            [this] { m_state->setAgenda(m_agendaField->toPlainText()); });
    card->addWidget(info);

    m_materialCard = new shared::MaterialCard(
        QStringLiteral("import-material"),
        shared::MaterialCardHooks{
            .onAdded =
                [this](const core::PreMeetingMaterialInput& material) { m_state->addMaterial(material); },
            .onRemoved = [this](int index) { m_state->removeMaterial(index); },
            .onCompleted = {},
            .onConvertingChanged = [this](bool converting) { m_state->setMaterialsBusy(converting); },
        },
        false, m_selectedCard);
    m_materialCard->setObjectName(QStringLiteral("import-material-card"));
    card->addWidget(m_materialCard);

    m_participants = new shared::ParticipantsEditor(
        QStringLiteral("import-participant"),
        shared::ParticipantsEditorHooks{
            .onAdd = [this] { m_state->addParticipant(); },
            .onRemove = [this](int index) { m_state->removeParticipant(index); },
            .onNameChanged = [this](int index,
                                    const QString& text) { m_state->setParticipantName(index, text); },
            .onRoleChanged = [this](int index,
                                    const QString& text) { m_state->setParticipantRole(index, text); },
        },
        m_selectedCard);
    m_participants->setObjectName(QStringLiteral("import-participants-card"));
    card->addWidget(m_participants);
    card->addSpacing(12);
    card->addStretch(1);
    return m_selectedDrop;
}

QWidget* ImportPage::buildStartBar()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    m_startBar = new QFrame(this);
    m_startBar->setObjectName(QStringLiteral("import-start-bar"));
    m_startBar->setStyleSheet(
        QStringLiteral("#import-start-bar { border-top: 1px solid %1; }").arg(kit::cssColor(colors.border)));
    auto* outer = new QHBoxLayout(m_startBar);
    outer->setContentsMargins(24, 12, 24, 16);
    auto* inner = new QWidget(m_startBar);
    inner->setMaximumWidth(kImportContentWidth);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QPushButton* cancel = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("取消"), inner);
    cancel->setObjectName(QStringLiteral("import-cancel-selected"));
    connect(cancel, &QPushButton::clicked, this,
            [this] { platform::detach(kImportTag, m_state->abandonImport()); });
    QPushButton* repick =
        kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("重新选择"), inner);
    repick->setObjectName(QStringLiteral("import-repick"));
    repick->setIcon(kit::appIcon(kit::AppIcon::swapHoriz, theme.scheme.primary, 16));
    connect(repick, &QPushButton::clicked, this, [this] { pickFile(); });
    m_startButton = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("开始转写"), inner);
    m_startButton->setObjectName(QStringLiteral("import-start-upload"));
    m_startButton->setIcon(kit::appIcon(kit::AppIcon::play, theme.scheme.onPrimary, 16));
    connect(m_startButton, &QPushButton::clicked, this,
            [this] { platform::detach(kImportTag, m_state->confirmAndStart()); });
    row->addWidget(cancel, 1);
    row->addWidget(repick, 1);
    row->addWidget(m_startButton, 2);
    outer->addStretch(1);
    outer->addWidget(inner, 100);
    outer->addStretch(1);
    return m_startBar;
}

QWidget* ImportPage::buildProgressView()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("import-progress-view"));
    auto* viewRow = new QHBoxLayout(view);
    viewRow->setContentsMargins(0, 0, 0, 0);
    viewRow->addStretch(1);
    auto* card = new ImportPlainCard(view);
    card->setMaximumWidth(640);
    viewRow->addWidget(card, 100, Qt::AlignTop);
    viewRow->addStretch(1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    fileRow->addWidget(
        importTintedIcon(kit::appIcon(kit::AppIcon::audioFile, theme.scheme.primary, 22), 44, 22, card));
    auto* fileTexts = new QVBoxLayout;
    fileTexts->setSpacing(2);
    m_progressName = importElidedLabel(16, QFont::DemiBold, colors.text, card,
                                       QStringLiteral("import-progress-file-name"));
    m_progressMeta = importLabel(QString(), 12, QFont::Normal, colors.secondaryText, card,
                                 QStringLiteral("import-progress-file-meta"));
    fileTexts->addWidget(m_progressName);
    fileTexts->addWidget(m_progressMeta);
    fileRow->addLayout(fileTexts, 1);
    column->addLayout(fileRow);

    m_failure = buildFailureView(card);
    column->addWidget(m_failure);

    m_stagesPart = new QWidget(card);
    auto* stages = new QVBoxLayout(m_stagesPart);
    stages->setContentsMargins(0, 0, 0, 0);
    stages->setSpacing(8);
    auto* divider = new QFrame(m_stagesPart);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(kit::cssColor(colors.subtleDivider)));
    stages->addWidget(divider);
    const QString keys[] = {QStringLiteral("import-stage-upload"), QStringLiteral("import-stage-terms"),
                            QStringLiteral("import-stage-transcribe")};
    for (int i = 0; i < 3; ++i) {
        m_stageRows[std::size_t(i)] = new ImportStageRow(keys[i], m_stagesPart);
        stages->addWidget(m_stageRows[std::size_t(i)]);
    }
    stages->addSpacing(8);
    QPushButton* background =
        kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("后台运行"), m_stagesPart);
    background->setObjectName(QStringLiteral("run-in-background"));
    connect(background, &QPushButton::clicked, this,
            [] { platform::providers().read(platform::routerProvider)->go(shell::locations::home); });
    stages->addWidget(background);
    column->addWidget(m_stagesPart);
    return view;
}

QWidget* ImportPage::buildFailureView(QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("import-failure-view"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(10);
    auto* badge = new QLabel(view);
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(kit::appIcon(kit::AppIcon::errorOutline, theme.scheme.error, 26).pixmap(26, 26));
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 24px;").arg(kit::cssColor(colors.dangerBackground)));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    m_failureTitle = importLabel(QString(), 16, QFont::DemiBold, colors.text, view,
                                 QStringLiteral("import-failure-title"));
    m_failureTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_failureTitle);
    m_failureMessage = importLabel(QString(), 13, QFont::Normal, colors.secondaryText, view,
                                   QStringLiteral("import-failure-message"));
    m_failureMessage->setAlignment(Qt::AlignCenter);
    m_failureMessage->setWordWrap(true);
    column->addWidget(m_failureMessage);
    column->addSpacing(6);
    m_retryButton = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("重试"), view);
    m_retryButton->setObjectName(QStringLiteral("import-retry"));
    connect(m_retryButton, &QPushButton::clicked, this, [this] { m_state->resetImport(); });
    column->addWidget(m_retryButton);
    return view;
}

} // namespace norvale::library
