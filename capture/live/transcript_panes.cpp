/*
 * Builds the two panes of the live transcript from the state of liveTranscriptProvider. In the
 * finals pane a state change goes to the model, starts an amber glow for an added or replaced row
 * and queues a scroll to the end, while a custom delegate measures and paints the rows. The scroll
 * bar's value feeds back into a follow flag, which decides whether later rows move the view and
 * whether the button for returning to the end is shown. The drafts pane instead keeps one widget
 * per segment id, stores the newest list at once and applies it in a queued call, so a burst costs
 * one update. Glows and fades are both computed from arrival times on the app clock, so a late
 * frame shows the right strength rather than lagging behind.
 */
#include "capture/live/transcript_panes.h"

#include "core/utils/format.h"
#include "kit/announce.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/painted_list.h"
#include "platform/async/clock.h"
#include "shared/speakers/speaker_label_editor.h"
#include "shared/speakers/speakers_controller.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace norvale::capture {

namespace {

// Shared by both panes: the finals delegate reserves this width for the time, and each draft line
// fixes its time label to it.
constexpr int kTimeColumn = 58;
constexpr int kRowPadV = 8;
constexpr int kRowPadH = 16;
constexpr int kStarSize = 28;
// Pixels from the end that still count as being at the end. With a maximum of 1000, a value of 901
// leaves 99 and follows, while 900 leaves 100 and does not.
constexpr int kFollowSlack = 100;
constexpr qint64 kHighlightMs = 200;
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kAmber700(0xFF, 0xA0, 0x00);

// The left edge of the text: time column, gap, dot, gap.
int textLeft()
{
    // Adds up to 16 + 58 + 4 + 7 + 5 = 90. The dot is painted at 16 + 58 + 4 = 78 and is 7 wide,
    // so a change to either gap must be made in paint() as well.
    return kRowPadH + kTimeColumn + 4 + 7 + 5;
}

// "<name>：" with the name isolated, so a right-to-left name keeps its own order without turning
// the row around.
QString namePrefix(const QModelIndex& index)
{
    return core::isolateBidi(index.data(FinalTranscriptModel::SpeakerNameRole).toString()) +
           QStringLiteral("：");
}

// Measuring and painting both take their text from here, so a row's height is worked out for the
// same characters that are drawn. It must begin with exactly namePrefix(), because paint() colours
// the name by that prefix's length.
QString rowText(const QModelIndex& index)
{
    return namePrefix(index) + core::isolateBidi(index.data(Qt::DisplayRole).toString());
}

// A row as a screen reader reads it: its time, speaker and sentence, and whether it is starred.
QString spokenRow(const QModelIndex& index)
{
    QString text = core::formatHms(index.data(FinalTranscriptModel::StartMsRole).toLongLong()) +
                   QLatin1Char(' ') + index.data(FinalTranscriptModel::SpeakerNameRole).toString() +
                   QStringLiteral("：") + index.data(Qt::DisplayRole).toString();
    if (index.data(FinalTranscriptModel::IsKeyRole).toBool()) {
        text += QStringLiteral("（会议重点）");
    }
    return text;
}

// Names what a press will do, not the present state: a starred row offers removal. The tooltip and
// the keyboard button both use it, so they cannot disagree.
QString starName(bool isKey)
{
    return isKey ? QStringLiteral("取消重点标记") : QStringLiteral("标记为会议重点");
}

// Lays the row's text out in `width`: the name and "：" in the speaker colour, then the text.
qreal layoutText(QTextLayout& layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The row reads left to right whatever its first letter: a right-to-left name or text keeps its
    // order inside its isolate.
    option.setTextDirection(Qt::LeftToRight);
    // The option has to be in place before beginLayout(), since the wrap mode and direction decide
    // where the lines break.
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    // Each line takes 1.4 times the font's height whatever the line's own height is, so rows grow
    // in equal steps: with a font height of 20, three lines return 84.
    const qreal lineHeight = QFontMetricsF(layout.font()).height() * 1.4;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // Centres the line in its slot, putting half of the spare space above it and half below.
        line.setPosition(QPointF(0, height + (lineHeight - line.height()) / 2));
        height += lineHeight;
    }
    layout.endLayout();
    return height;
}

} // namespace

