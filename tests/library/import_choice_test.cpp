// Choosing the import's file and filling its form: which dropped paths count as the media file, a
// drop in each phase, materials converted one at a time, abandoning a selection, and results that
// arrive after the page has gone.
#include "import_test_support.h"
#include "kit/app_snack_bar.h"
#include "kit/modal_overlay.h"
#include "library/import/media_files.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/page_feedback.h"
#include "support/widget_input.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::library;
using core::ApiPort;

namespace import_choice_test {
// Drives ImportPageState directly, without the page's own widgets, on a window where its snack
// bars and dialogs appear. The media and documents are real files, since a drop reads their sizes
// from disk, while conversion is answered by the fake materialInfo. Tests with a table build a new
// state per row but share the window, so each row must read its snack bars or they would count for
// the next.
class ImportChoiceTest : public ::testing::Test {
protected:
    // Writes `bytes` bytes to `dir`/`name` and gives its path.
    static QString writeFile(const QTemporaryDir& dir, const QString& name, int bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and can't
        // be used in a function that gives one back.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        // The bytes may still be buffered here; the file is closed when it goes out of scope, so
        // the size on disk is right once the caller has the path.
        file.write(QByteArray(bytes, 'x'));
        return path;
    }

    // The text is derived from the key, so a check on either tells which answer ended up in which
    // material.
    static core::MaterialInfo info(const QString& key)
    {
        return core::MaterialInfo{key, QStringLiteral("text of ") + key, core::FileType::txt};
    }

    // The snack bars shown on `window` so far as "kind: message", oldest first; each closed once read.
    static QStringList snackBars(QWidget* window)
    {
        return test::takeSnackBars(window, test::SnackBarText::kindAndMessage);
    }

    // Gives null when no dialog is open, which tests use as the sign that no question was asked.
    static kit::ModalOverlay* overlayOf(QWidget* window)
    {
        return window->findChild<kit::ModalOverlay*>(QStringLiteral("app-modal-overlay"));
    }

    // A picker that waits until the test answers it.
    struct HeldPicker {
        // The picker keeps a copy of this completer, so completing the member from the test wakes
        // a wait that was started on the copy.
        platform::Completer<std::optional<PickedMediaFile>> answer;
        // Takes the completer by value: a coroutine copies its parameters into its own frame, so
        // the wait does not depend on the closure that started it. The closure is for that reason
        // a plain function that calls this one and not a coroutine with captures.
        static QCoro::Task<std::optional<PickedMediaFile>>
        wait(platform::Completer<std::optional<PickedMediaFile>> c)
        {
            auto waiting = c.wait();
            co_return co_await waiting;
        }
        void install(platform::ProviderContainer& container)
        {
            // Replaces the picker in the container, so it has to happen before pickMediaFile() is
            // called.
            container.notifier(mediaFilePickerProvider)
                .set(std::make_shared<const MediaFilePicker>([c = answer] { return wait(c); }));
        }
    };

    // The three media files have sizes of 10, 20 and 30 bytes, so a size alone shows which one was
    // chosen. Their content is filler, which means the choices tested here rest on names and
    // sizes.
    ImportChoiceTest()
    {
        state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
        media1 = writeFile(dir, QStringLiteral("a.mp3"), 10);
        media2 = writeFile(dir, QStringLiteral("b.wav"), 20);
        chosen = writeFile(dir, QStringLiteral("chosen.m4a"), 30);
        doc1 = writeFile(dir, QStringLiteral("notes.txt"), 5);
        doc2 = writeFile(dir, QStringLiteral("plan.pdf"), 5);
    }
    // Waits until the whole drop is done, conversions included. With materialInfo on hold that
    // would not come to an end, so tests that hold it detach the task instead.
    void drop(const QStringList& paths) { test::awaitTask(state->onDrop(paths)); }
    auto& materialInfo() { return rig.fake->on(&ApiPort::materialInfo); }
    QStringList materialNames() const
    {
        QStringList names;
        for (const core::PreMeetingMaterialInput& material : state->materials()) {
            names << material.fileName;
        }
        return names;
    }

    // Members are destroyed in reverse order, so the state goes before the temporary folder and
    // before the rig that owns the window it was given. Keep the rig first.
    test::ImportRig rig;
    QTemporaryDir dir;
    std::unique_ptr<ImportPageState> state;
    QString media1, media2, chosen, doc1, doc2;
};

} // namespace import_choice_test

using import_choice_test::ImportChoiceTest;

