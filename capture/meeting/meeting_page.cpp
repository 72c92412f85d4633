/*
 * Builds the live meeting page and keeps it in step with two inputs: the page's own fields,
 * replaced whole through setFields, and the controller's state, copied into m_live by a watch.
 * Both end in refresh, which notes the focus, lets showFields pick one of three stacked views and
 * update the body, then puts the focus where it can be used. Transcript and meeting events arrive
 * through two stream listeners. Pause, end and resume start detached flows that hold a guarded
 * page pointer, and goTo hands the page's own navigation to the router on a later pass of the
 * event loop.
 */
#include "capture/meeting/meeting_page.h"

#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "capture/materials/meeting_materials_panel.h"
#include "capture/speakers/meeting_speakers_panel.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/live_stream_service.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/keyboard_focus.h"
#include "kit/widgets/color_dot.h"
#include "kit/widgets/elapsed_time_text.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/live/live_meeting_started_at.h"
#include "shared/live/meeting_controller.h"
#include "shared/materials/paste_shortcut.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shell/navigation/app_locations.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <variant>

namespace norvale::capture {

namespace {

// The least gap, in milliseconds, between two speaker loads started by throttledSpeakersReload.
constexpr qint64 kSpeakersReloadMs = 3000;

// A circular indeterminate spinner.
class Spinner final : public QWidget {
public:
    explicit Spinner(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color))
    {
        setFixedSize(36, 36);
        m_timer = new QTimer(this);
        // A step of 18 degrees every 50 ms makes 20 steps a turn, so one turn takes about a
        // second. The modulo keeps the angle between 0 and 342.
        m_timer->setInterval(50);
        connect(m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 18) % 360;
            update();
        });
        m_timer->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 3.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // the minus sign makes a growing angle turn clockwise. The 270 degree span leaves a
        // quarter open. The inset of 3 keeps the pen, 1.75 px to each side of the line, inside the
        // widget.
        painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    QColor m_color;
    QTimer* m_timer = nullptr;
    int m_angle = 0;
};

// A text button at least 32 px high in `color`.
kit::AppButtonLook textLook(const QColor& color)
{
    kit::AppButtonLook look;
    look.minHeight = 32;
    look.foreground = color;
    return look;
}

