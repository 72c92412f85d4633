// The kit's dot: a circle of its diameter in its colour, smaller about its centre and fainter when
// a pulse asks, and with a centred initial in the text colour for an avatar.
#include "kit/app_theme.h"
#include "kit/widgets/color_dot.h"
#include "support/drawn.h"
#include "support/themed_window.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;

namespace widgets_color_dot_test {

// Opaque white with its alpha byte, as `pixel` returns it, for exact comparison with the
// background.
constexpr QRgb kWhite = 0xFFFFFFFF;

TEST(ColorDot, FillsItsCircleInItsColourAndShrinksAndFadesAboutItsCentre)
{
    auto window = test::themedWindow(200, 100);
    const QColor green(0x2E, 0x7D, 0x4F);
    // Even and odd diameters: for 7 the integer half, 3, is the exact middle pixel, for 6 it is
    // the one just past the centre line.
    for (const int diameter : {6, 7, 10, 32}) {
        SCOPED_TRACE(diameter);
        ColorDot dot(diameter, green, window.get());
        EXPECT_EQ(dot.size(), QSize(diameter, diameter));
        const int middle = diameter / 2;
        QImage image = test::drawnOnWhite(dot);
        EXPECT_EQ(image.pixel(middle, middle), green.rgb());
        // Smoothing may tint the corner pixel of a small circle, so it only has to be light, not
        // pure white.
        EXPECT_GT(QColor(image.pixel(0, 0)).lightness(), 200) << "round, not square";
        EXPECT_NE(image.pixel(0, middle), kWhite) << "the circle reaches its edge";

        dot.setScale(0.5);
        image = test::drawnOnWhite(dot);
        EXPECT_EQ(image.pixel(middle, middle), green.rgb());
        // At half scale a dot of 32 covers about 8 to 24, which leaves column 0 white. Shrinking
        // towards a corner instead would miss the middle pixel checked above.
        EXPECT_EQ(image.pixel(0, middle), kWhite) << "half the size, about the centre";

        dot.setScale(1);
        dot.setFillOpacity(0.4);
        const QColor faded = test::drawnOnWhite(dot).pixelColor(middle, middle);
        // The colour is blended over white: red is 0.4 * 46 + 0.6 * 255 = 171.4, with 2 allowed
        // for rounding.
        EXPECT_NEAR(faded.red(), 0.4 * green.red() + 0.6 * 255, 2);
        EXPECT_NEAR(faded.green(), 0.4 * green.green() + 0.6 * 255, 2);
        EXPECT_NEAR(faded.blue(), 0.4 * green.blue() + 0.6 * 255, 2);
    }

    ColorDot dot(10, green, window.get());
    dot.setColor(QColor(0xFF, 0x3B, 0x30));
    EXPECT_EQ(test::drawnOnWhite(dot).pixel(5, 5), QColor(0xFF, 0x3B, 0x30).rgb());
}

TEST(ColorDot, AnAvatarShowsItsInitialCentredInTheTextColour)
{
    auto window = test::themedWindow(200, 100);
    const QColor blue(0x1F, 0x66, 0xC2);
    ColorDot avatar(32, blue, window.get());
    avatar.setFont(appThemeOf(window.get()).font(13, QFont::DemiBold));
    // Counts the nearly white pixels of `area`, edges included, since a QRect's `bottom` and
    // `right` are its last row and column.
    const auto lightInside = [&](const QImage& image, QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                count += QColor(image.pixel(x, y)).lightness() > 230 ? 1 : 0;
            }
        }
        return count;
    };
    // The square's corners are about 11.3 from the centre, inside the radius of 16, so no white
    // background is counted and light pixels found later belong to the initial.
    EXPECT_EQ(lightInside(test::drawnOnWhite(avatar), QRect(8, 8, 16, 16)), 0) << "a bare circle";

    avatar.setText(QStringLiteral("张"));
    EXPECT_EQ(avatar.text(), QStringLiteral("张"));
    const QImage image = test::drawnOnWhite(avatar);
    EXPECT_GT(lightInside(image, QRect(8, 8, 16, 16)), 10) << "the initial in white on the circle";
    // The two strips mirror each other, rows 1 to 4 and 27 to 30, and lie within the circle. An
    // initial that sat too high or too low would put light pixels into one of them.
    EXPECT_EQ(lightInside(image, QRect(12, 1, 8, 4)) + lightInside(image, QRect(12, 27, 8, 4)), 0)
        << "centred: clear above and below";
    EXPECT_EQ(image.pixel(16, 2), blue.rgb());
}

} // namespace widgets_color_dot_test
