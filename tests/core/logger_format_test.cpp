// Pure helpers of the logger: the UTC+8 time stamp, the cause suffix and the shift of rotated copies.
#include "core/log/logger.h"
#include "logger_test_files.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace norvale::core;
using norvale::test::readText;
using norvale::test::writeText;

namespace {

qint64 microsAt(const QDateTime& utc, int micros = 0)
{
    return utc.toMSecsSinceEpoch() * 1000 + micros;
}

TEST(LoggerTimestamp, IsUtcPlusEightWithMicrosecondsOnlyWhenNotZero)
{
    struct Case {
        qint64 micros;
        QString text;
    };
    const QDateTime morning(QDate(2026, 1, 5), QTime(9, 0, 0, 250), Qt::UTC);
    const std::vector<Case> cases{
        {microsAt(morning), "2026-01-05T17:00:00.250+08:00"},
        {microsAt(morning, 123), "2026-01-05T17:00:00.250123+08:00"},
        {microsAt(morning, 7), "2026-01-05T17:00:00.250007+08:00"},
        {microsAt(QDateTime(QDate(2025, 12, 31), QTime(16, 0), Qt::UTC)), "2026-01-01T00:00:00.000+08:00"},
        {0, "1970-01-01T08:00:00.000+08:00"},
        {-1, "1970-01-01T07:59:59.999999+08:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(beijingTimestampAt(c.micros), c.text) << c.micros;
    }
}

TEST(LoggerTimestamp, WithCauseAppendsTheErrorOnlyWhenGiven)
{
    EXPECT_EQ(withCause(QStringLiteral("初始化打开失败")), QStringLiteral("初始化打开失败"));
    EXPECT_EQ(withCause(QStringLiteral("初始化打开失败"), QStringLiteral("EACCES")),
              QStringLiteral("初始化打开失败: EACCES"));
    EXPECT_EQ(withCause(QStringLiteral("m"), QString()), QStringLiteral("m: "));
}

TEST(RotateLogFiles, ShiftsEveryCopyUpByOne)
{
    struct Case {
        const char* name;
        QStringList present; // suffixes present before ("" is the live file), each holding its suffix as text
        QMap<QString, QString> after; // suffix -> expected text ("<missing>" when absent)
    };
    const QString missing = QStringLiteral("<missing>");
    const std::vector<Case> cases{
        {"all copies present: .4 goes, the rest move up, the live file becomes .1",
         {"", ".1", ".2", ".3", ".4"},
         {{"", missing}, {".1", "live"}, {".2", ".1"}, {".3", ".2"}, {".4", ".3"}}},
        {"gaps are skipped", {"", ".2"}, {{"", missing}, {".1", "live"}, {".2", missing}, {".3", ".2"}}},
        {"only copies: they move, the missing live file ends the shift",
         {".1"},
         {{"", missing}, {".1", missing}, {".2", ".1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crash.log"));
        for (const QString& suffix : c.present) {
            writeText(path + suffix, suffix.isEmpty() ? QStringLiteral("live") : suffix);
        }

        rotateLogFiles(path);

        for (auto it = c.after.cbegin(); it != c.after.cend(); ++it) {
            EXPECT_EQ(readText(path + it.key()), it.value()) << it.key().toStdString();
        }
    }
}

TEST(RotateLogFiles, AFailureEndsTheWholeShiftAndFoldersAreLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.log"));
    writeText(path, QStringLiteral("live"));
    writeText(path + QStringLiteral(".1"), QStringLiteral(".1"));
    writeText(path + QStringLiteral(".3"), QStringLiteral(".3"));
    // ".4" is a folder that is not empty: it is not deleted, and ".3" cannot take its place.
    writeText(path + QStringLiteral(".4/inside"), QStringLiteral("x"));

    rotateLogFiles(path);

    EXPECT_EQ(readText(path), QStringLiteral("live"));
    EXPECT_EQ(readText(path + QStringLiteral(".1")), QStringLiteral(".1"));
    EXPECT_EQ(readText(path + QStringLiteral(".3")), QStringLiteral(".3"));
    EXPECT_EQ(readText(path + QStringLiteral(".4/inside")), QStringLiteral("x"));
}

} // namespace
