// Date, duration, size, speaker and masking texts, and the application data folder rule.
#include "core/utils/app_data_dir.h"
#include "core/utils/format.h"
#include "logger_test_files.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

using namespace norvale::core;

namespace {

// Runs a test in a fixed local time zone (POSIX TZ text, no zone database needed) and puts the
// machine's zone back afterwards.
class LocalZone {
public:
    // Both members read the old value before the body overwrites it. The flag is needed because
    // qgetenv returns an empty array both for an unset variable and for an empty one.
    explicit LocalZone(const char* tz) : m_hadTz(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // Makes the C library read TZ again. The zone belongs to the whole process, so no other
        // thread should be working with local times meanwhile.
        tzset();
    }
    ~LocalZone()
    {
        if (m_hadTz) {
            qputenv("TZ", m_previous);
        } else {
            qunsetenv("TZ");
        }
        // Without this second call the C library could keep the test's zone although the variable
        // is back.
        tzset();
    }

private:
    bool m_hadTz;
    QByteArray m_previous;
};

// Fixed in UTC, so the inputs do not depend on the zone under test.
qint64 utcMs(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch();
}

TEST(FormatDates, UseTheLocalTimeZone)
{
    struct Case {
        const char* tz;
        qint64 ms;
        QString dateTime;
        QString isoDate;
    };
    // The sign in POSIX TZ text is reversed: CST-8 lies eight hours east of UTC, EST+5 five hours
    // west. So 09:07 becomes 17:07, 03:09 falls back to 22:09 the day before, and 16:00 on 31
    // December is midnight of the new year.
    const std::vector<Case> cases{
        {"CST-8", utcMs(2026, 1, 5, 9, 7), "2026-01-05 17:07", "2026-01-05"},
        {"EST+5", utcMs(2026, 1, 5, 3, 9), "2026-01-04 22:09", "2026-01-04"},
        {"CST-8", utcMs(2025, 12, 31, 16, 0), "2026-01-01 00:00", "2026-01-01"},
        {"UTC0", utcMs(2026, 3, 4, 5, 6), "2026-03-04 05:06", "2026-03-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        // Lives for one pass, so each case starts from the machine's own zone.
        LocalZone zone(c.tz);
        EXPECT_EQ(formatDateTime(c.ms), c.dateTime);
        EXPECT_EQ(formatIsoDate(c.ms), c.isoDate);
    }
}

TEST(FormatHms, PadsEachPartAndLetsHoursGrow)
{
    // 3'725'000 ms are 3725 s, or 1 h 2 min 5 s. Parts of a second are cut off, not rounded: 999
    // ms stay at zero and 3'599'999 ms do not reach the full hour. Negative times show as zero.
    const std::vector<std::pair<qint64, QString>> cases{
        {0, "00:00:00"},         {999, "00:00:00"},          {3'725'000, "01:02:05"},
        {3'599'999, "00:59:59"}, {360'000'000, "100:00:00"}, {-5'000, "00:00:00"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(formatHms(ms), text) << ms;
    }
}

TEST(FormatByteSize, SwitchesUnitAtEachPowerOf1024)
{
    // The unit is chosen before rounding: 1'048'575 bytes are still below 1 MB, and their 1023.999
    // KB round to "1024.0 KB". Plain bytes have no decimal place.
    const std::vector<std::pair<qint64, QString>> cases{
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1'048'575, "1024.0 KB"},
        {1'048'576, "1.0 MB"},
        {5'767'168, "5.5 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formatByteSize(bytes), text) << bytes;
    }
}

TEST(SpeakerDisplayName, UnknownLabelledOrNumberedFromOne)
{
    // The label under -1 must be ignored, as a negative index means unknown. The empty label under
    // 1 is returned as it is and does not fall back to a number.
    const QMap<int, QString> labels{{-1, "不应使用"}, {2, "张三"}, {1, ""}};
    struct Case {
        int index;
        QMap<int, QString> labels;
        QString name;
    };
    // Index 3 has no label here, so it is shown as 3 + 1 = 4.
    const std::vector<Case> cases{
        {-1, labels, "未知发言人"}, {0, {}, "发言人 1"}, {2, labels, "张三"}, {1, labels, ""},
        {3, labels, "发言人 4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(speakerDisplayName(c.index, c.labels), c.name) << c.index;
    }
}

TEST(MaskMiddle, KeepsThreeAndFourCharactersFromEightOn)
{
    // The middle becomes four stars whatever its length: four digits are hidden in the phone
    // number, only the "d" in "abcdefgh". Seven characters are all kept, as 3 + 4 would leave
    // nothing to hide.
    const std::vector<std::pair<QString, QString>> cases{
        {"13812345678", "138****5678"},
        {"1234567", "1234567"},
        {"abcdefgh", "abc****efgh"},
        {"", ""},
        // Characters, not UTF-16 units: seven emoji stay whole, eight are masked without halves.
        {"😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀"},
        {"😀😁😂🤣😃😄😅😆", "😀😁😂****😃😄😅😆"},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(maskMiddle(text), masked) << text.toStdString();
    }
}

TEST(AppDataDir, AppDataThenXdgDataHomeThenHome)
{
    const QString home = QDir::homePath() + QStringLiteral("/.local/share");
    struct Case {
        QMap<QString, QString> env;
        QString dir;
    };
    // A variable that is set but empty counts as missing, so an empty APPDATA passes on to
    // XDG_DATA_HOME and an empty XDG_DATA_HOME to the home folder.
    const std::vector<Case> cases{
        {{{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}}, "/a"},
        {{{"APPDATA", ""}, {"XDG_DATA_HOME", "/x"}}, "/x"},
        {{{"XDG_DATA_HOME", "/x"}}, "/x"},
        {{{"APPDATA", ""}, {"XDG_DATA_HOME", ""}}, home},
        {{}, home},
    };
    for (const Case& c : cases) {
        // Keeps unset (nullopt) apart from set but empty, as a real environment does. It refers to
        // the current case and is used only within this pass.
        const EnvReader env = [&](const QString& name) -> std::optional<QString> {
            if (!c.env.contains(name)) {
                return std::nullopt;
            }
            return c.env.value(name);
        };
        EXPECT_EQ(appDataDirFrom(env), c.dir);
    }
}

} // namespace
