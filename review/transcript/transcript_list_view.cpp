/*
 * Shows the transcript rows in a scrolling list and turns mouse moves, keys and scroll requests
 * into hook calls or a new scroll position. The delegate paints the rows and handles clicks,
 * asking this view which row is hovered, under the keys or locked by a running replace. Hover
 * takes a detour: a mouse move only calls the hook, and the highlight changes when
 * setHoveredSegmentId is called. Since row heights may be estimates, a scroll is aimed after
 * measuring the rows about its target, animated, and then settled against the heights found on the
 * way.
 */
#include "review/transcript/transcript_list_view.h"

#include "core/utils/format.h"
#include "kit/app_theme.h"
#include "platform/desktop/motion_preference.h"
#include "review/transcript/transcript_row_delegate.h"
#include "review/transcript/transcript_rows_model.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace norvale::review {

namespace {

constexpr int kListMargin = 12;
const QString kEditName = QStringLiteral("编辑该段（或直接点击段落）");

// The start (0, 0) is implied, and the segment takes two control points and the end. The second
// control point is already at full height, so the scroll slows down towards its target.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

TranscriptListView::TranscriptListView(bool inlineMode, TranscriptRowsModel* model, Hooks hooks,
                                       QWidget* parent)
    : QListView(parent), m_inline(inlineMode), m_model(model), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("transcript-list"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setViewportMargins(kListMargin, kListMargin, kListMargin, kListMargin);
    setMouseTracking(inlineMode);
    // Mouse moves arrive at the viewport, and without tracking they would come only while a button
    // is held. The side panel has no hover, so it does without.
    viewport()->setMouseTracking(inlineMode);
    viewport()->setAutoFillBackground(false);
    kit::applySlimScrollBar(this);
    verticalScrollBar()->setSingleStep(24);
    // The delegate connects to the model's reset in its constructor. Slots run in the order they
    // were connected, so creating it before setModel makes it drop its row heights before the view
    // handles the same reset. The offset handler below is connected after setModel and so runs
    // last, on the new rows.
    m_delegate = new TranscriptRowDelegate(this);
    setItemDelegate(m_delegate);
    setModel(model);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_savedOffset = verticalScrollBar()->value(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { keepOffsetAcrossReset(); });
    connect(model, &TranscriptRowsModel::rowsContentChanged, this, [this] {
        m_savedOffset = verticalScrollBar()->value();
        keepOffsetAcrossReset();
    });
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kScrollMs);
    m_animation->setEasingCurve(easeOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    // The signal comes when the animation reaches its end, not when stop() cuts it short, so a
    // scroll replaced by a newer one is not settled.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { settleScroll(); });
    installKeys();
}

void TranscriptListView::installKeys()
{
    kit::PaintedList::install(
        this, QStringLiteral("会议转写"),
        {.rowText = [this](int row) { return spokenRow(row); },
         .buttons = [this](int row) { return rowButtons(row); },
         .pressButton =
             [this](int row, int button) {
                 const core::SegmentRecord* found = m_model->segmentAt(row);
                 // The buttons are worked out afresh on each press, since a star may have changed
                 // or an editor opened since the list was last read; an index that no longer fits
                 // is ignored.
                 const QList<kit::PaintedRowButton> buttons = rowButtons(row);
                 if (found == nullptr || button < 0 || button >= buttons.size()) {
                     return;
                 }
                 const core::SegmentRecord segment = *found; // the hooks may replace the rows
                 // The star's name depends on its state while the edit button's name is fixed, so
                 // the edit name is what tells the two apart.
                 const bool star = buttons.at(button).name != kEditName;
                 if (star && m_hooks.toggleStar) {
                     m_hooks.toggleStar(segment);
                 } else if (!star && m_hooks.startEditing) {
                     m_hooks.startEditing(segment);
                 }
             },
         .activateRow =
             [this](int row) {
                 // What a click on the row does: the main pane opens its editor.
                 const core::SegmentRecord* found = m_model->segmentAt(row);
                 // These are the conditions the delegate puts on a mouse click: main pane, no
                 // replace running, and no editor already sitting in the row.
                 if (found != nullptr && m_inline && !m_replacing &&
                     indexWidget(m_model->index(row)) == nullptr && m_hooks.startEditing) {
                     const core::SegmentRecord segment = *found;
                     m_hooks.startEditing(segment);
                 }
             }});
}

// Gap rows and rows with an open editor offer nothing. The order counts, because pressButton gets
// an index into this list: in the main pane 0 is the star and 1 the edit button, which is missing
// during a replace. The rectangles are in viewport coordinates, as they come from visualRect.
QList<kit::PaintedRowButton> TranscriptListView::rowButtons(int row) const
{
    QList<kit::PaintedRowButton> buttons;
    const core::SegmentRecord* segment = m_model->segmentAt(row);
    const QModelIndex index = m_model->index(row);
    if (segment == nullptr || indexWidget(index) != nullptr) {
        return buttons;
    }
    const TranscriptRowDelegate::Geometry geometry = m_delegate->geometryFor(visualRect(index));
    const bool starred = m_model->isStarred(segment->segmentId);
    // The main pane offers both on every row (the keys' row shows them); the side panel only the
    // star of a starred segment.
    if (m_inline || starred) {
        buttons.append(
            {starred ? QStringLiteral("取消重点标记") : QStringLiteral("标记为会议重点"), geometry.star});
    }
    if (m_inline && !m_replacing) {
        buttons.append({kEditName, geometry.edit});
    }
    return buttons;
}

QString TranscriptListView::spokenRow(int row) const
{
    if (const core::SegmentRecord* segment = m_model->segmentAt(row)) {
        QString text = core::formatHms(segment->startMs) + QLatin1Char(' ') +
                       m_model->data(m_model->index(row), Qt::DisplayRole).toString();
        if (m_model->isStarred(segment->segmentId)) {
            text += QStringLiteral("（会议重点）");
        }
        return text;
    }
    // A row without a segment is a gap only if it exists, so the range is checked before std::get
    // takes the gap out.
    if (row >= 0 && row < m_model->rowCount()) {
        return TranscriptRowDelegate::gapText(std::get<core::NetworkGap>(m_model->rowAt(row)));
    }
    return {};
}

// Gives none when no painted list is installed on this view or when its row is not a segment, such
// as a gap.
std::optional<QString> TranscriptListView::keyboardSegmentId() const
{
    const kit::PaintedList* keys = kit::PaintedList::of(this);
    const core::SegmentRecord* segment = keys != nullptr ? m_model->segmentAt(keys->keyboardRow()) : nullptr;
    return segment != nullptr ? std::optional<QString>(segment->segmentId) : std::nullopt;
}

TranscriptListView::~TranscriptListView() = default;

void TranscriptListView::keepOffsetAcrossReset()
{
    // The refreshed rows replace the old ones in place: the list keeps its offset.
    doItemsLayout();
    // The layout has to come first, because it sets the bar's range for the new rows. The bar
    // clamps the value, so if the list became shorter it ends at its bottom.
    verticalScrollBar()->setValue(m_savedOffset);
}

void TranscriptListView::setHoveredSegmentId(const std::optional<QString>& segmentId)
{
    if (segmentId == m_hovered) {
        return;
    }
    const std::optional<QString> previous = m_hovered;
    m_hovered = segmentId;
    // Both the row left and the row entered are touched, and only after m_hovered has its new
    // value, so whatever reads the state in response sees the new one.
    if (previous) {
        m_model->touchSegment(*previous);
    }
    if (m_hovered) {
        m_model->touchSegment(*m_hovered);
    }
}

// Only stores the id. Painting and clicks go by the row's index widget, not by this value.
void TranscriptListView::setEditingSegmentId(const std::optional<QString>& segmentId)
{
    m_editing = segmentId;
}

void TranscriptListView::setReplacing(bool replacing)
{
    if (replacing == m_replacing) {
        return;
    }
    m_replacing = replacing;
    // Every row's edit button depends on this flag, so the whole viewport is redrawn.
    viewport()->update();
}

// A starred segment shows its star in both modes; otherwise the star appears only in the main
// pane, on the row under the mouse or the keys. An empty optional equals no id, so with neither
// present nothing matches.
bool TranscriptListView::starShown(const QString& segmentId) const
{
    if (m_model->isStarred(segmentId)) {
        return true;
    }
    return m_inline && (m_hovered == segmentId || keyboardSegmentId() == segmentId);
}

bool TranscriptListView::editShown(const QString& segmentId) const
{
    return m_inline && (m_hovered == segmentId || keyboardSegmentId() == segmentId) && !m_replacing;
}

// Splits the key into a part and a segment id: "transcript-edit-s7" is the edit button of segment
// "s7". An unknown prefix or id gives an empty rectangle. The star's place is returned whether or
// not the star is shown at the moment.
QRect TranscriptListView::keyRect(const QString& key) const
{
    static const QString segPrefix = QStringLiteral("transcript-seg-");
    static const QString starPrefix = QStringLiteral("transcript-key-");
    static const QString editPrefix = QStringLiteral("transcript-edit-");
    QString id;
    enum { row, star, edit } part = row;
    if (key.startsWith(segPrefix)) {
        id = key.mid(segPrefix.size());
    } else if (key.startsWith(starPrefix)) {
        id = key.mid(starPrefix.size());
        part = star;
    } else if (key.startsWith(editPrefix)) {
        id = key.mid(editPrefix.size());
        part = edit;
    } else {
        return {};
    }
    const int index = m_model->rowOfSegment(id);
    if (index < 0) {
        return {};
    }
    const QRect rect = visualRect(m_model->index(index));
    // An empty row rectangle has to leave here, since geometryFor would still compute buttons of
    // full size from it.
    if (rect.isEmpty() || part == row) {
        return rect;
    }
    if (indexWidget(m_model->index(index)) != nullptr) {
        return {};
    }
    const TranscriptRowDelegate::Geometry geometry = m_delegate->geometryFor(rect);
    if (part == star) {
        return geometry.star;
    }
    return m_inline ? geometry.edit : QRect();
}

bool TranscriptListView::isScrolling() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

int TranscriptListView::alignedOffset(int index)
{
    // The rows about the target are measured first, so its place and its neighbours' are exact.
    const int around = std::max(20, viewport()->height() / 20);
    // A viewport 600 px high measures 30 rows on either side of the target, a smaller one at least
    // 20; measureRows clamps the range to the rows there are.
    const bool measured = m_delegate->measureRows(index - around, index + around);
    // Changed heights, or a relayout the delegate has queued but not yet run, would leave
    // visualRect with outdated places.
    if (measured || m_delegate->relayoutPending()) {
        doItemsLayout();
    }
    QScrollBar* bar = verticalScrollBar();
    const QRect rect = visualRect(m_model->index(index));
    // visualRect counts from the top of the viewport, so the bar's value is added to get the place
    // in the content. With the bar at 1000, a row at 500 and a viewport of 600, the offset is 1500
    // and the result 1500 - 180 = 1320.
    const int offset = bar->value() + rect.top();
    return std::clamp(static_cast<int>(std::lround(offset - kScrollAlignment * viewport()->height())),
                      bar->minimum(), bar->maximum());
}

bool TranscriptListView::scrollToSegment(const QString& segmentId)
{
    const int index = m_model->rowOfSegment(segmentId);
    if (index < 0) {
        return false;
    }
    // Only a layout still pending is done here: the places of all rows are known without one.
    executeDelayedItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() <= 0) {
        return false;
    }
    // The id is kept rather than the row number, because the rows may be replaced while the
    // animation runs; settleScroll looks the row up again.
    m_scrollSegmentId = segmentId;
    const int target = alignedOffset(index);
    m_scrollTarget = target;
    m_animation->stop();
    // With reduced motion, or with no distance to go, no animation starts, so the settling is done
    // here directly.
    if (platform::reduceMotionEnabled() || target == bar->value()) {
        bar->setValue(target);
        settleScroll();
        return true;
    }
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(target);
    m_animation->start();
    return true;
}

