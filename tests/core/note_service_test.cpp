// The minutes service: which native export each target calls, the success line, failures as Err, and
// the save-file step it is built with.
#include "core/bridge_test_support.h"
#include "core/services/note_service.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <gtest/gtest.h>

using namespace norvale;
using core::ApiPort;
using core::NoteExportTarget;

namespace {

QCoro::Task<std::optional<QString>> chosenPath(QString path)
{
    co_return path;
}

} // namespace

TEST(NoteService, ExportsTheStoredMinutesOrTheTranscript)
{
    struct Case {
        const char* name;
        NoteExportTarget target;
        QString reply;
        bool fails;
        const char* note;       // calls of exportNote
        const char* transcript; // calls of exportTranscript
        const char* line;
    };
    // The logged length counts UTF-16 units, as QString does: "# 纪要" is 4, while "好😀" is 1 + 2 = 3
    // because the emoji takes a surrogate pair. The empty transcript is a success with 0 chars,
    // not a failure.
    const std::vector<Case> cases{
        {"minutes as Markdown", NoteExportTarget::note, QStringLiteral("# 纪要"), false, "m-1/markdown", "",
         "note: exported m-1 (note, 4 chars)"},
        {"an empty transcript", NoteExportTarget::transcript, QString(), false, "", "m-1",
         "note: exported m-1 (transcript, 0 chars)"},
        {"emoji count two", NoteExportTarget::transcript, QStringLiteral("好😀"), false, "", "m-1",
         "note: exported m-1 (transcript, 3 chars)"},
        {"a failed export", NoteExportTarget::note, QString(), true, "m-1/markdown", "",
         "note: export failed: DRAFT_NOT_FOUND 没有纪要"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedProviders providers;
        test::ScopedFakePort fake(providers.get());
        auto& note = fake->on(&ApiPort::exportNote);
        auto& transcript = fake->on(&ApiPort::exportTranscript);
        if (c.fails) {
            note.fail(QStringLiteral("DRAFT_NOT_FOUND"), QStringLiteral("没有纪要"));
        } else {
            // Both exports get the answer, so calling the wrong one would not fail by itself. The
            // call lists compared below are what reveal it.
            note.reply(c.reply);
            transcript.reply(c.reply);
        }
        // Capture starts before the service is read and called, so the export's line falls inside
        // it.
        test::LogCapture log;
        const auto service = providers->read(core::noteServiceProvider);
        const core::Result<QString> exported =
            test::awaitTask(service->exportText(QStringLiteral("m-1"), c.target));
        QStringList lines; // "tag: message", without the error text
        for (const auto& record : log.records()) {
            lines << record.tag + QStringLiteral(": ") + record.message;
        }

        // The recorded arguments are joined into one string. No calls give an empty string, which
        // is how a case states that this export must stay untouched.
        QStringList noteCalls;
        for (const auto& [id, format] : note.calls()) {
            noteCalls << id + QLatin1Char('/') + format;
        }
        QStringList transcriptCalls;
        for (const auto& [id] : transcript.calls()) {
            transcriptCalls << id;
        }
        EXPECT_EQ(noteCalls.join(','), QString::fromUtf8(c.note));
        EXPECT_EQ(transcriptCalls.join(','), QString::fromUtf8(c.transcript));
        // This has to stop the test on a mismatch, because the branches below take the error or
        // the value according to the expected outcome.
        ASSERT_EQ(exported.isOk(), !c.fails);
        if (c.fails) {
            EXPECT_EQ(exported.error().message(), QStringLiteral("没有纪要"));
        } else {
            EXPECT_EQ(exported.value(), c.reply);
        }
        // Looks for the line among all captured ones, so further log lines do not break the test.
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << lines.join('\n').toStdString();
    }
    EXPECT_EQ(core::toText(NoteExportTarget::transcript), QStringLiteral("NoteExportTarget.transcript"));
}

TEST(NoteService, IsBuiltWithTheSaveFileStepAndRebuiltWhenItChanges)
{
    platform::ScopedProviders providers;
    test::ScopedFakePort fake(providers.get());
    const auto first = providers->read(core::noteServiceProvider);
    // The service must take its port from the same providers that the fake was installed in.
    EXPECT_EQ(first->apiPort(), fake.port());
    ASSERT_TRUE(first->saveFile());

    // The replacement ignores the first two arguments and prefixes the third with a folder. The
    // result /out/a.md below therefore shows both that the new step ran and that the suggested
    // name reached it.
    providers->notifier(core::saveFileDialogProvider)
        .set(std::make_shared<const core::SaveFileFunction>([](QStringList, QString, QString suggested) {
            return chosenPath(QStringLiteral("/out/") + suggested);
        }));
    const auto replaced = providers->read(core::noteServiceProvider);
    EXPECT_NE(replaced, first) << "rebuilt with the new step";
    EXPECT_EQ(test::awaitTask(replaced->saveFile()({QStringLiteral("md")}, QStringLiteral("导出"),
                                                   QStringLiteral("a.md"))),
              QStringLiteral("/out/a.md"));

    providers->notifier(core::saveFileDialogProvider).set(nullptr);
    // Only checks that a step is present and does not call it, so no dialog opens.
    EXPECT_TRUE(providers->read(core::noteServiceProvider)->saveFile())
        << "none falls back to the shared dialog";
}
