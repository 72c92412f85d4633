// Emptying a layout: every item goes, the widgets vanish at once and are deleted only once the
// event that led there is over, so a button may empty the layout it sits in.
#include "kit/widgets/clear_layout.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;

namespace widgets_clear_layout_test {

TEST(ClearLayout, AButtonEmptiesItsOwnLayoutAndGoesOnceItsClickIsOver)
{
    auto window = test::themedWindow(300, 200);
    auto* column = new QVBoxLayout(window.get());
    QPointer<QPushButton> remove = new QPushButton(QStringLiteral("移除"), window.get());
    QPointer<QLabel> label = new QLabel(QStringLiteral("截图.png"), window.get());
    column->addWidget(remove);
    column->addWidget(label);
    column->addSpacing(8);
    column->addStretch(1);
    test::drainEvents();
    ASSERT_TRUE(remove->isVisible());

    bool aliveDuringItsClick = false;
    QObject::connect(remove, &QPushButton::clicked, window.get(), [&] {
        kit::clearLayout(column);
        aliveDuringItsClick = !remove.isNull();
    });
    test::click(remove);

    EXPECT_TRUE(aliveDuringItsClick);
    EXPECT_EQ(column->count(), 0);
    ASSERT_FALSE(label.isNull());
    EXPECT_FALSE(label->isVisible()) << "hidden at once";
    EXPECT_TRUE(test::runUntil([&] { return remove.isNull() && label.isNull(); }));
}

} // namespace widgets_clear_layout_test