QLabel* iconLabel(kit::AppIcon icon, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(kit::appIcon(icon, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QPushButton* filledButton(kit::AppIcon icon, const QString& label, const QColor& background,
                          const QString& key, QWidget* parent)
{
    QPushButton* button = kit::createAppButton(kit::AppButtonStyle::filled, label, parent);
    button->setObjectName(key);
    button->setIcon(kit::appIcon(icon, Qt::white, 18));
    // Appended to the sheet the button already has, so its other rules stay, and this later
    // background wins over an earlier one of equal weight.
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QPushButton{background:%1;}").arg(kit::cssColor(background)));
    return button;
}

// The core hears the meeting and turns it into text: recording, not paused, the microphone on and
// the speech link up.
bool transcribing(const shared::MeetingViewState& state)
{
    return state.isRecording && !state.isMeetingPaused && !state.isMicMuted && state.isAsrConnected;
}

// The error handler of a live stream's listener: the error goes to the log, the stream goes on.
std::function<void(std::exception_ptr)> logStreamErrors(const QString& streamName)
{
    // The name is captured by value because the returned handler is called long after this
    // function has ended.
    return [streamName](std::exception_ptr error) {
        core::logWarn(QStringLiteral("meeting"),
                      QStringLiteral("%1 error: %2").arg(streamName, core::describeError(error)),
                      core::describeApiError(error));
    };
}

} // namespace

// ---- status bar ------------------------------------------------------------------------------------

class MeetingStatusBar final : public QWidget {
public:
    // Stacks three strips: the fixed status row, the degraded strip with its two buttons, and the
    // strip about unsaved audio. The paused and the recording parts sit side by side in the row,
    // and show picks between them. Both handlers are called unchecked on a click, so neither may
    // be empty.
    MeetingStatusBar(std::function<void()> onReconnect, std::function<void()> onEnd, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("meeting-status-bar"));
        const kit::AppTheme& theme = kit::appThemeOf(parent);
        const kit::AppColors& colors = kit::appColorsOf(parent);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QFrame(this);
        bar->setObjectName(QStringLiteral("meeting-status-bar-row"));
        bar->setFixedHeight(48);
        // The id selector keeps the border on this row. A sheet without a selector would also
        // apply to the labels inside it.
        bar->setStyleSheet(QStringLiteral("#meeting-status-bar-row{border-bottom:1px solid %1;}")
                               .arg(kit::cssColor(colors.border)));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(20, 0, 20, 0);
        row->setSpacing(8);
        m_pausedIcon = iconLabel(kit::AppIcon::pauseCircle, 14, colors.warning, bar);
        row->addWidget(m_pausedIcon);
        m_pausedText = kit::createPlainLabel(QStringLiteral("已暂停"), theme.font(13, QFont::DemiBold),
                                             colors.warningText, bar);
        m_pausedText->setObjectName(QStringLiteral("meeting-paused-status"));
        row->addWidget(m_pausedText);
        m_recDot = new kit::ColorDot(10, theme.scheme.error, bar);
        m_recDot->setObjectName(QStringLiteral("meeting-recording-indicator"));
        row->addWidget(m_recDot);
        m_recText = kit::createPlainLabel(QStringLiteral("录制中"), theme.font(13, QFont::DemiBold),
                                          theme.scheme.error, bar);
        m_recText->setObjectName(QStringLiteral("meeting-recording-text"));
        row->addWidget(m_recText);
        m_elapsed = new kit::ElapsedTimeText(0, bar);
        m_elapsed->setObjectName(QStringLiteral("meeting-elapsed"));
        QFont mono = theme.monoFont(13, QFont::Medium);
        m_elapsed->setFont(mono);
        QPalette palette = m_elapsed->palette();
        palette.setColor(QPalette::WindowText, colors.secondaryText);
        m_elapsed->setPalette(palette);
        row->addWidget(m_elapsed);
        row->addStretch(1);
        m_asrDot = new kit::ColorDot(6, colors.success, bar);
        m_asrDot->setObjectName(QStringLiteral("meeting-asr-dot"));
        row->addWidget(m_asrDot);
        // Brings the text nearer to its dot than the row's spacing of 8 alone would.
        row->addSpacing(-2);
        m_asrText =
            kit::createPlainLabel(QStringLiteral("ASR 已连接"), theme.font(12), colors.secondaryText, bar);
        m_asrText->setObjectName(QStringLiteral("meeting-asr-status"));
        row->addWidget(m_asrText);
        column->addWidget(bar);

        m_degraded = new QFrame(this);
        m_degraded->setObjectName(QStringLiteral("meeting-degraded-bar"));
        m_degraded->setStyleSheet(QStringLiteral("#meeting-degraded-bar{background:%1;}")
                                      .arg(kit::cssColor(colors.warningBackground)));
        auto* strip = new QHBoxLayout(m_degraded);
        strip->setContentsMargins(20, 4, 12, 4);
        m_degradedText = kit::createPlainLabel(QString(), theme.font(13), colors.warning, m_degraded);
        m_degradedText->setObjectName(QStringLiteral("meeting-degraded-text"));
        m_degradedText->setWordWrap(true);
        strip->addWidget(m_degradedText, 1);
        auto* reconnect = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("立即重连"),
                                               m_degraded, textLook(colors.warning));
        reconnect->setObjectName(QStringLiteral("meeting-reconnect-btn"));
        connect(reconnect, &QPushButton::clicked, this, [onReconnect] { onReconnect(); });
        strip->addWidget(reconnect);
        auto* end = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("结束会议"), m_degraded,
                                         textLook(theme.scheme.error));
        end->setObjectName(QStringLiteral("meeting-end-degraded-btn"));
        connect(end, &QPushButton::clicked, this, [onEnd] { onEnd(); });
        strip->addWidget(end);
        column->addWidget(m_degraded);

        // The meeting goes on while its audio cannot be stored; the user is told in words.
        m_unsaved = new QFrame(this);
        m_unsaved->setObjectName(QStringLiteral("meeting-unsaved-bar"));
        m_unsaved->setStyleSheet(QStringLiteral("#meeting-unsaved-bar{background:%1;}")
                                     .arg(kit::cssColor(colors.warningBackground)));
        auto* unsavedRow = new QHBoxLayout(m_unsaved);
        unsavedRow->setContentsMargins(20, 6, 12, 6);
        auto* unsavedText =
            kit::createPlainLabel(QStringLiteral("录音未能写入磁盘，会议仍在继续，录音将有缺口"),
                                  theme.font(13), colors.warning, m_unsaved);
        unsavedText->setObjectName(QStringLiteral("meeting-unsaved-text"));
        unsavedText->setWordWrap(true);
        unsavedRow->addWidget(unsavedText, 1);
        column->addWidget(m_unsaved);
    }

    // Shows the paused parts or the recording parts, never both: each needs isRecording, and the
    // pause flag chooses. With both flags true, the row holds the pause icon, its text and the
    // link status, but no clock. The degraded strip follows degradedMessage alone. The name hides
    // QWidget::show() for callers of this type, so they use setVisible to show or hide the bar
    // itself.
    void show(bool isRecording, bool isMeetingPaused, bool recordingUnsaved,
              std::optional<qint64> startedAtMs, const std::optional<QString>& degradedMessage)
    {
        m_unsaved->setVisible(isRecording && recordingUnsaved);
        const kit::AppColors& colors = kit::appColorsOf(this);
        const bool paused = isRecording && isMeetingPaused;
        const bool recording = isRecording && !isMeetingPaused;
        m_pausedIcon->setVisible(paused);
        m_pausedText->setVisible(paused);
        m_recDot->setVisible(recording);
        m_recText->setVisible(recording);
        // Without a start time the clock is hidden, so it does not count from the 0 it was built
        // with.
        m_elapsed->setVisible(recording && startedAtMs.has_value());
        // Set only on a change, since the page calls this on every refresh of the body and the
        // start time is mostly the same.
        if (startedAtMs && m_elapsed->startedAtMs() != *startedAtMs) {
            m_elapsed->setStartedAtMs(*startedAtMs);
        }
        // The link to the speech service exists only while a meeting runs.
        m_asrDot->setVisible(isRecording);
        m_asrText->setVisible(isRecording);
        // The presence of a message is the test, not its text: an empty one still counts as
        // degraded.
        const bool degraded = degradedMessage.has_value();
        m_asrDot->setColor(degraded ? colors.warning : colors.success);
        m_asrText->setText(degraded ? QStringLiteral("ASR 重连中") : QStringLiteral("ASR 已连接"));
        QPalette palette = m_asrText->palette();
        palette.setColor(QPalette::WindowText, degraded ? colors.warning : colors.secondaryText);
        m_asrText->setPalette(palette);
        m_degraded->setVisible(degraded);
        m_degradedText->setText(degradedMessage.value_or(QString()));
    }

