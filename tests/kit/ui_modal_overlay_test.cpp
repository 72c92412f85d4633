// The modal layer: it leaves the window's title bar uncovered, and a dialog opened for a page closes
// unanswered when the router lets that page go.
#include "kit/app_buttons.h"
#include "kit/confirm_dialog.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/detach.h"
#include "platform/router/router.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;
using namespace norvale::kit;

namespace {

// Checks where the modal overlay sits in its window, what makes it go away, how its card grows and
// where it puts the focus. The first two tests open a confirmation dialog through `askOver`, whose
// detached coroutine writes into a shared Asked. The last two build a DialogCard, wrap it in a
// ModalOverlay and call open() and dismiss() themselves. Layout, deletion and focus settle in the
// event loop, so events are drained between a step and the checks on it.
struct Asked {
    bool done = false;
    std::optional<bool> answer;
};

// The coroutine frame keeps its own copies of the guarded pointer and the shared result, so both
// outlast the call that started it. `done` is set after the answer, and it stays false for as long
// as the dialog is open.
QCoro::Task<> askInto(QPointer<QWidget> context, std::shared_ptr<Asked> asked)
{
    QCoro::Task<std::optional<bool>> asking = showConfirmDialog(
        context, QStringLiteral("退出"), QStringLiteral("确定退出？"), QStringLiteral("退出登录"));
    asked->answer = co_await std::move(asking);
    asked->done = true;
}

std::shared_ptr<Asked> askOver(QWidget* context)
{
    auto asked = std::make_shared<Asked>();
    platform::detach(QStringLiteral("test"), askInto(QPointer<QWidget>(context), asked));
    return asked;
}

TEST(UiModalOverlay, TheScrimStartsBelowTheTitleBarWhichStaysUsable)
{
    auto window = test::themedWindow(1024, 640);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(window.get());
    // This object name is all that marks the widget as the window's title bar. Without it nothing
    // here would tell the overlay to start lower down.
    bar->setObjectName(QString::fromLatin1(kWindowTitleBarKey));
    bar->setFixedHeight(32);
    auto* minimize = new QWidget(bar);
    // Covers x 900 to 943 of the bar, so the probe at (920, 10) falls on it and the one at (500,
    // 10) on the bare bar.
    minimize->setGeometry(900, 0, 44, 32);
    column->addWidget(bar);
    column->addWidget(new QWidget(window.get()), 1);
    test::drainEvents();

    auto asked = askOver(window.get());
    test::drainEvents();
    auto* overlay = test::findByKey(window.get(), QStringLiteral("app-modal-overlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), QRect(0, 32, 1024, 640 - 32));
    EXPECT_EQ(window->childAt(QPoint(920, 10)), minimize) << "the title bar's buttons take the pointer";
    EXPECT_EQ(window->childAt(QPoint(500, 10)), bar) << "and so does its drag area";
    QWidget* card = overlay->findChild<QWidget*>(QStringLiteral("app-dialog"));
    ASSERT_NE(card, nullptr);
    // Measured inside the overlay, which is 608 high: the card's centre belongs at 304, which is
    // 336 in the window. One pixel is allowed for rounding to whole pixels.
    EXPECT_NEAR(card->geometry().center().y(), overlay->height() / 2, 1) << "centred in what it covers";
    test::saveScreen(window.get(), QStringLiteral("modal-overlay-below-title-bar"));

    window->resize(1100, 700);
    test::drainEvents();
    // The overlay has to follow its window when the size changes: the top stays at 32 and the
    // height becomes 668.
    EXPECT_EQ(overlay->geometry(), QRect(0, 32, 1100, 700 - 32));
    EXPECT_FALSE(asked->done);
}

TEST(UiModalOverlay, APageDialogClosesUnansweredOnlyWhenItsPageGoes)
{
    enum class Then { routerMovesOn, pageDeleted, windowHidden };
    struct Case {
        const char* name;
        Then then;
        bool closed;
    };
    // What counts is whether the page is gone, not whether it can be seen: a hidden window keeps
    // its dialog open and waiting.
    const Case cases[] = {
        {"the router lets the page go", Then::routerMovesOn, true},
        {"the page is deleted", Then::pageDeleted, true},
        {"the window is hidden (to the tray)", Then::windowHidden, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::RouterConfig config;
        const auto page = [](const char* key) {
            // Captures the pointer, not the text. That holds because the keys are string literals,
            // which outlive the router that calls the builder later on.
            return [key](const platform::RouteMatch&) -> QWidget* {
                auto* widget = new QWidget();
                widget->setObjectName(QString::fromLatin1(key));
                (new QLabel(QStringLiteral("内容"), widget))->setObjectName(QStringLiteral("content"));
                return widget;
            };
        };
        config.routes = {{.path = QStringLiteral("/a"), .build = page("page-a")},
                         {.path = QStringLiteral("/b"), .build = page("page-b")}};
        config.initialLocation = QStringLiteral("/a");
        platform::Router router(std::move(config));
        auto window = test::themedWindow(900, 600);
        (new QVBoxLayout(window.get()))->addWidget(router.view());
        test::drainEvents();
        // Guarded pointers for the page and the overlay, since either may be deleted during the
        // case; a null afterwards is how the test sees it.
        QPointer<QWidget> first = router.currentPage();
        ASSERT_NE(first, nullptr);

        // The context is a label inside the page, so the dialog has to find out which page its
        // context belongs to.
        auto asked = askOver(first->findChild<QWidget*>(QStringLiteral("content")));
        test::drainEvents();
        QPointer<QWidget> overlay = test::findByKey(window.get(), QStringLiteral("app-modal-overlay"));
        ASSERT_NE(overlay, nullptr);
        switch (c.then) {
        case Then::routerMovesOn:
            router.go(QStringLiteral("/b"));
            break;
        case Then::pageDeleted:
            delete first.data();
            break;
        case Then::windowHidden:
            window->hide();
            break;
        }
        test::drainEvents();
        EXPECT_EQ(overlay.isNull(), c.closed);
        EXPECT_EQ(asked->done, c.closed);
        // None is expected in all three cases, for two reasons: closed without an answer, or still
        // waiting for one. `done` tells them apart.
        EXPECT_EQ(asked->answer, std::nullopt);
        if (!c.closed) {
            window->show();
            test::drainEvents();
            EXPECT_TRUE(overlay->isVisible()) << "shown again with its window";
        }
        // Called while the page view still exists. At the end of the scope the window is destroyed
        // first, together with the router's view that its layout took in, and the router itself
        // after it.
        router.dispose();
    }
}

} // namespace

// A line that appears in a dialog's body (a test result, a mismatch warning) grows the card while the
// window has room: every part of the body stays in view at its own height, nothing scrolls. Only a
// window too low for the whole dialog has the body scroll.
TEST(UiModalOverlay, ADialogGrowsWithALineShownInItsBody)
{
    const struct {
        int windowHeight;
        // The first two windows have room for the extra line. At 180 high the whole dialog does
        // not fit, so its body has to scroll.
        bool scrolls;
    } cases[] = {{600, false}, {800, false}, {180, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowHeight);
        auto window = test::themedWindow(1024, c.windowHeight);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        auto* input = new QLineEdit;
        input->setObjectName(QStringLiteral("grow-input"));
        auto* field = new DecoratedField(
            input, formFieldDecoration(window.get(), QStringLiteral("密码"), QStringLiteral("密码")));
        column->addWidget(field);
        auto* line = createDialogText(QStringLiteral("两次输入不一致"), window.get());
        // Hidden before the dialog opens, so the heights noted below are those of a card laid out
        // without this line.
        line->hide();
        column->addWidget(line);
        auto* last = createDialogText(QStringLiteral("修改后需重启应用生效"), window.get());
        column->addWidget(last);
        auto* card = new DialogCard(QStringLiteral("对话框"), body, window.get());
        auto* overlay = new ModalOverlay(window.get(), card);
        overlay->open();
        test::drainEvents();
        const int fieldHeight = field->height();
        const int cardHeight = card->height();

        line->show();
        test::drainEvents();
        auto* scroll = card->findChild<QAbstractScrollArea*>(QStringLiteral("app-dialog-body"));
        ASSERT_NE(scroll, nullptr);
        // A scroll bar with a maximum of 0 has nowhere to go, so a value above 0 means that the
        // body is taller than its viewport.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
        if (!c.scrolls) {
            EXPECT_GT(card->height(), cardHeight) << "the card grows";
            // The visible part of the body in card coordinates. The parts are mapped to the card
            // as well, so that `contains` compares like with like.
            const QRect shown(scroll->viewport()->mapTo(card, QPoint(0, 0)), scroll->viewport()->size());
            for (QWidget* part :
                 {static_cast<QWidget*>(field), static_cast<QWidget*>(line), static_cast<QWidget*>(last)}) {
                EXPECT_TRUE(shown.contains(QRect(part->mapTo(card, QPoint(0, 0)), part->size())))
                    << part->metaObject()->className();
            }
        }
        // Holds in the low window too: the body scrolls there rather than squeezing the field.
        EXPECT_EQ(field->height(), fieldHeight) << "the field keeps its height";
        EXPECT_LE(card->geometry().bottom(), overlay->height());
        overlay->dismiss();
        test::drainEvents();
    }
}

// A dialog opens with the focus on a control a screen reader can name, not on the card (an unnamed
// frame): its first field, else its main button; the dialog is read by its title.
TEST(UiModalOverlay, ADialogOpensWithTheFocusOnItsFirstFieldOrItsMainButton)
{
    for (const bool withField : {true, false}) {
        SCOPED_TRACE(withField ? "a form" : "a message");
        auto window = test::themedWindow(1024, 600);
        auto* below = new QLineEdit(window.get());
        below->show();
        // Something behind the dialog holds the focus first, so that the last check can see it
        // handed back.
        below->setFocus(Qt::OtherFocusReason);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->addWidget(createDialogText(QStringLiteral("说明"), window.get()));
        QLineEdit* input = nullptr;
        if (withField) {
            input = new QLineEdit;
            column->addWidget(new DecoratedField(
                input, formFieldDecoration(window.get(), QStringLiteral("名称"), QStringLiteral("名称"))));
        }
        auto* card = new DialogCard(QStringLiteral("重命名"), body, window.get());
        auto* cancel = createAppButton(AppButtonStyle::text, QStringLiteral("取消"), card);
        // Cancel goes in first, so the focus landing on Save in the message case shows that the
        // first button added is not simply the one chosen.
        card->addButton(cancel);
        auto* save = createAppButton(AppButtonStyle::filled, QStringLiteral("保存"), card);
        card->addButton(save);
        auto* overlay = new ModalOverlay(window.get(), card);
        overlay->open();
        test::drainEvents();
        // Without a field the filled button is expected. The casts give both branches of the
        // conditional one common type.
        QWidget* expected = withField ? static_cast<QWidget*>(input) : static_cast<QWidget*>(save);
        EXPECT_EQ(QApplication::focusWidget(), expected);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(overlay);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("重命名"));
        overlay->dismiss();
        test::drainEvents();
        // Dismissing must return the focus to the widget that had it before open(), in the form
        // case as well as the message case.
        EXPECT_EQ(QApplication::focusWidget(), below) << "back where it was";
    }
}
