// Snack bars: the three kinds, their display times in virtual time, the queue, the width rule, the
// actions, and what happens without a messenger.
#include "kit/app_host.h"
#include "kit/app_snack_bar.h"
#include "platform/async/clock.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;
using namespace norvale::kit;
using norvale::test::findByKey;

namespace {

// Runs each test against a themed window under a fake clock, so display times pass only when a
// test advances the clock. Messages go in through the showApp functions, and the result is read
// back from the window's messenger. A test that resets the window must not call current() or
// currentMessage() afterwards, since both look the messenger up through the window.
class SnackBarTest : public ::testing::Test {
protected:
    // Declared before the window, so the fake clock is in place when the window is built and is
    // still there when the window is destroyed.
    platform::ScopedFakeClock clock;
    std::unique_ptr<QWidget> window = test::themedWindow();

    // The messenger is used without a null check, so this needs a live window that has one. The
    // result is null when no snack bar shows.
    SnackBarView* current() { return SnackBarMessenger::of(window.get())->current(); }
    // Gives a null string when nothing shows, so a comparison with an expected text fails as an
    // ordinary expectation and does not dereference a null view.
    QString currentMessage()
    {
        SnackBarView* view = current();
        return view != nullptr ? view->message() : QString();
    }
};

} // namespace

TEST_F(SnackBarTest, EachKindShowsItsIcon)
{
    struct Case {
        AppSnackBarType type;
        // No value means the kind must show no icon at all.
        std::optional<AppIcon> icon;
        // Compared only when an icon is found, so the invalid colour in the info row is never
        // read.
        QColor color;
    };
    const Case cases[] = {
        {AppSnackBarType::info, std::nullopt, QColor()},
        {AppSnackBarType::success, AppIcon::checkCircle, QColor(0x34, 0xC7, 0x59)},
        {AppSnackBarType::error, AppIcon::errorOutline, QColor(0xFF, 0x3B, 0x30)},
    };
    for (const auto& c : cases) {
        SnackBarOptions options;
        options.type = c.type;
        showAppSnackBar(window.get(), QStringLiteral("已保存"), options);
        SnackBarView* view = current();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->type(), c.type);
        auto* icon = findByKey<AppIconView>(view, QStringLiteral("app-snackbar-icon"));
        // Presence is compared before the icon is used: past this assertion a non-null icon
        // implies that c.icon holds a value, which the dereference below relies on.
        ASSERT_EQ(icon != nullptr, c.icon.has_value()) << appSnackBarTypeText(c.type).toStdString();
        if (icon != nullptr) {
            EXPECT_EQ(icon->icon(), *c.icon);
            EXPECT_EQ(icon->color(), c.color);
        }
        // Without this the next case's message would wait in the queue, and current() would still
        // give this case's view.
        SnackBarMessenger::of(window.get())->hideCurrent();
    }
}

TEST_F(SnackBarTest, DisplayTimeIsThreeSecondsAndFiveWithASnackAction)
{
    struct Case {
        const char* what;
        bool inlineAction;
        bool snackAction;
        // The full display time. The snack action alone decides it: with one the bar stays 5000
        // ms, and an inline action leaves it at 3000 ms.
        qint64 durationMs;
    };
    const Case cases[] = {
        {"plain", false, false, 3000},
        {"inline action alone", true, false, 3000},
        {"snack action", false, true, 5000},
        {"both actions", true, true, 5000},
    };
    for (const auto& c : cases) {
        // Both start empty in every round, so an action from one case cannot carry over into the
        // next.
        std::optional<SnackBarAction> inlineAction;
        std::optional<SnackBarAction> snackAction;
        if (c.inlineAction) {
            inlineAction = SnackBarAction{QStringLiteral("查看"), [] {}};
        }
        if (c.snackAction) {
            snackAction = SnackBarAction{QStringLiteral("撤销"), [] {}};
        }
        showAppSuccess(window.get(), QStringLiteral("已导出"), inlineAction, snackAction);
        // Checks the exact edge: for 3000 ms the bar must still show at 2999 and be gone at 3000.
        clock->advance(c.durationMs - 1);
        EXPECT_NE(current(), nullptr) << c.what;
        clock->advance(1);
        // An empty messenger here also lets the next case's message show at once, with its time
        // counted from its own start.
        EXPECT_EQ(current(), nullptr) << c.what;
    }
}