FinalSegmentDelegate::FinalSegmentDelegate(QAbstractItemView* view, std::function<void(QString)> onStar)
    : QStyledItemDelegate(view), m_view(view), m_onStar(std::move(onStar))
{
}

int FinalSegmentDelegate::textWidth(int rowWidth) const
{
    // Leaves room for the text offset, the star, a gap of 8 and the right padding: a row of 400
    // gives 400 - 90 - 28 - 8 - 16 = 258. The floor of 40 keeps the wrapping width positive in a
    // very narrow view. sizeHint() and paint() must both go through here, or the text would wrap
    // differently from the height reserved for it.
    return std::max(40, rowWidth - textLeft() - kStarSize - 8 - kRowPadH);
}

QRect FinalSegmentDelegate::starRect(const QRect& rowRect)
{
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row 400 wide
    // starting at 0 it is 399, so the star covers 356 to 383 and leaves 16 pixels free. Painting,
    // clicks, tooltips and the keyboard button all use this one rectangle.
    return QRect(rowRect.right() - kRowPadH - kStarSize + 1, rowRect.top() + 4, kStarSize, kStarSize);
}

QSize FinalSegmentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view keeps the heights it asked for; this lays the row's text out once per call.
    const int width = option.rect.width() > 0 ? option.rect.width() : m_view->viewport()->width();
    QTextLayout layout(rowText(index), kit::appThemeOf(m_view).font(13));
    const qreal height = layoutText(layout, textWidth(width));
    // Never lower than the star needs, 28 + 8 = 36, even when the text is a single line. The text
    // height is rounded up so that a fraction of a pixel is not cut off the last line.
    return QSize(width, std::max<int>(kStarSize + 8, static_cast<int>(std::ceil(height)) + 2 * kRowPadV));
}

void FinalSegmentDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const kit::AppTheme& theme = kit::appThemeOf(m_view);
    const kit::AppColors& colors = kit::appColorsOf(m_view);
    const QRect r = option.rect;
    const bool isKey = index.data(FinalTranscriptModel::IsKeyRole).toBool();
    const int speakerId = index.data(FinalTranscriptModel::SpeakerIdRole).toInt();
    const QColor speaker = shared::speakerColor(speakerId);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (isKey) {
        painter->fillRect(r, kit::withOpacity(kAmber, 0.08));
    }
    // A final just arrived from the stream starts in a stronger amber and fades to its background.
    const QVariant shownAt = index.data(FinalTranscriptModel::ShownAtRole);
    if (shownAt.isValid()) {
        const qint64 age = platform::appClock().nowMs() - shownAt.toLongLong();
        if (age < kHighlightMs) {
            const qreal t = static_cast<qreal>(age) / kHighlightMs;
            // The glow is laid over the starred background, so that background's strength is taken
            // off first and both kinds of row start near 0.30. At 100 ms, half way, a plain row
            // gets 0.15 and a starred one 0.11 on top of its 0.08; at 200 ms nothing is added, so
            // the fade ends without a jump.
            const qreal base = isKey ? 0.08 : 0.0;
            painter->fillRect(r, kit::withOpacity(kAmber, (0.30 - base) * (1 - t)));
        }
    }
    if (isKey) {
        // Painted after the translucent fills so the stripe keeps its full colour while the row
        // glows.
        painter->fillRect(QRect(r.left(), r.top(), 2, r.height()), kAmber700);
    }
    painter->fillRect(QRectF(r.left(), r.bottom() + 0.5, r.width(), 0.5), colors.border);

    painter->setFont(theme.monoFont(11));
    painter->setPen(colors.secondaryText);
    const QRect timeRect(r.left() + kRowPadH, r.top() + kRowPadV, kTimeColumn, 20);
    painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter,
                      core::formatHms(index.data(FinalTranscriptModel::StartMsRole).toLongLong()));
    painter->setPen(Qt::NoPen);
    painter->setBrush(speaker);
    painter->drawEllipse(QRectF(r.left() + kRowPadH + kTimeColumn + 4, r.top() + kRowPadV + 6.5, 7, 7));

    const QString name = namePrefix(index);
    QTextLayout layout(rowText(index), theme.font(13));
    QTextLayout::FormatRange nameRange;
    nameRange.start = 0;
    // Measured on the prefix as built, so the isolating characters and the colon are counted. The
    // two ranges then meet exactly and cover the whole text, leaving no character without a
    // colour.
    nameRange.length = static_cast<int>(name.size());
    nameRange.format.setForeground(speaker);
    nameRange.format.setFontWeight(QFont::Medium);
    QTextLayout::FormatRange bodyRange;
    bodyRange.start = nameRange.length;
    bodyRange.length = static_cast<int>(layout.text().size()) - nameRange.length;
    bodyRange.format.setForeground(colors.primaryText);
    // Set before the lines are laid out, because the medium weight changes the width of the name
    // and with it where the lines break.
    layout.setFormats({nameRange, bodyRange});
    layoutText(layout, textWidth(r.width()));
    layout.draw(painter, QPointF(r.left() + textLeft(), r.top() + kRowPadV));

    // Keyboard focus counts as hovering, so a user moving through the rows by keys sees the star
    // that Enter would press.
    const bool hovered = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (hovered || isKey) {
        const QRect star = starRect(r);
        kit::paintAppIcon(*painter, QRectF(star.center().x() - 8, star.center().y() - 8, 16, 16),
                          isKey ? kit::AppIcon::star : kit::AppIcon::starOutline,
                          isKey ? kAmber700 : colors.secondaryText);
    }
    painter->restore();
}

