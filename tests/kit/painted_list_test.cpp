// A list whose rows and row buttons are painted, by keys and by a screen reader: one Tab stop,
// arrows over the rows, Right and Left over a row's buttons, Enter pressing what is current; the
// list named, each row an item read by its text, each button a named button inside it.
#include "kit/painted_list.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;

namespace painted_list_test {

// Puts a three-row list view between two line edits, installs a PaintedList on it, and checks that
// key presses and accessibility queries reach the same rows and buttons. The hooks supply row text
// from the model and button rectangles from the view's layout, and they log what was pressed as
// "row" or "row/button" in `pressed`. A test moves the focus or walks the accessible tree, then
// compares the current row, the current button and that log. The line edits give Tab somewhere to
// come from and somewhere to go.
struct PaintedRows {
    // `readFirst`: a screen reader has read the view before it became a painted list.
    explicit PaintedRows(bool readFirst = false)
    {
        auto* column = new QVBoxLayout(window.get());
        before = new QLineEdit(window.get());
        column->addWidget(before);
        model.setStringList({QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("第三行")});
        view = new QListView(window.get());
        view->setModel(&model);
        // The view refuses focus until the list is installed, so the Tab stop found by the first
        // test has to come from the install.
        view->setFocusPolicy(Qt::NoFocus);
        column->addWidget(view, 1);
        after = new QLineEdit(window.get());
        column->addWidget(after);
        PaintedListHooks hooks;
        hooks.rowText = [this](int row) { return model.stringList().at(row); };
        // Computed afresh on every call from visualRect, so the rectangles follow the layout and
        // are in viewport coordinates. With a cell whose right edge is 400, the first button
        // covers x 340 to 363 and the second 370 to 393, leaving 6 pixels between them.
        hooks.buttons = [this](int row) {
            const QRect cell = view->visualRect(model.index(row));
            return QList<PaintedRowButton>{{QStringLiteral("标记第 %1 行").arg(row + 1),
                                            QRect(cell.right() - 60, cell.top(), 24, cell.height())},
                                           {QStringLiteral("编辑第 %1 行").arg(row + 1),
                                            QRect(cell.right() - 30, cell.top(), 24, cell.height())}};
        };
        // Both numbers count from 0, while the button labels count rows from 1: the first button
        // of the second row is labelled 标记第 2 行 and logs "1/0".
        hooks.pressButton = [this](int row, int button) {
            pressed << QStringLiteral("%1/%2").arg(row).arg(button);
        };
        hooks.activateRow = [this](int row) { pressed << QString::number(row); };
        if (readFirst) {
            // Makes Qt create and cache an accessible interface for the plain view, so the install
            // that follows meets one that already exists.
            QAccessible::queryAccessibleInterface(view);
        }
        PaintedList::install(view, QStringLiteral("行"), hooks);
        test::drainEvents();
    }

    // The key goes to whatever holds the focus at that moment, not to the view, so a Tab changes
    // who receives the next key. A test has to set the focus before its first press.
    void press(int key)
    {
        test::pressKey(QApplication::focusWidget(), key);
        test::drainEvents();
    }

    std::unique_ptr<QWidget> window = test::themedWindow(480, 320);
    QStringListModel model;
    QLineEdit* before = nullptr;
    QListView* view = nullptr;
    QLineEdit* after = nullptr;
    QStringList pressed;
};

} // namespace painted_list_test

using namespace painted_list_test;

TEST(PaintedList, OneTabStopArrowsOverRowsAndButtonsEnterPresses)
{
    PaintedRows rows;
    rows.before->setFocus(Qt::TabFocusReason);
    rows.press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), rows.view) << "the list is a Tab stop";
    PaintedList* painted = PaintedList::of(rows.view);
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(painted->keyboardRow(), 0);
    auto* ring = rows.view->viewport()->findChild<QWidget*>(QStringLiteral("painted-list-focus-ring"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible()) << "the current row wears the ring";

    rows.press(Qt::Key_Down);
    EXPECT_EQ(painted->keyboardRow(), 1);
    // No button is current yet, so Return activates the row itself and logs "1".
    rows.press(Qt::Key_Return);
    rows.press(Qt::Key_Right);
    EXPECT_EQ(painted->currentButton(), 0);
    // The ring is a child of the viewport, the same coordinate system the button rectangles use,
    // so the two can be compared without mapping.
    EXPECT_EQ(ring->geometry(), painted->hooks().buttons(1).at(0).rect) << "the ring goes to the button";
    rows.press(Qt::Key_Space);
    rows.press(Qt::Key_Right);
    // The row has buttons 0 and 1. This second Right starts from 1 and has to stay there, so the
    // Return after it logs "1/1".
    rows.press(Qt::Key_Right);
    EXPECT_EQ(painted->currentButton(), 1) << "no further than the last button";
    rows.press(Qt::Key_Return);
    rows.press(Qt::Key_Left);
    rows.press(Qt::Key_Left);
    // From button 1 the three Lefts go to 0, then to -1, then stay at -1, which stands for the row
    // itself.
    rows.press(Qt::Key_Left);
    EXPECT_EQ(painted->currentButton(), -1);
    rows.press(Qt::Key_Down);
    rows.press(Qt::Key_Right);
    EXPECT_EQ(painted->keyboardRow(), 2);
    // Row 2 was left with its button 0 current. Going up must drop that button rather than carry
    // it over to row 1.
    rows.press(Qt::Key_Up);
    EXPECT_EQ(painted->currentButton(), -1) << "another row starts on the row itself";
    // The log is compared whole, so it also shows that the arrow keys pressed nothing.
    EXPECT_EQ(rows.pressed, (QStringList{QStringLiteral("1"), QStringLiteral("1/0"), QStringLiteral("1/1")}));

    rows.press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rows.after) << "one Tab leaves the list";
    EXPECT_FALSE(ring->isVisible());
}

