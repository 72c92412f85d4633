// The save dialog and any awaited file dialog open without a nested event loop and answer through
// the awaited task: the chosen paths, or nothing when cancelled or destroyed unanswered. The save
// dialog sits on the window the user asked from, modal to it.
#include "core/utils/file_dialog.h"
#include "core/utils/save_file_dialog.h"
#include "logger_test_files.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::core;
using norvale::test::runUntil;

namespace {

// Hidden dialogs are skipped, so one that is closed but not yet deleted is not taken for the open
// one. Gives null when none is showing.
QFileDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The flag is needed besides the path because an empty path is itself an answer, the one for
// cancelling.
struct Answer {
    bool done = false;
    std::optional<QString> path;
};

// The texts are taken by value, since references could dangle while the coroutine is suspended.
// The answer is only pointed to and must outlive the task. The path is stored before the flag, so
// whoever sees the flag also finds the path.
QCoro::Task<> ask(QStringList extensions, QString title, QString suggestedName, Answer* answer)
{
    answer->path = co_await saveFileDialog(std::move(extensions), std::move(title), std::move(suggestedName));
    answer->done = true;
}

TEST(SaveFileDialog, OpensWithTitleFilterAndNameOnTheActiveWindowAndAnswersWithThePath)
{
    auto window = test::themedWindow(1024, 640);
    // The dialog takes the active window as its parent, so the window must be active before the
    // dialog is asked for.
    ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == window.get(); }));
    QTemporaryDir dir;
    Answer answer;
    auto task = ask({"qsb"}, QStringLiteral("选择备份文件保存位置"),
                    QStringLiteral("quastel-backup-20260105.qsb"), &answer);

    // The call came back while the dialog is still open: no loop of its own ran inside it.
    EXPECT_FALSE(answer.done);
    // Turns null when the dialog is deleted, which the end of the test waits for.
    QPointer<QFileDialog> dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择备份文件保存位置"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The filter is built from the bare extension: "qsb" gives "QSB (*.qsb)".
    EXPECT_EQ(dialog->nameFilters(), QStringList{"QSB (*.qsb)"});
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // The dialog gives full paths and its starting folder is not fixed here, so only the end is
    // compared.
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/quastel-backup-20260105.qsb")));

    // Has no suffix, so the answer shows whether the dialog adds one.
    const QString chosen = dir.filePath(QStringLiteral("backup"));
    dialog->setDirectory(dir.path());
    dialog->selectFile(chosen);
    // QFileDialog makes accept protected, while QDialog has it public and virtual. The cast makes
    // the call allowed, and it still runs the file dialog's own version.
    static_cast<QDialog*>(dialog.data())->accept(); // as the dialog's save button does

    ASSERT_TRUE(runUntil([&] { return answer.done; }));
    EXPECT_EQ(answer.path, std::optional<QString>(chosen + QStringLiteral(".qsb"))); // the suffix is added
    EXPECT_FALSE(QFile::exists(*answer.path)); // the dialog writes nothing
    // Waited for because the dialog may go only after the answer has arrived.
    EXPECT_TRUE(runUntil([&] { return dialog.isNull(); }));
}

TEST(SaveFileDialog, CancellingGivesNothing)
{
    Answer answer;
    auto task =
        ask({"zip"}, QStringLiteral("导出诊断包"), QStringLiteral("quastel-diagnostics.zip"), &answer);
    QPointer<QFileDialog> dialog = openDialog();
    ASSERT_NE(dialog, nullptr);

    dialog->reject();

    ASSERT_TRUE(runUntil([&] { return answer.done; }));
    // The suggested name must not come back as an answer, although the dialog still had it filled
    // in.
    EXPECT_EQ(answer.path, std::nullopt);
    EXPECT_TRUE(runUntil([&] { return dialog.isNull(); }));
}

struct Chosen {
    bool done = false;
    QStringList paths;
};

// As in ask, the result is stored before the flag is set, and the pointed-to object must outlive
// the task.
QCoro::Task<> pick(QFileDialog* dialog, Chosen* chosen)
{
    chosen->paths = co_await chosenFiles(dialog);
    chosen->done = true;
}

TEST(ChosenFiles, AnswersTheSelectionOnlyWhenAccepted)
{
    QTemporaryDir dir;
    // The files must really exist, because the ExistingFiles mode below accepts no other names.
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    enum class Way { accepted, rejected, destroyed };
    for (const Way way : {Way::accepted, Way::rejected, Way::destroyed}) {
        // No parent and no owner here: apart from the case that deletes it, the dialog has to
        // delete itself.
        auto* created = new QFileDialog(nullptr, QStringLiteral("选择材料"));
        created->setFileMode(QFileDialog::ExistingFiles);
        created->setDirectory(dir.path());
        QPointer<QFileDialog> dialog = created;
        Chosen chosen;
        auto task = pick(created, &chosen);
        EXPECT_FALSE(chosen.done) << "no loop of its own ran inside the call";
        // Also shows that the dialog of the previous pass is no longer visible.
        ASSERT_EQ(openDialog(), dialog.data());
        switch (way) {
        case Way::accepted:
            dialog->selectFile(dir.filePath(QStringLiteral("b.txt")));
            static_cast<QDialog*>(dialog.data())->accept();
            break;
        case Way::rejected:
            dialog->reject();
            break;
        case Way::destroyed:
            // The dialog goes without having been accepted or rejected. The waiting task must
            // still finish, with an empty list, or the wait below would fail.
            delete dialog.data(); // its window went with it
            break;
        }
        ASSERT_TRUE(runUntil([&] { return chosen.done; })) << int(way);
        // Only the accepted dialog gives a path, and only the file selected in it, not the other
        // one in the folder.
        const QStringList expected =
            way == Way::accepted ? QStringList{dir.filePath(QStringLiteral("b.txt"))} : QStringList();
        EXPECT_EQ(chosen.paths, expected) << int(way);
        EXPECT_TRUE(runUntil([&] { return dialog.isNull(); })) << "the dialog deletes itself";
    }
}

} // namespace
