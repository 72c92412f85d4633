/*
 * Paints the transcript rows, gives the list their heights, and handles clicks and tooltips.
 * Laying out every text would be slow, so a height is first estimated from the characters and
 * measured exactly once the row is painted or measureRows asks for it; a difference found while
 * painting queues a new layout. Heights are kept twice: by row number, dropped on a reset, and by
 * row key with a hash of the content, which outlasts resets. Both hold for one viewport width
 * only. Painting, clicks, tooltips and the list's buttons share geometryFor, so they agree on
 * where things are.
 */
#include "review/transcript/transcript_row_delegate.h"

#include "core/config/settings_view_notifier.h"
#include "core/utils/format.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/row_key_role.h"
#include "platform/state/provider_container.h"
#include "review/gaps/network_gaps.h"
#include "review/transcript/transcript_list_view.h"
#include "review/transcript/transcript_rows_model.h"
#include "shared/speakers/speaker_label_editor.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace norvale::review {

namespace {

// From the left a row holds the time, the speaker's dot and the text, which starts at 10 + 58 + 6
// + 7 + 8 = 89 px. A row of one line is 22 + 8 + 8 = 38 px high.
constexpr int kPadTop = 8;
constexpr int kPadBottom = 8;
constexpr int kPadLeft = 10;
constexpr int kPadRight = 6;
constexpr int kTimeWidth = 58;
constexpr int kDotSize = 7;
constexpr int kDotGap = 6;
constexpr int kTextGap = 8;
constexpr int kButton = 26;
constexpr int kButtonGap = 2;
constexpr int kTextPixels = 14;
constexpr int kTimePixels = 12;
constexpr int kMinLine = 22;
// The gap box.
constexpr int kGapMarginV = 4;
constexpr int kGapPadH = 10;
constexpr int kGapPadV = 8;
constexpr int kGapIcon = 16;
constexpr int kGapPixels = 13;

const QColor kStarColor(0xFF, 0xA0, 0x00);
const QColor kStarredBackground(0xFF, 0xC1, 0x07, 20); // 8 %

// Built on first use and kept, as are the fonts below, so measuring and painting work with the
// same fonts.
const kit::AppTheme& theme()
{
    static const kit::AppTheme built = kit::buildAppTheme();
    return built;
}

const QFont& textFont()
{
    static const QFont font = theme().font(kTextPixels);
    return font;
}

const QFont& gapFont()
{
    static const QFont font = theme().font(kGapPixels);
    return font;
}

const QFont& timeFont()
{
    static const QFont font = theme().monoFont(kTimePixels);
    return font;
}

// Lays the layout's text out in lines of `width`, broken at word boundaries or anywhere; returns
// the height of the lines.
qreal wrapLines(QTextLayout& layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The row reads left to right whatever its first letter: a right-to-left name or text keeps
    // its own order inside its isolate, never moving the rest of the row around it.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // Each line starts where the one before it ended, so a line made taller by a fallback font
        // pushes the next ones down by its own height.
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// Lays "<name>：<text>" out in `width`, the name and the text each isolated, so neither takes
// the other's direction; returns its height.
qreal layoutSegment(QTextLayout& layout, const QString& name, const QString& text, const QColor& nameColor,
                    int width)
{
    const QString prefix = core::isolateBidi(name) + QStringLiteral("：");
    QString whole = prefix + core::isolateBidi(text);
    // QTextLayout breaks lines at a line separator, not at a newline character. One character
    // replaces one, so the length of the prefix used below still holds.
    whole.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(whole);
    layout.setFont(textFont());
    QTextCharFormat nameFormat;
    nameFormat.setForeground(nameColor);
    nameFormat.setFontWeight(QFont::Medium);
    // The range covers the whole prefix, so the colon is coloured and weighted like the name.
    layout.setFormats({QTextLayout::FormatRange{0, static_cast<int>(prefix.size()), nameFormat}});
    return wrapLines(layout, width);
}

qreal layoutPlain(QTextLayout& layout, const QString& text, int width)
{
    layout.setText(text);
    layout.setFont(gapFont());
    return wrapLines(layout, width);
}

// The hint depends on a setting as well as on the gap, so the same gap can need another text and
// height after the setting changes.
QString gapHint(const core::NetworkGap& gap)
{
    const bool recording = platform::providers().read(core::settingsViewProvider).recordingEnabled;
    return networkGapHintText(formatGapDuration(gapSeconds(gap)), recording);
}

// Takes off both paddings, the icon and the 8 px after it: a width of 400 leaves 356. The floor of
// 40 keeps very narrow lists from getting a zero or negative width.
int gapTextWidth(int width)
{
    return std::max(40, width - 2 * kGapPadH - kGapIcon - 8);
}

} // namespace

TranscriptRowDelegate::TranscriptRowDelegate(TranscriptListView* view)
    : QStyledItemDelegate(view), m_view(view)
{
    TranscriptRowsModel* model = view->rowsModel();
    // Row numbers mean nothing after a reset, so these entries go. The heights kept by row key
    // stay, and rowHeight finds them again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_rows.clear();
        m_rows.resize(m_view->rowsModel()->rowCount());
    });
    connect(model, &TranscriptRowsModel::textsChanged, this,
            [this](int first, int last) { textsChanged(first, last); });
    // The model may already hold rows, for which no reset signal will come.
    m_rows.resize(model->rowCount());
}

