// The palette's values and interpolation, and how a widget finds its theme and palette.
#include "kit/app_colors.h"
#include "kit/app_theme.h"

#include <QFontDatabase>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace norvale::kit;
using namespace norvale::kit;

// Checks the palette's fixed values as whole ARGB numbers; later tests cover mixing two palettes
// and finding themes through a widget's parents. Themes are set on a widget with applyAppTheme and
// read back from its descendants, so the lookup tests build a small widget tree first.
TEST(UiPalette, DefaultColoursAreTheApplicationPalette)
{
    const AppColors& colors = defaultAppColors();
    struct Case {
        QColor actual;
        // Alpha is the top byte. successTint, 0x3334C759, is the success colour 34C759 with alpha
        // 0x33, which is 51 of 255 or 20 percent.
        QRgb argb;
    };
    const Case cases[] = {
        {colors.titleBarBackground, 0xFFF2F2F7},
        {colors.primaryText, 0xFF1D1D1F},
        {colors.border, 0xFFE5E5EA},
        {colors.success, 0xFF34C759},
        {colors.successTint, 0x3334C759},
        {colors.successText, 0xFF2E7D4F},
        {colors.warning, 0xFFFF9500},
        {colors.warningBackground, 0x14FF9500},
        {colors.warningBorder, 0x33FF9500},
        {colors.warningText, 0xFFB45F0E},
        {colors.dangerBackground, 0xFFFFECEA},
        {colors.dangerText, 0xFFD70015},
        {colors.secondaryText, 0xFF6E6E73},
        {colors.subtleSurface, 0xFFF7F7FA},
        {colors.settingsIcon, 0xFF1D1D1F},
    };
    for (const auto& c : cases) {
        // rgba() keeps the alpha, where rgb() would report every colour as opaque and let a wrong
        // tint pass.
        EXPECT_EQ(c.actual.rgba(), c.argb) << std::hex << c.argb;
    }
    EXPECT_EQ(colors.accentHighlight.red(), 0x2E);
    EXPECT_FALSE(colors.cardShadow.isEmpty());
}

TEST(UiPalette, LerpMixesColoursAndSwitchesShadowsAtHalfway)
{
    AppColors from;
    AppColors to;
    // Alpha runs against the other channels, 255 down to 0 while they go from 0 up to 255. Halfway
    // each is 127.5, which must round to 128, or 0x80.
    to.primaryText = QColor(0xFF, 0xFF, 0xFF, 0x00);
    from.primaryText = QColor(0x00, 0x00, 0x00, 0xFF);
    // Only the card shadow differs between the palettes. Shadows are not mixed: below 0.5 the
    // result has the first palette's, and from 0.5 on the second's.
    to.cardShadow = {BoxShadow{Qt::red, QPointF(0, 2), 8, 0}};

    const AppColors half = from.lerp(&to, 0.5);
    EXPECT_EQ(half.primaryText, QColor(0x80, 0x80, 0x80, 0x80));
    EXPECT_EQ(half.cardShadow, to.cardShadow);
    EXPECT_EQ(half.raisedShadow, from.raisedShadow);

    const AppColors before = from.lerp(&to, 0.49);
    EXPECT_EQ(before.cardShadow, from.cardShadow);

    // NaN compares false with every number, so its outcome has to be fixed: it gives the target's
    // shadows and colours.
    const AppColors nan = from.lerp(&to, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.cardShadow, to.cardShadow);
    EXPECT_EQ(nan.primaryText, to.primaryText);

    // Beyond the ends each channel stays within 0..255.
    EXPECT_EQ(from.lerp(&to, 2.0).primaryText, QColor(0xFF, 0xFF, 0xFF, 0x00));
    // Without a second palette the first comes back unchanged, whatever the position.
    EXPECT_EQ(from.lerp(nullptr, 0.7), from);
    EXPECT_EQ(from.lerp(&to, 0.0), from);
    EXPECT_EQ(from.lerp(&to, 1.0).primaryText, to.primaryText);
}

