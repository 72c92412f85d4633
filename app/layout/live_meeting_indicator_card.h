#pragma once

#include "kit/widgets/pressable.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace norvale::kit {
class ColorDot;
class ElapsedTimeText;
} // namespace norvale::kit

namespace norvale::app {

// What the live-meeting card says, in order of precedence.
enum class LiveCardStatus { persistFailed, paused, recording };

LiveCardStatus liveCardStatusFor(bool recordingPersistFailed, bool isMeetingPaused);
// "录音未保存", "已暂停", "正在录制".
QString liveCardStatusText(LiveCardStatus status);

// The sidebar's card of the live meeting (key rec-indicator-card): a pulsing dot and the status,
// and below it, while recording normally with a known start, the elapsed time. It pulses only
// while "正在录制" shows and the system does not ask to reduce motion. A tap runs onTap.
class LiveMeetingIndicatorCard : public kit::Pressable {
    Q_OBJECT
public:
    LiveMeetingIndicatorCard(bool isMeetingPaused, bool recordingPersistFailed,
                             std::optional<qint64> startedAtMs, std::function<void()> onTap,
                             QWidget* parent = nullptr);

    void setFlags(bool isMeetingPaused, bool recordingPersistFailed);
    void setStartedAtMs(std::optional<qint64> startedAtMs);

    LiveCardStatus status() const { return m_status; }
    QString statusText() const;
    // The accent (dot, tint, border) and the status text's colour.
    QColor accentColor() const { return m_accent; }
    QColor textColor() const;
    bool isPulsing() const;
    // The elapsed-time text while it shows, else null.
    kit::ElapsedTimeText* elapsedText() const { return m_elapsed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStatus(bool animateColour);
    void updateElapsed();
    void startOrStopPulse();
    QColor accentFor(LiveCardStatus status) const;

    bool m_paused;
    bool m_persistFailed;
    std::optional<qint64> m_startedAtMs;
    LiveCardStatus m_status;
    QColor m_accent;
    kit::ColorDot* m_dot = nullptr;
    QLabel* m_text = nullptr;
    kit::ElapsedTimeText* m_elapsed = nullptr;
    QVariantAnimation* m_pulse = nullptr;
    QVariantAnimation* m_colourFade = nullptr;
};

} // namespace norvale::app