private:
    // Children of this widget, which Qt deletes along with it. They are kept here so that show can
    // update them.
    QLabel* m_pausedIcon = nullptr;
    QLabel* m_pausedText = nullptr;
    kit::ColorDot* m_recDot = nullptr;
    QLabel* m_recText = nullptr;
    kit::ElapsedTimeText* m_elapsed = nullptr;
    kit::ColorDot* m_asrDot = nullptr;
    QLabel* m_asrText = nullptr;
    QFrame* m_degraded = nullptr;
    QLabel* m_degradedText = nullptr;
    QFrame* m_unsaved = nullptr;
};

// ---- paused overlay --------------------------------------------------------------------------------

class PausedOverlay final : public QWidget {
public:
    // Lays a translucent scrim over the widget's whole area and centres a card on it between two
    // equal stretches. Both handlers are called unchecked on a click, so neither may be empty.
    PausedOverlay(std::function<void()> onResume, std::function<void()> onEnd, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("meeting-paused-scrim"));
        // Makes Qt paint the style sheet's background for this QWidget subclass, which has no
        // paint code of its own.
        setAttribute(Qt::WA_StyledBackground);
        const kit::AppTheme& theme = kit::appThemeOf(parent);
        const kit::AppColors& colors = kit::appColorsOf(parent);
        setStyleSheet(QStringLiteral("#meeting-paused-scrim{background:%1;}")
                          .arg(kit::cssColor(kit::withOpacity(theme.scheme.scrim, 0.54))));
        auto* outer = new QVBoxLayout(this);
        outer->addStretch(1);
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("meeting-paused-overlay"));
        card->setStyleSheet(QStringLiteral("#meeting-paused-overlay{background:%1;border-radius:16px;}")
                                .arg(kit::cssColor(colors.white)));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(40, 32, 40, 28);
        column->setSpacing(0);
        column->addWidget(iconLabel(kit::AppIcon::pauseCircle, 64, colors.warning, card), 0,
                          Qt::AlignHCenter);
        column->addSpacing(16);
        m_message =
            kit::createPlainLabel(QStringLiteral("会议已暂停"), theme.font(15), colors.primaryText, card);
        m_message->setObjectName(QStringLiteral("meeting-paused-message"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        m_message->setFixedWidth(300);
        // The height of a wrapped label depends on its width, so this reserves room for at least
        // one line of text.
        m_message->setMinimumHeight(m_message->fontMetrics().height());
        column->addWidget(m_message, 0, Qt::AlignHCenter);
        column->addSpacing(24);
        m_resume = filledButton(kit::AppIcon::play, QStringLiteral("继续会议"), theme.scheme.primary,
                                QStringLiteral("meeting-resume-btn"), card);
        m_resume->setFixedSize(200, 44);
        connect(m_resume, &QPushButton::clicked, this, [onResume] { onResume(); });
        column->addWidget(m_resume, 0, Qt::AlignHCenter);
        // A widget and not a layout spacing, because show has to hide the gap together with the
        // resume button, and a spacing cannot be hidden.
        m_gap = new QWidget(card);
        m_gap->setFixedHeight(8);
        column->addWidget(m_gap);
        auto* end = kit::createAppButton(kit::AppButtonStyle::tonal, QStringLiteral("结束会议"), card);
        end->setObjectName(QStringLiteral("meeting-paused-end-btn"));
        end->setIcon(kit::appIcon(kit::AppIcon::stop, theme.scheme.onErrorContainer, 18));
        end->setFixedSize(200, 40);
        end->setStyleSheet(end->styleSheet() + QStringLiteral("QPushButton{background:%1;color:%2;}")
                                                   .arg(kit::cssColor(theme.scheme.errorContainer),
                                                        kit::cssColor(theme.scheme.onErrorContainer)));
        connect(end, &QPushButton::clicked, this, [onEnd] { onEnd(); });
        column->addWidget(end, 0, Qt::AlignHCenter);
        m_end = end;
        outer->addWidget(card, 0, Qt::AlignHCenter);
        outer->addStretch(1);
    }

    // Sets the text and the choice of buttons only; whether the panel itself is seen is up to the
    // caller's setVisible. Without resume, the gap goes too, and firstControl then answers with
    // the end button.
    void show(const std::optional<QString>& message, bool withResume)
    {
        m_message->setText(message.value_or(QStringLiteral("会议已暂停")));
        m_resume->setVisible(withResume);
        m_gap->setVisible(withResume);
    }

    // Where the focus goes when the panel covers the page: 继续会议, else 结束会议.
    QWidget* firstControl() const { return m_resume->isVisibleTo(this) ? m_resume : m_end; }

private:
    QLabel* m_message = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_end = nullptr;
    QWidget* m_gap = nullptr;
};

