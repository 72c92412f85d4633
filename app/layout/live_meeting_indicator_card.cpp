/*
 * Shows a live meeting's state as a coloured card whose status is derived from two flags. When
 * that status changes, setFlags sends it through applyStatus for text, colours and elapsed time,
 * and through startOrStopPulse if recording began or ended. Two animations run independently: an
 * endless pulse of the dot's scale and opacity, and a short fade of m_accent, the colour shared by
 * the dot, the tint and the border. The constructor uses the same two methods, without the fade.
 */
#include "app/layout/live_meeting_indicator_card.h"

#include "kit/app_theme.h"
#include "kit/widgets/color_dot.h"
#include "kit/widgets/elapsed_time_text.h"
#include "platform/desktop/motion_preference.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace norvale::app {

namespace {

// One way of the pulse; a full beat goes there and back.
constexpr int kPulseHalfMs = 1400;
constexpr int kFadeMs = 100;

// The dot at pulse value x (0 at rest, 1 at the beat's height): scale 1 − 0.15·x, opacity 1 − 0.6·x.
void showPulse(kit::ColorDot* dot, qreal x)
{
    // At the beat's height the dot has scale 0.85 and opacity 0.4; x = 0 restores both to 1, which
    // startOrStopPulse uses as a reset.
    dot->setScale(1 - 0.15 * x);
    dot->setFillOpacity(1 - 0.6 * x);
}

} // namespace

LiveCardStatus liveCardStatusFor(bool recordingPersistFailed, bool isMeetingPaused)
{
    // Tested first so that a failure outranks a pause: with both flags set the result is
    // persistFailed.
    if (recordingPersistFailed) {
        return LiveCardStatus::persistFailed;
    }
    return isMeetingPaused ? LiveCardStatus::paused : LiveCardStatus::recording;
}

QString liveCardStatusText(LiveCardStatus status)
{
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added later.
    switch (status) {
    case LiveCardStatus::persistFailed:
        return QStringLiteral("录音未保存");
    case LiveCardStatus::paused:
        return QStringLiteral("已暂停");
    case LiveCardStatus::recording:
        break;
    }
    return QStringLiteral("正在录制");
}

LiveMeetingIndicatorCard::LiveMeetingIndicatorCard(bool isMeetingPaused, bool recordingPersistFailed,
                                                   std::optional<qint64> startedAtMs,
                                                   std::function<void()> onTap, QWidget* parent)
    : kit::Pressable(parent), m_paused(isMeetingPaused), m_persistFailed(recordingPersistFailed),
      m_startedAtMs(startedAtMs), m_status(liveCardStatusFor(recordingPersistFailed, isMeetingPaused))
{
    setObjectName(QStringLiteral("rec-indicator-card"));
    // An empty function is left unconnected, since calling it would throw.
    if (onTap) {
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    m_accent = accentFor(m_status);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_dot = new kit::ColorDot(8, m_accent, this);
    m_dot->setObjectName(QStringLiteral("rec-indicator-dot"));
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_text = kit::createPlainLabel(QString(), theme.font(12, QFont::DemiBold), textColor(), this);
    m_text->setObjectName(QStringLiteral("rec-indicator-status"));
    row->addWidget(m_text, 1);
    column->addLayout(row);

    m_pulse = new QVariantAnimation(this);
    // One loop lasts 2 × 1400 = 2800 ms, up to 1 at 1400 ms and back to 0, so the endless repeat
    // joins without a jump.
    m_pulse->setDuration(2 * kPulseHalfMs);
    m_pulse->setKeyValueAt(0, 0.0);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setKeyValueAt(1, 0.0);
    m_pulse->setLoopCount(-1);
    // With m_dot as the context the connection ends with the dot, so no pulse value reaches it
    // after its deletion.
    connect(m_pulse, &QVariantAnimation::valueChanged, m_dot,
            [this](const QVariant& value) { showPulse(m_dot, value.toReal()); });

    m_colourFade = new QVariantAnimation(this);
    m_colourFade->setDuration(kFadeMs);
    connect(m_colourFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Each step is written to m_accent, so a fade that is interrupted leaves the blend it had
        // reached as the start of the next one.
        m_accent = value.value<QColor>();
        m_dot->setColor(m_accent);
        update();
    });

    // Both animations must exist by now, as applyStatus stops m_colourFade and startOrStopPulse
    // acts on m_pulse.
    applyStatus(false);
    startOrStopPulse();
}

QColor LiveMeetingIndicatorCard::accentFor(LiveCardStatus status) const
{
    return status == LiveCardStatus::recording ? kit::appThemeOf(this).scheme.error
                                               : kit::appColorsOf(this).warning;
}