void TranscriptRowDelegate::textsChanged(int first, int last)
{
    first = std::max(0, first);
    last = std::min(last, static_cast<int>(m_rows.size()) - 1);
    for (int row = first; row <= last; ++row) {
        RowHeight& kept = m_rows[row];
        // Only a row whose content really differs is forgotten, so a signal over a wide range does
        // not throw away good measurements.
        if (kept.known != Known::no && kept.textHash != contentHash(row)) {
            kept.known = Known::no;
        }
    }
}

// Called from paint, where a layout must not be started, so the signal waits for the event loop.
// The flag merges the corrections of many rows into one relayout. As the delegate is the context
// object, the call is dropped if it is destroyed first.
void TranscriptRowDelegate::relayoutSoon() const
{
    if (m_relayoutQueued) {
        return;
    }
    m_relayoutQueued = true;
    auto* self = const_cast<TranscriptRowDelegate*>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            // Cleared before the signal is sent, so a correction that comes up during the new
            // layout can queue the next one.
            self->m_relayoutQueued = false;
            const TranscriptRowsModel* model = self->m_view->rowsModel();
            if (model->rowCount() > 0) {
                // One signal relays out the whole list: the view lays out all rows anyway.
                Q_EMIT self->sizeHintChanged(model->index(0));
            }
        },
        Qt::QueuedConnection);
}

// Writes an exact height to both stores: under the row's key, where it survives a reset, and under
// its number for quick access. The hash must be that of the content measured, or an outdated
// height would later pass as valid.
void TranscriptRowDelegate::keepMeasured(int row, size_t hash, int height) const
{
    const QString key =
        m_view->rowsModel()->data(m_view->rowsModel()->index(row), kit::kRowKeyRole).toString();
    m_heights.insert(key, Measured{hash, height});
    if (row < m_rows.size()) {
        m_rows[row] = RowHeight{hash, height, Known::measured};
    }
}

int TranscriptRowDelegate::rowWidth() const
{
    return m_view->viewport()->width();
}

QString TranscriptRowDelegate::gapText(const core::NetworkGap& gap)
{
    return gapHint(gap);
}

// Works from the right edge inwards. For a row 500 px wide starting at 0, the edit button covers
// 468 to 493, the star 440 to 465, and the text runs from 89 for 343 px. The side panel has no
// edit button, so its star moves to 468 and the text gains 28 px.
TranscriptRowDelegate::Geometry TranscriptRowDelegate::geometryFor(const QRect& rowRect) const
{
    Geometry geometry;
    // Centres the button on the first line: it is 26 px high against 22, so it starts 2 px above
    // the text, 6 px below the row's top.
    const int buttonsTop = rowRect.top() + kPadTop + (kMinLine - kButton) / 2;
    int right = rowRect.right() - kPadRight;
    if (m_view->isInline()) {
        geometry.edit = QRect(right - kButton + 1, buttonsTop, kButton, kButton);
        right -= kButton + kButtonGap;
    }
    geometry.star = QRect(right - kButton + 1, buttonsTop, kButton, kButton);
    right -= kButton + kTextGap;
    const int textLeft = rowRect.left() + kPadLeft + kTimeWidth + kDotGap + kDotSize + kTextGap;
    // A very narrow row still gets 40 px of text, which then runs under the buttons.
    geometry.text = QRect(textLeft, rowRect.top() + kPadTop, std::max(40, right - textLeft + 1),
                          std::max(0, rowRect.height() - kPadTop - kPadBottom));
    return geometry;
}

