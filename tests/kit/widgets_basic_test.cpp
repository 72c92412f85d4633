// The smaller shared widgets: the logo's stroke, the elapsed time in virtual time, the hover row,
// the empty-state and error views, the AI badge and the form field decoration with its wrapping hint.
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/ai_generated_badge.h"
#include "kit/widgets/app_logo.h"
#include "kit/widgets/elapsed_time_text.h"
#include "kit/widgets/empty_state_view.h"
#include "kit/widgets/error_view.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/hover_builder.h"
#include "platform/async/clock.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;
using namespace norvale::kit;
using norvale::test::findByKey;

// A size of 32 or less gives the small painter with its mark 140 wide, anything above gives the
// 100 wide one. The cases 32 and 33 pin the boundary from both sides, so moving it by one pixel
// fails here.
TEST(UiAppLogo, SizesUpTo32UseTheThickMark)
{
    struct Case {
        qreal size;
        bool small;
    };
    for (const Case c : {Case{20, true}, Case{28, true}, Case{32, true}, Case{33, false}, Case{56, false}}) {
        AppLogo logo(c.size);
        EXPECT_EQ(logo.logoPainter().small(), c.small) << c.size;
        EXPECT_EQ(logo.logoPainter().markWidth(), c.small ? 140 : 100);
        EXPECT_EQ(logo.width(), static_cast<int>(c.size));
    }
    // The flag decides a repaint: painters that agree on it need none, painters that differ do.
    EXPECT_FALSE(AppLogoPainter(true).shouldRepaint(AppLogoPainter(true)));
    EXPECT_TRUE(AppLogoPainter(true).shouldRepaint(AppLogoPainter(false)));
}

