#include "kit/widgets/form_field_decoration.h"

#include "kit/app_theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace norvale::shell {

namespace {

constexpr int kLabelInset = 10; // from the outline's left end to the label
constexpr int kLabelGap = 4;    // free outline on each side of the label

void makeTransparent(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
    widget->setAutoFillBackground(false);
}

} // namespace

FieldBorder idleFieldBorder(const QWidget* context)
{
    return FieldBorder{0.5, appThemeOf(context).scheme.outline, 10};
}

FieldBorder focusedFieldBorder(const QWidget* context)
{
    return FieldBorder{1.5, appThemeOf(context).scheme.primary, 10};
}

InputDecoration formFieldDecoration(const QWidget* context, const QString& hint, const QString& label)
{
    const AppTheme& theme = appThemeOf(context);
    const QColor secondary = appColorsOf(context).secondaryText;
    return InputDecoration{
        .label = label,
        .hint = hint,
        .prefix = QString(),
        .labelFont = theme.font(13),
        .labelColor = secondary,
        .hintColor = secondary,
        .fillColor = theme.scheme.surface,
        .contentPadding = QMargins(12, 12, 12, 12),
        .enabledBorder = idleFieldBorder(context),
        .focusedBorder = focusedFieldBorder(context),
    };
}

InputDecoration compactFieldDecoration(const QWidget* context, const QString& hint)
{
    InputDecoration decoration = formFieldDecoration(context, hint, QString());
    decoration.contentPadding = QMargins(10, 6, 10, 6);
    return decoration;
}

DecoratedField::DecoratedField(QWidget* editor, InputDecoration decoration, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_decoration(std::move(decoration))
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    if (!m_decoration.prefix.isEmpty()) {
        m_prefix = new QLabel(m_decoration.prefix, this);
        m_prefix->setTextFormat(Qt::PlainText);
        m_prefix->setObjectName(m_editor->objectName() + QStringLiteral("-prefix"));
        m_prefix->setFont(m_editor->font());
        QPalette palette = m_prefix->palette();
        palette.setColor(QPalette::WindowText, m_decoration.hintColor);
        m_prefix->setPalette(palette);
        layout->addWidget(m_prefix);
    }
    layout->addWidget(m_editor, 1);
    m_editor->installEventFilter(this);
    // The field's fill is the only background: under a style sheet of an ancestor (a card) Qt's
    // style-sheet style would otherwise paint the editor's own white box inside it. An editor framed
    // again (a list rebuilt around the same field) keeps one copy of the rule.
    const auto seeThrough = [](QWidget* target, const QString& rule) {
        if (!target->styleSheet().contains(rule)) {
            target->setStyleSheet(target->styleSheet() + rule);
        }
    };
    if (auto* line = qobject_cast<QLineEdit*>(m_editor)) {
        line->setFrame(false);
        line->setTextMargins(0, 0, 0, 0);
        makeTransparent(line);
        seeThrough(line, QStringLiteral(" QLineEdit { background: transparent; border: none; padding: 0; }"));
    } else if (auto* area = qobject_cast<QAbstractScrollArea*>(m_editor)) {
        area->setFrameShape(QFrame::NoFrame);
        const QString type = qobject_cast<QPlainTextEdit*>(area) != nullptr ? QStringLiteral("QPlainTextEdit")
                             : qobject_cast<QTextEdit*>(area) != nullptr
                                 ? QStringLiteral("QTextEdit")
                                 : QStringLiteral("QAbstractScrollArea");
        seeThrough(area, QStringLiteral(" %1 { background: transparent; border: none; }").arg(type));
        makeTransparent(area);
        makeTransparent(area->viewport());
        if (auto* plain = qobject_cast<QPlainTextEdit*>(area)) {
            plain->document()->setDocumentMargin(0);
        } else if (auto* rich = qobject_cast<QTextEdit*>(area)) {
            rich->document()->setDocumentMargin(0);
        }
    }
    m_focused = m_editor->hasFocus();
    applyDecoration();
}

void DecoratedField::setDecoration(InputDecoration decoration)
{
    m_decoration = std::move(decoration);
    applyDecoration();
}

const FieldBorder& DecoratedField::currentBorder() const
{
    return m_focused ? m_decoration.focusedBorder : m_decoration.enabledBorder;
}

int DecoratedField::labelBand() const
{
    return m_decoration.label.isEmpty() ? 0 : QFontMetrics(m_decoration.labelFont).height() / 2;
}

void DecoratedField::applyDecoration()
{
    const QMargins& padding = m_decoration.contentPadding;
    layout()->setContentsMargins(padding.left(), padding.top() + labelBand(), padding.right(),
                                 padding.bottom());
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::PlaceholderText, m_decoration.hintColor);
    m_editor->setPalette(palette);
    if (auto* line = qobject_cast<QLineEdit*>(m_editor)) {
        line->setPlaceholderText(m_decoration.hint);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor)) {
        plain->setPlaceholderText(m_decoration.hint);
    } else if (auto* rich = qobject_cast<QTextEdit*>(m_editor)) {
        rich->setPlaceholderText(m_decoration.hint);
    }
    update();
}

bool DecoratedField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void DecoratedField::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const FieldBorder& border = currentBorder();
    const qreal half = border.width / 2;
    const QRectF outline = QRectF(rect()).adjusted(half, labelBand() + half, -half, -half);
    QPainterPath shape;
    shape.addRoundedRect(outline, border.radius, border.radius);
    if (m_decoration.fillColor.alpha() > 0) {
        painter.fillPath(shape, m_decoration.fillColor);
    }

    QRectF labelRect;
    if (!m_decoration.label.isEmpty()) {
        const QFontMetricsF metrics(m_decoration.labelFont);
        labelRect = QRectF(outline.left() + kLabelInset, 0,
                           metrics.horizontalAdvance(m_decoration.label) + 2 * kLabelGap, metrics.height());
    }
    painter.save();
    if (!labelRect.isNull()) {
        // The outline is interrupted where the label sits on it.
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath notch;
        notch.addRect(labelRect);
        painter.setClipPath(clip.subtracted(notch));
    }
    painter.setPen(QPen(border.color, border.width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();

    if (!labelRect.isNull()) {
        painter.setFont(m_decoration.labelFont);
        painter.setPen(m_decoration.labelColor);
        painter.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine, m_decoration.label);
    }
}

} // namespace norvale::shell
