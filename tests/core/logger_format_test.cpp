// Pure helpers of the logger: the UTC+8 time stamp, the cause suffix, continuation lines and the
// shift of rotated copies.
#include "core/log/logger.h"
#include "logger_test_files.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

using namespace norvale::core;
using norvale::test::readText;
using norvale::test::writeText;

namespace {

// QDateTime holds whole milliseconds, so the value is scaled by 1000 and the microseconds are
// added below it: a time ending in 250 ms plus 123 gives a fraction of .250123.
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
    // The 7 must be padded to six digits (.250007), and 16:00 UTC on 31 December must roll over
    // into the new year. The -1 case needs rounding down rather than towards zero: one microsecond
    // before the epoch is 07:59:59.999999, not 08:00:00 with a negative rest.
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
    // A null QString passed as the cause still counts as given, so the separator is appended with
    // nothing after it. Leaving the argument out is what suppresses the suffix.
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
    // The shift runs from the highest number down, so a copy's new place has been vacated before
    // it moves. In the gap case .2 goes to .3, nothing fills .2 because .1 is absent, and the live
    // file still becomes .1.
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
        // A fresh folder for each case keeps copies shifted by one case from being counted in the
        // next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crash.log"));
        // Because a file's text records where it started, reading it after the shift shows which
        // file ended up at that place.
        for (const QString& suffix : c.present) {
            writeText(path + suffix, suffix.isEmpty() ? QStringLiteral("live") : suffix);
        }

        rotateLogFiles(path);

        // Suffixes that a case does not list go unchecked, such as .3 and .4 in the last case.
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
    // The gap at .2 matters: .1 could move there freely. That it stays put shows that the failed
    // move of .3 ends the whole shift and not just its own step.
    writeText(path + QStringLiteral(".3"), QStringLiteral(".3"));
    // ".4" is a folder that is not empty: it is not deleted, and ".3" cannot take its place.
    writeText(path + QStringLiteral(".4/inside"), QStringLiteral("x"));

    rotateLogFiles(path);

    EXPECT_EQ(readText(path), QStringLiteral("live"));
    EXPECT_EQ(readText(path + QStringLiteral(".1")), QStringLiteral(".1"));
    EXPECT_EQ(readText(path + QStringLiteral(".3")), QStringLiteral(".3"));
    EXPECT_EQ(readText(path + QStringLiteral(".4/inside")), QStringLiteral("x"));
}

// What is at a path itself: "link", "pipe", a file's text, or "-" for nothing.
QString describe(const QString& path)
{
    namespace fs = std::filesystem;
    // symlink_status looks at the link itself, where status would follow it and report the target.
    // The pipe has to be recognised before the default branch, since opening a pipe for reading
    // blocks until a writer appears.
    switch (fs::symlink_status(QFile::encodeName(path).toStdString()).type()) {
    case fs::file_type::symlink:
        return QStringLiteral("link");
    case fs::file_type::fifo:
        return QStringLiteral("pipe");
    case fs::file_type::not_found:
        return QStringLiteral("-");
    default:
        return readText(path);
    }
}

TEST(RotateLogFiles, OnlyRegularFilesMove)
{
    struct Case {
        const char* name;
        QString planted; // the suffix that is a link or a pipe instead of a file
        bool asPipe;
        QStringList after; // what "", ".1" ... ".4" hold afterwards
    };
    // A live file that is a link or a pipe stops the shift before any copy moves, unlike a missing
    // one. With a link at .1, .3 has already gone to .4 and .2 to .3 when the link is reached, so
    // .2 is left empty and the live file stays. With a pipe at .3, the first step already fails
    // and nothing moves.
    const std::vector<Case> cases{
        {"the live file is a link: nothing moves", "", false, {"link", ".1", ".2", ".3", "-"}},
        {"the live file is a pipe: nothing moves", "", true, {"pipe", ".1", ".2", ".3", "-"}},
        {"a copy is a link: the shift ends there", ".1", false, {"live", "link", "-", ".2", ".3"}},
        {"a copy is a pipe: the shift ends there", ".3", true, {"live", ".1", ".2", "pipe", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.log"));
        // The link's target lies beside the logs under an unrelated name, so a shift that wrote or
        // renamed through the link would show up there.
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        writeText(target, QStringLiteral("target"));
        for (const QString& suffix :
             {QString(), QStringLiteral(".1"), QStringLiteral(".2"), QStringLiteral(".3")}) {
            if (suffix != c.planted) {
                writeText(path + suffix, suffix.isEmpty() ? QStringLiteral("live") : suffix);
            } else if (c.asPipe) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(path + suffix).constData(), 0600), 0);
            } else {
                ASSERT_TRUE(QFile::link(target, path + suffix));
            }
        }

        rotateLogFiles(path);

        QStringList after;
        for (const QString& suffix : {QString(), QStringLiteral(".1"), QStringLiteral(".2"),
                                      QStringLiteral(".3"), QStringLiteral(".4")}) {
            after << describe(path + suffix);
        }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(readText(target), QStringLiteral("target"));
    }
}

} // namespace