// Covers what decides a row's height at a given width: the text and the speaker's name, or a gap's
// finished hint. Renaming a speaker thus makes the old height invalid too.
size_t TranscriptRowDelegate::contentHash(int row) const
{
    ++m_textWork;
    const TranscriptRowsModel* model = m_view->rowsModel();
    if (const core::SegmentRecord* segment = model->segmentAt(row)) {
        // Without the factor, a text equal to the name would cancel out to 0 under the exclusive
        // or.
        return qHash(segment->text) ^ (qHash(model->speakerName(segment->speaker)) * 31u);
    }
    return qHash(gapHint(std::get<core::NetworkGap>(model->rowAt(row))));
}

// Has to run before either store is read. Another width breaks the lines elsewhere, so every
// height is dropped; a changed row count only resizes the list, so that row numbers stay within
// it.
void TranscriptRowDelegate::dropOtherWidths(int width) const
{
    if (width != m_cacheWidth) {
        m_heights.clear();
        m_rows.fill(RowHeight{});
        m_cacheWidth = width;
    }
    const int count = m_view->rowsModel()->rowCount();
    if (m_rows.size() != count) {
        m_rows.resize(count);
    }
}

int TranscriptRowDelegate::measure(int row, int width) const
{
    ++m_textWork;
    const TranscriptRowsModel* model = m_view->rowsModel();
    QTextLayout layout;
    if (const core::SegmentRecord* segment = model->segmentAt(row)) {
        // Only the width is read from this geometry, so the height of 100 has no effect.
        const int textWidth = geometryFor(QRect(0, 0, width, 100)).text.width();
        const qreal textHeight =
            layoutSegment(layout, model->speakerName(segment->speaker), segment->text, Qt::black, textWidth);
        // The height is rounded up so the last line is not cut: 43.2 px of text give 44 + 16 = 60.
        return std::max(kMinLine, static_cast<int>(std::ceil(textHeight))) + kPadTop + kPadBottom;
    }
    const auto& gap = std::get<core::NetworkGap>(model->rowAt(row));
    const qreal textHeight = layoutPlain(layout, gapHint(gap), gapTextWidth(width));
    // The padding inside the box and the margin outside it add 24 px: a hint 17.5 px high gives 18
    // + 24 = 42, and a lower one still leaves room for the icon.
    return std::max(kGapIcon, static_cast<int>(std::ceil(textHeight))) + 2 * kGapPadV + 2 * kGapMarginV;
}

int TranscriptRowDelegate::estimate(int row, int width) const
{
    ++m_textWork;
    const TranscriptRowsModel* model = m_view->rowsModel();
    const core::SegmentRecord* segment = model->segmentAt(row);
    // Gap hints are laid out at once instead of guessed.
    if (segment == nullptr) {
        return measure(row, width);
    }
    const int textWidth = geometryFor(QRect(0, 0, width, 100)).text.width();
    const QString name = model->speakerName(segment->speaker);
    double advance = 0;
    int breaks = 0;
    for (const QString* part : {&name, &segment->text}) {
        for (const QChar c : *part) {
            if (c == QLatin1Char('\n')) {
                ++breaks;
            }
            // Characters from U+2E80 up, where the CJK blocks begin, count as a full 14 px, all
            // others as 7.7 px. Name, text and colon making 53 wide characters come to 742 px,
            // which at a text width of 343 is three lines.
            advance += c.unicode() >= 0x2E80 ? kTextPixels : kTextPixels * 0.55;
        }
    }
    advance += kTextPixels; // the colon
    // Every newline adds a whole line to those found by width. This may come out too high, which
    // the later measurement corrects.
    const int lines = std::max(1, static_cast<int>(std::ceil(advance / std::max(1, textWidth)))) + breaks;
    static const int lineHeight = QFontMetrics(textFont()).lineSpacing();
    return std::max(kMinLine, lines * lineHeight) + kPadTop + kPadBottom;
}

