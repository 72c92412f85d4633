/*
 * Assembles a meeting's row from the shared row parts and connects its clicks to the open, menu,
 * resume and delete flows. The menu, resume and delete flows are tasks started detached, so the
 * click handler returns without waiting for them; the resume flow reports back through setBusy.
 * Record and live flag are copied at construction and have no setter, so a change in either needs
 * a new tile.
 */
#include "library/meetings/meeting_list_tile.h"

#include "kit/app_buttons.h"
#include "kit/app_theme.h"
#include "kit/widgets/busy_indicator.h"
#include "library/meetings/delete_meeting.h"
#include "library/meetings/meeting_item_menu.h"
#include "library/meetings/meeting_recovery.h"
#include "library/meetings/open_meeting.h"
#include "platform/async/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace norvale::library {

namespace {

const QString kMeetingsTag = QStringLiteral("meetings");

// Centres the 16-pixel spinner vertically: a size hint 32 high puts it at (32 - 16) / 2 = 8. The
// hint is read once, so style, text and icon have to be set before the call.
QWidget* spinnerIn(QPushButton* button, int left)
{
    auto* spinner = new kit::BusyIndicator(16, button);
    spinner->move(left, (button->sizeHint().height() - 16) / 2);
    spinner->hide();
    return spinner;
}

} // namespace

// Planned, importing, recording and paused meetings are left out, so a right click on their rows
// does nothing.
bool hasMeetingItemMenu(core::MeetingStatus status)
{
    return status == core::MeetingStatus::ended || status == core::MeetingStatus::archived ||
           status == core::MeetingStatus::aborted;
}

MeetingResumeAction::MeetingResumeAction(core::MeetingSummary meeting, QWidget* parent)
    : QPushButton(parent), m_meeting(std::move(meeting))
{
    setObjectName(QStringLiteral("meetings-item-") + m_meeting.id + QStringLiteral("-resume"));
    kit::AppButtonLook look;
    look.minHeight = 32;
    look.horizontalPadding = 8;
    kit::styleAppButton(this, kit::AppButtonStyle::text, look);
    setText(QStringLiteral("恢复"));
    setIcon(kit::appIcon(kit::AppIcon::restore, kit::appThemeOf(parent).scheme.primary, 16));
    // The offset equals the look's horizontal padding of 8.
    m_spinner = spinnerIn(this, 8);
    connect(this, &QPushButton::clicked, this, [this] {
        // The flow can outlive this button, for instance when its row is scrolled away and
        // retired, so the callback holds a guarded pointer instead of relying on `this`.
        const QPointer<MeetingResumeAction> self(this);
        platform::detach(kMeetingsTag, resumeUnfinishedMeeting(this, m_meeting, [self](bool busy) {
                             if (self) {
                                 self->setBusy(busy);
                             }
                         }));
    });
}

void MeetingResumeAction::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    // The icon is removed while busy so that it does not show together with the spinner.
    setIcon(busy ? QIcon() : kit::appIcon(kit::AppIcon::restore, kit::appThemeOf(this).scheme.primary, 16));
    setIconSize(QSize(16, 16));
    m_spinner->setVisible(busy);
}

MeetingDeleteAction::MeetingDeleteAction(core::MeetingSummary meeting, bool live, QWidget* parent)
    : QPushButton(parent), m_meeting(std::move(meeting)), m_live(live)
{
    setObjectName(QStringLiteral("meetings-item-") + m_meeting.id + QStringLiteral("-delete"));
    setFlat(true);
    setMinimumSize(32, 32);
    setIconSize(QSize(18, 18));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; background: transparent; }"
                                 "QPushButton:hover:enabled { background: %1; }")
                      .arg(kit::cssColor(kit::appColorsOf(parent).pressedOverlay)));
    setToolTip(m_live ? QStringLiteral("请先结束会议") : QStringLiteral("删除"));
    setAccessibleName(QStringLiteral("删除会议 ") + meetingTitleText(m_meeting.title));
    m_spinner = new kit::BusyIndicator(16, this);
    // At the minimum size of 32 by 32 this centres the 16-pixel spinner.
    m_spinner->move(8, 8);
    m_spinner->hide();
    connect(this, &QPushButton::clicked, this, [this] {
        // The guarded pointer lets the detached flow notice that the button has been destroyed.
        platform::detach(kMeetingsTag, confirmDeleteMeeting(QPointer<MeetingDeleteAction>(this)));
    });
    refresh();
}

void MeetingDeleteAction::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// Derives the enabled state, icon and spinner from m_busy and m_live together, so the end of a
// busy phase cannot enable the button of a live meeting. The constructor calls it once for the
// initial look.
void MeetingDeleteAction::refresh()
{
    setEnabled(!m_busy && !m_live);
    const kit::AppColors& colors = kit::appColorsOf(this);
    setIcon(m_busy ? QIcon()
                   : kit::appIcon(kit::AppIcon::deleteOutline,
                                  m_live ? kit::withOpacity(colors.secondaryText, 0.4) : colors.secondaryText,
                                  18));
    m_spinner->setVisible(m_busy);
}

MeetingListTile::MeetingListTile(core::MeetingSummary meeting, bool live, QWidget* parent)
    : MeetingCardFrame(parent), m_meeting(std::move(meeting)), m_live(live)
{
    const QString key = QStringLiteral("meetings-item-") + m_meeting.id;
    setObjectName(key);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 14);
    row->setSpacing(12);
    addMeetingRowStart(row, m_meeting, m_live, key, this);
    setLabel(meetingTitleText(m_meeting.title));
    setAccessibleRole(QAccessible::ListItem);
    // A meeting recorded as running that is not the live one was left unfinished; just such rows
    // get the resume button.
    if (m_meeting.status == core::MeetingStatus::recording && !m_live) {
        row->addWidget(new MeetingResumeAction(m_meeting, this));
    }
    // Items appear from left to right in the order they are added, so the buttons have to come
    // between the start and the end of the row.
    row->addWidget(new MeetingDeleteAction(m_meeting, m_live, this));
    addMeetingRowEnd(row, m_meeting, m_live, key, this, true);

    connect(this, &MeetingCardFrame::clicked, this,
            [this] { openMeetingByStatus(m_meeting, m_live, MeetingListVariant::meetingsPage, this); });
    connect(this, &MeetingCardFrame::secondaryClicked, this, [this](const QPoint& at) {
        if (hasMeetingItemMenu(m_meeting.status)) {
            platform::detach(kMeetingsTag, showMeetingItemMenu(this, m_meeting, at));
        }
    });
}

} // namespace norvale::library