TEST(PaintedList, AScreenReaderReadsTheRowsAndTheirButtonsAndFollowsTheKeys)
{
    PaintedRows rows;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows.view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("行"));
    ASSERT_EQ(list->childCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), rows.model.stringList().at(row));
        EXPECT_EQ(item->parent(), list);
        // Child to parent and parent to child must agree, because a reader walks the tree in both
        // directions.
        EXPECT_EQ(list->indexOfChild(item), row);
        ASSERT_EQ(item->childCount(), 2);
        EXPECT_EQ(item->child(0)->role(), QAccessible::Button);
        EXPECT_EQ(item->child(0)->text(QAccessible::Name), QStringLiteral("标记第 %1 行").arg(row + 1));
        EXPECT_EQ(item->child(1)->text(QAccessible::Name), QStringLiteral("编辑第 %1 行").arg(row + 1));
        EXPECT_EQ(item->child(1)->parent(), item);
        EXPECT_TRUE(item->state().focusable);
    }
    // A reader's own press of a button.
    QAccessibleInterface* edit = list->child(2)->child(1);
    ASSERT_NE(edit->actionInterface(), nullptr);
    // Goes through the accessible action without the view having been focused, and must reach the
    // same pressButton hook as the keys: row 2, button 1.
    edit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rows.pressed, QStringList{QStringLiteral("2/1")});

    rows.view->setFocus(Qt::TabFocusReason);
    rows.press(Qt::Key_Down);
    rows.press(Qt::Key_Right);
    ASSERT_NE(list->focusChild(), nullptr);
    // One Down leads to row 1 and Right to its first button, labelled with a 2. The earlier press
    // on row 2 must therefore not have moved the keyboard there.
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("标记第 2 行"));
    EXPECT_TRUE(list->focusChild()->state().focused);
}

TEST(PaintedList, AViewAScreenReaderReadBeforeItBecameAPaintedListIsReadAsOne)
{
    // With a screen reader on, the view is read as soon as it changes, before the list is installed.
    PaintedRows rows(/*readFirst=*/true);
    // The view was already queried once before the install. This query must give the painted list
    // and not the interface cached for the plain view.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows.view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("行"));
    ASSERT_EQ(list->childCount(), 3);
    ASSERT_EQ(list->child(1)->childCount(), 2) << "the row's buttons are inside it";
    EXPECT_EQ(list->child(1)->child(0)->text(QAccessible::Name), QStringLiteral("标记第 2 行"));
}

TEST(PaintedList, AWidgetOpenInARowIsReadInsideItsItem)
{
    // A row's own widget (an editor opened in it) is part of what a reader finds in the row.
    PaintedRows rows;
    auto* editor = new QLineEdit(QStringLiteral("第二行"), rows.view->viewport());
    editor->setAccessibleName(QStringLiteral("编辑第二行"));
    // The view places the editor over row 1 and takes ownership of it, so the test does not delete
    // it.
    rows.view->setIndexWidget(rows.model.index(1), editor);
    test::drainEvents();
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(rows.view)->child(1);
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* field = nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
        // The editor is recognised by its object, since its place among the row's painted buttons
        // is not fixed here. The index found must also be the one indexOfChild reports.
        if (item->child(i) != nullptr && item->child(i)->object() == editor) {
            field = item->child(i);
            EXPECT_EQ(item->indexOfChild(field), i);
        }
    }
    ASSERT_NE(field, nullptr) << "the editor is not in its row";
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("编辑第二行"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rows.view)->child(0)->childCount(), 2)
        << "the other rows have their buttons only";
}
