// The exported files: the suggested name, the disclaimer, the bytes of each format, the file
// written whole or not at all, and the export from the core's text to the file.
#include "core/bridge_test_support.h"
#include "core/errors/error_messages.h"
#include "core/usage_fake_core.h"
#include "review/export/note_export.h"
#include "shared/docx/docx_package.h"
#include "support/docx_test_support.h"
#include "support/fake_api_port.h"
#include "support/file_size_limit.h"
#include "support/harness.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale;
using core::ApiPort;
using core::NoteExportTarget;
using review::NoteFormat;

namespace note_export_test {

// Counts whole pieces, not UTF-16 units or bytes: 85 emoji come back as 170 UTF-16 units and 340
// bytes of UTF-8. Zero times gives an empty string.
QString repeat(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// A file that can't be opened reads as empty, the same as an empty file, so tests that expect no
// file ask QFile::exists or list the folder instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// A failed ASSERT leaves this helper but not the test that called it; the test goes on with the
// failure recorded.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

using test::FileSizeLimit;

// The save dialog of a test: answers `path` (none: cancelled) and records what it was asked.
struct SaveDialogScript {
    std::optional<QString> path;
    // Takes effect before `path` is looked at, so a path set beside it goes unused.
    bool throws = false;
    QStringList asked; // "<title>|<suggested>|<extensions>"
};

// The arguments and the script's shared_ptr are taken by value, so the coroutine's frame holds its
// own copies for as long as it lives.
QCoro::Task<std::optional<QString>> answerSaveDialog(std::shared_ptr<SaveDialogScript> script,
                                                     QStringList extensions, QString title, QString suggested)
{
    // Recorded before the throw, so a dialog that fails still counts as one that was opened.
    script->asked << title + QLatin1Char('|') + suggested + QLatin1Char('|') + extensions.join(',');
    if (script->throws) {
        // Thrown inside a coroutine, this is held in the task and comes out where the task is
        // awaited, not where the dialog function is called.
        throw std::runtime_error("no display for the dialog");
    }
    // A copy: co_return of an lvalue moves from it.
    std::optional<QString> answer = script->path;
    co_return answer;
}

// Runs the export against a fake core and a scripted dialog, with a real temporary folder for the
// files. Tests steer it through `dialog` and `fake` and then call run().
class ExportToFile : public ::testing::Test {
protected:
    ExportToFile()
    {
        // The lambda holds the same script object as the fixture, so a path or a throw set later
        // in a test still reaches the dialog.
        providers->notifier(core::saveFileDialogProvider)
            .set(std::make_shared<const core::SaveFileFunction>(
                [script = dialog](QStringList extensions, QString title, QString suggested) {
                    return answerSaveDialog(script, std::move(extensions), std::move(title),
                                            std::move(suggested));
                }));
        // Standing replies, with different texts for minutes and transcript. A test's replyOnce or
        // fail goes in front of them for its own case.
        fake->on(&ApiPort::exportNote).reply(QStringLiteral("# 周会\n\n- 结论"));
        fake->on(&ApiPort::exportTranscript).reply(QStringLiteral("[00:01] 张三: 你好"));
    }

    // Waits for the whole export of meeting m-7 and hands back its Result. An inner nullopt means
    // the dialog was cancelled, a path means the file was written.
    core::Result<std::optional<QString>> run(NoteFormat format, NoteExportTarget target,
                                             const QString& title = QStringLiteral("周会"))
    {
        return test::awaitTask(review::exportToFile(providers->read(core::noteServiceProvider), format,
                                                    QStringLiteral("m-7"), title, target));
    }

    QTemporaryDir dir;
    // Must stay declared before `fake`, whose initialiser takes this container; members are
    // destroyed in reverse, so the fake goes while the container still stands.
    platform::ScopedProviders providers;
    test::ScopedFakePort fake{providers.get()};
    // Ready before the constructor's body runs, although declared below it, which is why the body
    // can capture it.
    std::shared_ptr<SaveDialogScript> dialog = std::make_shared<SaveDialogScript>();
};

} // namespace note_export_test

using namespace note_export_test;

// The rules under test: refused characters become underscores, the stem holds at most 80 code
// points, and the full name with suffix and extension fits in 255 bytes of UTF-8. A title with
// nothing usable left falls back to a name built from the meeting id.
TEST(ExportFileName, MakesATitleASafeFileName)
{
    // One code point, but two UTF-16 units and four UTF-8 bytes, so a cut made by units could
    // split it and a limit counted in units would miss the byte length.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString title;
        NoteFormat format;
        NoteExportTarget target;
        QString expected;
    };
    // The cuts, worked out: 80 Chinese characters take 240 bytes and "_转写.docx" 12, so 252; an
    // 81st would still fit in 255, which shows the separate limit of 80. With emoji the bytes
    // decide: 1 + 62 × 4 + 3 is 252, and a 63rd emoji would make 256. In the mixed title 34 pairs
    // and one more character take 241 bytes, 253 with the suffix, and the next emoji would make
    // 257.
    const std::vector<Case> cases{
        {"refused characters among words", QStringLiteral("周会 a:b/c?d 纪要"), NoteFormat::markdown,
         NoteExportTarget::note, QStringLiteral("周会 a_b_c_d 纪要.md")},
        {"every refused character", QStringLiteral("\\/:*?\"<>|x"), NoteFormat::markdown,
         NoteExportTarget::note, QStringLiteral("_________x.md")},
        {"the transcript suffix and Word", QStringLiteral("a:b/c?d"), NoteFormat::word,
         NoteExportTarget::transcript, QStringLiteral("a_b_c_d_转写.docx")},
        {"100 Chinese characters keep 80", repeat(QStringLiteral("会"), 100), NoteFormat::word,
         NoteExportTarget::transcript, repeat(QStringLiteral("会"), 80) + QStringLiteral("_转写.docx")},
        {"emoji cut by code points to fit 255 bytes", QStringLiteral("a") + repeat(emoji, 85),
         NoteFormat::markdown, NoteExportTarget::note,
         QStringLiteral("a") + repeat(emoji, 62) + QStringLiteral(".md")},
        {"Chinese and emoji with the transcript suffix", repeat(QStringLiteral("会") + emoji, 45),
         NoteFormat::word, NoteExportTarget::transcript,
         repeat(QStringLiteral("会") + emoji, 34) + QStringLiteral("会_转写.docx")},
        {"a device name", QStringLiteral("CON"), NoteFormat::word, NoteExportTarget::note,
         QStringLiteral("CON_.docx")},
        {"a device name in any case", QStringLiteral("lpt1"), NoteFormat::markdown, NoteExportTarget::note,
         QStringLiteral("lpt1_.md")},
        {"a device name with the transcript suffix", QStringLiteral("NUL"), NoteFormat::word,
         NoteExportTarget::transcript, QStringLiteral("NUL_转写.docx")},
        {"only dots", QStringLiteral("...."), NoteFormat::markdown, NoteExportTarget::note,
         QStringLiteral("quastel_note_m_1.md")},
        {"only question marks", QStringLiteral("???"), NoteFormat::word, NoteExportTarget::transcript,
         QStringLiteral("quastel_transcript_m_1.docx")},
        {"empty", QString(), NoteFormat::markdown, NoteExportTarget::transcript,
         QStringLiteral("quastel_transcript_m_1.md")},
        {"trailing dots and spaces", QStringLiteral("周会. ."), NoteFormat::markdown,
         NoteExportTarget::transcript, QStringLiteral("周会_转写.md")},
        {"tab and line feed", QStringLiteral("a\tb\nc"), NoteFormat::markdown, NoteExportTarget::note,
         QStringLiteral("a_b_c.md")},
        {"hidden controls dropped, C0 as refused",
         QStringLiteral("\uFEFF周\u202E会\u0085\u2066a\u200F\u007F") + QChar(0) + QStringLiteral("b"),
         NoteFormat::markdown, NoteExportTarget::note, QStringLiteral("周会a_b.md")},
        {"only hidden controls", QStringLiteral("\u202E\uFEFF\u0085"), NoteFormat::word,
         NoteExportTarget::note, QStringLiteral("quastel_note_m_1.docx")},
        {"white-space runs with U+3000", QStringLiteral("  a\u3000\u3000 b \u3000"), NoteFormat::markdown,
         NoteExportTarget::note, QStringLiteral("a b.md")},
        {"the untitled title", QStringLiteral("无标题会议"), NoteFormat::markdown, NoteExportTarget::note,
         QStringLiteral("无标题会议.md")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id holds a slash on purpose: the fallback names must show it as m_1, since a slash
        // left in would turn the name into a path.
        EXPECT_EQ(review::exportFileName(c.format, QStringLiteral("m/1"), c.title, c.target), c.expected);
    }
}

// Trailing white space goes, leading white space stays, and one blank line separates the text from
// the disclaimer, which ends with a single line feed.
TEST(AppendDisclaimer, EndsTheTextWithTheTargetsLine)
{
    const QString note = QStringLiteral("本纪要由人工智能生成，仅供参考，请核实重要信息。");
    const QString transcript = QStringLiteral("本记录由机器转写生成，可能存在误差，请以录音为准。");
    // The space, the line feeds and the tab after the last word all go before the blank line is
    // added, so the gap does not grow with the input.
    EXPECT_EQ(review::appendDisclaimer(QStringLiteral("# 纪要\n\n内容 \n\n\t"), NoteExportTarget::note),
              QStringLiteral("# 纪要\n\n内容\n\n") + note + QStringLiteral("\n"));
    EXPECT_EQ(review::appendDisclaimer(QStringLiteral("  开头保留"), NoteExportTarget::transcript),
              QStringLiteral("  开头保留\n\n") + transcript + QStringLiteral("\n"));
    // Empty text and text of white space alone, the ideographic space included, give the
    // disclaimer with no blank lines above it.
    for (const QString& blank : {QString(), QStringLiteral(" \n\u3000\t")}) {
        EXPECT_EQ(review::appendDisclaimer(blank, NoteExportTarget::transcript),
                  transcript + QStringLiteral("\n"));
    }
}

// The same text goes through both formats. The label shows up in the Word package's properties,
// while the Markdown bytes are the text and nothing more.
TEST(EncodeNoteBytes, WritesUtf8OrAWordPackageWithTheLabel)
{
    const QString text = QStringLiteral("# 标题\n\n正文 😀\n\n本纪要由人工智能生成。\n");
    const QByteArray markdown =
        review::encodeNoteBytes(NoteFormat::markdown, text, QStringLiteral("m-1-note"));
    EXPECT_EQ(markdown, text.toUtf8());
    // No byte order mark in front, so the first byte of the file is the first byte of the text.
    EXPECT_FALSE(markdown.startsWith("\xEF\xBB\xBF"));

    const shared::DocxPackage package =
        shared::openDocxPackage(review::encodeNoteBytes(NoteFormat::word, text, QStringLiteral("m-1-note")));
    // Reads the text runs of the document part; the heading must arrive as "标题", with its Markdown
    // "# " turned into structure and not left as text.
    const QStringList paragraphs = test::elementTexts(
        test::partText(package, QStringLiteral("word/document.xml")).toUtf8(), QStringLiteral("w:t"));
    // first() and last() need a non-empty list, so this has to stop the test before them.
    ASSERT_FALSE(paragraphs.isEmpty());
    EXPECT_EQ(paragraphs.first(), QStringLiteral("标题"));
    EXPECT_EQ(paragraphs.last(), QStringLiteral("本纪要由人工智能生成。"));
    EXPECT_TRUE(
        test::partText(package, QStringLiteral("docProps/core.xml")).contains(QStringLiteral("m-1-note")));
    EXPECT_TRUE(test::partText(package, QStringLiteral("word/styles.xml"))
                    .contains(QStringLiteral("Times New Roman")));
}

// A short name, and one as long as the file system takes (255 bytes), too long for the temporary
// file's usual name beside it.
const QStringList kNoteNames{QStringLiteral("纪要.md"),
                             QStringLiteral("纪要") + QString(246, QLatin1Char('a')) + QStringLiteral(".md")};

TEST(WriteNoteFile, ReplacesTheWholeFileOrLeavesItUntouched)
{
    // Guards the fixture itself: 6 bytes for the two Chinese characters, 246 for the letters and 3
    // for ".md". A shorter name would no longer test the case where nothing can be added to it.
    ASSERT_EQ(kNoteNames.last().toUtf8().size(), 255);
    for (const QString& name : kNoteNames) {
        SCOPED_TRACE(name.size());
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Starts with 4096 bytes so that the five-byte write below would show any leftover if it
        // wrote over the start of the old file.
        review::writeNoteFile(path, QByteArray(4096, 'a'));
        // Readable by the group but not by others. A replacement with rights of its own could lose
        // the first or gain the second, and the mask used below catches both.
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup));
        review::writeNoteFile(path, QByteArrayLiteral("short"));
        EXPECT_EQ(readAll(path), QByteArrayLiteral("short")) << "no tail of the longer file";
        // Compares the full listing, so a temporary file under any ordinary name in this folder
        // would fail the test.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{name}) << "no temporary file left";
        EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::ReadGroup)
            << "the replaced file's rights are kept";

        // The disk refuses the bytes part-way (a file-size limit stands in for a full disk): the old
        // file stays whole and no temporary file is left.
        {
            // The inner scope ends the limit before the next round, whose first write of 4096
            // bytes would not fit in 1024.
            FileSizeLimit limit(1024);
            EXPECT_THROW(review::writeNoteFile(path, QByteArray(64 * 1024, 'n')), review::NoteFileError);
        }
        EXPECT_EQ(readAll(path), QByteArrayLiteral("short"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{name});

        // A path whose folder does not exist.
        EXPECT_THROW(review::writeNoteFile(dir.filePath(QStringLiteral("missing/") + name), "x"),
                     review::NoteFileError);
    }
}

