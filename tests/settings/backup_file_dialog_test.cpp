// The settings' open dialog for one file (a backup, a screenshot) sits on the application's window,
// modal to it, and opens without a loop of its own: the call comes back at once and the awaited
// task answers when it closes.
#include "kit/app_host.h"
#include "settings/backup/backup_service.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <gtest/gtest.h>

using namespace norvale;

namespace backup_file_dialog_test {

QFileDialog* shownFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

struct HostedBy {
    explicit HostedBy(QWidget* window) { kit::registerAppHost(window); }
    ~HostedBy() { kit::registerAppHost(nullptr); }
};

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
    const HostedBy host(window.get());
    Picked picked;
    QCoro::Task<> picking = pickInto(&picked);
    EXPECT_FALSE(picked.done) << "no loop of its own ran inside the call";
    QPointer<QFileDialog> dialog = shownFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择备份文件"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("(*.qsb)")});

    dialog->reject();
    ASSERT_TRUE(test::runUntil([&] { return picked.done; }));
    EXPECT_EQ(picked.path, std::nullopt);
    EXPECT_TRUE(test::runUntil([&] { return dialog.isNull(); }));
}

} // namespace backup_file_dialog_test