QColor LiveMeetingIndicatorCard::textColor() const
{
    // Follows m_status directly, so the text changes colour at once while the accent is still
    // fading.
    return m_status == LiveCardStatus::recording ? kit::appThemeOf(this).scheme.error
                                                 : kit::appColorsOf(this).warningText;
}

QString LiveMeetingIndicatorCard::statusText() const
{
    return liveCardStatusText(m_status);
}

bool LiveMeetingIndicatorCard::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void LiveMeetingIndicatorCard::setFlags(bool isMeetingPaused, bool recordingPersistFailed)
{
    m_paused = isMeetingPaused;
    m_persistFailed = recordingPersistFailed;
    const LiveCardStatus next = liveCardStatusFor(recordingPersistFailed, isMeetingPaused);
    // A flag can change without changing the status: a pause during a failed recording still gives
    // persistFailed, and nothing is redrawn.
    if (next == m_status) {
        return;
    }
    // Worked out before m_status is overwritten. Recording to paused gives false != true, so the
    // pulse is updated; paused to persistFailed gives false != false, so it is left alone.
    const bool pulseChanges = (next == LiveCardStatus::recording) != (m_status == LiveCardStatus::recording);
    m_status = next;
    applyStatus(true);
    if (pulseChanges) {
        startOrStopPulse();
    }
}

void LiveMeetingIndicatorCard::setStartedAtMs(std::optional<qint64> startedAtMs)
{
    m_startedAtMs = startedAtMs;
    updateElapsed();
}

void LiveMeetingIndicatorCard::applyStatus(bool animateColour)
{
    m_text->setText(statusText());
    setLabel(statusText());
    QPalette colours = m_text->palette();
    colours.setColor(QPalette::WindowText, textColor());
    m_text->setPalette(colours);
    const QColor target = accentFor(m_status);
    m_colourFade->stop();
    // Paused and persistFailed share the warning accent, so once the colour has settled a move
    // between them takes the else branch.
    if (animateColour && target != m_accent) {
        m_colourFade->setStartValue(m_accent);
        m_colourFade->setEndValue(target);
        m_colourFade->start();
    } else {
        m_accent = target;
        m_dot->setColor(target);
    }
    updateElapsed();
    update();
}

void LiveMeetingIndicatorCard::updateElapsed()
{
    const bool shows = m_status == LiveCardStatus::recording && m_startedAtMs.has_value();
    if (!shows) {
        delete m_elapsed; // its ticker goes with it
        m_elapsed = nullptr;
        return;
    }
    // The text is created when first needed and reused afterwards, so a corrected start time only
    // updates it.
    if (m_elapsed == nullptr) {
        m_elapsed = new kit::ElapsedTimeText(*m_startedAtMs, this);
        m_elapsed->setObjectName(QStringLiteral("rec-indicator-elapsed"));
        m_elapsed->setFont(kit::appThemeOf(this).monoFont(12));
        QPalette colours = m_elapsed->palette();
        // Asks for the recording accent by name because m_accent may still be fading from the
        // warning colour.
        colours.setColor(QPalette::WindowText, kit::withOpacity(accentFor(LiveCardStatus::recording), 0.75));
        m_elapsed->setPalette(colours);
        // Under the status text, in line with it.
        m_elapsed->setContentsMargins(16, 0, 0, 0);
        // The cast holds because the constructor installed a QVBoxLayout. The left margin of 16 is
        // the dot's 8 plus the row's spacing of 8.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_elapsed);
    } else {
        m_elapsed->setStartedAtMs(*m_startedAtMs);
    }
}

void LiveMeetingIndicatorCard::startOrStopPulse()
{
    // The motion preference is read when the card is built and when it enters or leaves recording.
    if (m_status == LiveCardStatus::recording && !platform::reduceMotionEnabled()) {
        m_pulse->start();
        return;
    }
    m_pulse->stop();
    // Stopping leaves the dot at its last pulse value, so it is put back to full size and opacity.
    showPulse(m_dot, 0);
}

void LiveMeetingIndicatorCard::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both opacities are blended linearly by the hover level: 0 gives 0.10 and 0.20, 0.5 gives
    // 0.13 and 0.275, 1 gives 0.16 and 0.35.
    const qreal fill = 0.10 + (0.16 - 0.10) * hoverLevel();
    const qreal edge = 0.20 + (0.35 - 0.20) * hoverLevel();
    QPainterPath shape;
    // A pen of width 1 is centred on its path, so the inset of 0.5 keeps the whole border inside
    // the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, kit::withOpacity(m_accent, fill));
    painter.setPen(QPen(kit::withOpacity(m_accent, edge), 1));
    painter.drawPath(shape);
}

} // namespace norvale::app