// ---- the page --------------------------------------------------------------------------------------

MeetingPageView meetingPageViewFor(const MeetingPageFields& fields)
{
    // An error outranks a start: with initError set and starting still true, the error view is
    // chosen.
    if (fields.initError) {
        return MeetingPageView::initError;
    }
    return fields.starting ? MeetingPageView::starting : MeetingPageView::body;
}

// The order of the steps matters. The state is read and the widgets are built before a listener or
// watch is set up, because the callbacks end in code that uses both. The first refresh then runs
// with everything in place, and the route entry is dispatched last.
MeetingPage::MeetingPage(std::optional<shell::MeetingEntry> entry, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("page-meeting"));
    m_trailingSpeakersReload = new platform::AppTimer(this);
    // The timer goes back through the throttle instead of loading directly, so the id check and
    // the new time stamp apply to the late load as well.
    connect(m_trailingSpeakersReload, &platform::AppTimer::timeout, this,
            [this] { throttledSpeakersReload(); });
    auto& container = platform::providers();
    m_live = container.read(shared::meetingControllerProvider);
    m_startedAtMs = container.read(shared::liveMeetingStartedAtProvider);
    build();
    // Reading order: the transcript, the meeting's controls, the side panels (the speakers above
    // the materials); the paused panel over them; the error and starting views instead of all of these.
    kit::keepReadingOrder(this, [this] {
        return QList<QWidget*>{m_errorView,  m_startingView, m_statusBar, m_finals,
                               m_controlRow, m_speakers,     m_side,      m_overlay};
    });
    // The focus the page placed is the user's once they move it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
        if (now != m_placedFocus) {
            m_placedFocus = nullptr;
        }
    });

    // The two stream listeners live as long as the page, whatever it shows.
    m_transcriptItems = core::listenToSharedStream<core::TranscriptEvent>(
        container, core::transcriptStreamProvider,
        [this](const core::TranscriptEvent& event) { onTranscript(event); },
        logStreamErrors(QStringLiteral("transcriptStream")));
    m_stateItems = core::listenToSharedStream<core::MeetingStateEvent>(
        container, core::meetingStateStreamProvider,
        [this](const core::MeetingStateEvent& event) { onMeetingState(event); },
        logStreamErrors(QStringLiteral("meetingStateStream")));
    m_startedAt =
        container.watch(shared::liveMeetingStartedAtProvider, [this](const std::optional<qint64>& at) {
            m_startedAtMs = at;
            refresh();
        });
    m_controller =
        container.watch(shared::meetingControllerProvider, [this](const shared::MeetingViewState& state) {
            // A draft cut off when the core stopped hearing has no final to wait for.
            const bool cut = transcribing(m_live) && !transcribing(state);
            // Stored after the comparison above, which needs the old state. For example, muting
            // the microphone in a running meeting takes transcribing from true to false, so the
            // drafts are dropped; unmuting takes it from false to true and drops nothing.
            m_live = state;
            if (cut) {
                platform::providers().notifier(liveTranscriptProvider).dropDrafts();
            }
            refresh();
        });
    refresh();

    // After the first frame.
    QPointer<MeetingPage> self(this);
    // A zero delay means a later pass of the event loop, when the constructor has returned. With
    // the page as context, the call is dropped if the page is destroyed first. The task gets the
    // guarded pointer because it can outlive the page.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            platform::detach(QStringLiteral("meeting_page"), dispatchEntry(self));
        }
    });
}

MeetingPage::~MeetingPage() = default;

// The id in the fields comes first, then the one named by a resume or paused-return entry. For
// another entry, or none, the result stays empty until the fields carry an id.
std::optional<QString> MeetingPage::ownMeetingId() const
{
    if (m_fields.meetingId) {
        return m_fields.meetingId;
    }
    if (m_entry) {
        if (const auto* resume = std::get_if<shell::ResumeEntry>(&*m_entry)) {
            return resume->meetingId;
        }
        if (const auto* paused = std::get_if<shell::PausedReturnEntry>(&*m_entry)) {
            return paused->meetingId;
        }
    }
    return std::nullopt;
}

void MeetingPage::onTranscript(const core::TranscriptEvent& event)
{
    // Transcript items carry no meeting id. While the core still records a meeting other than this
    // page's (the one its start or resume is releasing), what arrives is that meeting's.
    if (m_live.currentRecordingId && m_live.currentRecordingId != ownMeetingId()) {
        // With meeting A recording and this page on B, or still without an id, the event is
        // dropped. When no meeting is recording, the test above does not apply and events pass.
        return;
    }
    auto& transcript = platform::providers().notifier(liveTranscriptProvider);
    if (event.kind == core::TranscriptKind::draft) {
        transcript.applyDraftEvent(event);
        return;
    }
    transcript.applyFinalEvent(event);
    // Only a final reaches this line; drafts have returned above and cause no load of the
    // speakers.
    throttledSpeakersReload();
}

