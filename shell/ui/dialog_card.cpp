/*
 * Lays out a dialog card as a column of title, scrolling body and button row, with fonts and
 * colours from the theme. The card works out its own height by adding up the same parts the
 * constructor stacks, so a change to the column has to be made in both places. Buttons are added
 * after construction and count towards the height from then on.
 */
#include "shell/ui/dialog_card.h"

#include "shell/ui/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvale::shell {

namespace {

constexpr int kPadding = 24;
constexpr int kTitleGap = 16;
constexpr int kButtonsGap = 24;

} // namespace

DialogCard::DialogCard(const QString& title, QWidget* body, QWidget* parent) : QFrame(parent), m_body(body)
{
    const AppTheme& theme = appThemeOf(parent);
    setObjectName(QStringLiteral("app-dialog"));
    setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the style to the card itself; without it the background and radius
    // would also reach the child widgets.
    setStyleSheet(QStringLiteral("#app-dialog { background-color: %1; border: none; border-radius: %2px; }")
                      .arg(cssColor(theme.scheme.surface))
                      .arg(theme.dialogRadius));
    setMaximumWidth(theme.dialogWidth);
    setFocusPolicy(Qt::StrongFocus);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_layout->setSpacing(0);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("app-dialog-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(theme.font(theme.dialogTitlePixelSize, QFont::DemiBold));
    m_layout->addWidget(m_title);
    m_layout->addSpacing(kTitleGap);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("app-dialog-body"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_body->setParent(m_scroll);
    m_body->setAutoFillBackground(false);
    // The scroll area owns the body from here on and deletes it with itself.
    m_scroll->setWidget(m_body);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The body alone stretches, so when the card gets less height than it asks for, the body
    // scrolls while the title and buttons stay in view.
    m_layout->addWidget(m_scroll, 1);
    m_layout->addSpacing(kButtonsGap);

    m_buttonRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch comes first and pushes the buttons to the end of the row, in the order they are
    // added.
    row->addStretch(1);
    m_layout->addWidget(m_buttonRow);
}

void DialogCard::addButton(QPushButton* button)
{
    button->setParent(m_buttonRow);
    m_buttonRow->layout()->addWidget(button);
}

int DialogCard::heightForWidth(int width) const
{
    // The wrapped text has only the width between the paddings: a card 400 wide leaves 352. The
    // fixed parts add 48 of padding, 16 under the title and 24 above the buttons, 88 in all.
    const int inner = width - 2 * kPadding;
    const int bodyHeight =
        m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
    return 2 * kPadding + m_title->heightForWidth(inner) + kTitleGap + bodyHeight + kButtonsGap +
           m_buttonRow->sizeHint().height();
}

QSize DialogCard::sizeHint() const
{
    // The constructor set this maximum from the theme, so the card asks for its full width and the
    // height that goes with it.
    const int width = maximumWidth();
    return {width, heightForWidth(width)};
}

QLabel* createDialogText(const QString& text, QWidget* context)
{
    const AppTheme& theme = appThemeOf(context);
    auto* label = new QLabel(text, context);
    // Markup in the text is shown as typed, not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(theme.font(theme.dialogContentPixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.scheme.onSurfaceVariant);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace norvale::shell
