/*
 * Lays out and paints what the onboarding steps share: a scroll area with a centred content box,
 * and below it the step marks with their text. A step passes its zero-based index to the frame,
 * which hands it to the indicator, and then fills the layout it gets from content(). The marks are
 * painted by hand, while the text is a child label kept clear of them by a margin.
 */
#include "shell/onboarding/onboarding_step_frame.h"

#include "kit/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvale::shell {

namespace {

// The label's text spells the total 3 itself, so it has to change together with this number.
constexpr int kMarks = 3;
constexpr int kBarWidth = 20;
constexpr int kMarkSize = 7;
constexpr int kGap = 8;

} // namespace

OnboardingStepIndicator::OnboardingStepIndicator(int step, QWidget* parent) : QWidget(parent), m_step(step)
{
    setObjectName(QStringLiteral("onboarding-step-indicator"));
    auto* row = new QHBoxLayout(this);
    // Room for the painted marks: 20 + 2 * (7 + 8) = 50, plus 12 between the last mark and the
    // text, gives a left margin of 62.
    row->setContentsMargins(kBarWidth + (kMarks - 1) * (kMarkSize + kGap) + 12, 0, 0, 0);
    QLabel* text =
        kit::createPlainLabel(QStringLiteral("第 %1 步 / 共 3 步").arg(step + 1),
                              kit::appThemeOf(this).font(12), kit::appColorsOf(this).secondaryText, this);
    text->setObjectName(QStringLiteral("onboarding-step-text"));
    row->addWidget(text);
}

QSize OnboardingStepIndicator::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(0, 20));
}

void OnboardingStepIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor accent = kit::appThemeOf(this).scheme.primary;
    const QColor later = kit::appColorsOf(this).secondaryText;
    qreal x = 0;
    const qreal y = (height() - kMarkSize) / 2.0;
    // For step 1 the marks start at x = 0, 15 and 43 with widths 7, 20 and 7. They end at 50
    // whichever mark is the bar, so the text's margin fits each step.
    for (int mark = 0; mark < kMarks; ++mark) {
        const qreal width = mark == m_step ? kBarWidth : kMarkSize;
        // The current mark has the full accent; earlier ones the accent at 0.35, later ones the
        // secondary text colour at 0.35.
        QColor colour = mark == m_step ? accent : kit::withOpacity(mark < m_step ? accent : later, 0.35);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(x, y, width, kMarkSize), 4, 4);
        x += width + kGap;
    }
}

OnboardingStepFrame::OnboardingStepFrame(const QString& key, int step, QWidget* parent) : QWidget(parent)
{
    setObjectName(key);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    kit::applySlimScrollBar(scroll);
    auto* holder = new QWidget(scroll);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(24, 16, 24, 16);
    row->addStretch(1);
    m_box = new QWidget(holder);
    m_box->setMaximumWidth(384);
    m_box->setMinimumWidth(360);
    m_content = new QVBoxLayout(m_box);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    // As wide as it may be where the page has the room (the stretches beside it take the rest).
    row->addWidget(m_box, 1000, Qt::AlignVCenter);
    row->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    outer->addWidget(new OnboardingStepIndicator(step, this), 0, Qt::AlignHCenter);
}

} // namespace norvale::shell
