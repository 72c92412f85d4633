#pragma once

// The home page's own pieces: the greeting header, the two start cards and the card of a recent
// meeting.

#include "core/records/meeting_records.h"
#include "kit/app_icons.h"
#include "library/meetings/meeting_row_parts.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace norvale::library {

// The greeting (30 px) above "开始一场新会议，或导入已有录音" on the left, the date on the right.
class HomeGreetingHeader : public QWidget {
    Q_OBJECT
public:
    HomeGreetingHeader(const QString& greeting, const QString& date, QWidget* parent = nullptr);
};

struct StartCardContent {
    kit::AppIcon icon = kit::AppIcon::mic;
    QColor iconBackground;
    QColor iconColor;
    QString title;
    QString description;
    QString actionLabel;
    std::function<void()> onTap;
};

// One way to begin: the icon in its square, the title, the description and the action label with a
// forward arrow; the whole card is one tap target.
class StartCard : public MeetingCardFrame {
    Q_OBJECT
public:
    StartCard(StartCardContent content, const QString& key, QWidget* parent = nullptr);
};

// A recent meeting: status icon, title (with the AI badge), date and duration, the clock or
// "录制中", the status badge and a chevron. A tap opens it by its status.
class RecentMeetingCard : public MeetingCardFrame {
    Q_OBJECT
public:
    RecentMeetingCard(core::MeetingSummary meeting, bool live, QWidget* parent = nullptr);
    const core::MeetingSummary& meeting() const { return m_meeting; }

private:
    core::MeetingSummary m_meeting;
    bool m_live;
};

} // namespace norvale::library
