/*
 * Shows a running duration, worked out afresh from the clock at each timer tick instead of by
 * counting ticks, so a late tick adds no lasting error.
 */
#include "kit/widgets/elapsed_time_text.h"

#include "core/utils/format.h"
#include "platform/async/clock.h"

namespace norvale::kit {

QString formatElapsed(qint64 ms)
{
    return core::formatHms(ms);
}

ElapsedTimeText::ElapsedTimeText(qint64 startedAtMs, QWidget* parent)
    : QLabel(parent), m_startedAtMs(startedAtMs), m_ticker(new platform::AppTimer(this))
{
    setTextFormat(Qt::PlainText);
    connect(m_ticker, &platform::AppTimer::timeout, this, &ElapsedTimeText::refresh);
    m_ticker->start(1000, true);
    // Fills in the text now; otherwise the label would stay empty until the first tick.
    refresh();
}

void ElapsedTimeText::setStartedAtMs(qint64 startedAtMs)
{
    m_startedAtMs = startedAtMs;
    refresh();
}

void ElapsedTimeText::refresh()
{
    const qint64 now = platform::appClock().now().toMSecsSinceEpoch();
    setText(formatElapsed(now - m_startedAtMs));
}

} // namespace norvale::kit
