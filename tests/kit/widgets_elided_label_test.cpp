// The kit's one-line label: whole in the room it asks for, cut with an ellipsis in less, drawn in
// its colour (else the palette's) where its alignment puts it, with the whole text as its
// accessible name and, when asked, as its tooltip.
#include "kit/app_theme.h"
#include "kit/widgets/elided_label.h"
#include "support/drawn.h"
#include "support/themed_window.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;

namespace widgets_elided_label_test {

// The first and last columns of `image` with a pixel that is not white.
std::pair<int, int> inkColumns(const QImage& image)
{
    // Both stay -1 for an image without ink, so a caller can tell a blank image from ink in column
    // 0.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                // `first` is set once, while `last` moves on with each inked column.
                first = first < 0 ? x : first;
                last = x;
                // One inked pixel settles the column, so the rest of its rows are skipped.
                break;
            }
        }
    }
    return {first, last};
}

TEST(ElidedLabel, IsWholeInTheRoomItAsksForAndEndsInAnEllipsisInLess)
{
    auto window = test::themedWindow(800, 200);
    const AppTheme& theme = appThemeOf(window.get());
    // Chinese and Latin text, digits and punctuation are mixed because their widths differ. Each
    // text is tried in four fonts, so a size hint rounded down by a pixel would show as an
    // ellipsis.
    const QString texts[] = {QStringLiteral("会议 one"), QStringLiteral("季度复盘.final.mp4"),
                             QStringLiteral("产品评审会 第二轮：交互与视觉"), QStringLiteral("abc def ghi")};
    for (const QFont& font :
         {theme.font(12), theme.font(13), theme.font(15, QFont::DemiBold), theme.font(16, QFont::DemiBold)}) {
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(font.pixelSize()) + " px");
            ElidedLabel label(text, window.get());
            label.setFont(font);
            label.resize(label.sizeHint());
            EXPECT_EQ(label.shownText(), text) << "given the room it asks for";

            // Half the requested width cannot hold the whole text, so the label has to cut it.
            const int narrow = label.sizeHint().width() / 2;
            label.resize(narrow, label.sizeHint().height());
            const QString shown = label.shownText();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
            // Without its final ellipsis the shown text must be a beginning of the full one, which
            // rules out cutting at the front or in the middle.
            EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();
            // Measured in fractions of a pixel, so that rounding cannot hide a text slightly too
            // wide.
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), narrow);
            const auto [first, last] = inkColumns(test::drawnOnWhite(label));
            // A blank label would report -1 for both columns and pass the check on `last`, so ink
            // is required first.
            EXPECT_GE(first, 0) << "something is drawn";
            EXPECT_LT(last, narrow);
        }
    }
}

TEST(ElidedLabel, ItsMinimumIsTheRoomOfTheEllipsesItIsToldElseNothing)
{
    auto window = test::themedWindow(400, 100);
    ElidedLabel label(QStringLiteral("产品评审会"), window.get());
    label.setFont(appThemeOf(window.get()).font(15, QFont::DemiBold));
    const int ellipsis = QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("…"));
    // With no minimum width a layout may squeeze the label to nothing. `setMinimumEllipses`
    // reserves room in units of the label's own font, and the height stays that of the size hint
    // either way.
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    label.setMinimumEllipses(3);
    EXPECT_EQ(label.minimumSizeHint().width(), 3 * ellipsis);
    EXPECT_EQ(label.minimumSizeHint().height(), label.sizeHint().height());
}

TEST(ElidedLabel, TheWholeTextIsItsAccessibleNameAndOnRequestItsTooltip)
{
    auto window = test::themedWindow(400, 100);
    const QString name = QStringLiteral("2026年第四季度全员大会暨年度总结表彰完整录音.mp3");
    ElidedLabel label(name, window.get());
    // The label must really be cut here, otherwise a name or tooltip made from the shown text
    // would pass as well.
    label.resize(80, label.sizeHint().height());
    ASSERT_TRUE(label.shownText().endsWith(QStringLiteral("…")));
    // The same interface is read again after `setText`, so the name has to follow the label. Qt
    // keeps ownership of it; the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), name);
    EXPECT_TRUE(label.toolTip().isEmpty()) << "no tooltip unless asked";

    label.setFullTextToolTip(true);
    EXPECT_EQ(label.toolTip(), name);
    // The tooltip follows a new text while the option is on, without being asked for again, and
    // switching the option off empties it.
    label.setText(QStringLiteral("周会.m4a"));
    EXPECT_EQ(label.toolTip(), QStringLiteral("周会.m4a"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("周会.m4a"));
    label.setFullTextToolTip(false);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(ElidedLabel, PaintsInItsColourElseThePalettesAndWhereItsAlignmentSays)
{
    auto window = test::themedWindow(400, 100);
    const QColor red(0xD7, 0x00, 0x15);
    struct Case {
        QColor color;
        Qt::Alignment alignment;
    };
    for (const Case& c :
         {Case{red, Qt::AlignLeft | Qt::AlignVCenter}, Case{red, Qt::AlignRight | Qt::AlignVCenter},
          Case{QColor(), Qt::AlignLeft | Qt::AlignVCenter}}) {
        SCOPED_TRACE(c.color.isValid() ? "red" : "palette");
        ElidedLabel label(QStringLiteral("周会纪要"), window.get());
        label.setFont(appThemeOf(window.get()).font(16, QFont::DemiBold));
        // An invalid colour marks the case in which `setColor` is never called, so the label falls
        // back to its palette.
        if (c.color.isValid()) {
            label.setColor(c.color);
        }
        label.setAlignment(c.alignment);
        label.resize(300, label.sizeHint().height());
        const QImage image = test::drawnOnWhite(label);
        const QColor ink = c.color.isValid() ? c.color : label.palette().color(QPalette::WindowText);
        // Smoothed edges blend with the white behind them, so one pixel in the exact ink colour is
        // enough to show which colour was used. The large, heavy font gives strokes with a solid
        // core.
        bool solid = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                solid = solid || image.pixel(x, y) == ink.rgb();
            }
        }
        EXPECT_TRUE(solid) << "the strokes are drawn in " << ink.name().toStdString();
        const auto [first, last] = inkColumns(image);
        // Four characters at 16 px take roughly 64 of the 300 px, so the ink fits into one half.
        // Its far edge shows the side, its near edge that it reaches the border to within a few
        // pixels.
        if (c.alignment & Qt::AlignRight) {
            EXPECT_GT(first, 150);
            EXPECT_GE(last, 295);
        } else {
            EXPECT_LE(first, 4);
            EXPECT_LT(last, 150);
        }
    }
}

} // namespace widgets_elided_label_test
