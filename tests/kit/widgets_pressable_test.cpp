// The kit's pressable piece: what a user's mouse and keys do to it, its hover and its fade, the
// focus it takes, that content in it looks as in any widget, and what assistive technology reads.
#include "kit/widgets/pressable.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace norvale;
using namespace norvale::test;

namespace widgets_pressable_test {

// A pressable of 200 x 40 on a shown, active window, beside a line edit, counting what it reports.
struct PressableRig {
    // The lambdas hold the rig's address, so a rig has to stay where it was built; a moved one
    // would leave them counting into the old object. The piece is also the context of each
    // connection, which ends the connection when the piece goes.
    PressableRig()
    {
        // There is no layout, so the places are set by hand. The edit covers y 10 to 39 and the
        // piece y 60 to 99, so the two do not overlap.
        edit->setGeometry(10, 10, 200, 30);
        piece->setGeometry(10, 60, 200, 40);
        // Qt keeps a child hidden when it is added to a window already on screen, so each one is
        // shown explicitly.
        edit->show();
        piece->show();
        QObject::connect(piece, &QAbstractButton::clicked, piece, [this] { ++clicks; });
        QObject::connect(piece, &kit::Pressable::secondaryClicked, piece,
                         [this](const QPoint& at) { secondary.push_back(at); });
        QObject::connect(piece, &kit::Pressable::hoveredChanged, piece,
                         [this](bool hovered) { hovers.push_back(hovered); });
    }

