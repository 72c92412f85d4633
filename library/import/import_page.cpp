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

namespace {

const QString kTag = QStringLiteral("importing");
constexpr int kMaxTitleLength = 100;
constexpr int kMaxAgendaLength = 500;
constexpr int kHoverMs = 200;
constexpr int kContentWidth = 1040;

QColor mix(const QColor& from, const QColor& to, qreal t)
{
    const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

QLabel* label(const QString& text, int size, QFont::Weight weight, const QColor& color, QWidget* parent,
              const QString& key = QString())
{
    QLabel* created = kit::createPlainLabel(text, kit::appThemeOf(parent).font(size, weight), color, parent);
    if (!key.isEmpty()) {
        created->setObjectName(key);
    }
    return created;
}

// An icon in a rounded square of a light tint of the primary colour.
QWidget* tintedIcon(const QIcon& icon, int box, int size, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* holder = new QLabel(parent);
    holder->setFixedSize(box, box);
    holder->setAlignment(Qt::AlignCenter);
    holder->setPixmap(icon.pixmap(size, size));
    holder->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(kit::cssColor(kit::withOpacity(theme.scheme.primary, 0.1)))
                              .arg(box / 4));
    return holder;
}

// A plain card: white, rounded, with a thin outline.
class PlainCard : public QFrame {
public:
    explicit PlainCard(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kit::appColorsOf(this).border, 1));
        painter.setBrush(theme.scheme.surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// A one-line label that ends in an ellipsis when it does not fit; its tooltip is the whole text.
kit::ElidedLabel* elidedLabel(int size, QFont::Weight weight, const QColor& color, QWidget* parent,
                              const QString& key)
{
    auto* created = new kit::ElidedLabel(parent);
    created->setFullTextToolTip(true);
    created->setFont(kit::appThemeOf(parent).font(size, weight));
    created->setColor(color);
    created->setObjectName(key);
    created->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return created;
}

} // namespace

// A drop target for local files: tells when files come over it, leave it and are dropped.
class ImportDropArea : public QWidget {
public:
    ImportDropArea(QWidget* parent, std::function<void(bool)> onHover,
                   std::function<void(QStringList)> onDrop)
        : QWidget(parent), m_onHover(std::move(onHover)), m_onDrop(std::move(onDrop))
    {
        setAcceptDrops(true);
    }

    static QStringList localFiles(const QMimeData* data)
    {
        QStringList paths;
        if (data == nullptr) {
            return paths;
        }
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths << url.toLocalFile();
            }
        }
        return paths;
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (localFiles(event->mimeData()).isEmpty()) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        m_onHover(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        event->accept();
        m_onHover(false);
    }
    void dropEvent(QDropEvent* event) override
    {
        const QStringList paths = localFiles(event->mimeData());
        event->acceptProposedAction();
        m_onDrop(paths);
    }

private:
    std::function<void(bool)> m_onHover;
    std::function<void(QStringList)> m_onDrop;
};

// A card whose fill and border follow the drag over it, animated over 200 ms. The picker card sits in
// a pressable that takes a click anywhere on it.
class ImportDropCard : public QFrame {
public:
    enum class Look { picker, form };

    ImportDropCard(Look look, QWidget* parent) : QFrame(parent), m_look(look)
    {
        m_animation.setDuration(kHoverMs);
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_level = value.toReal();
            update();
        });
    }

    void setHovering(bool hovering)
    {
        if (hovering == m_hovering) {
            return;
        }
        m_hovering = hovering;
        m_animation.stop();
        m_animation.setStartValue(m_level);
        m_animation.setEndValue(hovering ? 1.0 : 0.0);
        m_animation.start();
    }
    bool isHovering() const { return m_hovering; }
    // 0 idle, 1 hovered; between while the change runs.
    qreal level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        const kit::AppColors& colors = kit::appColorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        qreal width;
        QColor border;
        QColor fill = theme.scheme.surface;
        if (m_look == Look::picker) {
            width = 1.0 + m_level;
            border = mix(colors.border, theme.scheme.primary, m_level);
            fill = mix(theme.scheme.surface, mix(theme.scheme.surface, theme.scheme.primary, 0.06), m_level);
        } else {
            width = 0.5 + m_level;
            border = mix(theme.scheme.outlineVariant, theme.scheme.primary, m_level);
        }
        painter.setPen(QPen(border, width));
        painter.setBrush(fill);
        const qreal inset = width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 16, 16);
    }

private:
    Look m_look;
    bool m_hovering = false;
    qreal m_level = 0;
    QVariantAnimation m_animation;
};

