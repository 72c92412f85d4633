// The texts and looks a meeting row is made of, and where a row leads by its status, in Shanghai
// local time with a virtual clock.
#include "library/meetings/meeting_day_groups.h"
#include "library/meetings/meeting_recovery.h"
#include "library/meetings/meeting_row_parts.h"
#include "library/meetings/open_meeting.h"
#include "library_pages_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace norvale;
using namespace norvale::library;
using core::MeetingStatus;
using norvale::test::library_pages::meeting;

namespace meeting_row_parts_test {

// The fields are read in the process's current zone, so a ScopedTimeZone for Shanghai must be
// alive before the call; under another zone the same digits name another instant.
QDateTime shanghai(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

} // namespace meeting_row_parts_test

using meeting_row_parts_test::shanghai;

// Checks the three texts that hang on local time at the values where each one changes, first with
// times passed in and then with the application clock.
TEST(MeetingRowParts, GreetingDateAndDayLabelFollowTheLocalClock)
{
    // Comes first because shanghai() and every conversion to local time below depend on it.
    test::library_pages::ScopedTimeZone zone("Asia/Shanghai");
    // Each change of greeting is held from both sides: 5 and 6, 11 and 12, 17 and 18.
    const std::pair<int, const char*> greetings[] = {{5, "夜深了"},  {6, "早上好"},  {11, "早上好"},
                                                     {12, "下午好"}, {17, "下午好"}, {18, "晚上好"}};
    for (const auto& [hour, text] : greetings) {
        EXPECT_EQ(greetingForHour(hour), QString::fromUtf8(text)) << hour;
    }

    // Month and day carry no leading zero. Sunday is the last weekday in Qt's numbering (7), and
    // 30 December 2024 lies in ISO week 1 of 2025, so the year must come from the date and not
    // from its week.
    EXPECT_EQ(formatHomeDate(QDate(2025, 3, 7)), QStringLiteral("2025 年 3 月 7 日 · 周五"));
    EXPECT_EQ(formatHomeDate(QDate(2025, 3, 9)), QStringLiteral("2025 年 3 月 9 日 · 周日"));
    EXPECT_EQ(formatHomeDate(QDate(2024, 12, 30)), QStringLiteral("2024 年 12 月 30 日 · 周一"));

    // 00:30 local on 7 March is still 6 March in UTC: the local calendar day counts.
    const QDateTime now = shanghai(2025, 3, 7, 0, 30);
    // Stops the test if the zone did not take effect: under UTC, 00:30 on 7 March would still be 7
    // March, and the cases below would no longer tell local days from UTC days.
    ASSERT_EQ(now.toUTC().date(), QDate(2025, 3, 6));
    // Both ends of today and yesterday are covered, then the last second before yesterday begins.
    // Tomorrow's midnight gets the same label as older days, so only the two named days are
    // special.
    const std::pair<QDateTime, const char*> days[] = {
        {shanghai(2025, 3, 7, 0, 0), "今天"},       {shanghai(2025, 3, 7, 23, 59), "今天"},
        {shanghai(2025, 3, 6, 23, 59), "昨天"},     {shanghai(2025, 3, 6, 0, 0), "昨天"},
        {shanghai(2025, 3, 5, 23, 59, 59), "更早"}, {shanghai(2025, 3, 8, 0, 0), "更早"},
    };
    for (const auto& [at, label] : days) {
        EXPECT_EQ(dayLabel(at.toMSecsSinceEpoch(), now), QString::fromUtf8(label))
            << at.toString().toStdString();
    }

    // The application clock is the default "now".
    platform::ScopedFakeClock clock;
    // Today is taken from the fake clock, so the two labels hold whatever date the machine has.
    const QDateTime today = clock->now().toLocalTime();
    EXPECT_EQ(dayLabel(today.toMSecsSinceEpoch()), QStringLiteral("今天"));
    EXPECT_EQ(dayLabel(today.addDays(-1).toMSecsSinceEpoch()), QStringLiteral("昨天"));
}

TEST(MeetingRowParts, ClockAndDurationTexts)
{
    // No length leaves the meeting without an end time; no duration means the subtitle is the
    // start time alone.
    struct Case {
        std::optional<qint64> length;
        MeetingStatus status;
        const char* clock;
        std::optional<QString> duration;
    };
    const qint64 start = 1'741'300'000'000;
    // Part units are dropped, not rounded: 59,999 ms is 59 whole seconds, so 00:59 and under a
    // minute. 5,460,000 ms is 91 minutes, so 01:31:00. A missing, zero or negative length gives
    // dashes. Archived and aborted meetings keep the clock text but have no duration text.
    const Case cases[] = {
        {59'999, MeetingStatus::ended, "00:59", QStringLiteral("时长不足 1 分钟")},
        {60'000, MeetingStatus::ended, "01:00", QStringLiteral("时长 1 分钟")},
        {3'600'000, MeetingStatus::ended, "01:00:00", QStringLiteral("时长 1 小时")},
        {5'460'000, MeetingStatus::ended, "01:31:00", QStringLiteral("时长 1 小时 31 分")},
        {std::nullopt, MeetingStatus::ended, "--:--", std::nullopt},
        {0, MeetingStatus::ended, "--:--", std::nullopt},
        {-5, MeetingStatus::ended, "--:--", std::nullopt},
        {5'460'000, MeetingStatus::archived, "01:31:00", std::nullopt},
        {5'460'000, MeetingStatus::aborted, "01:31:00", std::nullopt},
    };
    for (const Case& c : cases) {
        core::MeetingSummary m = meeting(QStringLiteral("m"), c.status, start);
        if (c.length) {
            m.endedAt = start + *c.length;
        }
        SCOPED_TRACE(c.clock);
        // A missing end is passed as 0, which lies before the start and so must read as dashes,
        // like the length of -5.
        EXPECT_EQ(elapsedClockText(m.startedAt, m.endedAt.value_or(0)), QString::fromLatin1(c.clock));
        EXPECT_EQ(meetingDurationText(m), c.duration);
        const QString subtitle = meetingSubtitleText(m);
        // The expected text goes through the same formatDateTime, so this test needs no fixed time
        // zone.
        EXPECT_EQ(subtitle, c.duration ? core::formatDateTime(start) + QStringLiteral(" · ") + *c.duration
                                       : core::formatDateTime(start));
    }
    // A start of 0 is a real start here, not a missing one, and the hours grow past two digits:
    // 360,001 seconds is 100 hours and 1 second.
    EXPECT_EQ(elapsedClockText(0, 100 * 3'600'000LL + 1000), QStringLiteral("100:00:01"));
}

TEST(MeetingRowParts, StatusLiveAndMinutesGiveIconBadgeAndTone)
{
    using T = StatusTone;
    // The source goes only to the icon and the minutes flag only to the badge; status and live go
    // to both.
    struct Case {
        MeetingStatus status;
        bool live;
        bool minutes;
        QString source;
        kit::AppIcon icon;
        T iconTone;
        const char* badge;
        T badgeTone;
    };
    const QString imported = QStringLiteral("imported");
    // Live parts the two recording rows, yet an ended meeting marked live still looks ended. For
    // ended meetings an imported source swaps the document icon for the audio one, and missing
    // minutes turn the badge from success to warning. An archived meeting with minutes keeps its
    // archived badge.
    const Case cases[] = {
        {MeetingStatus::recording, true, false, {}, kit::AppIcon::dot, T::error, "录制中", T::error},
        {MeetingStatus::recording,
         false,
         false,
         {},
         kit::AppIcon::errorOutline,
         T::error,
         "录制中(异常)",
         T::error},
        {MeetingStatus::planned, false, false, {}, kit::AppIcon::eventNote, T::muted, "未开始", T::muted},
        {MeetingStatus::importing, false, false, imported, kit::AppIcon::uploadFile, T::primary, "导入中",
         T::primary},
        {MeetingStatus::ended, false, true, imported, kit::AppIcon::audioFile, T::primary, "已结束",
         T::success},
        {MeetingStatus::ended, false, false, QStringLiteral("live"), kit::AppIcon::document, T::primary,
         "待生成纪要", T::warning},
        {MeetingStatus::ended, true, true, {}, kit::AppIcon::document, T::primary, "已结束", T::success},
        {MeetingStatus::archived, false, true, {}, kit::AppIcon::folderOpen, T::muted, "已归档", T::muted},
        {MeetingStatus::aborted, false, false, {}, kit::AppIcon::warning, T::warning, "中断", T::warning},
        {MeetingStatus::paused, true, false, {}, kit::AppIcon::pauseCircle, T::warning, "暂停", T::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badge);
        EXPECT_EQ(statusIconLook(c.status, c.live, c.source), (StatusIconLook{c.icon, c.iconTone}));
        EXPECT_EQ(statusBadgeLook(c.status, c.live, c.minutes),
                  (StatusBadgeLook{QString::fromUtf8(c.badge), c.badgeTone}));
    }
    // A row is live only when its id matches and its status is recording; each later check breaks
    // one of these, and the last has no live meeting at all.
    const std::optional<QString> live = QStringLiteral("m-1");
    EXPECT_TRUE(isLiveRow(meeting(QStringLiteral("m-1"), MeetingStatus::recording), live));
    EXPECT_FALSE(isLiveRow(meeting(QStringLiteral("m-1"), MeetingStatus::paused), live));
    EXPECT_FALSE(isLiveRow(meeting(QStringLiteral("m-2"), MeetingStatus::recording), live));
    EXPECT_FALSE(isLiveRow(meeting(QStringLiteral("m-1"), MeetingStatus::recording), std::nullopt));
}

TEST(MeetingRowParts, OpeningAMeetingByItsStatusInBothVariants)
{
    test::LibraryPagesRig rig;
    // A bare widget is enough as the context, since the openings need only a place in the rig's
    // window; the rig deletes it.
    auto* context = rig.show(new QWidget());
    struct Case {
        MeetingStatus status;
        bool live;
        const char* home;
        const char* meetingsPage; // empty: the recovery dialog instead of a navigation
    };
    // The variants differ in one case, a recording that is not live: home leads to the meetings
    // page, while the meetings page itself asks through the recovery dialog.
    const Case cases[] = {
        {MeetingStatus::recording, true, "/meeting resume m-1", "/meeting resume m-1"},
        {MeetingStatus::recording, false, "/meetings", ""},
        {MeetingStatus::paused, false, "/meeting paused m-1", "/meeting paused m-1"},
        {MeetingStatus::importing, false, "/importing import m-1", "/importing import m-1"},
        {MeetingStatus::planned, false, "/pre-meeting draft m-1", "/pre-meeting draft m-1"},
        {MeetingStatus::ended, false, "/postmeeting/m-1", "/postmeeting/m-1"},
        {MeetingStatus::archived, false, "/postmeeting/m-1", "/postmeeting/m-1"},
        {MeetingStatus::aborted, false, "/postmeeting/m-1", "/postmeeting/m-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        const core::MeetingSummary m = meeting(QStringLiteral("m-1"), c.status);
        openMeetingByStatus(m, c.live, MeetingListVariant::home, context);
        test::drainEvents();
        // Taking the navigations also clears them, so the second opening is judged alone, and
        // comparing the whole list catches an extra navigation as well as a wrong one.
        EXPECT_EQ(rig.takeNavigations(), QStringList{QString::fromUtf8(c.home)});
        openMeetingByStatus(m, c.live, MeetingListVariant::meetingsPage, context);
        test::drainEvents();
        if (*c.meetingsPage == '\0') {
            EXPECT_TRUE(rig.takeNavigations().isEmpty());
            ASSERT_NE(rig.key(kMeetingsRecoveryKeys.resume), nullptr) << "the recovery dialog opens";
            // The dialog has to be closed before the next case, which uses the same window;
            // cancelling must not navigate either.
            rig.press(QStringLiteral("app-dialog-cancel"));
            EXPECT_FALSE(rig.dialogOpen());
            EXPECT_TRUE(rig.takeNavigations().isEmpty());
        } else {
            EXPECT_EQ(rig.takeNavigations(), QStringList{QString::fromUtf8(c.meetingsPage)});
        }
    }
}

TEST(MeetingRowParts, ATitleShowsInOneLineWithItsBreaksAsSpaces)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("周会\n复盘"), QStringLiteral("周会 复盘")},
        {QStringLiteral("周会\r\n复盘"), QStringLiteral("周会 复盘")},
        {QStringLiteral("a\rb\u2028c\u2029d\u0085e\vf\fg"), QStringLiteral("a b c d e f g")},
        {QStringLiteral("\n"), QStringLiteral(" ")},
        {QStringLiteral("无换行"), QStringLiteral("无换行")},
    };
    for (const auto& [title, shown] : cases) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(core::oneLineText(title), shown);
    }
    const std::unique_ptr<kit::ElidedLabel> broken(
        createMeetingTitleLabel(QStringLiteral("第一行\n第二行"), nullptr));
    const std::unique_ptr<kit::ElidedLabel> single(
        createMeetingTitleLabel(QStringLiteral("第一行 第二行"), nullptr));
    EXPECT_EQ(broken->text(), single->text());
    // The height is compared with that of a label without breaks, so the check holds for any font.
    EXPECT_EQ(broken->sizeHint().height(), single->sizeHint().height()) << "one line high";
}
