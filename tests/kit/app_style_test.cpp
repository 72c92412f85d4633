// The program's one style, the same on every system: Fusion with its own palette under the kit's
// theme, and no focus rectangle of the style's own, so that a clicked button (麦克风, any filled
// button) shows no mark and a control reached by Tab wears the kit's ring alone.
#include "kit/app_buttons.h"
#include "kit/app_style.h"
#include "kit/app_theme.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;

namespace app_style_test {

TEST(AppStyle, IsFusionWithFusionsPaletteWhateverTheSystemsStyleWas)
{
    // The style a system would pick (Windows' own under Windows), made the application's first.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    kit::useAppStyle();
    auto* style = qobject_cast<kit::AppStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    ASSERT_NE(style->baseStyle(), nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette expected = fusion->standardPalette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Highlight,
                                           QPalette::Mid, QPalette::Dark, QPalette::Light}) {
        EXPECT_EQ(QApplication::palette().color(role), expected.color(role)) << int(role);
    }
    // Once: a later call keeps the style it made.
    kit::useAppStyle();
    EXPECT_EQ(QApplication::style(), style);
}

TEST(AppStyle, DrawsNoFocusRectangle)
{
    kit::useAppStyle();
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QStyleOptionFocusRect option;
    option.rect = image.rect().adjusted(2, 2, -2, -2);
    option.state = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange | QStyle::State_Enabled;
    option.palette = QApplication::palette();
    QPainter painter(&image);
    QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter);
    painter.end();
    QImage blank(image.size(), image.format());
    blank.fill(Qt::white);
    EXPECT_EQ(image, blank);
}

TEST(AppStyle, AClickedButtonShowsNoFocusMarkAfterTheKeyboardWasUsed)
{
    kit::useAppStyle();
    auto window = test::themedWindow(480, 200);
    auto* column = new QVBoxLayout(window.get());
    QPushButton* filled =
        kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("麦克风"), window.get());
    QPushButton* outlined =
        kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("选择文件"), window.get());
    column->addWidget(filled);
    column->addWidget(outlined);
    ASSERT_TRUE(test::runUntil([&] { return filled->isVisible() && filled->width() > 0; }));
    // The user moved the focus by Tab in this window before: styles mark the focus from then on.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    for (QPushButton* button : {filled, outlined}) {
        window->setFocus(Qt::OtherFocusReason);
        const QImage before = button->grab().toImage();
        button->setFocus(Qt::MouseFocusReason); // as the click's press gives it
        ASSERT_TRUE(test::runUntil([&] { return button->hasFocus(); })) << button->text().toStdString();
        EXPECT_EQ(button->grab().toImage(), before) << button->text().toStdString();
    }
}

} // namespace app_style_test
