/*
 * Shows the warning for one unfinished meeting and runs the coroutine that resumes or archives it.
 * A left click on the action label passes through the event filter to start the coroutine, while a
 * click on the close icon goes to the callback given at construction. The banner holds the state
 * both sides share: a recovering flag for the whole run, a busy flag for the work after the
 * answer, and a retired flag once it is withdrawn. The banner or the session can end during a
 * wait, so the coroutine keeps a weak pointer and tests both again before it goes on.
 */
#include "library/home/recovery_banner.h"

#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "library/meetings/meeting_recovery.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace norvale::library {

namespace {

const QString kHomeTag = QStringLiteral("home");

// Clears the banner's running flag however the flow ends.
struct RecoveringMark {
    QPointer<RecoveryBanner> banner;
    // The pointer must not be null here; the coroutine checks it before it builds the mark.
    explicit RecoveringMark(QPointer<RecoveryBanner> b) : banner(std::move(b))
    {
        banner->setRecovering(true);
    }
    ~RecoveringMark()
    {
        // The banner may be deleted while the coroutine is suspended, and then there is no flag
        // left to clear.
        if (banner) {
            banner->setRecovering(false);
        }
    }
    // A copy would clear the flag on its own destruction while the first mark was still in use.
    RecoveringMark(const RecoveringMark&) = delete;
    RecoveringMark& operator=(const RecoveringMark&) = delete;
};

} // namespace

RecoveryBanner::RecoveryBanner(core::MeetingSummary meeting, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), m_meeting(std::move(meeting)), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("home-recovery-banner"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new kit::AppIconView(kit::AppIcon::warning, 20, colors.warning, this));
    auto* text = kit::createPlainLabel(QStringLiteral("你有一场未完成的会议"), theme.font(13, QFont::Medium),
                                       colors.primaryText, this);
    row->addWidget(text, 1);
    m_action = new QLabel(this);
    m_action->setObjectName(QStringLiteral("home-recovery-action"));
    m_action->setTextFormat(Qt::PlainText);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setAttribute(Qt::WA_Hover);
    // A QLabel has no clicked signal, so the banner filters the label's events to get clicks and
    // hover.
    m_action->installEventFilter(this);
    row->addWidget(m_action);
    m_close = new kit::AppIconView(kit::AppIcon::close, 16, colors.secondaryText, this);
    m_close->setObjectName(QStringLiteral("home-recovery-close"));
    // With this attribute set, clicks would pass by the icon and the event filter would not see
    // them.
    m_close->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->installEventFilter(this);
    row->addWidget(m_close);
    refreshAction();
}

void RecoveryBanner::setBusy(bool busy)
{
    m_busy = busy;
    refreshAction();
}

// Deletion waits for a later event loop turn, so a call made from within the banner's own event
// handling does not return into a deleted object. Until then weak pointers are still set, and the
// retired flag is what tells holders to stop.
void RecoveryBanner::retire()
{
    m_retired = true;
    hide();
    deleteLater();
}

// A QCoro task starts running when it is called, so the recovering flag is set before this returns
// and a second click stops at the test.
void RecoveryBanner::activate()
{
    if (m_busy || m_recovering || m_retired) {
        return;
    }
    platform::detach(kHomeTag, recoverUnfinishedMeeting(this));
}

// Busy is set only after the user has answered, so a dismissal still gets through while the list
// reloads or the question is open.
void RecoveryBanner::dismiss()
{
    if (!m_busy && m_onDismiss) {
        m_onDismiss();
    }
}

// Derives the label's look from the busy and hover flags, so it must run after either changes.
// Hover is still tracked while busy but not underlined; the underline returns with the end of busy
// if the pointer is still there.
void RecoveryBanner::refreshAction()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    QFont font = theme.font(13, QFont::DemiBold);
    font.setUnderline(m_hovered && !m_busy);
    m_action->setFont(font);
    m_action->setText(m_busy ? QStringLiteral("处理中...") : QStringLiteral("恢复会议"));
    QPalette colours = m_action->palette();
    colours.setColor(QPalette::WindowText,
                     m_busy ? kit::appColorsOf(this).secondaryText : theme.scheme.primary);
    m_action->setPalette(colours);
}

