#include "kit/widgets/form_field_decoration.h"

#include "kit/app_theme.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvale::kit {

namespace {

constexpr int kLabelInset = 10; // from the outline's left end to the label
constexpr int kLabelGap = 4;    // free outline on each side of the label
// Where QLineEdit draws its text (and its placeholder) inside its rectangle: 2 pixels in from each
// side, 1 from the top.
constexpr QMargins kLineEditTextInset{2, 1, 2, 1};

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
        .hintWraps = false,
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
    auto* line = qobject_cast<QLineEdit*>(m_editor);
    if (line != nullptr && m_decoration.hintWraps) {
        // The hint lies over the editor in one cell, as tall as its lines; the editor keeps its one
        // line at the top, where the hint's first line reads. The cell keeps the hint's height while
        // there is text, so the field does not jump at the first key.
        auto* cell = new QGridLayout();
        cell->setContentsMargins(0, 0, 0, 0);
        cell->addWidget(m_editor, 0, 0, Qt::AlignTop);
        m_wrappedHint = new QLabel(this);
        m_wrappedHint->setObjectName(m_editor->objectName() + QStringLiteral("-hint"));
        m_wrappedHint->setTextFormat(Qt::PlainText);
        m_wrappedHint->setWordWrap(true);
        m_wrappedHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_wrappedHint->setContentsMargins(kLineEditTextInset);
        m_wrappedHint->setFont(m_editor->font());
        m_wrappedHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy = m_wrappedHint->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_wrappedHint->setSizePolicy(policy);
        cell->addWidget(m_wrappedHint, 0, 0);
        layout->addLayout(cell, 1);
        connect(line, &QLineEdit::textChanged, this, &DecoratedField::refreshWrappedHint);
    } else {
        layout->addWidget(m_editor, 1);
    }
    if (line != nullptr && m_decoration.hintShrinks && !m_decoration.hintWraps) {
        connect(line, &QLineEdit::textChanged, this, [this] { update(); });
    }
    m_editor->installEventFilter(this);
    // A font the page set on the editor stays; otherwise the editor takes the field's. Qt gives an
    // editor with a style sheet of its own (as below) no font from parents without one, so the
    // editor of a form built before it is put in its page would keep the application's font, with
    // its line laid out in one font and placed by the metrics of another.
    m_followsFont = !m_editor->testAttribute(Qt::WA_SetFont);
    followFont();
    // The field's fill is the only background: under a style sheet of an ancestor (a card) Qt's
    // style-sheet style would otherwise paint the editor's own white box inside it. An editor framed
    // again (a list rebuilt around the same field) keeps one copy of the rule.
    const auto seeThrough = [](QWidget* target, const QString& rule) {
        if (!target->styleSheet().contains(rule)) {
            target->setStyleSheet(target->styleSheet() + rule);
        }
    };
    if (line != nullptr) {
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

int DecoratedField::lineReach() const
{
    if (qobject_cast<const QLineEdit*>(m_editor) == nullptr) {
        return 0;
    }
    return std::max(0, std::min(m_decoration.contentPadding.top(), m_decoration.contentPadding.bottom()));
}

void DecoratedField::followFont()
{
    if (m_followsFont && m_editor->testAttribute(Qt::WA_SetFont) && m_editor->font() != m_givenFont) {
        m_followsFont = false; // the page has given the editor a font of its own since
    }
    if (!m_followsFont) {
        return;
    }
    m_editor->setFont(font());
    m_givenFont = m_editor->font();
}

void DecoratedField::fitLineReach()
{
    auto* line = qobject_cast<QLineEdit*>(m_editor);
    if (line == nullptr) {
        return;
    }
    // The editor centres its line in its height: as much taller above as below, the line stays put
    // and the room it may draw in grows into the padding.
    line->setMinimumHeight(line->sizeHint().height() + 2 * lineReach());
}

void DecoratedField::applyDecoration()
{
    const QMargins& padding = m_decoration.contentPadding;
    const int reach = lineReach();
    layout()->setContentsMargins(padding.left(), padding.top() + labelBand() - reach, padding.right(),
                                 padding.bottom() - reach);
    fitLineReach();
    if (m_wrappedHint != nullptr) {
        // The hint's first line where the editor's line is.
        m_wrappedHint->setContentsMargins(kLineEditTextInset + QMargins(0, reach, 0, reach));
    }
    QPalette palette = m_editor->palette();
    // With the hint in its own label, or drawn by the field, the editor keeps its placeholder for
    // assistive tools, unseen.
    palette.setColor(QPalette::PlaceholderText, m_wrappedHint != nullptr || shrinksHint()
                                                    ? QColor(Qt::transparent)
                                                    : m_decoration.hintColor);
    m_editor->setPalette(palette);
    if (m_wrappedHint != nullptr) {
        QPalette hintPalette = m_wrappedHint->palette();
        hintPalette.setColor(QPalette::WindowText, m_decoration.hintColor);
        m_wrappedHint->setPalette(hintPalette);
        m_wrappedHint->setText(m_decoration.hint);
        refreshWrappedHint();
    }
    if (auto* line = qobject_cast<QLineEdit*>(m_editor)) {
        line->setPlaceholderText(m_decoration.hint);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor)) {
        plain->setPlaceholderText(m_decoration.hint);
    } else if (auto* rich = qobject_cast<QTextEdit*>(m_editor)) {
        rich->setPlaceholderText(m_decoration.hint);
    }
    // A screen reader reads the field by its label, or by its hint where that is all it has: as the
    // field's name, which stays while text is typed (a placeholder goes). A name the page gave wins.
    const QString name = m_decoration.label.isEmpty() ? m_decoration.hint : m_decoration.label;
    if (m_editor->accessibleName().isEmpty() || m_editor->accessibleName() == m_givenName) {
        m_editor->setAccessibleName(name);
        m_givenName = name;
    }
    update();
}

void DecoratedField::refreshWrappedHint()
{
    if (m_wrappedHint == nullptr) {
        return;
    }
    // As QLineEdit shows its placeholder: while there is no text and nothing being composed.
    const auto* line = static_cast<const QLineEdit*>(m_editor);
    m_wrappedHint->setVisible(!m_decoration.hint.isEmpty() && line->text().isEmpty() && !m_composing);
}

bool DecoratedField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::FontChange) {
        // The prefix and a wrapped hint are drawn in the editor's font.
        for (QLabel* label : {m_prefix, m_wrappedHint}) {
            if (label != nullptr) {
                label->setFont(m_editor->font());
            }
        }
        fitLineReach();
    } else if (watched == m_editor &&
               (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        update();
    } else if (watched == m_editor && event->type() == QEvent::InputMethod &&
               (m_wrappedHint != nullptr || shrinksHint())) {
        m_composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        refreshWrappedHint();
        update();
    } else if (watched == m_editor && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
               shrinksHint()) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void DecoratedField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        followFont();
    }
    QWidget::changeEvent(event);
}

