// The materials' open dialog sits on the application's window, modal to it, and opens without a
// loop of its own: the call comes back at once and the awaited task answers when it closes.
#include "kit/app_host.h"
#include "shared/materials/material_providers.h"
#include "support/file_dialogs.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <gtest/gtest.h>

using namespace norvale;

namespace material_file_dialog_test {

struct Picked {
    bool done = false;
    QStringList paths;
};

QCoro::Task<> pickInto(Picked* picked)
{
    picked->paths = co_await shared::pickMaterialFiles();
    picked->done = true;
}

TEST(MaterialFileDialog, OpensOnTheApplicationsWindowModalToIt)
{
    auto window = test::themedWindow(1024, 640);
    const test::ScopedAppHost host(window.get());
    Picked picked;
    QCoro::Task<> picking = pickInto(&picked);
    EXPECT_FALSE(picked.done) << "no loop of its own ran inside the call";
    QPointer<QFileDialog> dialog = test::fileDialogShownOn(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);

    dialog->reject();
    ASSERT_TRUE(test::runUntil([&] { return picked.done; }));
    EXPECT_TRUE(picked.paths.isEmpty());
    EXPECT_TRUE(test::runUntil([&] { return dialog.isNull(); }));
}

} // namespace material_file_dialog_test