// Loads at once when the last load is at least 3000 ms old, else arms a single timer for the end
// of that window. With a load at 10000 and finals at 10500 and 12000, the first final starts the
// timer with 2500 ms, the second finds it running, and one load follows at about 13000.
void MeetingPage::throttledSpeakersReload()
{
    // No time is stored on this path, so calls made before the meeting has an id do not delay its
    // first load.
    if (!m_fields.meetingId) {
        return;
    }
    const qint64 now = platform::appClock().nowMs();
    if (m_fields.lastSpeakersReloadMs && now - *m_fields.lastSpeakersReloadMs < kSpeakersReloadMs) {
        // Finals inside the window are read once more when it closes, so a speaker heard only in
        // the last seconds before a silence still shows.
        if (!m_trailingSpeakersReload->isActive()) {
            m_trailingSpeakersReload->start(*m_fields.lastSpeakersReloadMs + kSpeakersReloadMs - now);
        }
        return;
    }
    // The load about to start covers what a waiting timer was armed for, so the timer would only
    // add a second one.
    m_trailingSpeakersReload->stop();
    // Stored before the load (no rebuild): a failed load still delays the next one.
    m_fields.lastSpeakersReloadMs = now;
    platform::detach(QStringLiteral("meeting_page"),
                     loadSpeakers(QPointer<MeetingPage>(this), *m_fields.meetingId));
}

void MeetingPage::onMeetingState(const core::MeetingStateEvent& event)
{
    using core::MeetingStateStatus;
    if (event.status != MeetingStateStatus::ended && event.status != MeetingStateStatus::aborted) {
        return;
    }
    // A page that has no id yet ignores each end event. One that has an id ignores the end of
    // another meeting, such as the one being released while this one starts.
    if (!m_fields.meetingId || event.meetingId != m_fields.meetingId) {
        return;
    }
    // The list reloads itself on this event; the page asks for nothing more.
    goTo(shell::postMeetingLocation(*m_fields.meetingId));
}

// Remembers the last target, so that repeated requests for the same place, say from a flow and
// then from the ended event, reach the router once. A different location still goes through.
void MeetingPage::goTo(const QString& location)
{
    if (m_leavingFor == location) {
        return;
    }
    m_leavingFor = location;
    auto router = platform::providers().read(platform::routerProvider);
    // The timer's context and the captured pointer are the router, not the page, so the move still
    // happens if the page is gone by then.
    if (router) {
        // The router replaces this page; not from inside our own call stack.
        QTimer::singleShot(0, router.get(), [router, location] { router->go(location); });
    }
}

// Takes a complete new set of fields, so a caller changes one by copying the current set and
// editing the copy. Equal fields return early without a refresh.
void MeetingPage::setFields(MeetingPageFields fields)
{
    if (fields == m_fields) {
        return;
    }
    // Worked out before the move below, which overwrites the old id and leaves the argument
    // without a usable value.
    const bool idChanged = fields.meetingId != m_fields.meetingId;
    m_fields = std::move(fields);
    // A change of another field, such as busy or progressText, keeps the side panel and with it
    // the split the user has dragged.
    if (idChanged) {
        m_speakers->setMeetingId(m_fields.meetingId);
        m_paste->setEnabledPaste(m_fields.meetingId.has_value());
        placeSidePanel();
    }
    refresh();
}

