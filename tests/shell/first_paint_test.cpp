#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "shell/entry/first_paint.h"
#include "support/harness.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace first_paint_test {

using namespace norvale;

QCoro::Task<void> waitForPaint(QWidget* widget, std::shared_ptr<int> resumed)
{
    co_await shell::firstPaintOf(widget, 200);
    ++*resumed;
}

// The start goes on after the splash's first frame, or after the wait when no frame comes; once.
TEST(FirstPaint, ResumesOnceAfterThePaintOrTheWait)
{
    struct Case {
        const char* name;
        bool shown;
        bool deleted;
    };
    const Case cases[] = {
        {"painted", true, false},
        {"never shown", false, false},
        {"deleted before a paint", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedFakeClock clock;
        auto widget = std::make_unique<QWidget>();
        widget->resize(200, 100);
        auto resumed = std::make_shared<int>(0);
        platform::detach(QStringLiteral("first-paint-test"), waitForPaint(widget.get(), resumed));
        if (c.shown) {
            widget->show();
            ASSERT_TRUE(test::runUntil([&] { return *resumed > 0; }));
        } else {
            if (c.deleted) {
                widget.reset();
            }
            test::drainEvents();
            EXPECT_EQ(*resumed, 0);
            clock->advance(200);
            test::drainEvents();
        }
        // A later paint or the wait running out does not resume it again.
        if (widget) {
            widget->show();
            widget->update();
        }
        clock->advance(1000);
        test::drainEvents();
        EXPECT_EQ(*resumed, 1);
    }
}

} // namespace first_paint_test