namespace {

// The icon of one step: a check mark on a filled badge, a spinner on a primary badge, or an empty
// ring.
class StageIcon : public QWidget {
public:
    explicit StageIcon(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(24, 24);
        m_spin.setDuration(1000);
        m_spin.setStartValue(0);
        m_spin.setEndValue(360);
        m_spin.setLoopCount(-1);
        QObject::connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_angle = value.toInt();
            update();
        });
    }
    void setState(StageState state)
    {
        m_state = state;
        setProperty("stageState", static_cast<int>(state));
        if (state == StageState::inProgress && isVisible()) {
            m_spin.start();
        } else if (state != StageState::inProgress) {
            m_spin.stop();
        }
        update();
    }

protected:
    void showEvent(QShowEvent*) override
    {
        if (m_state == StageState::inProgress) {
            m_spin.start();
        }
    }
    void hideEvent(QHideEvent*) override { m_spin.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        switch (m_state) {
        case StageState::done: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.scheme.primary);
            painter.drawEllipse(box);
            kit::paintAppIcon(painter, box.adjusted(4, 4, -4, -4), kit::AppIcon::check, Qt::white);
            break;
        }
        case StageState::inProgress:
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.scheme.primary);
            painter.drawEllipse(box);
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(6.5, 6.5, 11, 11), -m_angle * 16, 270 * 16);
            break;
        case StageState::pending:
            painter.setPen(QPen(theme.scheme.outlineVariant, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
            break;
        }
    }

private:
    StageState m_state = StageState::pending;
    int m_angle = 0;
    QVariantAnimation m_spin;
};

} // namespace

// One step of the progress view: icon, title with its line, status at the right, optional bar.
class ImportStageRow : public QWidget {
public:
    ImportStageRow(const QString& key, QWidget* parent) : QWidget(parent)
    {
        setObjectName(key);
        const kit::AppColors& colors = kit::appColorsOf(parent);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        m_icon = new StageIcon(this);
        m_icon->setObjectName(key + QStringLiteral("-icon"));
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = label(QString(), 13, QFont::Medium, colors.text, this, key + QStringLiteral("-title"));
        m_line =
            label(QString(), 12, QFont::Normal, colors.secondaryText, this, key + QStringLiteral("-line"));
        m_line->setWordWrap(true);
        texts->addWidget(m_title);
        texts->addWidget(m_line);
        row->addLayout(texts, 1);
        m_status =
            label(QString(), 12, QFont::Normal, colors.secondaryText, this, key + QStringLiteral("-status"));
        row->addWidget(m_status, 0, Qt::AlignTop);
        column->addLayout(row);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(key + QStringLiteral("-bar"));
        m_bar->setRange(0, 1000);
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(6);
        m_bar->setStyleSheet(
            QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                           "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                .arg(kit::cssColor(kit::appThemeOf(parent).scheme.surfaceContainerHighest),
                     kit::cssColor(kit::appThemeOf(parent).scheme.primary)));
        auto* barRow = new QHBoxLayout;
        barRow->setContentsMargins(36, 0, 0, 0);
        barRow->addWidget(m_bar);
        column->addLayout(barRow);
    }

    void display(const ImportStage& stage)
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        const kit::AppColors& colors = kit::appColorsOf(this);
        m_icon->setState(stage.state);
        m_title->setText(stage.title);
        m_line->setText(stage.line.value_or(QString()));
        m_line->setVisible(stage.line.has_value());
        m_status->setText(stage.status);
        m_status->setFont(theme.font(12, stage.emphasised ? QFont::DemiBold : QFont::Normal));
        QPalette palette = m_status->palette();
        palette.setColor(QPalette::WindowText,
                         stage.emphasised ? theme.scheme.primary : colors.secondaryText);
        m_status->setPalette(palette);
        m_bar->setVisible(stage.progress.has_value());
        m_bar->setValue(static_cast<int>(std::lround(stage.progress.value_or(0) * 1000)));
    }

private:
    StageIcon* m_icon;
    QLabel* m_title;
    QLabel* m_line;
    QLabel* m_status;
    QProgressBar* m_bar;
};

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

QString uploadPercentText(double progress)
{
    return QStringLiteral("%1%").arg(static_cast<qint64>(std::round(progress * 100)));
}

std::array<ImportStage, 3> importStages(const ImportPageState& s)
{
    ImportStage upload;
    upload.title = QStringLiteral("上传音视频");
    upload.state = s.uploadCompleted() ? StageState::done : StageState::inProgress;
    upload.status = s.uploadCompleted() ? QStringLiteral("已完成") : uploadPercentText(s.progress());
    upload.emphasised = !s.uploadCompleted();
    if (!s.uploadCompleted()) {
        upload.progress = s.progress();
    }

    ImportStage terms;
    terms.title = QStringLiteral("定制你的术语");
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
    m_views->setMaximumWidth(kContentWidth);
    centredRow->addWidget(m_views, 100);
    centredRow->addStretch(1);
    m_scroll->setWidget(centred);
    column->addWidget(m_scroll, 1);
    column->addWidget(buildStartBar());

    connect(m_state.get(), &ImportPageState::changed, this, &ImportPage::refresh);
    refresh();
}

