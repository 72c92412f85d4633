#include "review/todos/todo_list_model.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/painted_list.h"
#include "kit/row_key_role.h"
#include "review/todos/todo_due_date.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace norvale::review {

namespace {

constexpr int kCardSideInset = 0;
constexpr int kCardGap = 8;
constexpr qreal kCardRadius = 12;

QString cardKey(const TodoGroup& group, qsizetype item)
{
    return QStringLiteral("todo-item-%1-%2").arg(group.meetingId).arg(item);
}

// Up to `maxLines` lines of `text` in `width`, the last cut with an ellipsis.
QStringList wrapped(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The line break is worked out when the width is set, so textLength is meaningful only
        // after this call.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the whole rest of the text, not just its wrapped part,
            // so that elidedText has something to cut. With two lines allowed, a text needing
            // three gives its first line whole and the remainder shortened to `width`.
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    layout.endLayout();
    return lines;
}

// An item card as a screen reader reads it: what is to be done, by whom, until when, how urgent.
QString spokenItem(const core::ActionItem& item, bool overdue)
{
    // A full card reads like 写周报，甲，截止 3月5日（已逾期），优先级 高. An empty owner or priority drops out
    // together with its comma, while the deadline part is kept in every case.
    QString text = item.text;
    if (!item.owner.isEmpty()) {
        text += QStringLiteral("，") + item.owner;
    }
    text += QStringLiteral("，截止 ") + item.due;
    if (overdue) {
        text += QStringLiteral("（已逾期）");
    }
    if (!item.priority.isEmpty()) {
        text += QStringLiteral("，优先级 ") + item.priority;
    }
    return text;
}

} // namespace

TodoListView::TodoListView(std::function<void(const QModelIndex&)> open, QWidget* parent) : QListView(parent)
{
    setModel(new TodoListModel(this));
    // Nothing here filters by row kind, so the callback must tell headers from cards itself if it
    // treats them differently.
    connect(this, &QListView::clicked, this, [open](const QModelIndex& index) { open(index); });
    // Both callbacks look up the index anew from the row number, so they keep working after
    // setGroups resets the model, when a stored QModelIndex would be invalid.
    kit::PaintedList::install(
        this, QStringLiteral("我的待办"),
        {.rowText =
             [this](int row) { return model()->index(row, 0).data(Qt::AccessibleTextRole).toString(); },
         .activateRow = [this, open](int row) { open(model()->index(row, 0)); }});
}

QString todoGroupSubtitle(const TodoGroup& group)
{
    // The day is the local one, so a meeting near midnight is listed under the date the user saw.
    // The result looks like 2025-03-05 · 3 项待办.
    const QDate date = QDateTime::fromMSecsSinceEpoch(group.groupDate).toLocalTime().date();
    return QStringLiteral("%1 · %2 项待办")
        .arg(date.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(group.items.size());
}

TodoListModel::TodoListModel(QObject* parent) : QAbstractListModel(parent) {}

void TodoListModel::setGroups(QList<TodoGroup> groups, const QDateTime& now)
{
    // Rows hold indices into m_groups, so both are replaced inside one reset. A view reading
    // between the two steps could otherwise follow an old row into the new groups.
    beginResetModel();
    m_groups = std::move(groups);
    m_rows.clear();
    // Counts one header for each group plus the items: groups of 3 and 1 items need 2 + 4 = 6
    // rows.
    qsizetype total = m_groups.size();
    for (const TodoGroup& group : m_groups) {
        total += group.items.size();
    }
    m_rows.reserve(std::size_t(total));
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        // A header has no item, which -1 marks. Code must check the kind before it uses the item
        // index.
        m_rows.push_back(Row{RowKind::header, g, -1});
        const TodoGroup& group = m_groups[g];
        for (qsizetype i = 0; i < group.items.size(); ++i) {
            // Overdue is decided once, against the `now` passed in. A card does not turn overdue
            // at midnight by itself; that takes another setGroups call.
            m_rows.push_back(Row{RowKind::item, g, i, isOverdue(group.items[i].due, now)});
        }
    }
    endResetModel();
}

int TodoListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TodoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size())) {
        return {};
    }
    const Row& r = m_rows[std::size_t(index.row())];
    const TodoGroup& group = m_groups[r.group];
    switch (role) {
    case kit::kRowKeyRole:
        return r.kind == RowKind::header ? QStringLiteral("todo-group-") + group.meetingId
                                         : cardKey(group, r.item);
    case kindRole:
        return int(r.kind);
    case meetingIdRole:
        return group.meetingId;
    case Qt::DisplayRole:
        return r.kind == RowKind::header ? group.meetingTitle : group.items[r.item].text;
    case Qt::AccessibleTextRole:
        return r.kind == RowKind::header
                   ? group.meetingTitle + QStringLiteral("，") + todoGroupSubtitle(group)
                   : spokenItem(group.items[r.item], r.overdue);
    case deadlineKeyRole:
        // Headers answer with an invalid QVariant, which tells a caller that the row has no
        // deadline to address.
        return r.kind == RowKind::item ? cardKey(group, r.item) + QStringLiteral("-deadline") : QVariant();
    case overdueRole:
        return r.overdue;
    case highPriorityRole:
        // The kind test has to come first: && then keeps a header's -1 from being used as an
        // index.
        return r.kind == RowKind::item && group.items[r.item].priority == QStringLiteral("高");
    default:
        return {};
    }
}

// ---- delegate ------------------------------------------------------------------------------------

TodoListDelegate::TodoListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize TodoListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = TodoListModel::RowKind(index.data(TodoListModel::kindRole).toInt());
    // The height depends on the row kind alone, not on the text, so the card has to fit its
    // content into a fixed space.
    return {option.rect.width(), kind == TodoListModel::RowKind::header ? kHeaderHeight : kCardHeight};
}

void TodoListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TodoListModel*>(index.model());
    if (model == nullptr) {
        return;
    }
    const TodoListModel::Row& row = model->row(index.row());
    const TodoGroup& group = model->groups()[row.group];
    // The helpers change pen, font and render hints on a painter shared with other rows, so its
    // state is put back afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.kind == TodoListModel::RowKind::header) {
        paintHeader(painter, option, group);
    } else {
        paintCard(painter, option, group.items[row.item], row.overdue);
    }
    painter->restore();
}

void TodoListDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                   const TodoGroup& group) const
{
    const auto* view = qobject_cast<const QWidget*>(option.widget);
    const kit::AppTheme& theme = kit::appThemeOf(view);
    const kit::AppColors& colors = kit::appColorsOf(view);
    const QRect area = option.rect.adjusted(kCardSideInset, 8, -kCardSideInset, -4);
    if (option.state & QStyle::State_MouseOver) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(area), 8, 8);
        painter->fillPath(shape, kit::withOpacity(theme.scheme.onSurface, 0.04));
    }
    const QRect inner = area.adjusted(8, 0, -8, 0);
    const QFont subtitleFont = theme.font(12);
    const QString subtitle = todoGroupSubtitle(group);
    const int subtitleWidth = QFontMetrics(subtitleFont).horizontalAdvance(subtitle);
    const QFont titleFont = theme.font(15, QFont::DemiBold);
    // The subtitle keeps its full width and the title gives way. With 300 pixels inside and a
    // subtitle of 120, the title gets 300 - 120 - 12 = 168, and in a very narrow view 0 instead of
    // a negative width.
    const int titleRoom = std::max(0, inner.width() - subtitleWidth - 12);
    const QString title = QFontMetrics(titleFont).elidedText(group.meetingTitle, Qt::ElideRight, titleRoom);
    // Measured after the cut, so the subtitle follows 12 pixels behind the visible title instead
    // of sitting at the right edge.
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title);
    painter->setFont(titleFont);
    painter->setPen(colors.text);
    painter->drawText(QRect(inner.left(), inner.top(), titleRoom, inner.height()),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    painter->setFont(subtitleFont);
    painter->setPen(colors.secondaryText);
    painter->drawText(QRect(inner.left() + titleWidth + 12, inner.top(), subtitleWidth + 2, inner.height()),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, subtitle);
}

void TodoListDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option,
                                 const core::ActionItem& item, bool overdue) const
{
    const auto* view = qobject_cast<const QWidget*>(option.widget);
    const kit::AppTheme& theme = kit::appThemeOf(view);
    const kit::AppColors& colors = kit::appColorsOf(view);
    // The gap to the next card is part of this row's height, so the rows touch while the cards do
    // not.
    const QRect card = option.rect.adjusted(kCardSideInset, 0, -kCardSideInset, -kCardGap);
    QPainterPath shape;
    // A pen one pixel wide centred on half-pixel coordinates covers whole pixels, which keeps the
    // straight edges sharp under antialiasing.
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter->fillPath(shape, theme.scheme.surface);
    // The hover tint lies over the surface but under the border, which is drawn afterwards and
    // keeps its colour.
    if (option.state & QStyle::State_MouseOver) {
        painter->fillPath(shape, kit::withOpacity(theme.scheme.onSurface, 0.04));
    }
    painter->setPen(QPen(colors.border, 1));
    painter->drawPath(shape);

    // The empty circle.
    const int iconSize = 20;
    const QRectF circle(card.left() + 14, card.top() + 14, iconSize, iconSize);
    kit::paintAppIcon(*painter, circle, kit::AppIcon::circleOutline, colors.secondaryText);

    // The chevron and the priority chip at the right end.
    const QRectF chevron(card.right() - 14 - 16, card.center().y() - 8, 16, 16);
    kit::paintAppIcon(*painter, chevron, kit::AppIcon::chevronRight, colors.secondaryText);
    const bool high = item.priority == QStringLiteral("高");
    const QColor chipColor = high ? theme.scheme.error : colors.secondaryText;
    const QFont chipFont = theme.font(12, QFont::DemiBold);
    // The right end is laid out from the edge inwards: the chevron, 8 pixels, then the chip. A
    // priority text 12 pixels wide makes a chip of 28, with 8 of padding on each side.
    const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(item.priority) + 16;
    const QRectF chip(chevron.left() - 8 - chipWidth, card.center().y() - 11, chipWidth, 22);
    QPainterPath pill;
    pill.addRoundedRect(chip, 11, 11);
    painter->fillPath(pill, kit::withOpacity(chipColor, 0.15));
    painter->setFont(chipFont);
    painter->setPen(chipColor);
    painter->drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, item.priority);

    // The text, at most two lines, and the owner with the deadline under it.
    const int left = int(circle.right()) + 12;
    // The text column is what remains between circle and chip. For a card at x = 0 the circle ends
    // at 34, so the text starts at 46; a chip starting at 300 leaves 300 - 12 - 46 = 242.
    const int width = std::max(0, int(chip.left()) - 12 - left);
    const QFont textFont = theme.font(14, QFont::DemiBold);
    const QStringList lines = wrapped(item.text, textFont, width, 2);
    const int lineHeight = QFontMetrics(textFont).height();
    painter->setFont(textFont);
    painter->setPen(colors.text);
    // Lines are stacked from the top, so a one-line text stays up here and is not centred.
    int y = card.top() + 10;
    for (const QString& line : lines) {
        painter->drawText(QRect(left, y, width, lineHeight),
                          Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, line);
        y += lineHeight;
    }

    const QFont metaFont = theme.font(12);
    const QFont dueFont = theme.font(12, overdue ? QFont::Bold : QFont::Normal);
    const QString dueLabel = QStringLiteral(" · 截止 ");
    // The label and the deadline are measured in their own fonts, because an overdue deadline is
    // drawn bold and may need more room than the normal weight.
    const int dueWidth = QFontMetrics(metaFont).horizontalAdvance(dueLabel) +
                         QFontMetrics(dueFont).horizontalAdvance(item.due) + 2;
    // The owner is shortened before the deadline: with a width of 242 and 120 for the deadline
    // part, the owner gets at most 122.
    const int ownerRoom = std::max(0, width - dueWidth);
    const QString owner = QFontMetrics(metaFont).elidedText(item.owner, Qt::ElideRight, ownerRoom);
    const int ownerWidth = QFontMetrics(metaFont).horizontalAdvance(owner);
    // Measured up from the card's bottom, so this line stays in place whether the text above takes
    // one line or two.
    const int metaTop = card.bottom() - 8 - QFontMetrics(metaFont).height();
    const int metaHeight = QFontMetrics(metaFont).height();
    painter->setFont(metaFont);
    painter->setPen(colors.secondaryText);
    painter->drawText(QRect(left, metaTop, ownerWidth + 1, metaHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      owner);
    // Owner, label and deadline are drawn one after another because font and colour change between
    // them. With an empty owner the label starts at the left edge of the column.
    const int labelLeft = left + ownerWidth;
    const int labelWidth = QFontMetrics(metaFont).horizontalAdvance(dueLabel);
    painter->drawText(QRect(labelLeft, metaTop, labelWidth + 1, metaHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      dueLabel);
    painter->setFont(dueFont);
    painter->setPen(overdue ? theme.scheme.error : colors.secondaryText);
    // The deadline gets the rest of the column: 242 less an owner of 40 and a label of 50 leaves
    // 152.
    painter->drawText(
        QRect(labelLeft + labelWidth, metaTop, std::max(0, width - ownerWidth - labelWidth), metaHeight),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item.due);
}

} // namespace norvale::review
