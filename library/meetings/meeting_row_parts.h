#pragma once

// The pieces a meeting row shares on the home page and the meetings page: the greeting and date of
// the home header, the clock and duration texts, the status icon and badge, the AI title badge, the
// day header, the card every row is drawn in, the title shown in one line, and the start and end
// of a row.

#include "core/records/meeting_records.h"
#include "kit/app_icons.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/list_group_title.h"
#include "kit/widgets/pressable.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

namespace norvale::library {

// "夜深了" before 6, "早上好" before 12, "下午好" before 18, "晚上好" from 18 on.
QString greetingForHour(int hour);
// "2025 年 3 月 7 日 · 周五": numbers without leading zeros, weekdays "周一" to "周日".
QString formatHomeDate(const QDate& date);

// "mm:ss" under an hour, "hh:mm:ss" from an hour on (each at least two digits); "--:--" when `endMs`
// is 0 or not after `startMs`.
QString elapsedClockText(qint64 startMs, qint64 endMs);
// For an ended meeting with a positive length: "时长不足 1 分钟", "时长 <m> 分钟", "时长 <h> 小时" or
// "时长 <h> 小时 <m> 分"; none otherwise.
std::optional<QString> meetingDurationText(const core::MeetingSummary& meeting);
// `formatDateTime` of the start, followed by " · " and the duration text when there is one.
QString meetingSubtitleText(const core::MeetingSummary& meeting);
// The title, or "无标题会议" when it is empty.
QString meetingTitleText(const QString& title);
// Recording, and the live meeting of the running application.
bool isLiveRow(const core::MeetingSummary& meeting, const std::optional<QString>& liveMeetingId);
// The AI title badge follows the title: the service wrote the title and it is not empty.
bool showsAiTitleBadge(const core::MeetingSummary& meeting);

// The colour families of the status pieces.
enum class StatusTone { error, warning, success, muted, primary };

struct StatusIconLook {
    kit::AppIcon icon = kit::AppIcon::document;
    StatusTone tone = StatusTone::primary;
    bool operator==(const StatusIconLook&) const = default;
};

struct StatusBadgeLook {
    QString text;
    StatusTone tone = StatusTone::muted;
    bool operator==(const StatusBadgeLook&) const = default;
};

StatusIconLook statusIconLook(core::MeetingStatus status, bool live, const QString& source);
StatusBadgeLook statusBadgeLook(core::MeetingStatus status, bool live, bool minutesExist);
// The tone's colour in the theme of `context`.
QColor statusToneColor(const QWidget* context, StatusTone tone);

// The status icon (20 px) in a 40 × 40 square of radius 10, filled with its colour at 12 %.
class MeetingStatusIcon : public QWidget {
    Q_OBJECT
public:
    MeetingStatusIcon(core::MeetingStatus status, bool live, const QString& source,
                      QWidget* parent = nullptr);
    const StatusIconLook& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusIconLook m_look;
};

// The status text (12 px) in a pill filled with its tone at 15 %.
class MeetingStatusBadge : public QLabel {
    Q_OBJECT
public:
    MeetingStatusBadge(core::MeetingStatus status, bool live, bool minutesExist, QWidget* parent = nullptr);
    StatusTone tone() const { return m_look.tone; }

private:
    StatusBadgeLook m_look;
};

// A sparkle and "AI标题" in violet on the same violet at 12 %, corners of radius 6.
class AiTitleBadge : public QWidget {
    Q_OBJECT
public:
    explicit AiTitleBadge(const QString& key = QString(), QWidget* parent = nullptr);
};

// The label of one day group ("今天", "昨天", "更早") as a small muted heading.
class DayGroupHeader : public kit::ListGroupTitle {
    Q_OBJECT
public:
    explicit DayGroupHeader(const QString& label, QWidget* parent = nullptr);
};

// A meeting's title in one line (its line breaks shown as spaces), cut with an ellipsis where the room
// ends, never narrower than three ellipses; always plain text.
kit::ElidedLabel* createMeetingTitleLabel(const QString& title, QWidget* parent);

// A card with a hairline border and a faint shadow; the whole card is one tap target (left button,
// `clicked`), and a right click is reported with its global position (`secondaryClicked`).
class MeetingCardFrame : public kit::Pressable {
    Q_OBJECT
public:
    explicit MeetingCardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The start of a meeting row, added to its layout `row` with the pieces in `card`: the status icon,
// then in the stretching middle the title (with the AI title badge) over the subtitle, keyed
// "<key>-title", "<key>-ai-badge" and "<key>-subtitle".
void addMeetingRowStart(QHBoxLayout* row, const core::MeetingSummary& meeting, bool live, const QString& key,
                        QWidget* card);
// The end of a meeting row: the status badge ("<key>-badge") and a chevron. With `alignedBadge`,
// the badge sits at the right of a slot as wide as the widest badge, so what comes before it lines
// up from row to row.
void addMeetingRowEnd(QHBoxLayout* row, const core::MeetingSummary& meeting, bool live, const QString& key,
                      QWidget* card, bool alignedBadge = false);

} // namespace norvale::library