TEST(UiTheme, WidgetsFindTheNearestThemeAndItsPaletteOrTheDefault)
{
    QWidget root;
    auto* page = new QWidget(&root);
    auto* label = new QLabel(page);
    // No theme has been applied in this tree yet, so the lookup ends at the default.
    EXPECT_EQ(appThemeOf(label), buildAppTheme());
    EXPECT_EQ(appColorsOf(nullptr), defaultAppColors());

    AppTheme custom = buildAppTheme();
    custom.scheme.primary = Qt::darkGreen;
    // The palette is an optional part of a theme, and without it the scheme still applies.
    custom.colors.reset();
    // Applied to the root after its descendants exist; the label two levels down must still find
    // it.
    applyAppTheme(&root, custom);
    EXPECT_EQ(appThemeOf(label).scheme.primary, QColor(Qt::darkGreen));
    // A theme without a palette extension gives the default palette.
    EXPECT_EQ(appColorsOf(label), defaultAppColors());

    AppTheme inner = buildAppTheme();
    inner.colors->secondaryText = Qt::magenta;
    // The page is now the label's nearest themed ancestor and hides the root's theme from it. The
    // root's own lookup stays as it was.
    applyAppTheme(page, inner);
    EXPECT_EQ(appColorsOf(label).secondaryText, QColor(Qt::magenta));
    EXPECT_EQ(appThemeOf(&root).scheme.primary, QColor(Qt::darkGreen));
}

// A font asks only for the theme's families this machine has, in the theme's order, and for all of
// them when it has none.
TEST(UiTheme, FontsAskForTheInstalledFamiliesInOrder)
{
    const QStringList installed = QFontDatabase::families();
    // Two families are needed for the order below to mean anything.
    ASSERT_GE(installed.size(), 2);
    const QString first = installed.first();
    const QString last = installed.last();
    AppTheme theme = buildAppTheme();
    // The installed names stand in reverse of the database's order, so the result shows that the
    // theme's order counts. The upper-case name shows that case is ignored in the match and that
    // the theme's own spelling is kept.
    theme.fontFamilies = {QStringLiteral("Norvale Missing A"), last, QStringLiteral("Norvale Missing B"),
                          first.toUpper()};
    EXPECT_EQ(theme.font(13).families(), (QStringList{last, first.toUpper()}));
    EXPECT_EQ(theme.font(20, QFont::DemiBold).families(), (QStringList{last, first.toUpper()}));

    // Neither is installed, so the whole list is passed on and the choice of a substitute is left
    // to the font system.
    theme.monoFontFamilies = {QStringLiteral("Norvale Missing C"), QStringLiteral("Norvale Missing D")};
    EXPECT_EQ(theme.monoFont(12).families(), theme.monoFontFamilies);
}

TEST(UiTheme, ThemeAsksForTheApplicationFontWithCjkFallbacks)
{
    const AppTheme theme = buildAppTheme();
    EXPECT_EQ(theme.fontFamilies.first(), QStringLiteral("AlibabaPuHuiTi"));
    EXPECT_EQ(theme.scheme.primary, QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(theme.scheme.error, QColor(0xFF, 0x3B, 0x30));
    const QFont font = theme.font(15);
    EXPECT_FALSE(font.families().isEmpty());
    // Which families are installed depends on the machine, so the test asks only that each one
    // comes from the theme.
    for (const QString& family : font.families()) {
        EXPECT_TRUE(theme.fontFamilies.contains(family)) << family.toStdString();
    }
    // The size is in pixels, not points, so it does not vary with the screen's resolution.
    EXPECT_EQ(font.pixelSize(), 15);
    // On this machine the Chinese text is drawn by one of the fallbacks.
    EXPECT_TRUE(QFontInfo(font).family().contains(QStringLiteral("CJK")) ||
                theme.fontFamilies.contains(QFontInfo(font).family()))
        << QFontInfo(font).family().toStdString();
}