    // Declared first because the next two members take it as their parent. It owns them, and the
    // raw pointers are valid only as long as it lives.
    std::unique_ptr<QWidget> window = themedWindow(400, 200);
    QLineEdit* edit = new QLineEdit(window.get());
    kit::Pressable* piece = new kit::Pressable(window.get());
    int clicks = 0;
    // The positions as reported, in global coordinates and in order.
    std::vector<QPoint> secondary;
    // One entry for each report, so a repeated report shows as an extra element.
    std::vector<bool> hovers;
};

TEST(Pressable, MouseAndKeysFireOnceOrNotAtAll)
{
    using Input = std::function<void(kit::Pressable*)>;
    // One row of input with the totals expected after it. The flags are set on the piece before
    // the input runs.
    struct Case {
        const char* what;
        bool enabled;
        bool reportsSecondary;
        Input input;
        int clicks;
        int secondaryClicks;
    };
    // Both points are in the piece's own coordinates. It is 200 x 40, so (100, 20) is its middle
    // and (100, 80) lies 40 below its lower edge.
    const QPoint inside(100, 20);
    const QPoint outside(100, 80);
    const Input pressInsideReleaseInside = [&](kit::Pressable* p) {
        sendMouse(p, QEvent::MouseButtonPress, inside);
        // Rows with an enabled and with a disabled piece share this input, so the expected state
        // is taken from the piece: down if enabled, not down if disabled.
        EXPECT_EQ(p->isDown(), p->isEnabled()) << "pressed while the button is held";
        sendMouse(p, QEvent::MouseButtonRelease, inside);
        EXPECT_FALSE(p->isDown());
    };
    const Input pressInsideReleaseOutside = [&](kit::Pressable* p) {
        sendMouse(p, QEvent::MouseButtonPress, inside);
        // The move has to come before the release: it is what tells the piece that the pointer has
        // left while the button is held.
        sendMouse(p, QEvent::MouseMove, outside);
        EXPECT_FALSE(p->isDown()) << "not pressed while the pointer is off it";
        sendMouse(p, QEvent::MouseButtonRelease, outside);
    };
    const Input outAndBackIn = [&](kit::Pressable* p) {
        sendMouse(p, QEvent::MouseButtonPress, inside);
        sendMouse(p, QEvent::MouseMove, outside);
        sendMouse(p, QEvent::MouseMove, inside);
        EXPECT_TRUE(p->isDown()) << "pressed again once back over it";
        sendMouse(p, QEvent::MouseButtonRelease, inside);
    };
    const Input rightClick = [&](kit::Pressable* p) {
        sendMouse(p, QEvent::MouseButtonPress, inside, Qt::RightButton);
        sendMouse(p, QEvent::MouseButtonRelease, inside, Qt::RightButton);
    };
    // Builds the input for one key. The returned function runs after this call is over, so it
    // keeps the key and modifiers by value. Space also carries its text, the other keys an empty
    // one.
    const auto key = [](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) -> Input {
        return [k, modifiers](kit::Pressable* p) {
            // A disabled piece takes no focus; the key is sent to it all the same.
            p->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(p->hasFocus(), p->isEnabled());
            pressKey(p, k, modifiers, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
        };
    };
    // Each row differs in what was done or in the flags. The last one has secondary reports
    // switched on, so its 0 comes from the piece being disabled and not from reports being off. Qt
    // marks the keypad's Enter with KeypadModifier, hence the modifier in that row.
    const Case cases[] = {
        {"press and release inside", true, false, pressInsideReleaseInside, 1, 0},
        {"press inside, release outside", true, false, pressInsideReleaseOutside, 0, 0},
        {"out and back in before the release", true, false, outAndBackIn, 1, 0},
        {"Space", true, false, key(Qt::Key_Space), 1, 0},
        {"Return", true, false, key(Qt::Key_Return), 1, 0},
        {"Enter", true, false, key(Qt::Key_Enter, Qt::KeypadModifier), 1, 0},
        {"another key", true, false, key(Qt::Key_A), 0, 0},
        {"right click, not reported", true, false, rightClick, 0, 0},
        {"right click, reported", true, true, rightClick, 0, 1},
        {"disabled: a click", false, false, pressInsideReleaseInside, 0, 0},
        {"disabled: Space", false, false, key(Qt::Key_Space), 0, 0},
        {"disabled: Return", false, false, key(Qt::Key_Return), 0, 0},
        {"disabled: right click", false, true, rightClick, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each row, so the counts start at 0 and no focus or pressed state carries
        // over.
        PressableRig rig;
        rig.piece->setReportsSecondaryClicks(c.reportsSecondary);
        rig.piece->setEnabled(c.enabled);
        c.input(rig.piece);
        EXPECT_EQ(rig.clicks, c.clicks);
        // An ASSERT, because front() below must not be called on an empty vector. A wrong count
        // ends the whole test, later rows included.
        ASSERT_EQ(static_cast<int>(rig.secondary.size()), c.secondaryClicks);
        if (c.secondaryClicks > 0) {
            EXPECT_EQ(rig.secondary.front(), rig.piece->mapToGlobal(inside));
        }
    }
}

// The hovered state flips at once while the level moves over time, so the state is checked
// directly and the level is waited for.
TEST(Pressable, HoverFadesInAndOutAndIsReportedOnce)
{
    PressableRig rig;
    EXPECT_EQ(rig.piece->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(rig.piece->hoverLevel(), 0.0);

    hoverEnter(rig.piece);
    EXPECT_TRUE(rig.piece->isHovered()) << "at once";
    // Has to be read before runUntil lets the fade go on, since after it the level is 1.0.
    EXPECT_LT(rig.piece->hoverLevel(), 1.0) << "the level fades in";
    // The level must land on exactly 1.0, as it must on 0.0 below; a fade that stops just short
    // runs into the limit and ends the test.
    ASSERT_TRUE(runUntil([&] { return rig.piece->hoverLevel() == 1.0; }, 2000));
    hoverEnter(rig.piece); // an enter while hovered changes nothing

    hoverLeave(rig.piece);
    EXPECT_FALSE(rig.piece->isHovered());
    ASSERT_TRUE(runUntil([&] { return rig.piece->hoverLevel() == 0.0; }, 2000));
    // Two enters and one leave give two reports. Had the second enter been reported too, the list
    // would be true, true, false.
    EXPECT_EQ(rig.hovers, (std::vector<bool>{true, false}));
}

TEST(Pressable, TabReachesItAndAClickLeavesTheFocusWhereItWas)
{
    PressableRig rig;
    // The edit needs the focus first, or the check after the click would show nothing about the
    // focus being left alone.
    rig.edit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(rig.edit->hasFocus());

    click(rig.piece);
    EXPECT_EQ(rig.clicks, 1);
    EXPECT_TRUE(rig.edit->hasFocus()) << "a click is no reason to take the focus from a field";

    // Sent to the edit, which still has the focus. The edit was created before the piece, so by
    // Qt's default order Tab goes from one to the other.
    pressKey(rig.edit, Qt::Key_Tab);
    EXPECT_TRUE(rig.piece->hasFocus());
    // hasFocus() also follows a focus proxy; this shows that the piece itself holds the focus.
    EXPECT_EQ(QApplication::focusWidget(), rig.piece);
}

// A plain QWidget with the same content is the reference, so nothing is compared with fixed sizes
// or a stored image.
TEST(Pressable, ContentInItIsLaidOutAndDrawnAsInAPlainWidget)
{
    auto window = themedWindow(400, 300);
    // Button colours apart from the window's, so content drawn in them would show.
    QPalette colours = window->palette();
    colours.setColor(QPalette::ButtonText, Qt::red);
    colours.setColor(QPalette::Button, Qt::green);
    window->setPalette(colours);
    auto* column = new QVBoxLayout(window.get());
    // Fills a host with the same margins and label and puts it in the column. Both hosts go
    // through here, so the kind of host is the only difference between them.
    const auto hostOf = [&](QWidget* host) {
        auto* inner = new QVBoxLayout(host);
        inner->setContentsMargins(12, 8, 12, 8);
        inner->addWidget(new QLabel(QStringLiteral("通用设置"), host));
        column->addWidget(host);
        return host;
    };
    QWidget* plain = hostOf(new QWidget(window.get()));
    QWidget* piece = hostOf(new kit::Pressable(window.get()));
    // The stretch takes the spare height, so the hosts are not pulled taller to fill the window.
    column->addStretch(1);
    // Layouts run on events; the sizes are compared only once they have settled.
    drainEvents();

    EXPECT_EQ(piece->sizePolicy(), plain->sizePolicy());
    EXPECT_EQ(piece->size(), plain->size());
    EXPECT_EQ(piece->grab().toImage(), plain->grab().toImage());
}

TEST(Pressable, AssistiveTechnologyReadsItsRoleNameAndPressAction)
{
    struct Case {
        const char* what;
        QString label;
        QString accessibleName;
        // With no value the role is not set, and the row checks the one the piece has by itself.
        std::optional<QAccessible::Role> role;
        QString name;
        QAccessible::Role expectedRole;
    };
    // The third row has an ampersand in its label. Qt reads that sign in a button's text as the
    // mark of a shortcut key and drops it from the accessible name, so the row checks that the
    // name keeps it.
    const Case cases[] = {
        {"a button named by its label", QStringLiteral("开始会议"), QString(), std::nullopt,
         QStringLiteral("开始会议"), QAccessible::Button},
        {"a set name before the label", QStringLiteral("更早"), QStringLiteral("导入音视频"), std::nullopt,
         QStringLiteral("导入音视频"), QAccessible::Button},
        {"a list item", QStringLiteral("周会 & 复盘"), QString(), QAccessible::ListItem,
         QStringLiteral("周会 & 复盘"), QAccessible::ListItem},
        {"a page tab", QStringLiteral("设置"), QString(), QAccessible::PageTab, QStringLiteral("设置"),
         QAccessible::PageTab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressableRig rig;
        rig.piece->setLabel(c.label);
        rig.piece->setAccessibleName(c.accessibleName);
        if (c.role) {
            rig.piece->setAccessibleRole(*c.role);
        }
        // QAccessible owns the interface, so it is not deleted here.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(rig.piece);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), c.expectedRole);
        EXPECT_EQ(face->text(QAccessible::Name), c.name);
        EXPECT_TRUE(face->state().focusable);
        ASSERT_NE(face->actionInterface(), nullptr);
        EXPECT_TRUE(
            face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The count is read right after the call with no events run, so the press has to take
        // effect within doAction.
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(rig.clicks, 1);

        // The same interface is asked again, so its state has to follow the piece as it is now.
        rig.piece->setEnabled(false);
        EXPECT_TRUE(face->state().disabled);
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(rig.clicks, 1) << "a disabled piece is not pressed";
    }
}

} // namespace widgets_pressable_test
