#include "kit/dialog_card.h"

#include "kit/app_theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::kit {

namespace {

constexpr int kPadding = 24;
constexpr int kTitleGap = 16;
constexpr int kButtonsGap = 24;

} // namespace

DialogCard::DialogCard(const QString& title, QWidget* body, QWidget* parent)
    : QFrame(parent), m_body(body), m_surface(appThemeOf(parent).scheme.surface),
      m_radius(appThemeOf(parent).dialogRadius)
{
    const AppTheme& theme = appThemeOf(parent);
    setObjectName(QStringLiteral("app-dialog"));
    setMaximumWidth(theme.dialogWidth);
    // Holds the focus when the dialog opens (its keys: Escape, Enter); not a Tab stop of its own,
    // where nothing would show it has the focus.
    setFocusPolicy(Qt::ClickFocus);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, theme.scheme.surface);
    surface.setColor(QPalette::Base, theme.scheme.surface);
    setPalette(surface);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_layout->setSpacing(0);
    // The card's height comes from heightForWidth (through the overlay), not from the minimum sizes
    // of wrapped labels, which assume a narrow width.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);

    setAccessibleName(title);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("app-dialog-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(theme.font(theme.dialogTitlePixelSize, QFont::DemiBold));
    m_layout->addWidget(m_title);
    m_layout->addSpacing(kTitleGap);

    // The body is as high as its content; the card gives it less (and it scrolls) only when the
    // window is too low for the whole dialog.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("app-dialog-body"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applySlimScrollBar(m_scroll);
    m_body->setParent(m_scroll);
    m_scroll->setWidget(m_body);
    // The body lies on the card's own surface. Made beside a widget with a style sheet (a list
    // row), it was polished with the application's palette, and the fill setWidget turns on would
    // draw a band of that grey behind the text.
    m_body->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFixedHeight(0);
    // The scroll area's fixed height hides the body's changes of size from the card's layout: a
    // line shown in the body grows the card (up to what the window holds) instead of scrolling.
    m_body->installEventFilter(this);
    m_layout->addWidget(m_scroll);
    m_layout->addSpacing(kButtonsGap);

    m_buttonRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    m_layout->addWidget(m_buttonRow);
}

void DialogCard::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    if (event->reason() != Qt::OtherFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        return;
    }
    // Opened: not on the card, which a screen reader reads as a frame with no name.
    for (QWidget* widget : m_body->findChildren<QWidget*>()) {
        const bool field =
            (qobject_cast<QLineEdit*>(widget) != nullptr && !static_cast<QLineEdit*>(widget)->isReadOnly()) ||
            (qobject_cast<QPlainTextEdit*>(widget) != nullptr &&
             !static_cast<QPlainTextEdit*>(widget)->isReadOnly()) ||
            (qobject_cast<QTextEdit*>(widget) != nullptr && !static_cast<QTextEdit*>(widget)->isReadOnly());
        if (field && widget->isVisibleTo(this) && widget->isEnabled()) {
            widget->setFocus(event->reason());
            return;
        }
    }
    const QList<QPushButton*> buttons =
        m_buttonRow->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (!buttons.isEmpty()) {
        QPushButton* main = buttons.last();
        if (main->isVisibleTo(this) && main->isEnabled() &&
            !main->property("appButtonDestructive").toBool()) {
            main->setFocus(event->reason());
        }
    }
}

void DialogCard::addButton(QPushButton* button)
{
    button->setParent(m_buttonRow);
    m_buttonRow->layout()->addWidget(button);
}

void DialogCard::setSafeButton(QPushButton* safe)
{
    m_safe = safe;
    // The card's focus (the overlay gives it when the dialog opens) is the safe button's.
    setFocusProxy(safe);
}

void DialogCard::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A focused button that let the key through (no one pressed it on its own) is the one
        // meant; otherwise the safe button, else the main one.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QPushButton* pressed = focused != nullptr && isAncestorOf(focused) ? focused : m_safe.data();
        if (pressed == nullptr) {
            const QList<QPushButton*> buttons =
                m_buttonRow->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
            pressed = buttons.isEmpty() ? nullptr : buttons.last();
        }
        if (pressed != nullptr) {
            if (pressed->isEnabled() && pressed->isVisibleTo(this) && !event->isAutoRepeat()) {
                pressed->click();
            }
            event->accept();
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

int DialogCard::bodyHeightFor(int width) const
{
    const int inner = width - 2 * kPadding;
    return m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
}

int DialogCard::chromeHeightFor(int width) const
{
    const int inner = width - 2 * kPadding;
    return 2 * kPadding + m_title->heightForWidth(inner) + kTitleGap + kButtonsGap +
           m_buttonRow->sizeHint().height();
}

int DialogCard::heightForWidth(int width) const
{
    return chromeHeightFor(width) + bodyHeightFor(width);
}

QSize DialogCard::sizeHint() const
{
    const int width = maximumWidth();
    return {width, heightForWidth(width)};
}

bool DialogCard::event(QEvent* event)
{
    const bool handled = QFrame::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        // After the overlay has fitted the card to its new height.
        fitBody();
    }
    return handled;
}

bool DialogCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && event->type() == QEvent::LayoutRequest) {
        // Once the body's own layout has taken the change.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    return QFrame::eventFilter(watched, event);
}

void DialogCard::fitBody()
{
    const int available = height() - chromeHeightFor(width());
    m_scroll->setFixedHeight(std::max(0, std::min(bodyHeightFor(width()), available)));
}

void DialogCard::resizeEvent(QResizeEvent* event)
{
    fitBody();
    QFrame::resizeEvent(event);
}

void DialogCard::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(shape, m_surface);
}

QLabel* createDialogText(const QString& text, QWidget* context)
{
    const AppTheme& theme = appThemeOf(context);
    QLabel* label = createPlainLabel(text, theme.font(theme.dialogContentPixelSize),
                                     theme.scheme.onSurfaceVariant, context);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace norvale::kit