// The media check looks at the last extension without regard to case and refuses folders; the
// second half checks how a document's name is cut from its path.
TEST_F(ImportChoiceTest, WhichDroppedPathIsAMediaFile)
{
    // A folder with a media extension, to show that the name alone is not enough.
    QDir(dir.path()).mkdir(QStringLiteral("x.mp3"));
    struct Case {
        const char* name;
        bool media;
    };
    // "a.b.webm" counts because of what follows its last dot. "mp3" has no dot and "x." has
    // nothing after it, so neither has an extension to match.
    const Case cases[] = {
        {"a.MP3", true}, {"clip.mkv", true}, {"a.b.webm", true}, {"mp3", false},
        {"x.", false},   {"doc.pdf", false}, {"x.mp3", false}, // the folder made above
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // The folder already has this name, and opening a folder for writing would fail the check
        // in writeFile.
        if (name != QStringLiteral("x.mp3")) {
            writeFile(dir, name, 1);
        }
        EXPECT_EQ(isDroppedMediaFile(dir.filePath(name)), c.media) << c.name;
    }
    EXPECT_TRUE(isDroppedMediaFile(dir.filePath(QStringLiteral("gone.wav"))))
        << "a file that is gone is still taken as the media file, so reading its size reports it";
    // Backslashes split a path on any platform, so a Windows path gives the same short name as a
    // Unix one. A name without a separator comes back unchanged.
    EXPECT_EQ(materialBaseName(QStringLiteral("C:\\docs\\plan.pdf")), QStringLiteral("plan.pdf"));
    EXPECT_EQ(materialBaseName(QStringLiteral("/home/u/notes.txt")), QStringLiteral("notes.txt"));
    EXPECT_EQ(materialBaseName(QStringLiteral("plain")), QStringLiteral("plain"));
}

