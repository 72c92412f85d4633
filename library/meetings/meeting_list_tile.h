#pragma once

// One row of the meetings page: the meeting's card with its resume and delete actions, its status
// badge and a chevron. A tap opens the meeting by its status; a right click on a finished meeting
// opens its menu.

#include "core/records/meeting_records.h"
#include "library/meetings/meeting_row_parts.h"

#include <QPushButton>

#include <optional>

namespace norvale::library {

// "恢复" with a restore icon (key `meetings-item-<id>-resume`); a spinner and disabled while busy.
class MeetingResumeAction : public QPushButton {
    Q_OBJECT
public:
    MeetingResumeAction(core::MeetingSummary meeting, QWidget* parent = nullptr);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

private:
    core::MeetingSummary m_meeting;
    bool m_busy = false;
    QWidget* m_spinner = nullptr;
};

// The delete icon button (key `meetings-item-<id>-delete`); disabled for the live meeting
// ("请先结束会议") and while its delete runs (a spinner instead of the icon).
class MeetingDeleteAction : public QPushButton {
    Q_OBJECT
public:
    MeetingDeleteAction(core::MeetingSummary meeting, bool live, QWidget* parent = nullptr);
    const core::MeetingSummary& meeting() const { return m_meeting; }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

private:
    void refresh();

    core::MeetingSummary m_meeting;
    bool m_live;
    bool m_busy = false;
    QWidget* m_spinner = nullptr;
};

class MeetingListTile : public MeetingCardFrame {
    Q_OBJECT
public:
    MeetingListTile(core::MeetingSummary meeting, bool live, QWidget* parent = nullptr);
    const core::MeetingSummary& meeting() const { return m_meeting; }
    bool isLive() const { return m_live; }

private:
    core::MeetingSummary m_meeting;
    bool m_live;
};

// Rows of these statuses have a menu.
bool hasMeetingItemMenu(core::MeetingStatus status);

} // namespace norvale::library