void TranscriptListView::settleScroll()
{
    const int index = m_model->rowOfSegment(m_scrollSegmentId);
    // The segment may have gone while the list was scrolling.
    if (index < 0) {
        return;
    }
    // Rows drawn for the first time on the way may have changed their height: meet the target again.
    for (int round = 0; round < 3; ++round) {
        const int target = alignedOffset(index);
        m_scrollTarget = target;
        // Each round measures, aims and moves again, and stops as soon as the bar already stands
        // on the target. The limit of three keeps heights that go on changing from holding it
        // here.
        if (target == verticalScrollBar()->value()) {
            break;
        }
        verticalScrollBar()->setValue(target);
        // Draw the rows now in view at once, so their measured heights are known.
        const int first = indexAt(QPoint(0, 0)).row();
        // This row is -1 when the rows end above the bottom of the viewport. The 50 rows taken
        // instead are cut to the real count by measureRows.
        const int last = indexAt(QPoint(0, viewport()->height() - 1)).row();
        if (first >= 0) {
            m_delegate->measureRows(first, last >= 0 ? last : first + 50);
        }
    }
}

// The signal makes the view lay its rows out again and ask for the new size; a row that is out of
// range, such as -1, is ignored.
void TranscriptListView::rowHeightChanged(int row)
{
    if (row >= 0 && row < m_model->rowCount()) {
        Q_EMIT m_delegate->sizeHintChanged(m_model->index(row));
    }
}

void TranscriptListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    if (!m_inline) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    const core::SegmentRecord* segment = index.isValid() ? m_model->segmentAt(index.row()) : nullptr;
    const std::optional<QString> hovered =
        segment != nullptr ? std::optional<QString>(segment->segmentId) : std::nullopt;
    // Gaps and empty space count as no segment. The hook is called only when the segment differs
    // from m_hovered, not for every move within a row.
    if (hovered != m_hovered && m_hooks.hover) {
        m_hooks.hover(hovered);
    }
}

bool TranscriptListView::viewportEvent(QEvent* event)
{
    // Once the mouse is outside no further move arrives to end the hover, so leaving the viewport
    // reports none.
    if (event->type() == QEvent::Leave && m_inline && m_hovered && m_hooks.hover) {
        m_hooks.hover(std::nullopt);
    }
    return QListView::viewportEvent(event);
}

} // namespace norvale::review
