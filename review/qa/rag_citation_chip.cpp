/*
 * Finds which citations an answer's text refers to and draws each as a small clickable chip.
 * Numbers come out 1-based and already range-checked, so a caller can index its citation list with
 * n - 1. The size hints, the elided text and the painting each add up the same paddings, icon size
 * and gap, so a change to that sum in one of them has to be made in all.
 */
#include "review/qa/rag_citation_chip.h"

#include "core/utils/format.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace norvale::review {

namespace {

constexpr int kIconSize = 14;
constexpr int kPadding = 8;
constexpr int kGap = 4;
constexpr int kHeight = 26;
constexpr int kTextPixelSize = 12;

} // namespace

QList<int> citedNumbers(const QString& content, qsizetype citationCount)
{
    static const QRegularExpression marker(QStringLiteral("\\[([0-9]+)\\]"));
    QList<int> numbers;
    for (auto it = marker.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const qulonglong number = match.capturedView(1).toULongLong(&ok);
        // `ok` is false when the digits overflow 64 bits. A negative count is raised to 0 before
        // the cast, which would otherwise turn it into a huge limit.
        if (!ok || number < 1 || number > qulonglong(std::max<qsizetype>(citationCount, 0))) {
            continue;
        }
        const int n = static_cast<int>(number);
        // With 3 citations, "[2] [1][2] [9]" gives 2, 1: the second [2] is a repeat and 9 is out
        // of range.
        if (!numbers.contains(n)) {
            numbers.append(n);
        }
    }
    return numbers;
}

RagCitationChip::RagCitationChip(int number, RagCitation citation, std::function<void()> onTap,
                                 QWidget* parent)
    : QAbstractButton(parent), m_number(number), m_citation(std::move(citation))
{
    setObjectName(QStringLiteral("rag-cite-") + QString::number(number));
    setFont(kit::appThemeOf(parent).font(kTextPixelSize));
    setCursor(Qt::PointingHandCursor);
    setToolTip(fullText());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so without an action the click stays unconnected.
    if (onTap) {
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
}

QString RagCitationChip::fullText() const
{
    return QLatin1Char('[') + QString::number(m_number) + QStringLiteral("] ") +
           core::oneLineText(m_citation.meetingTitle);
}

QString RagCitationChip::shownText() const
{
    // The fixed parts take 2 * 8 + 14 + 4 = 34 pixels; on a narrower chip this is negative, hence
    // the floor of 0 below.
    const int room = width() - 2 * kPadding - kIconSize - kGap;
    return fontMetrics().elidedText(fullText(), Qt::ElideRight, std::max(room, 0));
}

QSize RagCitationChip::sizeHint() const
{
    // The spare pixel leaves shownText() slightly more room than the full label needs, so nothing
    // is elided at this width.
    return {2 * kPadding + kIconSize + kGap + fontMetrics().horizontalAdvance(fullText()) + 1, kHeight};
}

QSize RagCitationChip::minimumSizeHint() const
{
    return {2 * kPadding + kIconSize + kGap + fontMetrics().horizontalAdvance(QStringLiteral("[0]…")),
            kHeight};
}

void RagCitationChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const QColor accent = theme.scheme.primary;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::withOpacity(accent, underMouse() || isDown() ? 0.16 : 0.08));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const qreal middle = height() / 2.0;
    kit::paintAppIcon(painter, QRectF(kPadding, middle - kIconSize / 2.0, kIconSize, kIconSize),
                      kit::AppIcon::link, accent);
    painter.setPen(accent);
    painter.setFont(font());
    const QRect textBox(kPadding + kIconSize + kGap, 0, width() - 2 * kPadding - kIconSize - kGap, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace norvale::review
