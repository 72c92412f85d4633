// Every open and save dialog of the program starts where the user keeps files: the first time in
// their Documents, afterwards in the folder last chosen for that kind of file, never in the
// program's working folder (the installation folder when started from a shortcut). A save dialog
// offers its suggested name in that folder.
#include "core/utils/file_dialog.h"
#include "core/utils/save_file_dialog.h"
#include "library/import/media_files.h"
#include "settings/backup/backup_service.h"
#include "shared/materials/material_providers.h"
#include "support/file_dialogs.h"
#include "support/harness.h"
#include "support/scoped_env.h"
#include "support/themed_window.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale;

namespace file_dialog_folders_test {

struct Opened {
    bool done = false;
};

// One dialog of the program, as its feature opens it; `save` names the suggested file.
struct DialogCase {
    const char* name;
    std::function<QCoro::Task<>(Opened*)> open;
    QString suggestedName; // empty for an open dialog
};

QCoro::Task<> saving(QStringList extensions, QString title, QString suggested, Opened* opened)
{
    co_await core::saveFileDialog(std::move(extensions), std::move(title), std::move(suggested));
    opened->done = true;
}

QCoro::Task<> openingOne(QString title, QStringList extensions, Opened* opened)
{
    co_await settings::openSingleFileDialog(std::move(title), std::move(extensions));
    opened->done = true;
}

QCoro::Task<> pickingMaterials(Opened* opened)
{
    co_await shared::pickMaterialFiles();
    opened->done = true;
}

QCoro::Task<> pickingMedia(Opened* opened)
{
    co_await library::pickMediaFileWithDialog();
    opened->done = true;
}

std::function<QCoro::Task<>(Opened*)> saveDialog(QStringList extensions, const char* title, const char* name)
{
    return [=](Opened* opened) {
        return saving(extensions, QString::fromUtf8(title), QString::fromUtf8(name), opened);
    };
}

std::function<QCoro::Task<>(Opened*)> openDialog(QStringList extensions, const char* title)
{
    return [=](Opened* opened) { return openingOne(QString::fromUtf8(title), extensions, opened); };
}

const std::vector<DialogCase>& dialogCases()
{
    static const std::vector<DialogCase> cases = {
        {"materials", &pickingMaterials, {}},
        {"media import", &pickingMedia, {}},
        {"backup open", openDialog({"qsb"}, "选择备份文件"), {}},
        {"feedback screenshot", openDialog({"png", "jpg", "jpeg", "webp"}, "选择截图"), {}},
        {"backup save", saveDialog({"qsb"}, "选择备份文件保存位置", "quastel-backup-20260105.qsb"),
         QStringLiteral("quastel-backup-20260105.qsb")},
        {"diagnostics", saveDialog({"zip"}, "导出诊断包", "quastel-diagnostics-20260105-101500.zip"),
         QStringLiteral("quastel-diagnostics-20260105-101500.zip")},
        {"minutes as Word", saveDialog({"docx"}, "导出纪要", "周会 纪要.docx"),
         QStringLiteral("周会 纪要.docx")},
        {"minutes as Markdown", saveDialog({"md"}, "导出纪要", "周会 纪要.md"),
         QStringLiteral("周会 纪要.md")},
        {"recording", saveDialog({"wav"}, "导出录音文件", "周会.wav"), QStringLiteral("周会.wav")},
    };
    return cases;
}

class FileDialogFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
        window = test::themedWindow(1024, 640);
        appHost = std::make_unique<test::ScopedAppHost>(window.get());
        // The program was started from its own folder, as a shortcut starts it.
        ASSERT_TRUE(QDir::setCurrent(installation.path()));
    }
    void TearDown() override
    {
        QDir::setCurrent(previousCurrent);
        appHost.reset();
        window.reset();
    }

    // Opens the dialog of `c`, checks the folder it starts in (and where its suggested name sits),
    // then answers it with a file of `chooseIn` (or cancels it without one).
    void openAndAnswer(const DialogCase& c, const QString& expectedFolder, const QString& chooseIn)
    {
        Opened opened;
        QCoro::Task<> task = c.open(&opened);
        QPointer<QFileDialog> dialog = test::shownFileDialog();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()).toStdString(),
                  QDir::cleanPath(expectedFolder).toStdString())
            << c.name;
        if (!c.suggestedName.isEmpty()) {
            EXPECT_EQ(dialog->selectedFiles().value(0).toStdString(),
                      QDir(expectedFolder).filePath(c.suggestedName).toStdString())
                << c.name;
        }
        if (chooseIn.isEmpty()) {
            dialog->reject();
        } else {
            const QString file = QDir(chooseIn).filePath(
                c.suggestedName.isEmpty() ? QStringLiteral("已有的文件.qsb") : c.suggestedName);
            if (c.suggestedName.isEmpty()) {
                QFile existing(file);
                ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
            }
            dialog->setDirectory(chooseIn);
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog.data())->accept(); // as its open or save button does
        }
        ASSERT_TRUE(test::runUntil([&] { return opened.done; })) << c.name;
        ASSERT_TRUE(test::runUntil([&] { return dialog.isNull(); })) << c.name;
    }

    QTemporaryDir home;
    test::ScopedEnv homeVariable{"HOME", home.path()};
    // Documents is the home's own, whatever this machine's user folders say.
    test::ScopedEnv userDirs{"XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config"))};
    QTemporaryDir installation;
    QString documents;
    QString previousCurrent = QDir::currentPath();
    std::unique_ptr<QWidget> window;
    std::unique_ptr<test::ScopedAppHost> appHost;
};

TEST_F(FileDialogFolders, StartInDocumentsThenInTheFolderLastChosenForTheirKind)
{
    for (const DialogCase& c : dialogCases()) {
        SCOPED_TRACE(c.name);
        // The first time: Documents, also after a cancel there.
        openAndAnswer(c, documents, {});
        QTemporaryDir chosen;
        openAndAnswer(c, documents, chosen.path());
        // Again: the folder chosen last time, each time, also after a choice in Documents.
        openAndAnswer(c, chosen.path(), chosen.path());
        openAndAnswer(c, chosen.path(), documents);
        openAndAnswer(c, documents, chosen.path());
    }
}

TEST_F(FileDialogFolders, KeepAFolderPerKindOfFileAndForgetOneThatIsGone)
{
    const DialogCase& backupSave = dialogCases()[4];
    const DialogCase& backupOpen = dialogCases()[2];
    const DialogCase& diagnostics = dialogCases()[5];
    auto chosen = std::make_unique<QTemporaryDir>();
    const QString chosenPath = chosen->path();
    openAndAnswer(backupSave, documents, chosenPath);
    // A backup saved there is looked for there; other kinds of file stay in Documents.
    openAndAnswer(backupOpen, chosenPath, {});
    openAndAnswer(diagnostics, documents, {});
    chosen.reset();
    openAndAnswer(backupOpen, documents, {});
}

TEST_F(FileDialogFolders, StartInTheHomeWhenThereIsNoDocumentsFolder)
{
    ASSERT_TRUE(QDir(documents).removeRecursively());
    openAndAnswer(dialogCases().front(), home.path(), {});
}

} // namespace file_dialog_folders_test