bool FinalSegmentDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Acts on the release of the left button inside the star. The event is consumed there even
    // with no callback set, so the base class doesn't see it; everything else is passed on.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            starRect(option.rect).contains(mouse->position().toPoint())) {
            if (m_onStar) {
                m_onStar(index.data(FinalTranscriptModel::SegmentIdRole).toString());
            }
            return true;
        }
    }
    // The star works although the view has no edit triggers, because Qt offers mouse events to the
    // delegate before it considers opening an editor.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool FinalSegmentDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && starRect(option.rect).contains(event->pos())) {
        const bool isKey = index.data(FinalTranscriptModel::IsKeyRole).toBool();
        QToolTip::showText(event->globalPos(), starName(isKey), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- finals ----------------------------------------------------------------------------------------

FinalTranscriptPane::FinalTranscriptPane(std::function<void(QString)> onStar, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("final-transcript-pane"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    m_stack = new QStackedLayout(this);
    m_stack->setStackingMode(QStackedLayout::StackOne);

    m_empty = kit::createPlainLabel(QStringLiteral("等待转写…"), theme.font(13), colors.secondaryText, this);
    m_empty->setObjectName(QStringLiteral("final-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // Must stay the first widget added: onFinals() picks the pages by number, 0 for this hint and
    // 1 for the list.
    m_stack->addWidget(m_empty);

    auto* holder = new QWidget(this);
    m_list = new FinalTranscriptView(holder);
    m_list->setObjectName(QStringLiteral("final-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setKeepBottom(m_autoFollow);
    kit::applySlimScrollBar(m_list);
    m_model = new FinalTranscriptModel(this);
    // The view does not take ownership of a delegate; this one lives as long as the list because
    // the list is its parent. It gets its own copy of the callback, and the keyboard path below
    // calls the same one.
    m_list->setItemDelegate(new FinalSegmentDelegate(m_list, onStar));
    m_list->setModel(m_model);
    // By keys: the arrows go through the rows, Right reaches a row's star, Enter presses it.
    kit::PaintedList::install(m_list, QStringLiteral("实时转写"),
                              {.rowText = [model = m_model](int row) { return spokenRow(model->index(row)); },
                               .buttons =
                                   [list = m_list, model = m_model](int row) {
                                       // The rectangle is worked out each time it is asked for,
                                       // since a row's place in the view changes as the list
                                       // scrolls.
                                       const QModelIndex index = model->index(row);
                                       return QList<kit::PaintedRowButton>{
                                           {starName(index.data(FinalTranscriptModel::IsKeyRole).toBool()),
                                            FinalSegmentDelegate::starRect(list->visualRect(index))}};
                                   },
                               .pressButton =
                                   [model = m_model, onStar](int row, int /*button*/) {
                                       if (onStar) {
                                           onStar(model->segmentAt(row).segmentId);
                                       }
                                   }});
    // Wheel turns reach the viewport or the scroll bar, keys reach the list, and the holder is
    // watched for its size. A filter sees an event before the widget handles it, so the user's
    // scroll is marked before the bar moves.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_list->verticalScrollBar()->installEventFilter(this);
    holder->installEventFilter(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(m_list);
    m_stack->addWidget(holder);

    kit::AppButtonLook look;
    look.minHeight = 32;
    // A child of the holder but not in its layout, so it floats over the list; setAutoFollow()
    // places it by hand.
    m_toBottom = createAppButton(kit::AppButtonStyle::tonal, QStringLiteral("回到底部"), holder, look);
    m_toBottom->setObjectName(QStringLiteral("final-scroll-to-bottom"));
    m_toBottom->setIcon(kit::appIcon(kit::AppIcon::arrowDownward, colors.primaryText, 16));
    m_toBottom->hide();
    connect(m_toBottom, &QPushButton::clicked, this, [this] {
        // Following is switched on first, which hides the button at once and lets rows that arrive
        // during the animation count as followed.
        setAutoFollow(true);
        scrollToEnd(true);
    });

    // Repaints while a new row's highlight fades.
    m_highlight = new QVariantAnimation(this);
    // Runs 20 ms longer than the glow, so that a repaint still comes after the glow has ended.
    m_highlight->setDuration(static_cast<int>(kHighlightMs) + 20);
    m_highlight->setStartValue(0.0);
    m_highlight->setEndValue(1.0);
    connect(m_highlight, &QVariantAnimation::valueChanged, this, [this] { repaintGlowingRows(); });

    // The animation runs from where the view was towards the end as it is at each step, so rows
    // that arrive meanwhile join the same animation instead of starting another.
    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(200);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    m_scroll->setStartValue(0.0);
    m_scroll->setEndValue(1.0);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        QScrollBar* bar = m_list->verticalScrollBar();
        const double progress = value.toDouble();
        // The maximum is read again at every step. Starting from 100 with a maximum of 500, half
        // way is 300; if new rows raise the maximum to 700, the same progress gives 400, and the
        // last step lands on the new end.
        bar->setValue(m_scrollFrom +
                      static_cast<int>(std::lround((bar->maximum() - m_scrollFrom) * progress)));
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScrolled(); });
    connect(m_list->verticalScrollBar(), &QScrollBar::sliderPressed, this,
            [this] { m_userScrolling = true; });
    connect(m_list->verticalScrollBar(), &QScrollBar::sliderReleased, this,
            [this] { m_userScrolling = false; });

    auto& container = platform::providers();
    // Labels are set before the first finals are applied below, so the rows that are already there
    // start with their speakers' names.
    m_model->setSpeakerLabels(
        shared::speakerLabelMap(shared::selectSpeakers(container.read(shared::speakersProvider))));
    m_speakers = container.watch(shared::speakersProvider, [this](const shared::SpeakersViewState& state) {
        m_model->setSpeakerLabels(shared::speakerLabelMap(shared::selectSpeakers(state)));
    });
    m_transcript = container.watch(liveTranscriptProvider, [this](const TranscriptViewState& state) {
        onFinals(state, platform::providers().notifier(liveTranscriptProvider).lastFinalsChange());
    });
    // Takes in the finals that exist when the pane is created. A reset with row -1 neither glows
    // nor is announced, and since the count starts at 0 the view jumps to the end without
    // animation.
    onFinals(container.read(liveTranscriptProvider), {FinalsChange::Kind::reset, -1});
}

FinalTranscriptPane::~FinalTranscriptPane() = default;

void FinalTranscriptPane::onFinals(const TranscriptViewState& state, FinalsChange change)
{
    m_model->apply(state.finals, change);
    if (change.kind == FinalsChange::Kind::appended && change.row >= 0 && change.row < m_model->rowCount()) {
        // Read out as it comes, wherever the focus is.
        kit::announceNotification(this, spokenRow(m_model->index(static_cast<int>(change.row))));
    }
    if (change.kind == FinalsChange::Kind::appended || change.kind == FinalsChange::Kind::replaced) {
        // Glows are kept by row number, which holds only while rows are appended or replaced. Any
        // other change apart from none may move rows, so it drops them all.
        m_glowing.append({change.row, platform::appClock().nowMs()});
        // Started again for each new row, so the last one to arrive fades to its end too.
        m_highlight->stop();
        // Starting an animation that is already running does nothing, so without the stop a row
        // that arrives late in a run would lose its repaints before its glow had ended.
        m_highlight->start();
    } else if (change.kind != FinalsChange::Kind::none) {
        m_glowing.clear();
    }
    if (state.finals.isEmpty()) {
        m_lastCount = 0;
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    // Only a growing count scrolls; a replaced row leaves the view where it is. The count is
    // stored at the end even when it has shrunk, so the next added row is noticed.
    if (m_lastCount < state.finals.size() && m_autoFollow && !m_scrollQueued) {
        // One scroll per turn of the event loop however many finals a burst brings.
        const bool wasEmpty = m_lastCount == 0;
        m_scrollQueued = true;
        QPointer<FinalTranscriptPane> self(this);
        QTimer::singleShot(0, this, [self, wasEmpty] {
            if (self) {
                self->m_scrollQueued = false;
                // Checked again because the user may have scrolled away between the queueing and
                // this call.
                if (self->m_autoFollow) {
                    self->scrollToEnd(!wasEmpty);
                }
            }
        });
    }
    m_lastCount = state.finals.size();
}

void FinalTranscriptPane::repaintGlowingRows()
{
    const qint64 now = platform::appClock().nowMs();
    // A row is painted once more after its fade has ended, which leaves it on its own background.
    m_glowing.removeIf([now](const auto& glow) { return now - glow.second > 2 * kHighlightMs; });
    for (const auto& [row, since] : m_glowing) {
        m_list->viewport()->update(m_list->visualRect(m_model->index(static_cast<int>(row))));
    }
}

bool FinalTranscriptPane::settled() const
{
    // The glow's animation and the list's own measuring count as well as scrolling, so true means
    // that none of these is still changing the view.
    return !m_scrollQueued && m_scroll->state() != QAbstractAnimation::Running &&
           m_highlight->state() != QAbstractAnimation::Running && !m_list->measuring();
}

void FinalTranscriptPane::scrollToEnd(bool animate)
{
    QScrollBar* bar = m_list->verticalScrollBar();
    if (!animate) {
        // A running animation would otherwise move the bar back towards its own path at its next
        // step.
        m_scroll->stop();
        bar->setValue(bar->maximum());
        return;
    }
    if (m_scroll->state() == QAbstractAnimation::Running) {
        return; // already heading for the end, wherever it is now
    }
    m_scrollFrom = bar->value();
    m_scroll->start();
}

void FinalTranscriptPane::onScrolled()
{
    QScrollBar* bar = m_list->verticalScrollBar();
    const bool atBottom = bar->maximum() - bar->value() < kFollowSlack;
    // Reaching the end turns following on whoever moved the bar, but only the user can turn it
    // off. The pane's own animation passes through positions far from the end, and new rows raise
    // the maximum; neither may be taken for the user leaving.
    if (atBottom != m_autoFollow && (atBottom || m_userScrolling)) {
        setAutoFollow(atBottom);
    }
}

void FinalTranscriptPane::setAutoFollow(bool follow)
{
    m_autoFollow = follow;
    m_list->setKeepBottom(follow);
    if (!follow) {
        // Otherwise the animation would go on pulling the view to the end against the user's
        // scroll.
        m_scroll->stop();
    }
    m_toBottom->setVisible(!follow);
    if (!follow) {
        // The size has to be settled first, as the position is counted back from the right and
        // bottom edges. In a holder of 600 by 400, a button of 100 by 32 lands at 476, 352.
        m_toBottom->adjustSize();
        QWidget* holder = m_toBottom->parentWidget();
        m_toBottom->move(holder->width() - m_toBottom->width() - 24,
                         holder->height() - m_toBottom->height() - 16);
        m_toBottom->raise();
    }
}

bool FinalTranscriptPane::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched != m_list) {
            break;
        }
        [[fallthrough]];
    case QEvent::Wheel:
        // A wheel turn, or a key moving through the rows, is the user's scroll; it is over once its
        // scrolling has been applied.
        m_userScrolling = true;
        // Set to the slider's state rather than to false, so a wheel turn or key during a drag
        // does not end the drag's mark.
        QTimer::singleShot(0, this,
                           [this] { m_userScrolling = m_list->verticalScrollBar()->isSliderDown(); });
        break;
    case QEvent::Resize:
        // The view keeps its own place (the end while following); the button stays in its corner.
        if (watched == m_toBottom->parentWidget() && !m_autoFollow) {
            // Following is already off here; the call is repeated for its placing of the button.
            setAutoFollow(false);
        }
        break;
    default:
        break;
    }
    // Nothing is consumed by the cases above: the watched widget still gets its wheel turn, key or
    // resize.
    return QWidget::eventFilter(watched, event);
}

// ---- drafts ----------------------------------------------------------------------------------------

// A draft's text. The strip's layout asks every line's height for a few widths each time a line
// comes or goes; each is measured once for its text, so a strip of many drafts is laid out without
// shaping all their texts again.
class DraftText final : public QLabel {
public:
    using QLabel::QLabel;

    // Text must be changed through here. QLabel::setText() is not virtual, and calling it directly
    // would leave heights measured for the old text.
    void showText(const QString& text)
    {
        setText(text);
        forget();
    }

    int heightForWidth(int width) const override
    {
        for (const Measure& measure : m_measures) {
            if (measure.width == width) {
                return measure.height;
            }
        }
        // A ring of four: the fifth different width overwrites the oldest entry. Repeated
        // questions about the same few widths are then answered without measuring, and the memory
        // used per line stays fixed.
        Measure& slot = m_measures[m_next];
        m_next = (m_next + 1) % m_measures.size();
        slot = {width, QLabel::heightForWidth(width)};
        return slot.height;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // These changes alter the height of unchanged text, so measures made before them no longer
        // hold.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange) {
            forget();
        }
        QLabel::changeEvent(event);
    }

private:
    struct Measure {
        // Marks an unused slot, as real widths are not negative.
        int width = -1;
        int height = 0;
    };

    void forget()
    {
        m_measures.fill(Measure{});
        m_next = 0;
    }

    mutable std::array<Measure, 4> m_measures{};
    mutable std::size_t m_next = 0;
};

DraftTranscriptPane::DraftTranscriptPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("draft-transcript-pane"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    m_stack = new QStackedLayout(this);
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("draft-empty"));
    auto* emptyRow = new QHBoxLayout(m_empty);
    emptyRow->addStretch(1);
    auto* wave = new QLabel(m_empty);
    wave->setPixmap(kit::appIcon(kit::AppIcon::graphicEq, colors.secondaryText, 14).pixmap(14, 14));
    emptyRow->addWidget(wave);
    emptyRow->addWidget(kit::createPlainLabel(QStringLiteral("正在聆听，转写草稿将实时出现在这里…"),
                                              theme.font(12), colors.secondaryText, m_empty));
    emptyRow->addStretch(1);
    m_stack->addWidget(m_empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lines lie on the page's own background, as the hint of the empty strip does.
    m_scroll->viewport()->setAutoFillBackground(false);
    kit::applySlimScrollBar(m_scroll);
    auto* lines = new QWidget(m_scroll);
    m_column = new QVBoxLayout(lines);
    m_column->setContentsMargins(16, 6, 16, 6);
    m_column->setSpacing(2);
    // Stays last in the column: applyDrafts() inserts each row at its draft's index, which always
    // falls before it.
    m_column->addStretch(1);
    m_scroll->setWidget(lines);
    lines->setAutoFillBackground(false); // setWidget turns it on, in the window's grey
    m_stack->addWidget(m_scroll);

    // On the app's clock, as the times the lines appeared.
    m_fades = new platform::AppTimer(this);
    connect(m_fades, &platform::AppTimer::timeout, this, [this] { stepFades(); });

    auto& container = platform::providers();
    m_transcript = container.watch(liveTranscriptProvider,
                                   [this](const TranscriptViewState& state) { takeDrafts(state.drafts); });
    m_drafts = container.read(liveTranscriptProvider).drafts;
    // Called directly rather than queued, so the strip already shows the current drafts when the
    // constructor returns.
    applyDrafts();
}

DraftTranscriptPane::~DraftTranscriptPane() = default;

void DraftTranscriptPane::takeDrafts(const QList<TranscriptSegment>& drafts)
{
    // Stored before the check for a queued call. That call reads m_drafts when it runs, so it
    // applies the newest list; storing after the check would lose every list but the first of a
    // burst.
    m_drafts = drafts;
    if (m_applyQueued) {
        return;
    }
    // The rest of a burst is already queued: it is handled before this, and the strip follows the
    // last of it in one go.
    m_applyQueued = true;
    QTimer::singleShot(0, this, [this] { applyDrafts(); });
}

DraftTranscriptPane::Line DraftTranscriptPane::makeLine(const TranscriptSegment& draft, qint64 nowMs)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    Line line;
    line.row = new QWidget(m_scroll->widget());
    auto* row = new QHBoxLayout(line.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    line.time = kit::createPlainLabel(QString(), theme.monoFont(11),
                                      kit::withOpacity(colors.secondaryText, 0.7), line.row);
    line.time->setFixedWidth(kTimeColumn);
    row->addWidget(line.time, 0, Qt::AlignTop);
    line.text = new DraftText(line.row);
    line.text->setTextFormat(Qt::PlainText);
    line.text->setFont(theme.font(13));
    // The colour goes into the palette, as this label is built directly and not by
    // createPlainLabel().
    QPalette palette = line.text->palette();
    palette.setColor(QPalette::WindowText, colors.secondaryText);
    line.text->setPalette(palette);
    line.text->setObjectName(QStringLiteral("draft-") + draft.segmentId);
    line.text->setWordWrap(true);
    row->addWidget(line.text, 1);
    line.shownAtMs = nowMs;
    auto* effect = new QGraphicsOpacityEffect(line.row);
    // Starts invisible; stepFades() raises the opacity from the line's arrival time.
    effect->setOpacity(0.0);
    line.row->setGraphicsEffect(effect);
    line.shown.startMs = -1; // so that the first showOn sets both labels
    return line;
}

void DraftTranscriptPane::showOn(Line& line, const TranscriptSegment& draft)
{
    // Each label is touched only when its value differs. A draft that comes again unchanged causes
    // no new layout and keeps the measured heights of its text.
    if (line.shown.startMs != draft.startMs) {
        line.time->setText(core::formatHms(draft.startMs));
    }
    if (line.shown.text != draft.text) {
        line.text->showText(draft.text);
    }
    line.shown = draft;
}

void DraftTranscriptPane::applyDrafts()
{
    m_applyQueued = false;
    const QList<TranscriptSegment>& drafts = m_drafts;
    // The lines of drafts gone (finished, or dropped with the others) go with them.
    QSet<QString> kept;
    kept.reserve(drafts.size());
    for (const TranscriptSegment& draft : drafts) {
        kept.insert(draft.segmentId);
    }
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (!kept.contains(it.key())) {
            m_column->removeWidget(it->row);
            // Deletes the labels and the opacity effect with the row, so the entry holding their
            // pointers is erased in the same step. An id still listed in m_fading is dropped by
            // stepFades() when it finds no line for it.
            delete it->row;
            it = m_lines.erase(it);
        } else {
            ++it;
        }
    }
    if (drafts.isEmpty()) {
        // Back to 0, which no strip with drafts can produce, so the next first draft scrolls
        // again.
        m_lastSignature = 0;
        m_fading.clear();
        m_fades->stop();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    const qint64 now = platform::appClock().nowMs();
    for (int i = 0; i < drafts.size(); ++i) {
        const TranscriptSegment& draft = drafts.at(i);
        auto found = m_lines.find(draft.segmentId);
        if (found == m_lines.end()) {
            found = m_lines.insert(draft.segmentId, makeLine(draft, now));
            m_fading.append(draft.segmentId);
        }
        showOn(*found, draft);
        // In order of first arrival, before the stretch that keeps them at the top.
        if (QLayoutItem* at = m_column->itemAt(i); at == nullptr || at->widget() != found->row) {
            m_column->removeWidget(found->row);
            m_column->insertWidget(i, found->row);
        }
        found->row->show();
    }
    m_stack->setCurrentWidget(m_scroll);
    // Run at once, so that lines made just now get their timer started.
    stepFades();
    // Changes when a line comes or goes or the last text changes length: three drafts with 42
    // characters in the last give 300042. A change in an earlier draft, or one that keeps the last
    // text's length, does not scroll the strip.
    const qint64 signature = drafts.size() * 100000 + drafts.last().text.size();
    if (signature != m_lastSignature) {
        m_lastSignature = signature;
        QPointer<QScrollArea> scroll(m_scroll);
        // Deferred so the layout can take in the new lines first; the maximum read right now would
        // still be the old one.
        QTimer::singleShot(0, this, [scroll] {
            if (scroll) {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
        });
    }
}

void DraftTranscriptPane::stepFades()
{
    const qint64 now = platform::appClock().nowMs();
    // Only the lines still fading, not every line the strip holds.
    m_fading.removeIf([&](const QString& id) {
        const auto found = m_lines.find(id);
        if (found == m_lines.end()) {
            return true; // gone with its draft
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(found->row->graphicsEffect());
        const qint64 shownFor = now - found->shownAtMs;
        if (effect == nullptr || shownFor >= kDraftFadeMs) {
            found->row->setGraphicsEffect(nullptr); // opaque now: painted without the effect
            return true;
        }
        // At 100 ms the opacity is 100 / 400 = 0.25. A clock reading earlier than the arrival is
        // held at 0 instead of going negative.
        effect->setOpacity(static_cast<double>(std::max<qint64>(0, shownFor)) / kDraftFadeMs);
        return false;
    });
    const bool fading = !m_fading.isEmpty();
    // Left alone when already active, so calls from applyDrafts() during a burst do not keep
    // restarting the interval and holding back the next step.
    if (fading && !m_fades->isActive()) {
        m_fades->start(kFadeFrameMs, true);
    } else if (!fading) {
        m_fades->stop();
    }
}

} // namespace norvale::capture
