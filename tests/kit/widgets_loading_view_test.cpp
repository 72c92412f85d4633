// The loading view: one ring, centred in whatever space it gets, turning while shown unless motion
// is reduced; and the ring that stands in for a busy button's icon.
#include "kit/app_icons.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/loading_view.h"
#include "platform/desktop/motion_preference.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace norvale;

TEST(LoadingView, OneRingCentredInItsSpace)
{
    std::unique_ptr<QWidget> window = test::themedWindow(480, 240);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* view = kit::buildLoadingView(window.get());
    column->addWidget(view);
    test::drainEvents();
    const QList<kit::LoadingRing*> rings = view->findChildren<kit::LoadingRing*>();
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
    auto* ring = new kit::LoadingRing(holder);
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

TEST(LoadingView, RingsTurnUnlessTheUserReducedMotion)
{
    for (const bool reduce : {false, true}) {
        const platform::ScopedReduceMotion motion(reduce);
        std::unique_ptr<QWidget> window = test::themedWindow(240, 80);
        auto* row = new QHBoxLayout(window.get());
        auto* ring = new kit::LoadingRing(window.get());
        auto* small = new kit::BusyIndicator(12, window.get());
        row->addWidget(ring);
        row->addWidget(small);
        test::drainEvents();
        ASSERT_TRUE(ring->isVisible()) << reduce;
        EXPECT_EQ(ring->isTurning(), !reduce) << reduce;
        EXPECT_EQ(small->isTurning(), !reduce) << reduce;
    }
}

TEST(LoadingView, AButtonIconGivesWayToATurningRingAndComesBack)
{
    std::unique_ptr<QWidget> window = test::themedWindow(240, 80);
    auto* button = new QPushButton(QStringLiteral("选择文件"), window.get());
    button->setObjectName(QStringLiteral("pick"));
    const QIcon folder = kit::appIcon(kit::AppIcon::folder, Qt::black, 16);
    button->setIcon(folder);
    for (const bool reduce : {false, true}) {
        const platform::ScopedReduceMotion motion(reduce);
        kit::showButtonIconBusy(button, true, folder);
        auto* turn = button->findChild<QVariantAnimation*>(QStringLiteral("pick-busy"));
        ASSERT_NE(turn, nullptr) << reduce;
        EXPECT_EQ(turn->state() == QAbstractAnimation::Running, !reduce) << reduce;
        EXPECT_NE(button->icon().cacheKey(), folder.cacheKey()) << reduce;
        // Asking again while busy keeps the one ring.
        kit::showButtonIconBusy(button, true, folder);
        EXPECT_EQ(button->findChildren<QVariantAnimation*>().size(), 1) << reduce;
        const qint64 frame = button->icon().cacheKey();
        if (!reduce) {
            // The ring's next frame replaces the icon.
            ASSERT_TRUE(test::runUntil([&] { return button->icon().cacheKey() != frame; }));
        }
        kit::showButtonIconBusy(button, false, folder);
        EXPECT_EQ(button->findChild<QVariantAnimation*>(QStringLiteral("pick-busy")), nullptr) << reduce;
        EXPECT_EQ(button->icon().cacheKey(), folder.cacheKey()) << reduce;
    }
}