int TranscriptRowDelegate::rowHeight(int row) const
{
    const int width = rowWidth();
    dropOtherWidths(width);
    // A row the model does not have gets the height of a single line.
    if (row < 0 || row >= m_rows.size()) {
        return kMinLine + kPadTop + kPadBottom;
    }
    RowHeight& kept = m_rows[row];
    if (kept.known != Known::no) {
        return kept.height;
    }
    // First asked since a reset or a change of text: a height measured under the row's key before
    // the reset still holds when the text is the same.
    const QString key =
        m_view->rowsModel()->data(m_view->rowsModel()->index(row), kit::kRowKeyRole).toString();
    const size_t hash = contentHash(row);
    const auto found = m_heights.constFind(key);
    // The key alone is not enough, since the text or the name behind it may have changed since it
    // was measured.
    if (found != m_heights.cend() && found->textHash == hash) {
        kept = RowHeight{hash, found->height, Known::measured};
    } else {
        // The estimate is kept by row number only; the store by key takes nothing but measured
        // heights.
        kept = RowHeight{hash, estimate(row, width), Known::estimated};
    }
    return kept.height;
}

// Measures the rows from first to last that are still unknown or estimated, with the range clamped
// to the model. The result says whether a height differs from the one given out before. No layout
// is started here; that is left to the caller.
bool TranscriptRowDelegate::measureRows(int first, int last)
{
    const int width = rowWidth();
    dropOtherWidths(width);
    const TranscriptRowsModel* model = m_view->rowsModel();
    first = std::max(0, first);
    last = std::min(last, model->rowCount() - 1);
    bool changed = false;
    for (int row = first; row <= last; ++row) {
        if (m_rows[row].known == Known::measured) {
            continue;
        }
        // This call comes first because it fills in the content hash that keepMeasured stores
        // below, and because it may already find the exact height.
        const int before = rowHeight(row);
        if (m_rows[row].known == Known::measured) {
            continue; // found under its key
        }
        const int exact = measure(row, width);
        keepMeasured(row, m_rows[row].textHash, exact);
        changed = changed || exact != before;
    }
    return changed;
}

QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    const int width = rowWidth();
    // A row being edited is as high as its editor, and the stored text heights are left alone.
    if (QWidget* editor = m_view->indexWidget(index)) {
        return QSize(width, editor->sizeHint().height());
    }
    return QSize(width, rowHeight(index.row()));
}

void TranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const TranscriptRowsModel* model = m_view->rowsModel();
    const int row = index.row();
    const QRect rect = option.rect;
    const kit::AppColors& colors = kit::appColorsOf(m_view);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (m_view->indexWidget(index) == nullptr) {
        // Correct an estimated height once the row is drawn.
        const int width = rowWidth();
        dropOtherWidths(width);
        // Called for its effect: it makes sure the row has an entry with the current hash before
        // that hash is used.
        rowHeight(row);
        if (row < m_rows.size() && m_rows[row].known != Known::measured) {
            const int exact = measure(row, width);
            keepMeasured(row, m_rows[row].textHash, exact);
            // The comparison is with the rectangle the list laid out, not with the estimate. This
            // pass still paints into the old rectangle, and the queued layout puts it right.
            if (exact != rect.height()) {
                relayoutSoon();
            }
        }
    }

    const core::SegmentRecord* segment = model->segmentAt(row);
    if (segment == nullptr) {
        const auto& gap = std::get<core::NetworkGap>(model->rowAt(row));
        // Moving in by half a pixel puts the 1 px border on whole pixels, so it is not blurred
        // over two.
        const QRectF box =
            QRectF(rect.adjusted(0, kGapMarginV, 0, -kGapMarginV)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(colors.warningBorder, 1));
        painter->setBrush(colors.warningBackground);
        painter->drawRoundedRect(box, 10, 10);
        const QRect icon(rect.left() + kGapPadH, rect.top() + kGapMarginV + kGapPadV + 1, kGapIcon, kGapIcon);
        kit::paintAppIcon(*painter, icon, kit::AppIcon::cloudOff, colors.warningText);
        QTextLayout layout;
        layoutPlain(layout, gapHint(gap), gapTextWidth(rect.width()));
        painter->setPen(colors.warningText);
        // The icon's right() is its last pixel, so 9 more starts the text 8 px after the icon, at
        // 34 px from the left, as gapTextWidth assumes.
        layout.draw(painter, QPointF(icon.right() + 9, rect.top() + kGapMarginV + kGapPadV));
        painter->restore();
        return;
    }

    const bool starred = model->isStarred(segment->segmentId);
    const bool hovered = m_view->isInline() && (m_view->hoveredSegmentId() == segment->segmentId ||
                                                m_view->keyboardSegmentId() == segment->segmentId);
    // The star's tint goes before the hover's, so a starred row looks the same under the mouse.
    if (starred) {
        painter->fillRect(rect, kStarredBackground);
        painter->fillRect(QRect(rect.left(), rect.top(), 2, rect.height()), kStarColor);
    } else if (hovered) {
        QColor overlay = colors.primaryText;
        overlay.setAlphaF(0.04);
        painter->fillRect(rect, overlay);
    }
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colors.subtleDivider);
    // An open editor sits on the row and shows the content itself, so only the background and the
    // divider are painted beneath it.
    if (m_view->indexWidget(index) != nullptr) {
        painter->restore();
        return;
    }

    const Geometry geometry = geometryFor(rect);
    const QColor speaker = shared::speakerColor(segment->speaker);
    painter->setFont(timeFont());
    painter->setPen(colors.secondaryText);
    painter->drawText(QRect(rect.left() + kPadLeft, rect.top() + kPadTop, kTimeWidth, kMinLine),
                      Qt::AlignLeft | Qt::AlignVCenter, core::formatHms(segment->startMs));
    painter->setPen(Qt::NoPen);
    painter->setBrush(speaker);
    painter->drawEllipse(QRectF(rect.left() + kPadLeft + kTimeWidth + kDotGap,
                                rect.top() + kPadTop + (kMinLine - kDotSize) / 2.0, kDotSize, kDotSize));
    QTextLayout layout;
    layoutSegment(layout, model->speakerName(segment->speaker), segment->text, speaker,
                  geometry.text.width());
    // The pen colours the text after the prefix; the name keeps the speaker's colour from its own
    // format.
    painter->setPen(colors.primaryText);
    const qreal firstLine = layout.lineCount() > 0 ? layout.lineAt(0).height() : kMinLine;
    layout.draw(painter, QPointF(geometry.text.left(),
                                 geometry.text.top() + std::max(0.0, (kMinLine - firstLine) / 2)));

    if (m_view->starShown(segment->segmentId)) {
        kit::paintAppIcon(*painter, QRectF(geometry.star).adjusted(5, 5, -5, -5),
                          starred ? kit::AppIcon::star : kit::AppIcon::starOutline,
                          starred ? kStarColor : colors.secondaryText);
    }
    if (m_view->editShown(segment->segmentId)) {
        kit::paintAppIcon(*painter, QRectF(geometry.edit).adjusted(5, 5, -5, -5), kit::AppIcon::edit,
                          colors.secondaryText);
    }
    painter->restore();
}