// Here the failure comes late: the writes into the buffer succeed, and the refusal shows when it
// is flushed. An implementation that checks its writes but not the flush would report success.
TEST(WriteNoteFile, AFullDiskFailsAndKeepsTheOldFileWhole)
{
    // Fewer bytes than the file's buffer holds: they reach the disk only when the file is closed.
    const QByteArray bytes(3000, 'n');
    struct Case {
        const char* name;
        bool existing;
        // Bytes a file may reach before the system refuses more; 0 and 1000 both fall short of the
        // 3000 to be written.
        rlim_t room;
    };
    const std::vector<Case> cases{
        {"new file, no room", false, 0},
        {"new file, room for part", false, 1000},
        {"existing file, no room", true, 0},
        {"existing file, room for part", true, 1000},
    };
    for (const QString& name : kNoteNames) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(name.size());
            QTemporaryDir dir;
            const QString path = dir.filePath(name);
            if (c.existing) {
                // Written before the limit is set, since with no room this preparation would fail
                // too.
                writeAll(path, QByteArrayLiteral("old content"));
            }
            {
                FileSizeLimit limit(c.room);
                EXPECT_THROW(review::writeNoteFile(path, bytes), review::NoteFileError);
            }
            if (c.existing) {
                EXPECT_EQ(readAll(path), QByteArrayLiteral("old content"));
            } else {
                // A new file that could not be completed must not appear under its name, not even
                // empty or cut to 1000 bytes.
                EXPECT_FALSE(QFile::exists(path));
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.existing ? 1 : 0)
                << "no temporary file left";
        }
    }
}