// One row per mix of phase and dropped files. The rows share the window and the API stubs, while
// the state is rebuilt for each.
TEST_F(ImportChoiceTest, ADropInEachPhase)
{
    enum class Start { idle, selected, picking, uploading };
    struct Case {
        const char* what;
        Start start;
        int media;     // dropped media files, a.mp3 then b.wav
        int materials; // dropped documents, notes.txt then plan.pdf
        ImportPhase phase;
        const char* file; // the chosen file's name afterwards; "" for none
        QStringList materialsAfter;
        QStringList snackBars;
    };
    const QString a = QStringLiteral("a.mp3");
    // In the idle phase the first media file wins and documents are not added, just mentioned in
    // the message; documents alone are an error. Once a file is selected, documents are added and
    // a media file replaces the choice. The numbers count what was left over: two media files give
    // 1 ignored. While the file dialog is open or an upload runs, a drop changes nothing and says
    // nothing.
    const Case cases[] = {
        {"idle: two media files",
         Start::idle,
         2,
         0,
         ImportPhase::selected,
         "a.mp3",
         {},
         {"info: 一次仅支持导入一个音视频文件，已选择 a.mp3，忽略其余 1 个文件"}},
        {"idle: one media file and two documents",
         Start::idle,
         1,
         2,
         ImportPhase::selected,
         "a.mp3",
         {},
         {"info: 一次仅支持导入一个音视频文件，已选择 a.mp3；2 个材料文件可在选定音视频后再拖入添加"}},
        {"idle: two media files and one document",
         Start::idle,
         2,
         1,
         ImportPhase::selected,
         "a.mp3",
         {},
         {"info: 一次仅支持导入一个音视频文件，已选择 a.mp3，忽略其余 1 个音视频文件；1 个材料文件可在"
          "选定音视频后再拖入添加"}},
        {"idle: one media file", Start::idle, 1, 0, ImportPhase::selected, "a.mp3", {}, {}},
        {"idle: documents only",
         Start::idle,
         0,
         2,
         ImportPhase::idle,
         "",
         {},
         {"error: 仅支持音视频文件，请检查文件格式"}},
        {"idle: nothing dropped", Start::idle, 0, 0, ImportPhase::idle, "", {}, {}},
        {"idle while the file dialog is open", Start::picking, 1, 1, ImportPhase::idle, "", {}, {}},
        {"selected: documents",
         Start::selected,
         0,
         2,
         ImportPhase::selected,
         "chosen.m4a",
         {"notes.txt", "plan.pdf"},
         {"success: 已添加 2 个材料"}},
        {"selected: a media file and a document",
         Start::selected,
         1,
         1,
         ImportPhase::selected,
         "a.mp3",
         {"notes.txt"},
         {"success: 已添加 1 个材料"}},
        {"selected: two media files",
         Start::selected,
         2,
         0,
         ImportPhase::selected,
         "a.mp3",
         {},
         {"info: 一次仅支持导入一个音视频文件，已选择 a.mp3，忽略其余 1 个文件"}},
        {"uploading", Start::uploading, 1, 1, ImportPhase::uploading, "chosen.m4a", {}, {}},
    };
    rig.fake->on(&ApiPort::generateMeetingId).reply(QStringLiteral("m-drop"));
    rig.fake->on(&ApiPort::historyHotwords).reply({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
        // Answers at once for any path and uses the path as the key, so rows with documents need
        // no setup of their own.
        materialInfo().handle([](const QString& path) { return info(path); });
        HeldPicker picker;
        switch (c.start) {
        case Start::idle:
            break;
        case Start::selected:
            state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
            break;
        case Start::picking:
            // The picker is left unanswered, so the task is detached; awaiting it would block. The
            // phase is still idle during this time, so the drop has to be refused on account of
            // starting() and not of the phase.
            picker.install(rig.providers.get());
            platform::detach(QStringLiteral("test"), state->pickMediaFile());
            ASSERT_TRUE(state->starting());
            break;
        case Start::uploading:
            state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
            test::awaitTask(state->confirmAndStart());
            ASSERT_EQ(state->phase(), ImportPhase::uploading);
            break;
        }
        // Set beforehand so that the check after the drop sees a change; it must be cleared even
        // in the rows where the drop itself is refused.
        state->setDragHovering(true);
        QStringList paths;
        for (int i = 0; i < c.media; ++i) {
            paths << (i == 0 ? media1 : media2);
        }
        for (int i = 0; i < c.materials; ++i) {
            paths << (i == 0 ? doc1 : doc2);
        }
        drop(paths);
        EXPECT_FALSE(state->dragHovering()) << "a drop ends the hover";
        EXPECT_EQ(state->phase(), c.phase);
        // The null string used for "no file" and the empty string from the table compare equal in
        // Qt, so rows without a file need no branch.
        EXPECT_EQ(state->fileName().value_or(QString()), QString::fromUtf8(c.file));
        // Just for a.mp3, whose size came from the disk during the drop. The size of chosen.m4a
        // was handed in by the test and would prove nothing.
        if (state->fileName() == a) {
            EXPECT_EQ(state->filePath(), media1);
            EXPECT_EQ(state->fileSize(), 10);
        }
        EXPECT_EQ(materialNames(), c.materialsAfter);
        EXPECT_EQ(snackBars(rig.window.get()), c.snackBars);
        // Ends the waiting pick as a cancelled one while its state still exists, so that nothing
        // is left pending when the next row replaces the state.
        if (c.start == Start::picking) {
            picker.answer.complete(std::nullopt);
            test::drainEvents();
        }
    }
}

// Choosing another file must not reset the form: title, agenda, participants and earlier materials
// stay, and just name, path and size change.
TEST_F(ImportChoiceTest, ADroppedMediaFileReplacesOnlyTheFile)
{
    materialInfo().handle([](const QString& path) { return info(path); });
    state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
    state->setTitle(QStringLiteral("周会"));
    state->setAgenda(QStringLiteral("预算"));
    state->addParticipant();
    state->setParticipantName(0, QStringLiteral("王伟"));
    state->setParticipantRole(0, QStringLiteral("主持"));
    drop({doc1});
    // Holds both kinds at once, which makes the order inside a drop matter: if choosing the media
    // file reset the materials, plan.pdf would be lost along with notes.txt.
    drop({media2, doc2});
    EXPECT_EQ(state->fileName(), QStringLiteral("b.wav"));
    EXPECT_EQ(state->fileSize(), 20);
    EXPECT_EQ(state->title(), QStringLiteral("周会"));
    EXPECT_EQ(state->agenda(), QStringLiteral("预算"));
    ASSERT_EQ(state->participantRows().size(), 1);
    EXPECT_EQ(state->participantRows()[0].name, QStringLiteral("王伟"));
    EXPECT_EQ(state->participantRows()[0].role, QStringLiteral("主持"));
    EXPECT_EQ(materialNames(), QStringList({"notes.txt", "plan.pdf"}))
        << "the documents of the second drop are added before its media file is chosen";
    // One conversion for each document; the first is not converted again when the second drop
    // arrives.
    EXPECT_EQ(materialInfo().callCount(), 2);
}

// An unreadable file must be reported and must not turn into a selection of size 0. First nothing
// is selected, then a good file is, and in both cases the state must be as it was before the drop.
TEST_F(ImportChoiceTest, ADroppedFileThatCannotBeReadIsNotChosenAtZeroBytes)
{
    test::LogCapture log;
    const QString gone = dir.filePath(QStringLiteral("gone.mp3"));
    const QString locked = writeFile(dir, QStringLiteral("locked.wav"), 8);
    // Takes away the read permission. On POSIX systems the size can be queried without it, so this
    // half shows that the drop also needs the file to be readable.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // Tries the same file first and skips the half below where permissions do not bind the user
    // running the tests.
    const bool lockHolds = !QFile(locked).open(QIODevice::ReadOnly); // root reads anything
    // A path with a media extension counts as media even when the file is gone, so the failure
    // comes up while its size is read and the message is about reading, not about the format.
    drop({gone});
    EXPECT_EQ(state->phase(), ImportPhase::idle);
    EXPECT_EQ(snackBars(rig.window.get()), QStringList({"error: 文件读取失败，请重试"}));
    EXPECT_EQ(log.lines({.tag = QStringLiteral("importing")}),
              QStringList(
                  {QStringLiteral("importing: read dropped file size failed: %1: no such file").arg(gone)}));
    if (lockHolds) {
        drop({locked});
        EXPECT_EQ(state->phase(), ImportPhase::idle);
        EXPECT_EQ(snackBars(rig.window.get()), QStringList({"error: 文件读取失败，请重试"}));
    }

    state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
    // The size is read before the choice is replaced; the other way round, the name would already
    // be gone.mp3 when the failure came up.
    drop({gone});
    EXPECT_EQ(state->fileName(), QStringLiteral("chosen.m4a")) << "the chosen file stays";
    EXPECT_EQ(state->fileSize(), 30);
}

// Steps through three conversions by hand, with the second one failing, and checks at each stop
// what has been asked, added and refused so far.
TEST_F(ImportChoiceTest, DroppedMaterialsConvertOneAtATimeAndASecondFailureDoesNotStopTheThird)
{
    struct Case {
        const char* what;
        std::exception_ptr failure;
        QString failureSnack;
        QString failureLog;
    };
    // An ApiError gives the text that belongs to its code, and the log keeps code and message. Any
    // other exception gives a general text to the user, and its own words go to the log alone.
    const Case cases[] = {
        {"an ApiError",
         std::make_exception_ptr(core::ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("bad"))),
         QStringLiteral("error: plan.pdf：请求参数有误"),
         QStringLiteral("importing: material convert failed: code=BAD_REQUEST, message=bad")},
        {"another failure", std::make_exception_ptr(std::runtime_error("disk gone")),
         QStringLiteral("error: plan.pdf: 材料转换失败"),
         QStringLiteral("importing: material convert failed: disk gone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
        state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
        materialInfo().hold();
        // The call count runs on across the rows, 0 before the first and 3 before the second, so
        // the checks count from this value.
        const std::size_t before = materialInfo().callCount();
        const QString third = writeFile(dir, QStringLiteral("sheet.xlsx"), 3);
        platform::detach(QStringLiteral("test"), state->addDroppedMaterials({doc1, doc2, third}));
        test::drainEvents();
        EXPECT_TRUE(state->materialsBusy());
        // Three paths were handed over but one has been asked for: the next call must wait for the
        // answer to this one.
        ASSERT_EQ(materialInfo().callCount(), before + 1) << "one path at a time";
        EXPECT_EQ(std::get<0>(materialInfo().lastCall()), doc1);

        // Refused before any conversion starts, so awaiting it returns even though materialInfo is
        // on hold.
        test::awaitTask(state->addDroppedMaterials({media1}));
        EXPECT_EQ(snackBars(rig.window.get()), QStringList({"info: 材料正在处理中，请稍后再试"}));
        EXPECT_EQ(materialInfo().callCount(), before + 1) << "a second batch is refused while one converts";
        // Abandoning is refused as well while a conversion runs, with the same message. Otherwise
        // the form would be emptied and the pending result would then be added to it.
        test::awaitTask(state->abandonImport());
        EXPECT_EQ(snackBars(rig.window.get()), QStringList({"info: 材料正在处理中，请稍后再试"}));
        EXPECT_EQ(state->phase(), ImportPhase::selected);

        // A released call leaves the queue, so the single waiting call is at index 0 each time.
        materialInfo().release(0, info(QStringLiteral("k1")));
        ASSERT_TRUE(test::runUntil([&] { return materialInfo().callCount() == before + 2; }));
        EXPECT_EQ(std::get<0>(materialInfo().lastCall()), doc2);
        EXPECT_EQ(materialNames(), QStringList({"notes.txt"}));
        materialInfo().releaseError(0, c.failure);
        ASSERT_TRUE(test::runUntil([&] { return materialInfo().callCount() == before + 3; }));
        EXPECT_EQ(std::get<0>(materialInfo().lastCall()), third);
        // The busy flag must hold through a failure and between files; if it dropped in between,
        // another batch could start in the middle of this one.
        EXPECT_TRUE(state->materialsBusy());
        materialInfo().release(0, info(QStringLiteral("k3")));
        ASSERT_TRUE(test::runUntil([&] { return !state->materialsBusy(); }));

        EXPECT_EQ(materialNames(), QStringList({"notes.txt", "sheet.xlsx"}));
        // The third file sits at index 1, so the failed one leaves no gap or placeholder behind.
        EXPECT_EQ(state->materials()[1].materialKey, QStringLiteral("k3"));
        EXPECT_EQ(state->materials()[1].text, QStringLiteral("text of k3"));
        // The failure is told when it happens and the total at the end: 3 files less 1 failed
        // gives 2 added. With a failure among them the closing message is of the info kind; a
        // batch without one ends as a success.
        EXPECT_EQ(snackBars(rig.window.get()),
                  QStringList({c.failureSnack, "info: 已添加 2 个材料（1 个失败）"}));
        EXPECT_EQ(log.lines({.tag = QStringLiteral("importing")}), QStringList({c.failureLog}));
    }
}

// The flag can also be set from outside, and a drop must respect it just as it does its own
// conversions. The refused document is not queued: after the flag is cleared and the file dropped
// again, its name appears once.
TEST_F(ImportChoiceTest, TheCardsBusyFlagRefusesDroppedMaterials)
{
    state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
    state->setMaterialsBusy(true);
    drop({doc1});
    EXPECT_EQ(materialInfo().callCount(), 0);
    EXPECT_EQ(snackBars(rig.window.get()), QStringList({"info: 材料正在处理中，请稍后再试"}));
    state->setMaterialsBusy(false);
    materialInfo().reply(info(QStringLiteral("k")));
    drop({doc1});
    EXPECT_EQ(materialNames(), QStringList({"notes.txt"}));
}

// Leaving a selection asks first when a participant's name, a title or a material would be lost,
// and otherwise goes back to idle at once. The chosen file on its own is no reason to ask.
TEST_F(ImportChoiceTest, AbandoningAskOnlyWhenSomethingWouldBeLost)
{
    enum class Fill { nothing, roleOnly, name, title, materials };
    enum class Answer { none, confirm, dismiss };
    struct Case {
        const char* what;
        Fill fill;
        Answer answer; // none: no dialog is expected
        ImportPhase after;
    };
    const Case cases[] = {
        {"untouched", Fill::nothing, Answer::none, ImportPhase::idle},
        {"a role only", Fill::roleOnly, Answer::none, ImportPhase::idle},
        {"a blank title", Fill::nothing, Answer::none, ImportPhase::idle},
        {"a name, confirmed", Fill::name, Answer::confirm, ImportPhase::idle},
        {"a title, dismissed", Fill::title, Answer::dismiss, ImportPhase::selected},
        {"a material, confirmed", Fill::materials, Answer::confirm, ImportPhase::idle},
        {"a material, dismissed", Fill::materials, Answer::dismiss, ImportPhase::selected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
        state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
        state->addParticipant();
        // Each row starts with one empty participant row and a title of three spaces, so the rows
        // without a dialog show that neither counts as content.
        state->setTitle(QStringLiteral("   "));
        switch (c.fill) {
        case Fill::nothing:
            break;
        case Fill::roleOnly:
            state->setParticipantRole(0, QStringLiteral("主持"));
            break;
        case Fill::name:
            state->setParticipantName(0, QStringLiteral("王伟"));
            break;
        case Fill::title:
            state->setTitle(QStringLiteral("周会"));
            break;
        case Fill::materials:
            state->addMaterial({QStringLiteral("k"), QStringLiteral("notes.txt"), core::FileType::txt, {}});
            break;
        }
        // Records when the flow has ended, which tells a flow waiting at its dialog from one that
        // finished unasked. The coroutine gets pointers as parameters, so state and flag must
        // outlive it; the check for done at the end of the row makes sure of that.
        bool done = false;
        auto flow = [](ImportPageState* s, bool* finished) -> QCoro::Task<void> {
            QCoro::Task<void> abandoning = s->abandonImport();
            co_await std::move(abandoning);
            *finished = true;
        };
        platform::detach(QStringLiteral("test"), flow(state.get(), &done));
        test::drainEvents();
        kit::ModalOverlay* overlay = overlayOf(rig.window.get());
        // A dialog must be there exactly when the row names an answer, so a needless question
        // fails as well as a forgotten one.
        EXPECT_EQ(overlay != nullptr, c.answer != Answer::none);
        if (overlay) {
            EXPECT_FALSE(done);
            if (c.answer == Answer::confirm) {
                auto* confirm =
                    test::findByKey<QPushButton>(rig.window.get(), QStringLiteral("import-cancel-confirm"));
                ASSERT_NE(confirm, nullptr);
                EXPECT_EQ(confirm->text(), QStringLiteral("清空并返回"));
                confirm->click();
            } else {
                // Falls back to the overlay when no widget has the focus, as can happen when the
                // window is not active.
                test::pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : overlay,
                               Qt::Key_Escape);
            }
            test::drainEvents();
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(state->phase(), c.after);
        // Going back clears the whole form, not just the file, so the next import does not begin
        // with the old title or participants.
        if (c.after == ImportPhase::idle) {
            EXPECT_EQ(state->fileName(), std::nullopt);
            EXPECT_EQ(state->filePath(), std::nullopt);
            EXPECT_EQ(state->fileSize(), std::nullopt);
            EXPECT_TRUE(state->materials().isEmpty());
            EXPECT_TRUE(state->participantRows().isEmpty());
            EXPECT_TRUE(state->title().isEmpty());
            EXPECT_TRUE(state->agenda().isEmpty());
        } else {
            EXPECT_EQ(state->fileName(), QStringLiteral("chosen.m4a"));
            EXPECT_EQ(state->participantRows().size(), 1);
        }
        EXPECT_TRUE(snackBars(rig.window.get()).isEmpty());
    }
}

// Destroys the state at three points where it waits: for the file dialog, for a conversion and for
// the answer to the abandon question. Then it lets each wait finish. A result that still reached
// the old state would be a use after free or leave a trace in the window or the log.
TEST_F(ImportChoiceTest, ResultsAfterThePageHasGoneTouchNothing)
{
    test::LogCapture log;
    // The file dialog still open.
    HeldPicker picker;
    picker.install(rig.providers.get());
    platform::detach(QStringLiteral("test"), state->pickMediaFile());
    state.reset();
    // A real choice and not a cancel, because a cancel would have nothing to store and could not
    // show that the late result is dropped.
    picker.answer.complete(PickedMediaFile{media1, QStringLiteral("a.mp3"), 10});
    test::drainEvents();

    // A material still converting.
    state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
    state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
    materialInfo().hold();
    // The document is converted before the media file is chosen, so two steps are still to come
    // when the state goes: the result of the conversion and the choice of b.wav.
    platform::detach(QStringLiteral("test"), state->onDrop({doc1, media2}));
    test::drainEvents();
    ASSERT_EQ(materialInfo().heldCount(), 1u);
    state.reset();
    // Answers with a failure, since that is the result that would show a snack bar and write a log
    // line if the flow went on.
    materialInfo().releaseError(0,
                                std::make_exception_ptr(core::ApiError(QStringLiteral("BAD_REQUEST"), {})));
    test::drainEvents();

    // The abandon dialog still open.
    state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
    state->selectFile(QStringLiteral("chosen.m4a"), chosen, 30);
    state->setTitle(QStringLiteral("周会"));
    platform::detach(QStringLiteral("test"), state->abandonImport());
    test::drainEvents();
    ASSERT_NE(overlayOf(rig.window.get()), nullptr);
    // The dialog lives in the window and stays open after the state is gone, so its confirm button
    // can still be clicked and the flow behind it resumes without a state to clear.
    state.reset();
    test::findByKey<QPushButton>(rig.window.get(), QStringLiteral("import-cancel-confirm"))->click();
    test::drainEvents();

    // Checked once at the end, so the window and the log must have stayed silent through all three
    // parts.
    EXPECT_TRUE(snackBars(rig.window.get()).isEmpty());
    EXPECT_TRUE(log.lines({.tag = QStringLiteral("importing")}).isEmpty());
}
