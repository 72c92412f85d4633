/*
 * Builds a header with a count and a scrolling row of chips, and rebuilds the chips when the key
 * segments change. The constructor makes the fixed parts and leaves the count text empty, which
 * setKeySegments reads as not filled yet. Each new list replaces every chip, and a click passes
 * the chip's segment id to m_onChip; the bar itself does not know how the jump is made.
 */
#include "review/transcript/key_segments_bar.h"

#include "core/utils/format.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/tab_turn.h"
#include "review/transcript/transcript_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace norvale::review {

namespace {
const QColor kStarColor(0xFF, 0xA0, 0x00);
constexpr int kRowHeight = 30;
constexpr int kChipGap = 6;
constexpr int kBarGap = 2;
} // namespace

KeySegmentsBar::KeySegmentsBar(std::function<void(const QString&)> onChip, QWidget* parent)
    : QWidget(parent), m_onChip(std::move(onChip))
{
    setObjectName(QStringLiteral("postmeeting-key-segments-bar"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(4);
    auto* star = new QLabel(this);
    star->setPixmap(kit::appIcon(kit::AppIcon::star, kStarColor, 16).pixmap(16, 16));
    header->addWidget(star);
    m_count = kit::createPlainLabel(QString(), theme.font(13, QFont::Medium), colors.primaryText, this);
    m_count->setObjectName(QStringLiteral("postmeeting-key-segments-count"));
    header->addWidget(m_count);
    header->addStretch(1);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName(QStringLiteral("postmeeting-key-chips-scroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar of an overflowing row takes its height from the viewport: the area keeps room
    // for it below the chips, so they are never cut at the bottom.
    QScrollBar* bar = scroll->horizontalScrollBar();
    bar->setStyleSheet(
        QStringLiteral(
            "QScrollBar:horizontal { background: transparent; height: 6px; margin: 0px; }"
            "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 24px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
            .arg(kit::cssColor(kit::withOpacity(theme.scheme.onSurface, 0.22))));
    // The style sheet must be set before this line, because it decides the height the bar reports.
    // With the styled 6 pixels the area is 30 + 2 + 6 = 38 high, whether or not the row overflows,
    // so the layout below does not shift.
    scroll->setFixedHeight(kRowHeight + kBarGap + bar->sizeHint().height());
    // The chip row widens to fill the viewport when there are few chips, and scrolls once their
    // minimum width exceeds it.
    scroll->setWidgetResizable(true);
    m_chips = new QWidget(scroll);
    m_chipsLayout = new QHBoxLayout(m_chips);
    m_chipsLayout->setContentsMargins(0, 0, 0, 0);
    m_chipsLayout->setSpacing(kChipGap);
    m_chipsLayout->addStretch(1);
    scroll->setWidget(m_chips);
    column->addWidget(scroll);
}

void KeySegmentsBar::setKeySegments(const QList<core::KeySegment>& keys)
{
    // An equal list returns early, which keeps the existing chips and with them focus and scroll
    // position. The text check lets the very first call through even for an empty list, since
    // m_keys starts empty too and the label must still show a count of 0.
    if (keys == m_keys && !m_count->text().isEmpty()) {
        return;
    }
    m_keys = keys;
    m_count->setText(QStringLiteral("重点 %1").arg(keys.size()));
    // takeAt hands over the layout item but not its widget, so both are deleted. The stretch is an
    // item as well; its widget is null, and deleting null does nothing.
    while (QLayoutItem* item = m_chipsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    for (const core::KeySegment& key : keys) {
        // Outside text: an ampersand is shown, never taken as a shortcut mark.
        auto* chip = new QPushButton(keyChipText(core::formatHms(key.startMs), key.text)
                                         .replace(QLatin1Char('&'), QStringLiteral("&&")),
                                     m_chips);
        chip->setObjectName(QStringLiteral("postmeeting-key-chip-") + key.segmentId);
        chip->setFixedHeight(kRowHeight);
        chip->setFont(theme.font(12));
        chip->setCursor(Qt::PointingHandCursor);
        // The 15px radius is half of kRowHeight, which gives the chips round ends; change the two
        // together.
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 15px; padding: 0 12px; }"
                                           "QPushButton:hover { background: %4; }")
                                .arg(kit::cssColor(QColor(0xFF, 0xC1, 0x07, 20)),
                                     kit::cssColor(colors.primaryText),
                                     kit::cssColor(QColor(0xFF, 0xA0, 0x00, 90)),
                                     kit::cssColor(QColor(0xFF, 0xC1, 0x07, 45))));
        // The handler outlives this loop and the caller's list, so it keeps its own copy of the
        // id.
        const QString id = key.segmentId;
        connect(chip, &QPushButton::clicked, this, [this, id] {
            // A bar made with an empty callback still shows its chips, but clicking them does
            // nothing.
            if (m_onChip) {
                m_onChip(id);
            }
        });
        m_chipsLayout->addWidget(chip, 0, Qt::AlignTop);
    }
    // The clearing loop took the old stretch away too. Without a new one the chips would spread
    // over the full width instead of keeping to the left.
    m_chipsLayout->addStretch(1);
    // The chips come with the key segments: Tab reaches them here, between the speakers and the rows.
    kit::takeTurnWhereHeld(m_chips);
}

} // namespace norvale::review