ImportPage::~ImportPage() = default;

void ImportPage::pickFile()
{
    platform::detach(kTag, m_state->pickMediaFile());
}

void ImportPage::openPrivacyPolicy()
{
    platform::detach(kTag,
                     platform::providers().read(platform::routerProvider)->push(shell::locations::privacy));
}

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
    row->addWidget(label(QStringLiteral("导入音视频"), 20, QFont::DemiBold, colors.text, header));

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
    badgeRow->addWidget(label(QStringLiteral("处理中"), 12, QFont::Medium, theme.scheme.primary, m_badge));
    row->addWidget(m_badge);

    row->addSpacing(16);
    auto* hint = elidedLabel(13, QFont::Normal, colors.secondaryText, header,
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
        [this](QStringList paths) { platform::detach(kTag, m_state->onDrop(std::move(paths))); });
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
    card->addWidget(
        tintedIcon(kit::appIcon(kit::AppIcon::uploadFile, theme.scheme.primary, 28), 56, 28, m_pickerCard), 0,
        Qt::AlignHCenter);
    card->addSpacing(4);
    card->addWidget(
        label(QStringLiteral("拖拽音视频文件到这里"), 16, QFont::DemiBold, colors.text, m_pickerCard), 0,
        Qt::AlignHCenter);
    card->addWidget(label(QStringLiteral("或"), 13, QFont::Normal, colors.secondaryText, m_pickerCard), 0,
                    Qt::AlignHCenter);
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
        line->addWidget(label(kind, 12, QFont::Medium, colors.secondaryText, chips), 0, Qt::AlignTop);
        auto* flowHost = new QWidget(chips);
        auto* flow = new kit::FlowLayout(flowHost, 6);
        for (const QString& extension : extensions) {
            QLabel* chip = label(extension.toUpper(), 11, QFont::Medium, colors.secondaryText, flowHost);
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
    card->addWidget(label(QStringLiteral("音频 ≤ 600 MB · 视频 ≤ 3 GB · 时长 ≤ 5 小时"), 12, QFont::Normal,
                          colors.secondaryText, m_pickerCard, QStringLiteral("import-limits")),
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

    auto* flow = new PlainCard(steps);
    auto* flowColumn = new QVBoxLayout(flow);
    flowColumn->setContentsMargins(20, 18, 20, 18);
    flowColumn->setSpacing(14);
    flowColumn->addWidget(label(QStringLiteral("使用流程"), 15, QFont::DemiBold, colors.text, flow));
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
        QLabel* ring = label(QString::number(number), 12, current ? QFont::DemiBold : QFont::Normal,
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
        texts->addWidget(label(QString::fromUtf8(step.title), 13, current ? QFont::DemiBold : QFont::Medium,
                               current ? theme.scheme.primary : colors.text, item));
        QLabel* under = label(QString::fromUtf8(step.line), 12, QFont::Normal, colors.secondaryText, item);
        under->setWordWrap(true);
        texts->addWidget(under);
        line->addLayout(texts, 1);
        flowColumn->addWidget(item);
        ++number;
    }
    column->addWidget(flow);

    auto* privacy = new PlainCard(steps);
    auto* privacyColumn = new QVBoxLayout(privacy);
    privacyColumn->setContentsMargins(20, 16, 20, 16);
    privacyColumn->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* shield = new QLabel(privacy);
    shield->setPixmap(kit::appIcon(kit::AppIcon::shield, colors.success, 18).pixmap(18, 18));
    head->addWidget(shield);
    head->addWidget(label(QStringLiteral("隐私承诺"), 14, QFont::DemiBold, colors.text, privacy), 1);
    privacyColumn->addLayout(head);
    QLabel* promise = label(QStringLiteral("音视频仅用于本次转写，云端不留存；转写结果仅加密存储在本机"), 12,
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
        [this](QStringList paths) { platform::detach(kTag, m_state->onDrop(std::move(paths))); });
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
    fileRow->addWidget(
        tintedIcon(kit::appIcon(kit::AppIcon::audioFile, theme.scheme.primary, 22), 44, 22, m_selectedCard));
    auto* fileTexts = new QVBoxLayout;
    fileTexts->setSpacing(2);
    m_selectedName =
        elidedLabel(16, QFont::DemiBold, colors.text, m_selectedCard, QStringLiteral("import-file-name"));
    m_selectedMeta = label(QString(), 12, QFont::Normal, colors.secondaryText, m_selectedCard,
                           QStringLiteral("import-file-meta"));
    fileTexts->addWidget(m_selectedName);
    fileTexts->addWidget(m_selectedMeta);
    fileRow->addLayout(fileTexts, 1);
    card->addLayout(fileRow);

    auto* info = new shared::FormSectionCard(QStringLiteral("会议信息"), colors.border, m_selectedCard);
    info->setObjectName(QStringLiteral("import-info-card"));
    m_titleField = new QLineEdit(info);
    m_titleField->setObjectName(QStringLiteral("import-title-field"));
    auto* titleLimit = new kit::CodePointLimitFormatter(kMaxTitleLength, m_titleField);
    titleLimit->attach(m_titleField);
    info->body()->addWidget(
        new kit::DecoratedField(m_titleField,
                                kit::formFieldDecoration(info, QStringLiteral("留空将在生成纪要时自动补全"),
                                                         QStringLiteral("会议标题")),
                                info));
    connect(m_titleField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state->setTitle(text); });
    m_agendaField = new QPlainTextEdit(info);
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
    auto* agendaLimit = new kit::CodePointLimitFormatter(kMaxAgendaLength, m_agendaField);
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
    inner->setMaximumWidth(kContentWidth);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QPushButton* cancel = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("取消"), inner);
    cancel->setObjectName(QStringLiteral("import-cancel-selected"));
    connect(cancel, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, m_state->abandonImport()); });
    QPushButton* repick =
        kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("重新选择"), inner);
    repick->setObjectName(QStringLiteral("import-repick"));
    repick->setIcon(kit::appIcon(kit::AppIcon::swapHoriz, theme.scheme.primary, 16));
    connect(repick, &QPushButton::clicked, this, [this] { pickFile(); });
    m_startButton = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("开始转写"), inner);
    m_startButton->setObjectName(QStringLiteral("import-start-upload"));
    m_startButton->setIcon(kit::appIcon(kit::AppIcon::play, theme.scheme.onPrimary, 16));
    connect(m_startButton, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, m_state->confirmAndStart()); });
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
    auto* card = new PlainCard(view);
    card->setMaximumWidth(640);
    viewRow->addWidget(card, 100, Qt::AlignTop);
    viewRow->addStretch(1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    fileRow->addWidget(
        tintedIcon(kit::appIcon(kit::AppIcon::audioFile, theme.scheme.primary, 22), 44, 22, card));
    auto* fileTexts = new QVBoxLayout;
    fileTexts->setSpacing(2);
    m_progressName =
        elidedLabel(16, QFont::DemiBold, colors.text, card, QStringLiteral("import-progress-file-name"));
    m_progressMeta = label(QString(), 12, QFont::Normal, colors.secondaryText, card,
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
    m_failureTitle =
        label(QString(), 16, QFont::DemiBold, colors.text, view, QStringLiteral("import-failure-title"));
    m_failureTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_failureTitle);
    m_failureMessage = label(QString(), 13, QFont::Normal, colors.secondaryText, view,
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

void ImportPage::refreshForm()
{
    const ImportPageState& s = *m_state;
    if (m_titleField->text() != s.title()) {
        m_titleField->setText(s.title());
    }
    if (m_agendaField->toPlainText() != s.agenda()) {
        m_agendaField->setPlainText(s.agenda());
    }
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

void ImportPage::refresh()
{
    const ImportPageState& s = *m_state;
    const ImportPhase phase = s.phase();
    const bool working = phase == ImportPhase::uploading || phase == ImportPhase::transcribing;
    m_badge->setVisible(working);
    m_background->setVisible(working);
    m_startBar->setVisible(phase == ImportPhase::selected);
    m_paste->setEnabledPaste(phase == ImportPhase::selected);
    m_pickerCard->setHovering(phase == ImportPhase::idle && s.dragHovering());
    m_selectedCard->setHovering(phase == ImportPhase::selected && s.dragHovering());
    const QString meta = fileMetaText(s.fileName(), s.fileSize());
    refreshForm();
    QWidget* const current = phase == ImportPhase::idle       ? m_idle
                             : phase == ImportPhase::selected ? m_selected
                                                              : m_progress;
    // The stack is as tall as the view shown, so a short view does not scroll.
    for (QWidget* view : {m_idle, m_selected, m_progress}) {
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
        m_startButton->setEnabled(!s.materialsBusy());
        break;
    case ImportPhase::uploading:
    case ImportPhase::transcribing:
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