// The views go into the stack in the order error, starting, body. showFields selects them by the
// indexes 0, 1 and 2, so the three addWidget calls on m_views must keep that order.
void MeetingPage::build()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    m_views = new QStackedLayout(this);

    // The error view.
    auto* error = new QWidget(this);
    error->setObjectName(QStringLiteral("meeting-init-error"));
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch(1);
    auto* errorIcon = new kit::AppIconView(kit::AppIcon::errorOutline, 48, theme.scheme.error, error);
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorColumn->addSpacing(16);
    m_errorText =
        kit::createPlainLabel(QString(), theme.font(16, QFont::DemiBold), colors.primaryText, error);
    m_errorText->setObjectName(QStringLiteral("meeting-init-error-text"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    errorColumn->addSpacing(24);
    auto* back = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("返回会议列表"), error);
    back->setObjectName(QStringLiteral("meeting-init-error-back"));
    connect(back, &QPushButton::clicked, this, [this] { goTo(shell::locations::meetings); });
    errorColumn->addWidget(back, 0, Qt::AlignHCenter);
    m_errorView = error;
    m_errorBack = back;
    errorColumn->addStretch(1);
    m_views->addWidget(error);

    // The starting indicator.
    auto* starting = new QWidget(this);
    starting->setObjectName(QStringLiteral("meeting-starting"));
    auto* startColumn = new QVBoxLayout(starting);
    startColumn->addStretch(1);
    auto* spinner = new Spinner(theme.scheme.primary, starting);
    spinner->setObjectName(QStringLiteral("meeting-starting-indicator"));
    startColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    startColumn->addSpacing(16);
    m_progress = kit::createPlainLabel(QString(), theme.font(16), colors.secondaryText, starting);
    m_progress->setObjectName(QStringLiteral("meeting-starting-text"));
    m_progress->setAlignment(Qt::AlignCenter);
    startColumn->addWidget(m_progress);
    startColumn->addSpacing(24);
    auto* cancel = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("取消"), starting);
    cancel->setObjectName(QStringLiteral("meeting-starting-cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelStarting(); });
    startColumn->addWidget(cancel, 0, Qt::AlignHCenter);
    startColumn->addStretch(1);
    m_views->addWidget(starting);
    m_startingView = starting;

    // The body, inside the Ctrl+V catcher.
    QPointer<MeetingPage> self(this);
    // The id is read when the shortcut fires, not when it is built, so a paste goes to the meeting
    // the page has at that moment. The false leaves out the hint about an empty clipboard.
    m_paste = new shared::PasteShortcut(
        [self] {
            if (self && self->m_fields.meetingId) {
                platform::detach(QStringLiteral("meeting_page"),
                                 pasteScreenshotIntoMeeting(QPointer<QWidget>(self.data()),
                                                            *self->m_fields.meetingId, false));
            }
        },
        this);
    // Off until setFields brings a meeting id, since a paste has no meeting to go to before that.
    m_paste->setEnabledPaste(false);
    m_body = new QWidget(m_paste);
    m_paste->setChild(m_body);
    m_body->setObjectName(QStringLiteral("meeting-body"));
    auto* bodyRow = new QHBoxLayout(m_body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    auto* left = new QWidget(m_body);
    m_left = left;
    // Lets eventFilter see this column's moves and resizes, so the paused panel is fitted again
    // when the body's layout changes.
    left->installEventFilter(this);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    m_statusBar = new MeetingStatusBar(
        [] {
            platform::detach(
                QStringLiteral("meeting_page"),
                platform::providers().notifier(shared::meetingControllerProvider).reconnectNow());
        },
        [this] { endMeeting(); }, left);
    leftColumn->addWidget(m_statusBar);
    m_finals = new FinalTranscriptPane(
        [self](QString segmentId) {
            if (self) {
                platform::detach(QStringLiteral("final_pane"), toggleSegmentKey(self, std::move(segmentId)));
            }
        },
        left);
    leftColumn->addWidget(m_finals, 1);
    auto* draftStrip = new QFrame(left);
    draftStrip->setObjectName(QStringLiteral("meeting-draft-strip"));
    draftStrip->setFixedHeight(100);
    draftStrip->setStyleSheet(
        QStringLiteral("#meeting-draft-strip{border-top:1px solid %1;}").arg(kit::cssColor(colors.border)));
    auto* draftLayout = new QVBoxLayout(draftStrip);
    draftLayout->setContentsMargins(0, 0, 0, 0);
    draftLayout->addWidget(new DraftTranscriptPane(draftStrip));
    leftColumn->addWidget(draftStrip);
    // The control bar has a row of its own under the drafts, in the column's lower right corner, so
    // draft lines keep the width of the finals above them. The row keeps its height while the bar
    // hides for an operation, so the transcript does not jump.
    m_controlRow = new QWidget(left);
    m_controlRow->setObjectName(QStringLiteral("meeting-control-row"));
    auto* controlRow = new QHBoxLayout(m_controlRow);
    controlRow->setContentsMargins(24, 8, 24, 24);
    controlRow->addStretch(1);
    leftColumn->addWidget(m_controlRow);
    bodyRow->addWidget(left, 1);
    m_side = new QWidget(m_body);
    m_side->setObjectName(QStringLiteral("meeting-side-column"));
    m_side->setFixedWidth(280);
    m_sideColumn = new QVBoxLayout(m_side);
    m_sideColumn->setContentsMargins(0, 0, 0, 0);
    // Starts without a meeting; setFields passes the id on later. This one panel lives as long as
    // the page, and placeSidePanel moves it between the plain column and a meeting's side panel.
    m_speakers = new MeetingSpeakersPanel(std::nullopt, m_side);
    m_sideColumn->addWidget(m_speakers);
    bodyRow->addWidget(m_side);

    m_controlBar = new QWidget(m_controlRow);
    m_controlBar->setObjectName(QStringLiteral("meeting-control-bar"));
    QSizePolicy barPolicy = m_controlBar->sizePolicy();
    // This is what holds the row's height: by default, a layout gives a hidden widget no room.
    barPolicy.setRetainSizeWhenHidden(true);
    m_controlBar->setSizePolicy(barPolicy);
    controlRow->addWidget(m_controlBar);
    auto* bar = new QHBoxLayout(m_controlBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    m_micButton = filledButton(kit::AppIcon::mic, QStringLiteral("麦克风"), theme.scheme.primary,
                               QStringLiteral("meeting-mic-btn"), m_controlBar);
    // Nothing on the button changes here. Its text, icon and look follow in showFields, once the
    // watch delivers the controller's new state.
    connect(m_micButton, &QPushButton::clicked, this, [] {
        platform::detach(QStringLiteral("meeting_page"),
                         platform::providers().notifier(shared::meetingControllerProvider).toggleMic());
    });
    bar->addWidget(m_micButton);
    m_pauseButton = filledButton(kit::AppIcon::pause, QStringLiteral("暂停"), colors.warning,
                                 QStringLiteral("meeting-pause-btn"), m_controlBar);
    connect(m_pauseButton, &QPushButton::clicked, this, [this] { pauseMeeting(); });
    bar->addWidget(m_pauseButton);
    auto* end = filledButton(kit::AppIcon::stop, QStringLiteral("结束会议"), theme.scheme.error,
                             QStringLiteral("meeting-end-btn"), m_controlBar);
    connect(end, &QPushButton::clicked, this, [this] { endMeeting(); });
    bar->addWidget(end);
    m_endButton = end;

    // A child of the body but in no layout, so it can lie over both columns. Its size and position
    // come from placeOverlays.
    m_overlay = new PausedOverlay([this] { resumeFromOverlay(); }, [this] { endMeeting(); }, m_body);
    m_views->addWidget(m_paste);
}

void MeetingPage::placeSidePanel()
{
    // The speakers panel outlives the side panel of a meeting: it keeps its typed labels.
    if (m_sidePanel) {
        // Taken back before the side panel is deleted, because Qt deletes children together with
        // their parent and the speakers panel would go with it.
        m_speakers->setParent(m_side);
        m_sidePanel->hide();
        // The deletion waits for the event loop, so a call still running inside the old panel can
        // finish. Until then, hide keeps it off the screen.
        m_sidePanel->deleteLater();
        m_sidePanel = nullptr;
    }
    if (!m_fields.meetingId) {
        m_sideColumn->addWidget(m_speakers);
        // Changing a widget's parent hides it in Qt, so it has to be shown again explicitly.
        m_speakers->show();
        return;
    }
    QPointer<MeetingPage> self(this);
    const QString meetingId = *m_fields.meetingId;
    m_sidePanel = new MeetingSidePanel(
        meetingId, m_speakers,
        [self, meetingId] {
            // Uses the id this side panel was made for, not the page's current one. The true asks
            // for the hint that Ctrl+V leaves out.
            if (self) {
                platform::detach(QStringLiteral("meeting_page"),
                                 pasteScreenshotIntoMeeting(QPointer<QWidget>(self.data()), meetingId, true));
            }
        },
        m_side);
    m_sidePanel->setObjectName(QStringLiteral("meeting-side-panel"));
    m_sideColumn->addWidget(m_sidePanel);
    m_speakers->show();
}

void MeetingPage::refresh()
{
    // Where the focus was before anything here hides or shows: a control that goes would pass it
    // on down the chain (to the next panel, or as far as the title bar).
    const QPointer<QWidget> focused = focusInPage();
    showFields();
    // Comes last because it judges by the visibility that showFields has just set.
    placeFocus(focused);
}

// Asks the window and not the application, because a window remembers its focus widget while it is
// inactive. The result is null when the focus lies in another part of the window or nowhere.
QWidget* MeetingPage::focusInPage() const
{
    QWidget* focused = window()->focusWidget();
    return focused != nullptr && (focused == this || isAncestorOf(focused)) ? focused : nullptr;
}

// Moves the focus only when its old holder can no longer be used, or when it rests on a container
// or on a provisional choice. A null argument means that it was outside the page, or that its
// holder has been destroyed.
void MeetingPage::placeFocus(const QPointer<QWidget>& before)
{
    // isVisibleTo asks whether the panel would show along with the page, so the answer is right
    // even before the page is on screen, when isVisible would still be false.
    const bool covered = view() == MeetingPageView::body && m_overlay->isVisibleTo(this);
    // The columns under the paused panel take no input, from the keys either.
    if (covered && before && (m_left->isAncestorOf(before) || m_side->isAncestorOf(before))) {
        // Has to come before the setEnabled calls: Qt takes the focus from a widget that is being
        // disabled and may pass it to one outside the page.
        m_overlay->firstControl()->setFocus(Qt::OtherFocusReason);
    }
    // Disabling a parent disables all its children, so this shuts a whole column in one step. The
    // paused panel is a child of the body and not of a column, so it stays usable.
    m_left->setEnabled(!covered);
    m_side->setEnabled(!covered);
    if (before.isNull()) {
        return; // the focus is elsewhere (the sidebar, a dialog): it stays there
    }
    // The focus stays where the user put it while that is still there to use.
    QWidget* now = focusInPage();
    // Put on 结束会议 while the meeting was starting (no 暂停 yet): 暂停 takes it once it is there.
    const bool provisional = now == m_endButton && now == m_placedFocus && m_pauseButton->isVisibleTo(this);
    // Views and containers have no action of their own, so the focus resting on one is free to
    // move on to a real control.
    const bool parked = now == nullptr || now == this || now == m_paste || now == m_body ||
                        now == m_startingView || now == m_errorView || provisional;
    // Counts as gone if the focus has left the old holder, or if that is now hidden or disabled. A
    // microphone button hidden by a pause is such a case.
    const bool gone = before != now || !before->isVisibleTo(this) || !before->isEnabled();
    if (!parked && !gone) {
        return;
    }
    QWidget* target = m_paste; // no control of the meeting to go to: the page's Ctrl+V catcher
    switch (view()) {
    case MeetingPageView::initError:
        target = m_errorBack;
        break;
    case MeetingPageView::starting:
        target = m_startingView; // not 取消 by itself: an Enter meant for another control would cancel
        break;
    case MeetingPageView::body:
        if (covered) {
            target = m_overlay->firstControl();
        } else if (m_controlBar->isVisibleTo(this)) {
            // Pause shows only while the meeting records and is not paused; otherwise end takes
            // the focus. With the whole bar hidden, by a running operation or a missing id,
            // neither is chosen and m_paste stays the target.
            target = m_pauseButton->isVisibleTo(this) ? static_cast<QWidget*>(m_pauseButton) : m_endButton;
        }
        break;
    }
    // When the paused panel has just taken the focus further up, target and now are the same
    // widget, and only the record below changes.
    if (target != now) {
        target->setFocus(Qt::OtherFocusReason);
    }
    // Recorded after setFocus, because the focusChanged handler can run inside that call and
    // clears the record when the newly focused widget is not yet the placed one.
    m_placedFocus = target;
}

// Tab and Shift+Tab follow the reading order given in the constructor. When that call reports
// false, Qt's own focus chain decides.
bool MeetingPage::focusNextPrevChild(bool next)
{
    if (kit::focusNextInReadingOrder(this, next)) {
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// Only the body goes on past the switch. While the error or the starting view shows, the body's
// widgets keep their last state out of sight and catch up on the next refresh that selects them.
void MeetingPage::showFields()
{
    switch (view()) {
    case MeetingPageView::initError:
        // meetingPageViewFor picks this view only when initError holds a value, which the
        // dereference relies on.
        m_errorText->setText(*m_fields.initError);
        m_views->setCurrentIndex(0);
        return;
    case MeetingPageView::starting:
        m_progress->setText(m_fields.progressText);
        m_views->setCurrentIndex(1);
        return;
    case MeetingPageView::body:
        break;
    }
    m_views->setCurrentIndex(2);
    const bool paused = m_live.isMeetingPaused;
    // While paused, the degraded message is kept from the status bar, because the paused panel
    // shows it in place of its usual text.
    m_statusBar->show(m_live.isRecording, paused, m_live.recordingPersistFailed, m_startedAtMs,
                      paused ? std::nullopt : m_live.degradedMessage);
    // With an id and busy set, the row shows but the bar does not, and neither does the paused
    // panel. Without an id, the row goes as well.
    const bool controls = m_fields.meetingId.has_value() && !m_fields.busy;
    m_controlRow->setVisible(m_fields.meetingId.has_value());
    m_controlBar->setVisible(controls);
    const bool live = m_live.isRecording && !paused;
    m_micButton->setVisible(live);
    m_pauseButton->setVisible(live);
    const bool muted = m_live.isMicMuted;
    m_micButton->setText(muted ? QStringLiteral("已静音") : QStringLiteral("麦克风"));
    m_micButton->setIcon(kit::appIcon(muted ? kit::AppIcon::micOff : kit::AppIcon::mic, Qt::white, 18));
    kit::AppButtonLook look;
    look.destructive = muted;
    // Applied on each pass and not only when muted, so that unmuting takes the destructive look
    // off again.
    kit::styleAppButton(m_micButton, kit::AppButtonStyle::filled, look);
    // While busy is set the panel stays hidden even if the meeting is still paused, and placeFocus
    // then enables the two columns again.
    m_overlay->setVisible(paused && controls);
    m_overlay->show(m_live.degradedMessage, m_fields.meetingId.has_value());
    placeOverlays();
}

void MeetingPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool MeetingPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event is passed to the base class and still reaches the column.
    if (watched == m_left && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingPage::placeOverlays()
{
    if (!m_body || !m_left) {
        return;
    }
    // Covers both columns, as the rectangle is the body's own; raise puts the panel above its
    // siblings there.
    m_overlay->setGeometry(m_body->rect());
    m_overlay->raise();
}

// Detached, so the click returns at once. The flow gets a guarded pointer because the page may be
// destroyed while it waits.
void MeetingPage::pauseMeeting()
{
    platform::detach(QStringLiteral("meeting_page"), pauseMeetingFlow(QPointer<MeetingPage>(this)));
}

// Shared by three buttons: those of the degraded strip, the paused panel and the control bar.
void MeetingPage::endMeeting()
{
    platform::detach(QStringLiteral("meeting_page"), endMeetingFlow(QPointer<MeetingPage>(this)));
}

void MeetingPage::resumeFromOverlay()
{
    // Without an id there is no meeting to resume, and the click does nothing.
    if (m_fields.meetingId) {
        platform::detach(QStringLiteral("meeting_page"),
                         resumeMeetingFlow(QPointer<MeetingPage>(this), *m_fields.meetingId));
    }
}

void MeetingPage::cancelStarting()
{
    // Cancels first, then leaves. Since goTo defers the router's call, the cancel has returned
    // before the page is replaced.
    platform::providers().notifier(shared::meetingControllerProvider).cancelPending();
    goTo(shell::locations::meetings);
}

} // namespace norvale::capture
