#pragma once

#include <QLabel>

namespace norvale::platform {
class AppTimer;
} // namespace norvale::platform

namespace norvale::kit {

// "hh:mm:ss" for a duration in milliseconds: a negative one counts as 0, hours take as many digits
// as they need (100:00:00).
QString formatElapsed(qint64 ms);

// The time since `startedAtMs` (milliseconds since the epoch), refreshed once a second for as long
// as the label exists. A start in the future shows 00:00:00. Style it like any label.
class ElapsedTimeText : public QLabel {
    Q_OBJECT
public:
    explicit ElapsedTimeText(qint64 startedAtMs, QWidget* parent = nullptr);

    qint64 startedAtMs() const { return m_startedAtMs; }
    void setStartedAtMs(qint64 startedAtMs);

private:
    void refresh();

    qint64 m_startedAtMs;
    platform::AppTimer* m_ticker;
};

} // namespace norvale::kit
