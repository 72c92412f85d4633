// Qt's own widgets speak Chinese once the bundle's translations are installed: the save dialog's
// buttons and a line edit's context menu.
#include "app/entry/qt_translations.h"
#include "core/utils/save_file_dialog.h"
#include "support/harness.h"
#include "support/test_paths.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace norvale;

namespace {

QStringList buttonTexts(QWidget* dialog)
{
    QStringList texts;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        texts << button->text();
    }
    return texts;
}

QCoro::Task<> chooseInto(std::shared_ptr<bool> done)
{
    QCoro::Task<std::optional<QString>> choosing =
        core::saveFileDialog({QStringLiteral("md")}, QStringLiteral("导出纪要"), QStringLiteral("纪要.md"));
    (void)co_await std::move(choosing);
    *done = true;
}

TEST(QtTranslations, TheBundlesFileMakesTheSaveDialogAndTheEditMenuChinese)
{
    // Once per process: the start of the application in another test of this program may have
    // installed them already, from the same place.
    ASSERT_TRUE(app::installQtTranslations({(norvale::test::dataDir() + QStringLiteral("/translations"))}));

    auto done = std::make_shared<bool>(false);
    QCoro::Task<> choosing = chooseInto(done);
    QPointer<QFileDialog> dialog;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QFileDialog*>(widget); found != nullptr && found->isVisible()) {
            dialog = found;
        }
    }
    ASSERT_NE(dialog, nullptr);
    test::drainEvents();
    const QStringList buttons = buttonTexts(dialog);
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消")))
        << buttons.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("Cancel")));
    test::saveScreen(dialog, QStringLiteral("qt-save-dialog-zh"));
    dialog->reject();
    ASSERT_TRUE(test::runUntil([&] { return *done; }));

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (const QAction* action : menu->actions()) {
        actions << action->text();
    }
    EXPECT_FALSE(actions.filter(QStringLiteral("粘贴")).isEmpty())
        << actions.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(actions.filter(QStringLiteral("Paste")).isEmpty());
}

} // namespace