TEST_F(ExportToFile, WritesTheChosenFileAndLogsIt)
{
    struct Case {
        const char* name;
        NoteFormat format;
        NoteExportTarget target;
        const char* dialog;
        const char* line;
    };
    const std::vector<Case> cases{
        {"minutes as Markdown", NoteFormat::markdown, NoteExportTarget::note, "导出会议纪要|周会.md|md",
         "exported note NoteFormat.markdown to file "},
        {"transcript as Word", NoteFormat::word, NoteExportTarget::transcript,
         "导出转写原文|周会_转写.docx|docx", "exported transcript NoteFormat.word to file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script outlives the loop's rounds, so without this the second case would also see
        // the first dialog's entry.
        dialog->asked.clear();
        // The name has no extension and differs from the suggested one, so the test shows that the
        // dialog's answer is used exactly as given.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        dialog->path = path;
        // Set up before the export, as the line to be checked is logged during run().
        test::LogCapture log;
        const auto written = run(c.format, c.target);
        ASSERT_TRUE(written.isOk());
        EXPECT_EQ(written.value(), std::optional<QString>(path));
        // One entry, so the dialog opened once; its title and the name's suffix follow the target,
        // its extension follows the format.
        EXPECT_EQ(dialog->asked, QStringList{QString::fromUtf8(c.dialog)});
        EXPECT_TRUE(log.messages({.tag = QStringLiteral("note")}).contains(QString::fromUtf8(c.line) + path));
        const QByteArray bytes = readAll(path);
        if (c.format == NoteFormat::markdown) {
            // The core's reply has no disclaimer; the export adds it after fetching the text and
            // before encoding it.
            EXPECT_EQ(
                QString::fromUtf8(bytes),
                QStringLiteral("# 周会\n\n- 结论\n\n本纪要由人工智能生成，仅供参考，请核实重要信息。\n"));
        } else {
            const shared::DocxPackage package = shared::openDocxPackage(bytes);
            const QString core = test::partText(package, QStringLiteral("docProps/core.xml"));
            // The label is the meeting id joined to the target, which keeps a transcript apart
            // from the minutes of the same meeting.
            EXPECT_TRUE(core.contains(QStringLiteral("m-7-transcript"))) << core.toStdString();
            EXPECT_TRUE(test::partText(package, QStringLiteral("word/document.xml"))
                            .contains(QStringLiteral("本记录由机器转写生成，可能存在误差，请以录音为准。")));
        }
    }
}

TEST_F(ExportToFile, CancelWritesNothingAndSaysNothing)
{
    // Records calls to the core, so the check further down can tell that no telemetry call was
    // made.
    test::FakeDirectCore usage;
    core::setCoreApiHandle(test::ScopedFakePort::placeholderHandle());
    dialog->path = std::nullopt;
    test::LogCapture log;
    const auto cancelled = run(NoteFormat::word, NoteExportTarget::note);
    // Cancelling is a success without a path, so callers must look at the inner optional before
    // they treat the export as written.
    ASSERT_TRUE(cancelled.isOk());
    EXPECT_EQ(cancelled.value(), std::nullopt);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(log.records({.atLeast = core::QsLogLevel::warn}).empty());
    for (const QString& message : log.messages()) {
        EXPECT_FALSE(message.contains(QStringLiteral("to file"))) << message.toStdString();
    }
    EXPECT_TRUE(usage.calls.filter(QStringLiteral("telemetryTrack")).isEmpty());
    // The handle is set through a free function and outlives the fixture, so it is taken back for
    // the tests that follow.
    core::setCoreApiHandle(std::nullopt);
}

// The text is fetched before the dialog opens, so a user is not asked for a place to save
// something that can't be produced.
TEST_F(ExportToFile, ANativeErrorOpensNoDialog)
{
    fake->on(&ApiPort::exportNote).fail(QStringLiteral("DRAFT_NOT_FOUND"), QStringLiteral("没有纪要"));
    // A usable path, so that if the dialog were opened after all, the file would appear and the
    // last check would fail.
    dialog->path = dir.filePath(QStringLiteral("x.md"));
    const auto failed = run(NoteFormat::markdown, NoteExportTarget::note);
    ASSERT_TRUE(failed.isErr());
    EXPECT_EQ(failed.error().code(), core::QsErrorCode::draftNotFound);
    EXPECT_TRUE(dialog->asked.isEmpty());
    EXPECT_FALSE(QFile::exists(dialog->path.value()));
}

// Three failures after the text was fetched, which must look the same from outside: one error
// code, a detailed message for the log and a general text for the user.
TEST_F(ExportToFile, AFailedDialogOrWriteIsAnInternalErrorWithTheGenericText)
{
    struct Case {
        const char* name;
        bool dialogThrows;
        bool diskFull;
        QString path;
    };
    const std::vector<Case> cases{
        {"the folder is missing", false, false, dir.filePath(QStringLiteral("missing/纪要.md"))},
        {"the dialog fails", true, false, dir.filePath(QStringLiteral("never.md"))},
        {"the disk fills up over an older file", false, true, dir.filePath(QStringLiteral("older.md"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->throws = c.dialogThrows;
        dialog->path = c.path;
        if (c.diskFull) {
            writeAll(c.path, QByteArrayLiteral("older export"));
            // Five characters of three bytes, 4000 times, make 60,000 bytes, far over the limit of
            // 4096 set below. It answers one export and then the standing reply returns.
            fake->on(&ApiPort::exportNote).replyOnce(repeat(QStringLiteral("很长的纪要"), 4000));
        }
        test::LogCapture log;
        // Optional, so that the limit covers run() in one case and is absent in the others; the
        // old file above is written before it begins.
        std::optional<FileSizeLimit> limit;
        if (c.diskFull) {
            limit.emplace(4096);
        }
        const auto failed = run(NoteFormat::markdown, NoteExportTarget::note);
        // Lifted before the checks, so that anything they write or read is not bound by it.
        limit.reset();
        ASSERT_TRUE(failed.isErr());
        EXPECT_EQ(failed.error().code(), core::QsErrorCode::internalError);
        EXPECT_TRUE(failed.error().message().startsWith(QStringLiteral("导出失败: ")))
            << failed.error().message().toStdString();
        // The cause in the message stays out of what the user reads, which comes from the error's
        // code.
        EXPECT_EQ(core::errorMessageFor(failed.error()), QStringLiteral("出现未知错误，请重试"));
        const QStringList warnings =
            log.messages({.tag = QStringLiteral("note"), .level = core::QsLogLevel::warn});
        // The capture is new in each round, so this counts the warnings of one export, and first()
        // below needs the one it finds.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(
            warnings.first().startsWith(QStringLiteral("saveAsFile note NoteFormat.markdown failed: ")));
        if (c.diskFull) {
            EXPECT_EQ(readAll(c.path), QByteArrayLiteral("older export"));
        } else {
            // The missing folder is not created, and after a failed dialog nothing is written to
            // the path that was scripted.
            EXPECT_FALSE(QFile::exists(c.path));
        }
    }
}

TEST_F(ExportToFile, ASecondShorterExportToThePathLeavesNoTail)
{
    const QString path = dir.filePath(QStringLiteral("same.md"));
    dialog->path = path;
    // 18,000 bytes of content first, then a single character, so an overwrite without truncation
    // would leave most of the first export behind.
    fake->on(&ApiPort::exportNote).replyOnce(repeat(QStringLiteral("长内容"), 2000));
    ASSERT_TRUE(run(NoteFormat::markdown, NoteExportTarget::note).isOk());
    fake->on(&ApiPort::exportNote).replyOnce(QStringLiteral("短"));
    ASSERT_TRUE(run(NoteFormat::markdown, NoteExportTarget::note).isOk());
    EXPECT_EQ(QString::fromUtf8(readAll(path)),
              QStringLiteral("短\n\n本纪要由人工智能生成，仅供参考，请核实重要信息。\n"));
}
