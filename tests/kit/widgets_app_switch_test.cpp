// The kit's switch: a user's click, Space, Enter or Return toggles it and reports the new value;
// a change from code is not a user's; a disabled switch takes nothing.
#include "kit/widgets/app_switch.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

using namespace norvale;
using namespace norvale::test;

namespace widgets_app_switch_test {

TEST(AppSwitch, UserTogglesAreReportedAndCodeChangesAreNot)
{
    auto window = themedWindow(300, 200);
    auto* toggle = new kit::AppSwitch(window.get());
    toggle->show();
    toggle->setFocus();
    QList<bool> values;
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [&values](bool on) { values << on; });

    click(toggle);
    pressKey(toggle, Qt::Key_Space, QStringLiteral(" "));
    pressKey(toggle, Qt::Key_Return);
    pressKey(toggle, Qt::Key_Enter);
    EXPECT_EQ(values, QList<bool>({true, false, true, false}));
    EXPECT_FALSE(toggle->isChecked());

    toggle->setChecked(true);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(values.size(), 4) << "a change from code is no click";
    EXPECT_TRUE(runUntil([&] { return toggle->thumbPosition() == 1.0; }));

    toggle->setEnabled(false);
    click(toggle);
    pressKey(toggle, Qt::Key_Return);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(values.size(), 4);
}

} // namespace widgets_app_switch_test