TEST(UiElapsedTime, CountsUpOncePerSecondInVirtualTime)
{
    // The fake clock is installed before a widget reads the time and, being declared first, is
    // destroyed last, after the widgets that run on it.
    platform::ScopedFakeClock clock;
    const qint64 now = clock->now().toMSecsSinceEpoch();
    // 3,723,000 ms is one hour (3,600,000), two minutes (120,000) and three seconds (3,000), hence
    // 01:02:03.
    ElapsedTimeText text(now - 3'723'000);
    EXPECT_EQ(text.text(), QStringLiteral("01:02:03"));
    // At 999 ms the shown second is not over yet; the single millisecond that follows completes it
    // and moves the text on.
    clock->advance(999);
    EXPECT_EQ(text.text(), QStringLiteral("01:02:03"));
    clock->advance(1);
    EXPECT_EQ(text.text(), QStringLiteral("01:02:04"));
    // One jump across a whole minute must land on the same text as sixty single seconds would:
    // 01:02:04 plus 60 s.
    clock->advance(60'000);
    EXPECT_EQ(text.text(), QStringLiteral("01:03:04"));

    // The clock has moved on 61,000 ms since `now` was read, so this start still lies 9,939,000 ms
    // ahead. The negative elapsed time shows as zero, not with a minus sign.
    ElapsedTimeText future(now + 10'000'000);
    EXPECT_EQ(future.text(), QStringLiteral("00:00:00"));
    // A new start shows at once, without waiting for the next tick. Hours neither wrap at 24 nor
    // stop at 99; the field grows to three digits.
    future.setStartedAtMs(clock->now().toMSecsSinceEpoch() - 100LL * 3600 * 1000);
    EXPECT_EQ(future.text(), QStringLiteral("100:00:00"));
}

TEST(UiElapsedTime, DisposalStopsTheTicker)
{
    platform::ScopedFakeClock clock;
    // Created on the heap so that the test picks the moment of deletion. One timer is pending
    // while the widget lives; if it survived the delete it would still be counted below and could
    // fire for a widget that is gone.
    auto* text = new ElapsedTimeText(0);
    EXPECT_EQ(clock->pendingTimers(), 1);
    delete text;
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_EQ(formatElapsed(-5), QStringLiteral("00:00:00"));
}

TEST(UiHoverBuilder, PointerHighlightsTheRowAndAClickTaps)
{
    auto window = test::themedWindow(300, 200);
    int taps = 0;
    auto* row = new HoverBuilder(
        new QLabel(QStringLiteral("设置")), [&] { ++taps; }, 6, std::nullopt, window.get());
    row->setGeometry(10, 10, 200, 36);
    row->show();
    std::vector<bool> reported;
    // Connected before the pointer first enters, so the list holds the full sequence of changes.
    // The exact comparison at the end also shows that the click and the cancelled press in between
    // report nothing.
    QObject::connect(row, &HoverBuilder::hoveredChanged, [&](bool hovered) { reported.push_back(hovered); });

    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    // The row was built without a colour of its own, so this is the default: a near-black at 4 %
    // opacity.
    EXPECT_EQ(row->hoverColor(), withOpacity(QColor(0x1D, 0x1D, 0x1F), 0.04));
    test::hoverEnter(row);
    EXPECT_TRUE(row->isHovered());
    // `isHovered` turns true with the event itself, but the highlight takes time to reach its full
    // level, so it is waited for instead of read once.
    EXPECT_TRUE(test::runUntil([&] { return row->highlightLevel() >= 1.0; }, 2000));
    test::click(row);
    EXPECT_EQ(taps, 1);
    // A press that ends outside the row is no tap.
    test::sendMouse(row, QEvent::MouseButtonPress, QPoint(5, 5));
    // The row is 200 wide, so x = 500 is well past its right edge. The release still goes to the
    // row, which has to check the position itself before it counts a tap.
    test::sendMouse(row, QEvent::MouseButtonRelease, QPoint(500, 5));
    EXPECT_EQ(taps, 1);
    test::hoverLeave(row);
    EXPECT_FALSE(row->isHovered());
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

// The icon governs the whole view: without one, subtitle and button stay away even when their
// content is set. With one, the button also needs both a label and a callback, since either alone
// would give a blank or a dead button.
TEST(UiEmptyState, ActionOnlyWithLabelAndCallbackAndTitleAloneWithoutIcon)
{
    struct Case {
        const char* what;
        // `icon`, `label`, `callback` and `subtitle` say what goes into the content; `button`
        // alone is an expected result.
        bool icon;
        bool label;
        bool callback;
        bool subtitle;
        bool button;
    };
    const Case cases[] = {
        {"icon, label and callback", true, true, true, true, true},
        {"label without callback", true, true, false, false, false},
        {"callback without label", true, false, true, false, false},
        {"no icon hides everything but the title", false, true, true, true, false},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each case counts from zero, and before the view, so the
        // counter outlives the button whose callback refers to it.
        int presses = 0;
        EmptyStateContent content;
        if (c.icon) {
            content.icon = AppIcon::checklist;
        }
        content.title = QStringLiteral("暂无待办");
        if (c.subtitle) {
            content.subtitle = QStringLiteral("会议纪要中的待办事项会自动汇总到这里");
        }
        if (c.label) {
            content.actionLabel = QStringLiteral("开始会议");
        }
        if (c.callback) {
            content.onAction = [&] { ++presses; };
        }
        EmptyStateView view(content, QStringLiteral("todos-empty"));
        EXPECT_EQ(view.objectName(), QStringLiteral("todos-empty"));
        EXPECT_EQ(findByKey<QLabel>(&view, QStringLiteral("empty-state-title"))->text(),
                  QStringLiteral("暂无待办"));
        // The subtitle needs the icon as well as its own text. The last case sets a subtitle
        // without an icon and must find no label for it.
        EXPECT_EQ(findByKey(&view, QStringLiteral("empty-state-subtitle")) != nullptr, c.icon && c.subtitle)
            << c.what;
        EXPECT_EQ(view.findChild<AppIconView*>() != nullptr, c.icon) << c.what;
        auto* button = findByKey<QPushButton>(&view, QStringLiteral("empty-state-action"));
        ASSERT_EQ(button != nullptr, c.button) << c.what;
        // In three of the four cases a missing button is the right result, so the click is made
        // only where there is one.
        if (button != nullptr) {
            button->click();
            EXPECT_EQ(presses, 1);
        }
    }
}

TEST(UiErrorView, ButtonsRunRetryAndFeedback)
{
    int retries = 0;
    int feedbacks = 0;
    ErrorView view(
        QStringLiteral("加载失败，请重试"), [&] { ++retries; }, [&] { ++feedbacks; });
    auto* message = findByKey<QLabel>(&view, QStringLiteral("app-error-message"));
    EXPECT_EQ(message->text(), QStringLiteral("加载失败，请重试"));
    // Plain text keeps a message that happens to contain markup from being rendered as rich text,
    // which a QLabel would otherwise detect by itself.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    auto* retry = findByKey<QPushButton>(&view, QStringLiteral("app-error-retry"));
    auto* feedback = findByKey<QPushButton>(&view, QStringLiteral("app-error-feedback"));
    EXPECT_EQ(retry->text(), QStringLiteral("重试"));
    EXPECT_EQ(feedback->text(), QStringLiteral("反馈问题"));
    // One click against two: had the callbacks been swapped, the counts would come out as 2 and 1.
    retry->click();
    feedback->click();
    feedback->click();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(feedbacks, 2);
}

TEST(UiAiBadge, ReadsAndSpeaksItsNotice)
{
    AiGeneratedBadge badge(QStringLiteral("postmeeting-ai-badge"));
    EXPECT_EQ(badge.objectName(), QStringLiteral("postmeeting-ai-badge"));
    // The spoken notice is a full sentence, while the visible label is a shortened form. The two
    // strings are separate, so a change of wording has to be made in both.
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("本内容由人工智能生成，仅供参考"));
    EXPECT_EQ(badge.findChild<QLabel*>()->text(), QStringLiteral("AI 生成 · 仅供参考"));
    EXPECT_EQ(badge.findChild<AppIconView*>()->icon(), AppIcon::sparkle);
}

TEST(UiFormField, DecorationAndFocusedOutline)
{
    auto window = test::themedWindow(400, 200);
    const InputDecoration decoration = formFieldDecoration(
        window.get(), QStringLiteral("留空将在会议结束后由 AI 生成"), QStringLiteral("会议标题"));
    EXPECT_EQ(decoration.label, QStringLiteral("会议标题"));
    EXPECT_EQ(decoration.labelFont.pixelSize(), 13);
    EXPECT_EQ(decoration.labelColor, QColor(0x6E, 0x6E, 0x73));
    EXPECT_EQ(decoration.contentPadding, QMargins(12, 12, 12, 12));
    // The outline is compared with that of the theme returned for no widget, so this also requires
    // the window's theme to agree with that one.
    EXPECT_EQ(decoration.enabledBorder, (FieldBorder{0.5, appThemeOf(nullptr).scheme.outline, 10}));
    EXPECT_EQ(decoration.focusedBorder, (FieldBorder{1.5, QColor(0x00, 0x7A, 0xFF), 10}));

    auto* title = new QLineEdit;
    // Serves only to take the focus away from `title`, so that the return to the thin border can
    // be seen.
    auto* other = new QLineEdit(window.get());
    auto* field = new DecoratedField(title, decoration, window.get());
    field->setGeometry(10, 10, 300, 60);
    field->show();
    other->show();
    EXPECT_EQ(title->placeholderText(), QStringLiteral("留空将在会议结束后由 AI 生成"));
    // The outline follows the focus of the inner editor, not of the field around it: 1.5 wide
    // while `title` has it, 0.5 once it has gone elsewhere.
    title->setFocus();
    EXPECT_TRUE(field->isFocusedLook());
    EXPECT_EQ(field->currentBorder().width, 1.5);
    other->setFocus();
    EXPECT_FALSE(field->isFocusedLook());
    EXPECT_EQ(field->currentBorder().width, 0.5);
}

TEST(UiFormField, AWrappingHintShowsWholeWhileTheFieldIsEmptyAndKeepsItsHeight)
{
    auto window = test::themedWindow(400, 300);
    auto* column = new QVBoxLayout(window.get());
    InputDecoration decoration =
        formFieldDecoration(window.get(), QStringLiteral("输入后按回车添加，如：张总、AI、KPI"), QString());
    // A QLineEdit draws its placeholder on a single line, so a wrapping hint needs a label of the
    // field's own.
    decoration.hintWraps = true;
    auto* input = new QLineEdit;
    // Named before the field is built, because the hint's label takes its name from the editor:
    // "narrow" becomes "narrow-hint".
    input->setObjectName(QStringLiteral("narrow"));
    auto* field = new DecoratedField(input, decoration, window.get());
    // Narrow enough that the hint cannot fit on one line.
    field->setFixedWidth(180);
    column->addWidget(field, 0, Qt::AlignTop | Qt::AlignLeft);
    // The layout has to run before sizes mean anything; the height saved below is the reference
    // for the steps.
    test::drainEvents();
    QLabel* hint = field->wrappedHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->objectName(), QStringLiteral("narrow-hint"));
    EXPECT_EQ(input->placeholderText(), decoration.hint) << "still the editor's, for assistive tools";
    // Whole means three things at once: not hidden within the field, tall enough for the text
    // wrapped at its present width, and not reaching outside the field. `isVisibleTo` asks about
    // the label in relation to the field, whatever the state of the window.
    const auto shownWhole = [&] {
        return hint->isVisibleTo(field) && hint->heightForWidth(hint->width()) <= hint->height() &&
               field->rect().contains(hint->geometry());
    };
    EXPECT_TRUE(shownWhole());
    // The bound is two line heights with 4 px of tolerance: for a 17 px line the label must be
    // taller than 30, which a single line does not reach.
    EXPECT_GT(hint->height(), 2 * hint->fontMetrics().height() - 4) << "on more than one line";
    const int height = field->height();

    struct Step {
        const char* what;
        std::function<void()> act;
        bool hintShown;
    };
    // The steps share one editor and depend on their order, each starting from the text the one
    // before left behind. The editor is empty again before each composition begins.
    const Step steps[] = {
        {"a key typed", [&] { test::pressKey(input, Qt::Key_A, QStringLiteral("a")); }, false},
        {"the text cleared", [&] { input->clear(); }, true},
        {"a syllable composed",
         [&] {
             // Text being composed is not yet part of `text()`, which stays empty here. A hint
             // that looked at `text()` alone would stay visible underneath the syllable.
             QInputMethodEvent composing(QStringLiteral("zhang"), {});
             QApplication::sendEvent(input, &composing);
         },
         false},
        {"the composition dropped",
         [&] {
             // An event with neither preedit nor commit text ends the composition and inserts
             // nothing, so the editor is empty again and the hint returns.
             QInputMethodEvent dropped;
             QApplication::sendEvent(input, &dropped);
         },
         true},
        {"a composition committed",
         [&] {
             QInputMethodEvent composing(QStringLiteral("zhang"), {});
             QApplication::sendEvent(input, &composing);
             // The empty preedit ends the composition while the commit string enters the text, so
             // the hint stays hidden, now because of real content.
             QInputMethodEvent committed;
             committed.setCommitString(QStringLiteral("张"));
             QApplication::sendEvent(input, &committed);
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        test::drainEvents();
        EXPECT_EQ(hint->isVisibleTo(field), step.hintShown);
        // If the height followed the hint's visibility, whatever lies below the field would jump
        // at the first key.
        EXPECT_EQ(field->height(), height) << "the field keeps the hint's height";
        if (step.hintShown) {
            EXPECT_TRUE(shownWhole());
        }
    }

    // A field whose editor shows its own hint has no label for it.
    auto* plain = new DecoratedField(new QLineEdit, formFieldDecoration(window.get(), decoration.hint, {}),
                                     window.get());
    EXPECT_EQ(plain->wrappedHint(), nullptr);
}
