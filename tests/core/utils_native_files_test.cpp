// The native file steps: a new file that must be new (a name taken by a file or a link is left
// alone), what is at a path without following a link, and moving over or removing a file.
#include "core/utils/native_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace norvale::core;
namespace fs = std::filesystem;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one. Opening follows links, so
// a link reads as its target, and a link to nothing gives the marker.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT leaves only this helper, not the test that called it. The file is closed on
// return, so its bytes can be read back straight away.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(WriteExclusiveFile, WritesOnlyANewNameAndNeverThroughALink)
{
    using Outcome = ExclusiveWrite::Outcome;
    struct Case {
        // Runs before the write under test and sets up what already stands at the name.
        const char* name;
        // Puts something under `path` (in the folder `dir`).
        std::function<void(const QString& dir, const QString& path)> plant;
        Outcome outcome;
        // What `path` reads afterwards.
        QByteArray left;
    };
    const auto nothing = [](const QString&, const QString&) {};
    const auto aFile = [](const QString&, const QString& path) { writeFile(path, "old"); };
    std::vector<Case> cases{
        {"a free name", nothing, Outcome::written, "new"},
        {"a file there", aFile, Outcome::nameTaken, "old"},
    };
#ifndef Q_OS_WIN // QFile::link makes a shortcut file on Windows, not a link
    // If the write followed the link, the victim would end up holding "new" instead of its own
    // text.
    const auto aLinkToAFile = [](const QString& dir, const QString& path) {
        writeFile(dir + QStringLiteral("/victim"), "victim");
        ASSERT_TRUE(QFile::link(dir + QStringLiteral("/victim"), path));
    };
    // The target does not exist, so a check that follows links would take the name for free, and
    // creating the file would then make the victim in the folder.
    const auto aLinkToNothing = [](const QString& dir, const QString& path) {
        ASSERT_TRUE(QFile::link(dir + QStringLiteral("/victim"), path));
    };
    cases.push_back({"a link to a file", aLinkToAFile, Outcome::nameTaken, "victim"});
    cases.push_back({"a link to nothing", aLinkToNothing, Outcome::nameTaken, "<unreadable>"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so no victim or file from an earlier one is left.
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("new.bin"));
        c.plant(temp.path(), path);

        const ExclusiveWrite result = writeExclusiveFile(path, "new");

        EXPECT_EQ(result.outcome, c.outcome) << result.error.toStdString();
        // The error text is empty exactly when the file was written.
        EXPECT_EQ(result.error.isEmpty(), c.outcome == Outcome::written);
        EXPECT_EQ(contentOf(path), c.left);
        if (c.outcome == Outcome::written) {
#ifndef Q_OS_WIN
            // Only the owner may read and write. Qt reports the rights of the owner and of the
            // current user separately, and the test is both, so both pairs of flags appear.
            EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif
        } else {
            // Nothing was made through the link either.
            EXPECT_NE(contentOf(temp.filePath(QStringLiteral("victim"))), QByteArray("new"));
        }
    }

    QTemporaryDir temp;
    // The folder "gone" does not exist. That must be told apart from a taken name, since trying
    // another name would not help.
    const ExclusiveWrite missingFolder =
        writeExclusiveFile(temp.filePath(QStringLiteral("gone/new.bin")), QByteArray("new"));
    EXPECT_EQ(missingFolder.outcome, Outcome::createFailed);
    EXPECT_FALSE(missingFolder.error.isEmpty());
}

TEST(NativeFileSteps, LinksAreSeenAsLinksAndMovesReplaceTheTarget)
{
    QTemporaryDir temp;
    // The name is not ASCII, so the steps below also test the conversion in nativeFsPath.
    const QString file = temp.filePath(QStringLiteral("文件.log"));
    const QString folder = temp.filePath(QStringLiteral("folder"));
    writeFile(file, "one");
    ASSERT_TRUE(QDir().mkdir(folder));

    struct Case {
        QString path;
        fs::file_type type;
    };
    std::vector<Case> cases{{file, fs::file_type::regular},
                            {folder, fs::file_type::directory},
                            {temp.filePath(QStringLiteral("missing")), fs::file_type::not_found}};
#ifndef Q_OS_WIN // QFile::link makes a shortcut file on Windows, not a link
    const QString link = temp.filePath(QStringLiteral("link"));
    // The link points to a folder, so a status that followed it would say directory instead of
    // symlink.
    ASSERT_TRUE(QFile::link(folder, link));
    cases.push_back({link, fs::file_type::symlink});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        std::error_code error;
        // A missing entry is reported as the type not_found, which the third case expects.
        EXPECT_EQ(entryStatus(nativeFsPath(c.path), error).type(), c.type);
    }

    const QString other = temp.filePath(QStringLiteral("other.log"));
    writeFile(other, "two");
    std::error_code error;
    // The target exists and holds "one". It must be replaced in a single call, and the source name
    // must be gone afterwards.
    moveReplacing(nativeFsPath(other), nativeFsPath(file), error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(contentOf(file), QByteArray("two"));
    EXPECT_FALSE(QFile::exists(other));

    // The source went away with the first move. The failed move must leave the target as it was,
    // not clear the way for a file that never comes.
    moveReplacing(nativeFsPath(other), nativeFsPath(file), error);
    EXPECT_TRUE(error); // nothing to move
    EXPECT_EQ(contentOf(file), QByteArray("two"));

    // The error still holds the failure of the move above, so success is read from the returned
    // value.
    EXPECT_TRUE(removeEntry(nativeFsPath(file), error)) << error.message();
    EXPECT_FALSE(QFile::exists(file));
    // The file was removed just before, so a caller can remove an entry without first checking
    // that it exists.
    EXPECT_TRUE(removeEntry(nativeFsPath(file), error)); // a missing file is no failure
}
