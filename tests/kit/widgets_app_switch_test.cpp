// The kit's switch: a user's click, Space, Enter or Return toggles it and reports the new value;
// a change from code is not a user's; a disabled switch takes nothing. Both sizes draw their
// thumb at the chosen end, and repeating the value slides nothing.
#include "kit/app_theme.h"
#include "kit/widgets/app_switch.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QImage>
#include <QVariantAnimation>

using namespace norvale;
using namespace norvale::test;

namespace widgets_app_switch_test {

// Drives the switch with simulated clicks and keys and listens to clicked, which QAbstractButton
// emits for a user's action but not for setChecked. The tests after it render the switch into an
// image and watch its slide animation. Waiting for the thumb to arrive uses runUntil, since the
// slide needs time to pass.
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
    // Each value is the state after the toggle. The switch starts off, so four actions give on,
    // off, on, off and leave it off.
    EXPECT_EQ(values, QList<bool>({true, false, true, false}));
    EXPECT_FALSE(toggle->isChecked());

    toggle->setChecked(true);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(values.size(), 4) << "a change from code is no click";
    // Waits for the slide to finish, so the disabled checks start from a switch at rest.
    EXPECT_TRUE(runUntil([&] { return toggle->thumbPosition() == 1.0; }));

    toggle->setEnabled(false);
    click(toggle);
    pressKey(toggle, Qt::Key_Return);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(values.size(), 4);
}

TEST(AppSwitch, EachSizeDrawsItsTrackWithTheThumbAtTheChosenEnd)
{
    auto window = themedWindow(300, 200);
    const kit::AppColorScheme& scheme = kit::appThemeOf(window.get()).scheme;
    struct Case {
        kit::AppSwitch::Size size;
        QSize widget;
        // The thumb's centre when off and when on, on the middle row.
        int offX;
        int onX;
    };
    // The thumb's centre lies half the height in from its end: 28 / 2 = 14 and 48 - 14 = 34 for
    // regular, 20 / 2 = 10 and 34 - 10 = 24 for compact.
    for (const Case& c : {Case{kit::AppSwitch::Size::regular, QSize(48, 28), 14, 34},
                          Case{kit::AppSwitch::Size::compact, QSize(34, 20), 10, 24}}) {
        SCOPED_TRACE(c.widget.width());
        kit::AppSwitch toggle(c.size, window.get());
        EXPECT_EQ(toggle.sizeHint(), c.widget);
        toggle.resize(toggle.sizeHint());
        for (const bool on : {false, true}) {
            // The switch has not been shown, and its picture is taken at once, so the thumb must
            // already be at its end without a slide.
            toggle.setChecked(on);
            QImage image(toggle.size(), QImage::Format_ARGB32);
            // Pixels the switch does not paint keep alpha 0, which the corner check depends on.
            image.fill(Qt::transparent);
            // DrawWindowBackground is left out of the flags, so no background is filled in behind
            // the rounded track.
            toggle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const int middle = c.widget.height() / 2;
            EXPECT_EQ(image.pixel(on ? c.onX : c.offX, middle), scheme.surface.rgb()) << on;
            // The end without the thumb shows the bare track, whose colour tells on from off.
            EXPECT_EQ(image.pixel(on ? c.offX : c.onX, middle),
                      (on ? scheme.primary : scheme.outlineVariant).rgb())
                << on;
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded";
        }
    }
}

TEST(AppSwitch, SettingTheValueItHasSlidesNothing)
{
    auto window = themedWindow(300, 200);
    auto* toggle = new kit::AppSwitch(kit::AppSwitch::Size::compact, window.get());
    toggle->show();
    // Reads the switch's own child animation without a null check, so it relies on the switch
    // keeping that object between slides.
    const auto sliding = [toggle] {
        return toggle->findChild<QVariantAnimation*>()->state() == QAbstractAnimation::Running;
    };
    toggle->setChecked(true);
    EXPECT_TRUE(sliding());
    // The slide must have ended first, or the check after the repeated value could see this one
    // still running.
    ASSERT_TRUE(runUntil([&] { return toggle->thumbPosition() == 1.0; }));
    toggle->setChecked(true);
    EXPECT_FALSE(sliding());
    EXPECT_EQ(toggle->thumbPosition(), 1.0);
}

} // namespace widgets_app_switch_test
