/*
 * Shows one recording as a row that exports on a tap and deletes on a long enough swipe to the
 * left. An opaque content widget slides over a backing that the row paints itself. Dragging and
 * the snap animation both move it through setOffset, while resizing and painting read the
 * resulting m_offset. The mouse handlers decide between tap and swipe, and pass to the base class
 * only what is not part of a swipe.
 */
#include "settings/recordings/recording_row.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "settings/recordings/recording_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace norvale::settings {

namespace {

// Leftward travel in pixels that still counts as a tap: 8 does not start a swipe, 9 does.
constexpr int kDragSlop = 8;

// The button has no text, so the tip also serves as its accessible name.
QPushButton* iconButton(kit::AppIcon icon, const QColor& color, const QString& tip, const QString& key,
                        QWidget* parent)
{
    kit::AppButtonLook look;
    look.horizontalPadding = 8;
    look.minHeight = 36;
    QPushButton* button = kit::createAppButton(kit::AppButtonStyle::text, QString(), parent, look);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(kit::appIcon(icon, color, 20));
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace

// Both callbacks are called without a check for emptiness, so callers must supply both. Each has
// two triggers: its icon button, and the tap or swipe on the row.
RecordingRow::RecordingRow(const core::RecordingFile& recording, const QString& title,
                           std::function<void()> onExport, std::function<void()> onDelete, QWidget* parent)
    : kit::Pressable(parent), m_content(new QWidget(this)), m_onExport(std::move(onExport)),
      m_onDelete(std::move(onDelete)), m_snap(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("recording-") + recording.meetingId);
    setLabel(title);
    setAccessibleRole(QAccessible::ListItem);
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    m_content->setObjectName(QStringLiteral("recording-row-content"));
    // The content must be opaque, because paintEvent fills the whole row with the error colour
    // during a swipe and only the uncovered strip should show it.
    m_content->setAutoFillBackground(true);
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, theme.scheme.surface);
    m_content->setPalette(palette);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(12);
    auto* badge = new QFrame(m_content);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(kit::cssColor(colors.infoBackground)));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(9, 9, 9, 9);
    badgeLayout->addWidget(new kit::AppIconView(kit::AppIcon::audioFile, 22, theme.scheme.primary, badge));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    QLabel* titleLabel =
        kit::createPlainLabel(title, theme.font(14, QFont::Medium), theme.scheme.onSurface, m_content);
    titleLabel->setObjectName(QStringLiteral("recording-title"));
    titleLabel->setWordWrap(true);
    const int lineHeight = QFontMetrics(titleLabel->font()).lineSpacing();
    // Caps the label at two lines plus 2 px; a line spacing of 17 gives 36.
    titleLabel->setMaximumHeight(lineHeight * 2 + 2);
    // At most two lines, cut with an ellipsis.
    titleLabel->setText(QFontMetrics(titleLabel->font()).elidedText(title, Qt::ElideRight, 2 * 520));
    lines->addWidget(titleLabel);
    QLabel* detail = kit::createPlainLabel(recordingSizeText(recording.size) + QStringLiteral(" · ") +
                                               recordingTimeText(recording.createdAt),
                                           theme.font(12), colors.secondaryText, m_content);
    detail->setObjectName(QStringLiteral("recording-detail"));
    lines->addWidget(detail);
    row->addLayout(lines, 1);
    QPushButton* exportButton =
        iconButton(kit::AppIcon::download, theme.scheme.primary, QStringLiteral("导出"),
                   QStringLiteral("recording-export-") + recording.meetingId, m_content);
    connect(exportButton, &QPushButton::clicked, this, [this] { m_onExport(); });
    row->addWidget(exportButton);
    QPushButton* deleteButton =
        iconButton(kit::AppIcon::trash, theme.scheme.error, QStringLiteral("删除"),
                   QStringLiteral("recording-delete-") + recording.meetingId, m_content);
    connect(deleteButton, &QPushButton::clicked, this, [this] { m_onDelete(); });
    row->addWidget(deleteButton);

    m_snap->setDuration(150);
    connect(m_snap, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOffset(value.toInt()); });
    // Only taps should arrive here: mouseReleaseEvent keeps the release that ends a swipe from the
    // base class, so a swipe does not export as well.
    connect(this, &QAbstractButton::clicked, this, [this] { m_onExport(); });
}

// The content is positioned by hand and not by a layout on the row, so both size hints have to be
// forwarded from it.
QSize RecordingRow::sizeHint() const
{
    return m_content->sizeHint();
}

QSize RecordingRow::minimumSizeHint() const
{
    return m_content->minimumSizeHint();
}

void RecordingRow::resizeEvent(QResizeEvent*)
{
    // Keeps the current shift through a resize. At width 400 and offset 100 the content spans -100
    // to 300, leaving 100 px uncovered on the right.
    m_content->setGeometry(-m_offset, 0, width(), height());
}

void RecordingRow::setOffset(int offset)
{
    // Holds the offset between 0 and the row's width, so dragging right of the press point leaves
    // the content at rest instead of opening a gap on the left.
    m_offset = std::clamp(offset, 0, width());
    m_content->move(-m_offset, 0);
    update();
}

void RecordingRow::snapBack()
{
    m_snap->stop();
    // A hidden row has no movement to show and is reset at once.
    if (!isVisible()) {
        setOffset(0);
        return;
    }
    m_snap->setStartValue(m_offset);
    m_snap->setEndValue(0);
    m_snap->start();
}

void RecordingRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_snap->stop();
        m_pressed = true;
        m_dragging = false;
        m_pressAt = event->position().toPoint();
    }
    // The base class gets the press as well, since its pressed state is what turns a later release
    // into a click.
    kit::Pressable::mousePressEvent(event);
}

void RecordingRow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed) {
        // Positive when the pointer has moved left. It is measured in the row's coordinates, so
        // sliding the content does not alter it.
        const int dx = m_pressAt.x() - event->position().toPoint().x();
        if (!m_dragging && dx > kDragSlop) {
            // A swipe, no longer a tap.
            m_dragging = true;
            setDown(false);
        }
        if (m_dragging) {
            // The offset follows the total distance from the press, so moving back closes the row
            // again. The gesture still remains a swipe until release. Returning here also keeps
            // QAbstractButton's move handling from setting the button down again.
            setOffset(dx);
            event->accept();
            return;
        }
    }
    kit::Pressable::mouseMoveEvent(event);
}

void RecordingRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        kit::Pressable::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (!m_dragging) {
        kit::Pressable::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    event->accept();
    // Must be read before snapBack, which can reset the offset to 0. At width 400 the limit is
    // 160: an offset of 160 only snaps back, 161 deletes.
    const bool completed = m_offset > width() * 2 / 5;
    snapBack();
    if (completed) {
        // Called last, after the row's own state has been settled, so nothing here uses the row
        // once the callback has run.
        m_onDelete();
    }
}

void RecordingRow::paintEvent(QPaintEvent*)
{
    // At rest the content covers the row completely and there is no backing to draw.
    if (m_offset <= 0) {
        return;
    }
    const kit::AppTheme& theme = kit::appThemeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.scheme.error);
    // The 24 px icon is centred vertically and ends 20 px from the right edge, so it is fully
    // uncovered once the offset reaches 44.
    const QRectF icon(width() - 44, (height() - 24) / 2.0, 24, 24);
    kit::paintAppIcon(painter, icon, kit::AppIcon::trash, theme.scheme.onError);
}

} // namespace norvale::settings
