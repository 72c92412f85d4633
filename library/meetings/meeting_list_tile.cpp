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

QWidget* spinnerIn(QPushButton* button, int left)
{
    auto* spinner = new shell::BusyIndicator(16, button);
    spinner->move(left, (button->sizeHint().height() - 16) / 2);
    spinner->hide();
    return spinner;
}

} // namespace

bool hasMeetingItemMenu(core::MeetingStatus status)
{
    return status == core::MeetingStatus::ended || status == core::MeetingStatus::archived ||
           status == core::MeetingStatus::aborted;
}

MeetingResumeAction::MeetingResumeAction(core::MeetingSummary meeting, QWidget* parent)
    : QPushButton(parent), m_meeting(std::move(meeting))
{
    setObjectName(QStringLiteral("meetings-item-") + m_meeting.id + QStringLiteral("-resume"));
    shell::AppButtonLook look;
    look.minHeight = 32;
    look.horizontalPadding = 8;
    shell::styleAppButton(this, shell::AppButtonStyle::text, look);
    setText(QStringLiteral("恢复"));
    setIcon(shell::appIcon(shell::AppIcon::restore, shell::appThemeOf(parent).scheme.primary, 16));
    m_spinner = spinnerIn(this, 8);
    connect(this, &QPushButton::clicked, this, [this] {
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
    setIcon(busy ? QIcon()
                 : shell::appIcon(shell::AppIcon::restore, shell::appThemeOf(this).scheme.primary, 16));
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
                      .arg(shell::cssColor(shell::appColorsOf(parent).pressedOverlay)));
    setToolTip(m_live ? QStringLiteral("请先结束会议") : QStringLiteral("删除"));
    m_spinner = new shell::BusyIndicator(16, this);
    m_spinner->move(8, 8);
    m_spinner->hide();
    connect(this, &QPushButton::clicked, this, [this] {
        platform::detach(kMeetingsTag, confirmDeleteMeeting(QPointer<MeetingDeleteAction>(this)));
    });
    refresh();
}

void MeetingDeleteAction::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void MeetingDeleteAction::refresh()
{
    setEnabled(!m_busy && !m_live);
    const shell::AppColors& colors = shell::appColorsOf(this);
    setIcon(m_busy ? QIcon()
                   : shell::appIcon(
                         shell::AppIcon::deleteOutline,
                         m_live ? shell::withOpacity(colors.secondaryText, 0.4) : colors.secondaryText, 18));
    m_spinner->setVisible(m_busy);
}

MeetingListTile::MeetingListTile(core::MeetingSummary meeting, bool live, QWidget* parent)
    : MeetingCardFrame(parent), m_meeting(std::move(meeting)), m_live(live)
{
    const QString key = QStringLiteral("meetings-item-") + m_meeting.id;
    setObjectName(key);
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    const shell::AppColors& colors = shell::appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 14);
    row->setSpacing(12);
    row->addWidget(new MeetingStatusIcon(m_meeting.status, m_live, m_meeting.source, this));
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto* title = createMeetingTitleLabel(meetingTitleText(m_meeting.title), this);
    title->setObjectName(key + QStringLiteral("-title"));
    title->setFont(theme.font(15, QFont::DemiBold));
    titleRow->addWidget(title);
    if (showsAiTitleBadge(m_meeting)) {
        titleRow->addWidget(new AiTitleBadge(key + QStringLiteral("-ai-badge"), this));
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* subtitle =
        shell::createPlainLabel(meetingSubtitleText(m_meeting), theme.font(12), colors.secondaryText, this);
    subtitle->setObjectName(key + QStringLiteral("-subtitle"));
    column->addWidget(subtitle);
    row->addLayout(column, 1);
    if (m_meeting.status == core::MeetingStatus::recording && !m_live) {
        row->addWidget(new MeetingResumeAction(m_meeting, this));
    }
    row->addWidget(new MeetingDeleteAction(m_meeting, m_live, this));
    auto* badge = new MeetingStatusBadge(m_meeting.status, m_live, m_meeting.hasNote == 1, this);
    badge->setObjectName(key + QStringLiteral("-badge"));
    row->addWidget(badge);
    row->addWidget(new shell::AppIconView(shell::AppIcon::chevronRight, 18, colors.secondaryText, this));

    connect(this, &MeetingCardFrame::tapped, this,
            [this] { openMeetingByStatus(m_meeting, m_live, MeetingListVariant::meetingsPage, this); });
    connect(this, &MeetingCardFrame::secondaryClicked, this, [this](const QPoint& at) {
        if (hasMeetingItemMenu(m_meeting.status)) {
            platform::detach(kMeetingsTag, showMeetingItemMenu(this, m_meeting, at));
        }
    });
}

} // namespace norvale::library
