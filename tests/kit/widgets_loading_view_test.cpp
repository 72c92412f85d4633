// The loading view: one ring, centred in whatever space it gets, turning while shown.
#include "kit/widgets/loading_view.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;

TEST(LoadingView, OneRingCentredInItsSpace)
{
    std::unique_ptr<QWidget> window = test::themedWindow(480, 240);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* view = shell::buildLoadingView(window.get());
    column->addWidget(view);
    test::drainEvents();
    const QList<shell::LoadingRing*> rings = view->findChildren<shell::LoadingRing*>();
    ASSERT_EQ(rings.size(), 1);
    EXPECT_EQ(view->objectName(), QStringLiteral("app-loading-view"));
    const QPoint ringCentre = rings.front()->geometry().center();
    EXPECT_LE(std::abs(ringCentre.x() - view->rect().center().x()), 1);
    EXPECT_LE(std::abs(ringCentre.y() - view->rect().center().y()), 1);
    test::saveScreen(window.get(), QStringLiteral("loading-view"));
}

// A ring wakes the UI thread for every step it turns: it turns only while it is shown, also when
// what hides it is a parent (a page or tab switched away from).
TEST(LoadingView, TheRingTurnsOnlyWhileShown)
{
    std::unique_ptr<QWidget> window = test::themedWindow(480, 240);
    auto* column = new QVBoxLayout(window.get());
    auto* holder = new QWidget(window.get());
    column->addWidget(holder);
    auto* ring = new shell::LoadingRing(holder);
    EXPECT_FALSE(ring->isTurning()) << "not shown yet";
    test::drainEvents();
    ASSERT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->isTurning());
    holder->hide();
    EXPECT_FALSE(ring->isTurning());
    holder->show();
    EXPECT_TRUE(ring->isTurning());
    ring->hide();
    EXPECT_FALSE(ring->isTurning());
}