void DecoratedField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_editor->isEnabled()) {
        m_editor->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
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
    // A shrinking hint lies where the editor, which draws none, would draw its placeholder.
    const QRect hintArea = shrunkHintArea();
    if (!hintArea.isEmpty()) {
        painter.setFont(shownHintFont());
        painter.setPen(m_decoration.hintColor);
        painter.drawText(
            hintArea,
            static_cast<int>(QStyle::visualAlignment(m_editor->layoutDirection(), Qt::AlignLeft)) |
                Qt::AlignVCenter | Qt::TextSingleLine,
            m_decoration.hint);
    }
}

bool DecoratedField::shrinksHint() const
{
    return m_decoration.hintShrinks && !m_decoration.hintWraps &&
           qobject_cast<QLineEdit*>(m_editor) != nullptr;
}

QFont DecoratedField::shownHintFont() const
{
    QFont font = m_editor->font();
    if (!shrinksHint()) {
        return font;
    }
    const int room = m_editor->width() - kLineEditTextInset.left() - kLineEditTextInset.right();
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (int px = size; px >= kMinHintPixelSize; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(m_decoration.hint) <= room) {
            break;
        }
    }
    return font;
}

QRect DecoratedField::shrunkHintArea() const
{
    const auto* line = qobject_cast<const QLineEdit*>(m_editor);
    if (!shrinksHint() || line == nullptr || m_decoration.hint.isEmpty() || !line->text().isEmpty() ||
        m_composing || !line->isVisible()) {
        return {};
    }
    return line->geometry().marginsRemoved(kLineEditTextInset);
}

} // namespace norvale::kit