// Acts on the release of the left button. The press and the double click are only taken, so the
// view does not handle them any further, and other buttons are left to it. A click on a gap or on
// a row with an editor is taken without effect.
bool TranscriptRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index)
{
    Q_UNUSED(model);
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const core::SegmentRecord* found = m_view->rowsModel()->segmentAt(index.row());
    if (found == nullptr || m_view->indexWidget(index) != nullptr) {
        return true;
    }
    if (!release) {
        return true;
    }
    const core::SegmentRecord segment = *found; // the hooks may replace the rows
    const Geometry geometry = geometryFor(option.rect);
    const QPoint at = mouse->position().toPoint();
    const TranscriptListView::Hooks& hooks = m_view->hooks();
    // The star is tested first because anywhere else in a main-pane row opens the editor. That
    // includes the edit button, which therefore needs no test of its own.
    if (m_view->starShown(segment.segmentId) && geometry.star.contains(at)) {
        if (hooks.toggleStar) {
            hooks.toggleStar(segment);
        }
        return true;
    }
    // The side panel reacts to nothing but a visible star, and during a replace no editor may
    // open.
    if (!m_view->isInline() || m_view->isReplacing()) {
        return true;
    }
    if (hooks.startEditing) {
        hooks.startEditing(segment);
    }
    return true;
}

bool TranscriptRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const core::SegmentRecord* segment = m_view->rowsModel()->segmentAt(index.row());
    if (segment == nullptr) {
        QToolTip::hideText();
        return true;
    }
    const Geometry geometry = geometryFor(option.rect);
    QString tip;
    // A button that is not shown gives no tip, even though its rectangle exists. Where neither
    // button is hit, any tip still open is hidden.
    if (m_view->starShown(segment->segmentId) && geometry.star.contains(event->pos())) {
        tip = m_view->rowsModel()->isStarred(segment->segmentId) ? QStringLiteral("取消重点标记")
                                                                 : QStringLiteral("标记为会议重点");
    } else if (m_view->editShown(segment->segmentId) && geometry.edit.contains(event->pos())) {
        tip = QStringLiteral("编辑该段（或直接点击段落）");
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), tip, view->viewport());
    }
    return true;
}

} // namespace norvale::review
