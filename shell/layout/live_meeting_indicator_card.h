#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace norvale::shell {

class ColorDot;
class ElapsedTimeText;

// What the live-meeting card says, in order of precedence.
enum class LiveCardStatus { persistFailed, paused, recording };

LiveCardStatus liveCardStatusFor(bool recordingPersistFailed, bool isMeetingPaused);
// "录音未保存", "已暂停", "正在录制".
QString liveCardStatusText(LiveCardStatus status);

// The sidebar's card of the live meeting (key rec-indicator-card): a pulsing dot and the status,
// and below it, while recording normally with a known start, the elapsed time. It pulses only
// while "正在录制" shows and the system does not ask to reduce motion. A tap runs onTap.
class LiveMeetingIndicatorCard : public QWidget {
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
    bool isHovered() const { return m_hovered; }
    // The elapsed-time text while it shows, else null.
    ElapsedTimeText* elapsedText() const { return m_elapsed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyStatus(bool animateColour);
    void updateElapsed();
    void startOrStopPulse();
    QColor accentFor(LiveCardStatus status) const;

    bool m_paused;
    bool m_persistFailed;
    std::optional<qint64> m_startedAtMs;
    std::function<void()> m_onTap;
    LiveCardStatus m_status;
    QColor m_accent;
    bool m_hovered = false;
    bool m_pressed = false;
    qreal m_hoverLevel = 0;
    ColorDot* m_dot = nullptr;
    QLabel* m_text = nullptr;
    ElapsedTimeText* m_elapsed = nullptr;
    QVariantAnimation* m_pulse = nullptr;
    QVariantAnimation* m_hoverFade = nullptr;
    QVariantAnimation* m_colourFade = nullptr;
};

} // namespace norvale::shell