TEST_F(SnackBarTest, SnackBarsQueueAndEachGetsItsFullTime)
{
    // An error and a plain message without actions both last 3000 ms. The first shows at once and
    // the second has to wait for it.
    showAppError(window.get(), QStringLiteral("第一条"));
    showAppSnackBar(window.get(), QStringLiteral("第二条"));
    EXPECT_EQ(currentMessage(), QStringLiteral("第一条"));
    // The count leaves out the message that is showing: two were sent and one waits.
    EXPECT_EQ(SnackBarMessenger::of(window.get())->queuedCount(), 1);
    // The first message ends and the second takes its place within this one advance.
    clock->advance(3000);
    EXPECT_EQ(currentMessage(), QStringLiteral("第二条"));
    // Now 5999 ms after both were sent. Had the second message's time run while it was queued, it
    // would have been gone by now.
    clock->advance(2999);
    EXPECT_EQ(currentMessage(), QStringLiteral("第二条"));
    clock->advance(1);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(SnackBarTest, ActionsRunTheirCallbacksAndOnlyTheSnackActionCloses)
{
    int inlinePresses = 0;
    int snackPresses = 0;
    // The callbacks hold references to the two local counters, so they may run only while this
    // test's body does.
    showAppSuccess(window.get(), QStringLiteral("已复制"),
                   SnackBarAction{QStringLiteral("打开"), [&] { ++inlinePresses; }},
                   SnackBarAction{QStringLiteral("撤销"), [&] { ++snackPresses; }});
    SnackBarView* view = current();
    ASSERT_NE(view, nullptr);
    findByKey<QPushButton>(view, QStringLiteral("app-snackbar-inline-action"))->click();
    EXPECT_EQ(inlinePresses, 1);
    // The same view must still be current after the inline action, and the next click uses that
    // pointer again.
    EXPECT_EQ(current(), view);
    findByKey<QPushButton>(view, QStringLiteral("app-snackbar-action"))->click();
    EXPECT_EQ(snackPresses, 1);
    // Nothing was queued behind it, so closing the message leaves no current view.
    EXPECT_EQ(current(), nullptr);
}

TEST_F(SnackBarTest, WidthIsAtMost480AndKeeps24OnEachSide)
{
    // The four values follow the smaller of 480 and the window's width less 48. 528 - 48 = 480 is
    // the narrowest window with the full width, 527 gives 479, and 400 gives 352.
    EXPECT_EQ(snackBarWidthFor(1024), 480);
    EXPECT_EQ(snackBarWidthFor(528), 480);
    EXPECT_EQ(snackBarWidthFor(527), 479);
    EXPECT_EQ(snackBarWidthFor(400), 352);

    showAppSnackBar(window.get(), QStringLiteral("消息"));
    EXPECT_EQ(current()->width(), 480);
    EXPECT_EQ(current()->x(), (window->width() - 480) / 2);
    EXPECT_LE(current()->geometry().bottom(), window->height());
    // Resized while the message is up: 500 - 48 = 452. The geometry is read with no event loop
    // turn in between, so the bar must be laid out again by the time resize() returns.
    window->resize(500, 400);
    EXPECT_EQ(current()->width(), 452);
    EXPECT_LE(current()->geometry().bottom(), 400);
}

TEST_F(SnackBarTest, MessageIsShownAsPlainText)
{
    // A QLabel left to detect its format would take this text for rich text and show the word in
    // bold without its tags.
    showAppSnackBar(window.get(), QStringLiteral("<b>会议</b>"));
    auto* label = findByKey<QLabel>(current(), QStringLiteral("app-snackbar-message"));
    ASSERT_NE(label, nullptr);
    // The format has to be checked by itself: text() returns the string that was set whichever way
    // the label draws it.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>会议</b>"));
}

TEST_F(SnackBarTest, ACapturedMessengerThatIsGoneDropsTheSnackBarWithAWarning)
{
    test::LogCapture log;
    // A QPointer turns null when its widget is destroyed, so it can be kept by code that may
    // outlive the window.
    QPointer<QWidget> messenger = snackBarMessengerOf(window.get());
    showAppSnackBarOn(messenger, QStringLiteral("还在"));
    EXPECT_EQ(currentMessage(), QStringLiteral("还在"));

    // Destroys the window and with it the captured messenger. The two calls below then differ: one
    // had a messenger that is gone, the other is given no widget at all, and each has its own
    // warning text.
    window.reset();
    showAppErrorOn(messenger, QStringLiteral("保存失败"));
    showAppSnackBar(nullptr, QStringLiteral("无处可显示"));
    // The whole list is compared, so it also proves the order of the warnings and that the message
    // shown earlier caused none.
    EXPECT_EQ(
        log.lines({.level = core::QsLogLevel::warn}),
        (QStringList{QStringLiteral("app_snackbar: snackbar dropped: messenger disposed, message=保存失败"),
                     QStringLiteral("app_snackbar: snackbar dropped: no messenger, message=无处可显示")}));
}

TEST_F(SnackBarTest, RegisteredAppHostServesCodeWithoutAWidget)
{
    test::LogCapture log;
    // From here appHost() leads to this window's messenger, which lets code that holds no widget
    // show a message.
    registerAppHost(window.get());
    showAppSnackBarOn(appHost(), QStringLiteral("五小时上限"));
    EXPECT_EQ(currentMessage(), QStringLiteral("五小时上限"));

    // Takes the window out again, which sets up the dropped message below and leaves no
    // registration of it behind for later tests.
    registerAppHost(nullptr);
    showAppSnackBarOn(appHost(), QStringLiteral("无主窗口"));
    // The single warning belongs to the second message, as the first one was shown.
    EXPECT_EQ(log.lines({.level = core::QsLogLevel::warn}).size(), 1);
}

TEST(UiSnackBarType, TextFormNamesTheEnum)
{
    EXPECT_EQ(appSnackBarTypeText(AppSnackBarType::info), QStringLiteral("AppSnackBarType.info"));
    EXPECT_EQ(appSnackBarTypeText(AppSnackBarType::success), QStringLiteral("AppSnackBarType.success"));
    EXPECT_EQ(appSnackBarTypeText(AppSnackBarType::error), QStringLiteral("AppSnackBarType.error"));
}

namespace snack_bar_cover_test {

// A press and a release at `at` (window coordinates) delivered to the window as the windowing
// system delivers a user's click: the window picks the widget under the point.
void clickWindowAt(QWidget* window, QPoint at)
{
    // The handle is null until the native window has been created, so the window must have been
    // shown or created before.
    QWindow* handle = window->windowHandle();
    // A fatal assertion returns from this helper only, and the calling test goes on. It compiles
    // here because the function returns void.
    ASSERT_NE(handle, nullptr);
    const QPointF global = window->mapToGlobal(QPointF(at));
    // The buttons argument is the state after the event: the left button is held after the press,
    // and none is held after the release.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Sent to the QWindow and not to a widget, so Qt itself finds the target and honours widgets
    // that let the mouse through. sendEvent returns after the handlers have run, so a caller can
    // check the effect at once.
    QCoreApplication::sendEvent(handle, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
}

// The widget's rectangle in its window's coordinates, so that widgets with different parents can
// be compared. It is not clipped by a scroll area: a row scrolled out of view still gives its full
// rectangle, outside the visible part.
QRect onWindow(QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// A page as the pre-meeting and live pages are: scrolling content of many buttons, and a bottom
// bar of fixed buttons that may show only later.
struct PageWithBottomBar {
    PageWithBottomBar()
    {
        auto* column = new QVBoxLayout(window.get());
        // No margins, so the bottom bar reaches the window's lower edge, where a snack bar would
        // otherwise lie.
        column->setContentsMargins(0, 0, 0, 0);
        auto* area = new QScrollArea(window.get());
        area->setWidgetResizable(true);
        auto* content = new QWidget(area);
        auto* rows = new QVBoxLayout(content);
        for (int i = 0; i < 40; ++i) {
            auto* row = new QPushButton(QStringLiteral("行 %1").arg(i), content);
            // Forty rows of at least 40 pixels make 1600 or more, well over the window's height of
            // 600, so the content has to scroll.
            row->setMinimumHeight(40);
            // The handler captures this, so a page must stay where it was built and cannot be
            // moved while its buttons are in use.
            QObject::connect(row, &QPushButton::clicked, row,
                             [this, i] { pressed << QStringLiteral("行 %1").arg(i); });
            rows->addWidget(row);
        }
        area->setWidget(content);
        column->addWidget(area, 1);
        bar = new QWidget(window.get());
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(24, 12, 24, 12);
        // The stretches on both sides centre the buttons, which puts them below a centred snack
        // bar and not off to its side.
        barRow->addStretch(1);
        for (const QString& label : {QStringLiteral("暂存"), QStringLiteral("开始会议")}) {
            auto* button = new QPushButton(label, bar);
            button->setMinimumSize(140, 40);
            QObject::connect(button, &QPushButton::clicked, button, [this, label] { pressed << label; });
            barRow->addWidget(button);
            // Kept from left to right, the order in which the cover test clicks them and expects
            // their labels.
            buttons << button;
        }
        barRow->addStretch(1);
        column->addWidget(bar);
        // Lets the layouts settle, so that positions read after construction are final.
        test::drainEvents();
    }

    std::unique_ptr<QWidget> window = test::themedWindow(1024, 600);
    QWidget* bar = nullptr;
    QList<QPushButton*> buttons;
    QStringList pressed;
};

// Compares rectangles and also sends real clicks through the window, since a message may lie over
// scrolling rows but must neither cover a fixed button nor take a click meant for what lies
// beneath.
TEST(SnackBarCover, ASnackBarLiesOverNoFixedControlAndPassesOtherClicksThrough)
{
    // Never advanced in this test, so the message cannot time out while events are drained.
    platform::ScopedFakeClock clock;
    struct Case {
        const char* what;
        bool barShownLater;
        bool withAction;
    };
    const std::vector<Case> cases{
        {"a plain message over a bottom bar", false, false},
        {"a message with its action over a bottom bar", false, true},
        {"a bottom bar shown while the message is up", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageWithBottomBar page;
        if (c.barShownLater) {
            // Hidden and drained first, so the scroll area has taken over the bar's space and the
            // message is placed as if there were no bar.
            page.bar->hide();
            test::drainEvents();
        }
        int actions = 0;
        if (c.withAction) {
            showAppSuccess(page.window.get(), QStringLiteral("资料已整理完成，共 3 份"), {},
                           SnackBarAction{QStringLiteral("查看"), [&] { ++actions; }});
        } else {
            showAppError(page.window.get(), QStringLiteral("未同意录音授权，无法开始会议"));
        }
        if (c.barShownLater) {
            // The bar now appears under a message already placed, which has to move out of its
            // way.
            page.bar->show();
        }
        // Runs the pending layout work, so the rectangles below are those after any move.
        test::drainEvents();
        SnackBarView* view = SnackBarMessenger::of(page.window.get())->current();
        ASSERT_NE(view, nullptr);
        const QRect snack = onWindow(view);
        EXPECT_TRUE(page.window->rect().contains(snack));
        for (QPushButton* button : page.buttons) {
            EXPECT_FALSE(snack.intersects(onWindow(button))) << button->text().toStdString() << " is covered";
            // A button that is clear of the bar's rectangle must also get the click when it comes
            // through the window.
            clickWindowAt(page.window.get(), onWindow(button).center());
        }
        EXPECT_EQ(page.pressed, (QStringList{QStringLiteral("暂存"), QStringLiteral("开始会议")}));
        // The message itself lies over scrolling rows: a click on it reaches the row beneath.
        page.pressed.clear();
        auto* message = findByKey<QLabel>(view, QStringLiteral("app-snackbar-message"));
        clickWindowAt(page.window.get(), onWindow(message).center());
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(page.pressed.size(), 1);
        EXPECT_TRUE(page.pressed.front().startsWith(QStringLiteral("行 ")));
        EXPECT_EQ(SnackBarMessenger::of(page.window.get())->current(), view)
            << "the click closed the message";
        if (c.withAction) {
            test::saveScreen(page.window.get(), QStringLiteral("snackbar-over-bottom-bar"));
            // Its own action still takes its click.
            clickWindowAt(page.window.get(),
                          onWindow(findByKey<QWidget>(view, QStringLiteral("app-snackbar-action"))).center());
            // This click comes last in the round: the snack action closes its message, and the
            // checks above need it up.
            EXPECT_EQ(actions, 1);
        }
    }
}

} // namespace snack_bar_cover_test

namespace snack_bar_cover_test {

// A snack bar is the program's message: a screen reader reads it as a notification, which it tells
// the user when it shows.
TEST(SnackBarCover, AScreenReaderIsToldTheMessageAsANotification)
{
    platform::ScopedFakeClock clock;
    PageWithBottomBar page;
    showAppSuccess(page.window.get(), QStringLiteral("已导出到 /tmp/周会.md"));
    test::drainEvents();
    SnackBarView* view = SnackBarMessenger::of(page.window.get())->current();
    ASSERT_NE(view, nullptr);
    // Qt owns the interface it returns, so it is not deleted here.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Notification);
    // The accessible name must be the whole message, as that is the text a reader speaks.
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("已导出到 /tmp/周会.md"));
    EXPECT_TRUE(view->isVisible()) << "shown: a reader reads a notification that shows";
}

// The control the keys are on is never under a snack bar: a row focused where the message would
// lie lifts the message above it, also when the focus moves there while the message is up.
TEST(SnackBarCover, ASnackBarNeverCoversTheFocusedControl)
{
    platform::ScopedFakeClock clock;
    PageWithBottomBar page;
    // With the bar hidden the scroll area reaches the bottom, so focusable rows lie where the
    // message shows.
    page.bar->hide();
    test::drainEvents();
    auto* area = page.window->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // The rows at the bottom of the view, where a message shows.
    QList<QPushButton*> bottomRows;
    for (QPushButton* row : area->widget()->findChildren<QPushButton*>()) {
        const QRect shown = onWindow(row);
        // Takes rows that end inside the view and within its last 120 pixels. For a viewport 600
        // high, those are bottoms from 481 to 599. Window coordinates can be set against the
        // viewport's height because the area starts at the top of the page.
        if (shown.bottom() < area->viewport()->height() &&
            shown.bottom() > area->viewport()->height() - 120) {
            bottomRows << row;
        }
    }
    // Two different rows are needed, so that the second round really moves the focus from one to
    // the other while the message is up.
    ASSERT_GE(bottomRows.size(), 2);
    for (const bool focusFirst : {true, false}) {
        SCOPED_TRACE(focusFirst ? "focused before the message" : "focused while the message is up");
        if (focusFirst) {
            // The lowest row keeps the focus into the second round. There the message starts clear
            // of this row, and then the focus goes to a higher one.
            bottomRows.last()->setFocus(Qt::TabFocusReason);
        }
        showAppError(page.window.get(), QStringLiteral("网络不可用"));
        test::drainEvents();
        if (!focusFirst) {
            bottomRows.first()->setFocus(Qt::TabFocusReason);
            test::drainEvents();
        }
        SnackBarView* view = SnackBarMessenger::of(page.window.get())->current();
        ASSERT_NE(view, nullptr);
        QWidget* focused = QApplication::focusWidget();
        // Null when no widget of the application has the keyboard focus, for example while its
        // window is not active.
        ASSERT_NE(focused, nullptr);
        EXPECT_FALSE(onWindow(view).intersects(onWindow(focused))) << focused->objectName().toStdString();
        // Lifting the message must not push it out of the window.
        EXPECT_TRUE(page.window->rect().contains(onWindow(view)));
        // Otherwise the next round's message would be queued behind this one.
        SnackBarMessenger::of(page.window.get())->hideCurrent();
        test::drainEvents();
    }
}

} // namespace snack_bar_cover_test
