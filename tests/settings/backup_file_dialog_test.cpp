// The settings' open dialog for one file (a backup, a screenshot) sits on the application's window,
// modal to it, and opens without a loop of its own: the call comes back at once and the awaited
// task answers when it closes.
#include "kit/app_host.h"
#include "settings/backup/backup_service.h"
#include "support/file_dialogs.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <gtest/gtest.h>

using namespace norvale;

namespace backup_file_dialog_test {

struct Picked {
    bool done = false;
    std::optional<QString> path;
};

QCoro::Task<> pickInto(Picked* picked)
{
    auto dialog = settings::openSingleFileDialog(QStringLiteral("选择备份文件"), {QStringLiteral("qsb")});
    picked->path = co_await dialog;
    picked->done = true;
}

TEST(BackupFileDialog, OpensOnTheApplicationsWindowModalToIt)
{
    auto window = test::themedWindow(1024, 640);
    const test::ScopedAppHost host(window.get());
    Picked picked;
    QCoro::Task<> picking = pickInto(&picked);
    EXPECT_FALSE(picked.done) << "no loop of its own ran inside the call";
    QPointer<QFileDialog> dialog = test::fileDialogShownOn(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择备份文件"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("(*.qsb)")});

    dialog->reject();
    ASSERT_TRUE(test::runUntil([&] { return picked.done; }));
    EXPECT_EQ(picked.path, std::nullopt);
    EXPECT_TRUE(test::runUntil([&] { return dialog.isNull(); }));
}

} // namespace backup_file_dialog_test
