// The writers of the files a user saves clean up after themselves: once a save has succeeded, the
// temporary files of its name that a run ended half-way left beside it go, and nothing else does,
// however much the user's own files there look like leftovers.
#include "core/bridge_test_support.h"
#include "review/export/note_export.h"
#include "settings/diagnostics/diagnostics_service.h"
#include "support/leftover_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace norvale;

namespace file_writers_test {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FileWriters, ASuccessRemovesOurLeftoversOfItsNameAndNoFileOfTheUser)
{
    QTemporaryDir logs;
    QFile log(logs.filePath(QStringLiteral("app.log")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("a line\n");
    log.close();
    settings::DiagnosticsService::Options options;
    options.logsDir = logs.path();
    const settings::DiagnosticsService diagnostics(options);

    // Writes the file at the path; the bytes it wrote.
    using Writer = std::function<QByteArray(const QString& path)>;
    const Writer exportWriter = [](const QString& path) {
        review::writeNoteFile(path, QByteArrayLiteral("new minutes"));
        return QByteArrayLiteral("new minutes");
    };
    const Writer diagnosticsWriter = [&diagnostics](const QString& path) {
        EXPECT_EQ(test::awaitTask(diagnostics.writeDiagnosticsZip(path)), 1);
        return readAll(path);
    };
    // The longest name there is (255 bytes) stands cut in its temporary files' names.
    const QString longest = QStringLiteral("纪要") + QString(246, QLatin1Char('a')) + QStringLiteral(".md");
    ASSERT_EQ(longest.toUtf8().size(), 255);
    const QString longestInner = QStringLiteral("纪要") + QString(222, QLatin1Char('a'));
    struct Case {
        const char* writer;
        Writer write;
        QString name;
        QString inner;
    };
    const std::vector<Case> cases{
        {"an export in Word", exportWriter, QStringLiteral("纪要.docx"), QStringLiteral("纪要.docx")},
        {"an export of the longest name", exportWriter, longest, longestInner},
        {"the diagnostics package", diagnosticsWriter,
         QStringLiteral("quastel-diagnostics-20260307-080509.zip"),
         QStringLiteral("quastel-diagnostics-20260307-080509.zip")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "over an older file" : "a new file");
            QTemporaryDir dir;
            const QString path = dir.filePath(c.name);
            if (replacing) {
                QFile older(path);
                ASSERT_TRUE(older.open(QIODevice::WriteOnly));
                older.write("older");
            }
            const test::Leftovers planted = test::plantLeftovers(dir.path(), c.name, c.inner);
            // A folder of our temporaries' shape is no file of ours.
            const QString folderLikeOurs =
                QLatin1Char('.') + c.inner + QStringLiteral(".norvale-00000000000a.part");
            ASSERT_TRUE(QDir(dir.path()).mkdir(folderLikeOurs));

            const QByteArray written = c.write(path);
            EXPECT_EQ(readAll(path), written);
            test::expectOnlyOursRemoved(planted);
            EXPECT_TRUE(QFileInfo(dir.filePath(folderLikeOurs)).isDir());
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), planted.users.size() + 1)
                << "no temporary file of this save is left";
        }
    }
}

} // namespace file_writers_test