bool RecoveryBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_action) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            m_hovered = true;
            refreshAction();
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            m_hovered = false;
            refreshAction();
        }
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_action) {
            activate();
            return true;
        }
        if (watched == m_close) {
            dismiss();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecoveryBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor warning = kit::appColorsOf(this).warning;
    painter.setPen(QPen(kit::withOpacity(warning, 0.20), 1));
    painter.setBrush(kit::withOpacity(warning, 0.08));
    // The half-pixel inset keeps the 1-pixel border inside the widget: at width 100 the outline
    // runs from 0.5 to 99.5 and its stroke covers 0 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QCoro::Task<void> recoverUnfinishedMeeting(QPointer<RecoveryBanner> banner)
{
    if (!banner || banner->isRecovering() || banner->isBusy()) {
        co_return;
    }
    // Lives until the coroutine ends, so each early return below also clears the recovering flag.
    const RecoveringMark mark(banner);
    // Copied, because the banner may be gone or hold another meeting after a wait.
    const QString meetingId = banner->meeting().id;
    // The flow belongs to the session it began in: a sign-out meanwhile ends it without navigating.
    platform::ProviderContainer& container = platform::providers();
    const platform::AliveToken session = container.notifier(shared::meetingsListProvider).aliveToken();
    const auto stillShown = [&banner, &meetingId] {
        return banner && !banner->isRetired() && banner->meeting().id == meetingId;
    };

    QCoro::Task<void> reload = container.notifier(shared::meetingsListProvider).load();
    co_await std::move(reload);
    if (!session || !stillShown()) {
        co_return;
    }
    // The question uses the reloaded title and resume count; if the list no longer has this id,
    // the banner's own copy stands in.
    core::MeetingSummary meeting = banner->meeting();
    const shared::MeetingsListState& list = container.read(shared::meetingsListProvider);
    for (const core::MeetingSummary& listed : list.meetings) {
        if (listed.id == meetingId) {
            meeting = listed;
            break;
        }
    }

    QCoro::Task<RecoveryAnswer> asking =
        askRecovery(banner.data(), meeting.title, meeting.resumeCount, kHomeRecoveryKeys);
    const RecoveryAnswer answer = co_await std::move(asking);
    if (answer == RecoveryAnswer::leave || !session || !stillShown()) {
        co_return;
    }

    // Looked up while the banner still exists, since the search starts from it and the work below
    // may outlast it.
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(banner);
    const std::shared_ptr<core::MeetingService> service = container.read(core::meetingServiceProvider);
    banner->setBusy(true);
    QCoro::Task<RecoveryOutcome> running =
        runRecoveryAnswer(answer, meetingId, service, messenger,
                          RecoveryLogNames{kHomeTag, QStringLiteral("recovery cleanupOtherOrphans failed")});
    const RecoveryOutcome outcome = co_await std::move(running);
    if (outcome == RecoveryOutcome::resumeReady && session && stillShown()) {
        container.read(platform::routerProvider)
            ->go(shell::locations::meeting, shell::meetingExtra(shell::ResumeEntry{meetingId}));
        // Busy stays set on this path, so the banner cannot start a second recovery while the live
        // page opens.
        co_return;
    }
    if (outcome == RecoveryOutcome::archived && session && stillShown()) {
        platform::detach(kHomeTag, container.notifier(shared::meetingsListProvider).load());
    }
    // Reached after archiving, after a failure, or when the resume could not navigate; the label
    // becomes usable again if the banner is still shown.
    if (stillShown()) {
        banner->setBusy(false);
    }
}

} // namespace norvale::library
