// The answer panel offscreen, driven by its keys: the input's keys, the bubbles of each state, the
// cited meetings, following a growing answer, copying, outside markup shown as text, the empty view,
// a session change and a panel destroyed while a load is under way. A picture of each state goes to
// the screens folder.
#include "kit/app_snack_bar.h"
#include "platform/desktop/text_clipboard.h"
#include "rag_qa_test_support.h"
#include "review/qa/rag_answer_view.h"
#include "review/qa/rag_citation_chip.h"
#include "review/qa/rag_message_bubble.h"
#include "review/qa/rag_qa_panel.h"
#include "review/qa/rag_qa_widgets.h"
#include "review/qa/rag_question_input.h"
#include "review/qa/rag_thinking_indicator.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QHash>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;

namespace {

// Returns 2 * pairs turns, a question and its answer in turn, numbered from 1. The tests use it to
// fill the list beyond the viewport, so that there is something to scroll.
QList<core::QaHistoryTurn> longConversation(int pairs)
{
    QList<core::QaHistoryTurn> turns;
    for (int i = 0; i < pairs; ++i) {
        turns << question(QStringLiteral("第 %1 个问题：这次会议的结论是什么？").arg(i + 1))
              << answer(QStringLiteral("第 %1 个回答。会议决定下周发布新版本，并由产品组跟进客户反馈。\n\n"
                                       "- 负责人：张三\n- 截止：周五")
                            .arg(i + 1));
    }
    return turns;
}

// Puts a panel into a themed window and reaches its parts by their keys. A test calls build()
// itself, since the history it wants must be queued before the panel exists.
class RagQaPanelTest : public RagQaTest {
protected:
    // Opens the panel on a session with the given history and returns once that history is loaded
    // and laid out. A failed ASSERT in here leaves build() only, not the test that called it.
    void build(const QString& sessionId = QStringLiteral("m-1"), QList<core::QaHistoryTurn> turns = {},
               const QString& scope = QStringLiteral("current"))
    {
        // Queued before the panel is made, because making it starts the load that uses this reply
        // up.
        history().replyOnce(std::move(turns));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        RagQaPanelHooks hooks{
            .openMeeting = [this](const QString& id) { openedMeetings << id; },
            .openProxySettings = [this] { ++proxyOpened; },
        };
        panel = new RagQaPanel(sessionId, scope, hooks, window.get());
        layout->addWidget(panel);
        // Both conditions are needed: before the switch to this session starts, loading is false
        // as well, and the wait would end too early.
        ASSERT_TRUE(runUntil([&] { return qa().sessionId() == sessionId && !state().loading; }));
        drainEvents();
    }

    // Finds a widget by its key and returns null when there is none, which the tests use to show
    // that a button or bubble is absent. The other overload of this name sends a keystroke.
    template <typename T = QWidget> T* key(const QString& name) { return findByKey<T>(window.get(), name); }
    RagQuestionInput* input() { return key<RagQuestionInput>(QStringLiteral("rag-input")); }
    // The index counts questions and answers together: in a new conversation 0 is the question and
    // 1 its answer.
    RagMessageBubble* bubble(int index)
    {
        return key<RagMessageBubble>(QStringLiteral("rag-msg-%1").arg(index));
    }
    QScrollBar* scrollBar() { return panel->messageList()->verticalScrollBar(); }
    kit::SnackBarView* snackBar() { return kit::SnackBarMessenger::of(window.get())->current(); }

    // Sends a whole keystroke, press and release, to the target, whether or not it has the focus.
    // The release matters for buttons: Qt clicks one on the release of Space, not on the press.
    void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             bool autoRepeat = false, const QString& text = QStringLiteral("\r"))
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text, autoRepeat);
        // sendEvent delivers at once and does not take the event over, so an event on the stack is
        // fine here; postEvent would need one on the heap.
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &release);
        drainEvents();
    }

    void shot(const QString& name)
    {
        EXPECT_FALSE(saveScreen(window.get(), QStringLiteral("rag-qa-") + name).isEmpty());
    }
    // Lets the frames that arrived be shown: a streaming answer renders once a display frame.
    void showFrames() { advance(RagAnswerView::kFrameMs); }
    // The answer bubbles' width: the shown list's, less its margins, and at most 85 % of the window's.
    int answerWidth()
    {
        const int room = panel->messageList()->viewport()->width() - 32;
        // The cast cuts off the fraction of a pixel, so the expected width is a whole number,
        // rounded down.
        return std::min(room, static_cast<int>(window->width() * RagQaPanel::kBubbleWidthShare));
    }
    // The check for a maximum above 0 keeps a list too short to scroll, where 0 equals 0, from
    // passing as one at its end.
    bool atEnd() { return scrollBar()->maximum() > 0 && scrollBar()->value() == scrollBar()->maximum(); }

    // Declared before the window: members are destroyed in reverse order, so the window and the
    // panel in it go while the fake clipboard is still in place.
    platform::ScopedFakeTextClipboard clipboard;
    std::unique_ptr<QWidget> window = themedWindow(760, 640);
    // Owned by the window as its child, so it is not deleted here. It is null until build() runs.
    RagQaPanel* panel = nullptr;
    QStringList openedMeetings;
    int proxyOpened = 0;
};

} // namespace

// The cases share one panel and run in order, so each pass first clears away what the pass before
// left running.
TEST_F(RagQaPanelTest, TheKeysOfTheQuestionField)
{
    build();
    const struct {
        const char* name;
        QString text;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        bool composing;
        bool sending;
        // The question that must reach the core; none means that the key must send nothing.
        std::optional<QString> sent;
        std::optional<QString> fieldAfter; // none: not checked
    } cases[] = {
        {"Enter sends and clears the field", "问题一", Qt::Key_Return, {}, false, false, false, "问题一", ""},
        {"the keypad's Enter sends too", "问题二", Qt::Key_Enter, Qt::KeypadModifier, false, false, false,
         "问题二", ""},
        {"Enter on a blank field inserts and sends nothing",
         "  \t",
         Qt::Key_Return,
         {},
         false,
         false,
         false,
         std::nullopt,
         "  \t"},
        {"Shift+Enter inserts a line break", "第一行", Qt::Key_Return, Qt::ShiftModifier, false, false, false,
         std::nullopt, "第一行\n"},
        {"a repeated Enter passes to the field",
         "问",
         Qt::Key_Return,
         {},
         true,
         false,
         false,
         std::nullopt,
         "问\n"},
        {"Enter during a composition goes to the input method",
         "问",
         Qt::Key_Return,
         {},
         false,
         true,
         false,
         std::nullopt,
         std::nullopt},
        {"Enter while an answer streams inserts and sends nothing",
         "再问",
         Qt::Key_Return,
         {},
         false,
         false,
         true,
         std::nullopt,
         "再问"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose Enter sent a question leaves its answer streaming and the field disabled.
        // Ending the answer here enables the field for the next case.
        if (state().sending) {
            answers().add(QStringLiteral("答"));
            answers().end();
        }
        if (c.sending) {
            // Asked through the controller and not through the field, so that an answer is under
            // way before the key is pressed.
            ask(QStringLiteral("进行中的问题"));
        }
        drainEvents();
        ASSERT_EQ(input()->isEnabled(), !c.sending);
        input()->setPlainText(c.text);
        // setPlainText leaves the cursor at the start. Without this step the line break of
        // Shift+Enter would land before the text and give a field other than \"第一行\\n\".
        input()->moveCursor(QTextCursor::End);
        if (c.composing) {
            // A preedit text without a commit puts the field into a composition, as an input
            // method does between the first letter and the choice of a word.
            QInputMethodEvent composing(QStringLiteral("zhong"), {});
            QApplication::sendEvent(input(), &composing);
            ASSERT_TRUE(input()->isComposing());
        }
        // Counted after the ask() above, so the question of a sending case is not taken for one
        // sent by the key.
        const std::size_t asked = answers().callCount();
        key(input(), c.key, c.modifiers, c.autoRepeat);
        if (c.sent) {
            ASSERT_EQ(answers().callCount(), asked + 1);
            // The second argument of the call is the question's text.
            EXPECT_EQ(std::get<1>(answers().lastCall()), *c.sent);
        } else {
            EXPECT_EQ(answers().callCount(), asked);
        }
        if (c.fieldAfter) {
            EXPECT_EQ(input()->toPlainText(), *c.fieldAfter);
        }
        if (c.composing) {
            // An event without preedit and with an empty commit ends the composition and adds no
            // text; otherwise it would last into the next case.
            QInputMethodEvent commit;
            commit.setCommitString(QString());
            QApplication::sendEvent(input(), &commit);
            EXPECT_FALSE(input()->isComposing());
        }
    }
}

// The field is disabled while an answer comes and the pressed example goes away with the empty
// view, so the focus needs another place in the panel. It goes back to the field afterwards,
// unless the user has moved it out of the panel.
TEST_F(RagQaPanelTest, TheFocusWaitsInThePanelWhileAnAnswerComesThenGoesBackToTheField)
{
    build();
    // A sibling of the panel in the same window, so it can take the focus without lying inside the
    // panel.
    auto* elsewhere = new QLineEdit(window.get());
    window->layout()->addWidget(elsewhere);
    const struct {
        const char* name;
        bool byExample; // the question is one of the empty view's examples, pressed by the keyboard
        bool focusMovedMeanwhile;
        // Null stands for the question field, which is looked up when the check is made.
        QWidget* focusAfter;
    } cases[] = {
        // First, while the empty view shows its examples.
        {"an example pressed by the keyboard", true, false, nullptr},
        {"Enter in the field", false, false, nullptr},
        {"the user went elsewhere meanwhile", false, true, elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t asked = answers().callCount();
        if (c.byExample) {
            // value(0) gives null for an empty list, so a missing example fails the check below
            // and does not read past the end.
            auto* example =
                panel->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^rag-example-")))
                    .value(0);
            ASSERT_NE(example, nullptr);
            example->setFocus(Qt::TabFocusReason);
            // Space must come with its own text, since the default text of the helper is that of
            // Enter.
            key(example, Qt::Key_Space, Qt::NoModifier, false, QStringLiteral(" "));
        } else {
            input()->setFocus(Qt::TabFocusReason);
            input()->setPlainText(QStringLiteral("问题"));
            key(input(), Qt::Key_Return);
        }
        ASSERT_EQ(answers().callCount(), asked + 1);
        ASSERT_TRUE(state().sending);
        QWidget* waiting = QApplication::focusWidget();
        // The panel itself counts as well as a widget inside it. With no focus widget at all both
        // tests are false and the message says \"nothing\".
        EXPECT_TRUE(waiting == panel || panel->isAncestorOf(waiting))
            << "the focus left the panel for " << (waiting ? waiting->metaObject()->className() : "nothing");
        if (c.focusMovedMeanwhile) {
            elsewhere->setFocus(Qt::MouseFocusReason);
        }
        answers().add(QStringLiteral("答"));
        // The stream ends here without a [DONE] frame, and that finishes the answer too.
        answers().end();
        drainEvents();
        ASSERT_FALSE(state().sending);
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter ? c.focusAfter : input());
    }
}

// Three lines show as three, six lines as four: beyond the fourth line the field stops growing.
TEST_F(RagQaPanelTest, QuestionFieldGrowsToFourLinesAndNoFurther)
{
    build();
    EXPECT_EQ(input()->visibleLines(), 1);
    input()->setPlainText(QStringLiteral("一\n二\n三"));
    EXPECT_EQ(input()->visibleLines(), 3);
    const int threeLines = input()->height();
    input()->setPlainText(QStringLiteral("一\n二\n三\n四\n五\n六"));
    EXPECT_EQ(input()->visibleLines(), 4);
    EXPECT_GT(input()->height(), threeLines);
}

// The numbers come in the order of their first use, each once, and only from 1 up to the count of
// citations. In the first case [2], [1], [2], [9] with three citations give {2, 1}: the second [2]
// is a repeat and 9 is out of range.
TEST_F(RagQaPanelTest, CitedNumbers)
{
    // Twenty nines are more than the largest unsigned 64-bit number, 18446744073709551615. Such a
    // marker must be passed over without spoiling the one after it.
    const QString nines = QString(20, QLatin1Char('9'));
    const struct {
        QString content;
        qsizetype citations;
        QList<int> expected;
    } cases[] = {
        {"见 [2]，另见 [1]；再看 [2] 与 [9]。", 3, {2, 1}},
        {"见 [2]，另见 [1]；再看 [2] 与 [9]。", 0, {}},
        {"全角 [２] 不算，[1] 算", 3, {1}},
        {"[0] 不在范围内", 3, {}},
        {"[" + nines + "] 太大，[3] 可以", 3, {3}},
        {"[01] 读作 1", 1, {1}},
        {"[ 1] 与 [1a] 不是标记", 1, {}},
        {"没有标记", 5, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(citedNumbers(c.content, c.citations), c.expected) << c.content.toStdString();
    }
}

TEST_F(RagQaPanelTest, ACitedTitleWithLineBreaksShowsInOneLine)
{
    // A line feed and the pair of carriage return and line feed each become one space, so the pair
    // does not leave two.
    RagCitationChip chip(1, RagCitation{QStringLiteral("m-1"), QStringLiteral("产品\n周会\r\n复盘")}, {});
    EXPECT_EQ(chip.fullText(), QStringLiteral("[1] 产品 周会 复盘"));
}

// A cited title longer than the bubble: its chip ends at the bubble's edge, shortened with an
// ellipsis, the whole text in its tooltip; a short one beside it shows whole.
TEST_F(RagQaPanelTest, ALongCitedTitleIsShortenedWithAnEllipsisInsideTheBubble)
{
    build();
    // Seven characters thirty times make 210, too long for the bubble even in the widest window
    // tried below.
    const QString longTitle = QStringLiteral("季度经营分析会").repeated(30);
    ask();
    // The place in the hits list gives the marker's number: the first hit is [1], the second [2].
    answers().add(QStringLiteral("[HITS: [") + hitJson("m-1", longTitle) + QLatin1Char(',') +
                  hitJson("m-2", QStringLiteral("周会")) + QStringLiteral("]]"));
    answers().add(QStringLiteral("结论见 [1] 与 [2]。"));
    answers().add(QStringLiteral("[DONE]"));
    drainEvents();
    for (const int width : {420, 760, 1100}) {
        SCOPED_TRACE(width);
        window->resize(width, 640);
        drainEvents();
        // Bubble and chips are looked up again at each width, so no pointer is carried over from
        // before the resize.
        RagMessageBubble* answerBubble = bubble(1);
        ASSERT_NE(answerBubble, nullptr);
        auto* cut = key<RagCitationChip>(QStringLiteral("rag-cite-1"));
        auto* whole = key<RagCitationChip>(QStringLiteral("rag-cite-2"));
        ASSERT_NE(cut, nullptr);
        ASSERT_NE(whole, nullptr);
        for (RagCitationChip* chip : {cut, whole}) {
            // The chip's rectangle is moved into the bubble's coordinates, as the chip need not be
            // a direct child of the bubble.
            const QRect box(chip->mapTo(answerBubble, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(answerBubble->rect().contains(box)) << chip->objectName().toStdString();
            EXPECT_EQ(chip->toolTip(), chip->fullText());
        }
        // U+2026 is the ellipsis character, a single one and not three full stops.
        EXPECT_TRUE(cut->shownText().endsWith(QChar(0x2026))) << cut->shownText().toStdString();
        EXPECT_EQ(whole->shownText(), whole->fullText());
    }
    shot(QStringLiteral("long-citation"));
}

// Takes one conversation through its states: messages 0 and 1 are answered with citations, 2 and 3
// fail, and the retry fails with another code. Each part builds on the state the part before it
// left.
TEST_F(RagQaPanelTest, BubblesOfEachStateOfAnAnswer)
{
    build();
    shot(QStringLiteral("empty"));

    // Awaited: only the last answer bubble shows the indicator.
    ask(QStringLiteral("这场会议的主要结论是什么？"));
    drainEvents();
    ASSERT_NE(bubble(1), nullptr);
    EXPECT_TRUE(bubble(0)->isQuestion());
    auto* indicator = bubble(1)->findChild<RagThinkingIndicator*>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->label(), QStringLiteral("正在回顾会议内容"));
    EXPECT_FALSE(input()->isEnabled());
    EXPECT_FALSE(key(QStringLiteral("rag-send"))->isEnabled());
    EXPECT_TRUE(key<RagSendButton>(QStringLiteral("rag-send"))->isBusy());
    // 4 s after the question the controller moves from reviewing to searching. The same indicator
    // widget must take the new label, as the pointer from before is used.
    advance(4000);
    EXPECT_EQ(indicator->label(), QStringLiteral("正在检索相关片段"));
    shot(QStringLiteral("thinking"));

    // Streaming: the text with the typing cursor, nothing under it yet.
    const QList<RagCitation> cited{{"m-1", "产品周会"}, {"../m 2?x=1", "客户回访"}, {"m-3", "季度复盘"}};
    QString hits = QStringLiteral("[HITS: [");
    for (int i = 0; i < cited.size(); ++i) {
        hits += (i ? "," : "") + hitJson(cited[i].meetingId, cited[i].meetingTitle);
    }
    hits += "]]";
    answers().add(hits);
    answers().add(QStringLiteral("## 结论\n\n会议决定下周发布 [2]，"));
    // Together with the frame before, the markers are [2], [1], [2], [9]. With three hits this
    // gives chips for 2 and 1: the repeat adds none, 9 has no hit, and the third hit is not cited.
    answers().add(QStringLiteral("并按上次的安排 [1] 跟进 [2]，详见 [9]。"));
    drainEvents();
    EXPECT_EQ(bubble(1)->findChild<RagThinkingIndicator*>(), nullptr);
    auto* answerView = bubble(1)->findChild<RagAnswerView*>();
    ASSERT_NE(answerView, nullptr);
    EXPECT_TRUE(answerView->renderedMarkdown().endsWith(QChar(RagAnswerView::kTypingCursor)));
    // Badge, copy button and chips belong to a finished answer, so none of them may show while
    // text still comes.
    EXPECT_EQ(key(QStringLiteral("rag-ai-badge-1")), nullptr);
    EXPECT_EQ(key(QStringLiteral("rag-copy-1")), nullptr);
    EXPECT_TRUE(bubble(1)->findChildren<RagCitationChip*>().isEmpty());
    shot(QStringLiteral("streaming"));

    // Done: the badge, the copy button and the chips of the markers used, in their order.
    answers().add(QStringLiteral("[DONE]"));
    drainEvents();
    // The view of the streaming answer lives on in the finished bubble: the pointer taken before
    // [DONE] is still the one in use.
    EXPECT_FALSE(answerView->renderedMarkdown().contains(QChar(RagAnswerView::kTypingCursor)));
    EXPECT_NE(key(QStringLiteral("rag-ai-badge-1")), nullptr);
    EXPECT_EQ(key(QStringLiteral("rag-copy-1"))->toolTip(), QStringLiteral("复制回答"));
    QStringList chips;
    for (RagCitationChip* chip : bubble(1)->findChildren<RagCitationChip*>()) {
        chips << chip->objectName() + QLatin1Char(' ') + chip->fullText();
    }
    EXPECT_EQ(chips, (QStringList{"rag-cite-2 [2] 客户回访", "rag-cite-1 [1] 产品周会"}));
    EXPECT_TRUE(input()->isEnabled());
    shot(QStringLiteral("done-with-chips"));

    // A chip hands the cited meeting's id, as sent, to the host.
    click(key(QStringLiteral("rag-cite-2")));
    EXPECT_EQ(openedMeetings, QStringList{"../m 2?x=1"});

    // Failed with NETWORK_ERROR: the error row with the proxy hint and retry, no partial text.
    ask(QStringLiteral("再总结一次"));
    // Text that came before the error must not stay in the bubble, so some is sent first.
    answers().add(QStringLiteral("部分文字"));
    answers().add(QStringLiteral("[ERROR: NETWORK_ERROR|connect timeout]"));
    drainEvents();
    EXPECT_EQ(bubble(3)->content(), RagBubbleContent::error);
    EXPECT_EQ(bubble(3)->findChild<RagAnswerView*>(), nullptr);
    EXPECT_EQ(key<QLabel>(QStringLiteral("rag-error-3"))->text(),
              QStringLiteral("网络连接失败，请检查网络后重试"));
    // Plain text keeps any markup in an error's wording from being rendered.
    EXPECT_EQ(key<QLabel>(QStringLiteral("rag-error-3"))->textFormat(), Qt::PlainText);
    ASSERT_NE(key(QStringLiteral("rag-proxy-hint-3")), nullptr);
    ASSERT_NE(key(QStringLiteral("rag-retry-3")), nullptr);
    shot(QStringLiteral("error-with-proxy-hint"));
    click(key(QStringLiteral("rag-proxy-hint-3")));
    EXPECT_EQ(proxyOpened, 1);

    // Retry asks again; a failure with another code offers retry only.
    click(key(QStringLiteral("rag-retry-3")));
    drainEvents();
    // The retry sends the same question, and its answer takes the place of the failed one: the
    // checks below still find it at index 3.
    EXPECT_EQ(std::get<1>(answers().lastCall()), QStringLiteral("再总结一次"));
    answers().add(QStringLiteral("[ERROR: RATE_LIMITED|slow down]"));
    drainEvents();
    EXPECT_EQ(key(QStringLiteral("rag-proxy-hint-3")), nullptr);
    EXPECT_NE(key(QStringLiteral("rag-retry-3")), nullptr);
}

// Raw HTML tags stay visible as characters, while a Markdown image becomes an image with a fixed
// placeholder name in place of its address.
TEST_F(RagQaPanelTest, OutsideMarkupInAnAnswerIsShownAsTextAndLoadsNothing)
{
    build(QStringLiteral("m-1"),
          {question("HTML?"),
           answer(QStringLiteral(
               "<b>粗体</b> 与 <img src=\"file:///etc/hosts\"> 以及 ![图](file:///etc/passwd)"))});
    auto* view = bubble(1)->findChild<RagAnswerView*>();
    ASSERT_NE(view, nullptr);
    const QTextDocument* document = view->views().constLast()->document();
    const QString shown = document->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>粗体</b>"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("<img src=\"file:///etc/hosts\">"))) << shown.toStdString();
    QStringList images;
    // In a QTextDocument an image is a text fragment with an image format, so the walk over blocks
    // and fragments finds each one of the main text with its source name.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                images << it.fragment().charFormat().toImageFormat().name();
            }
        }
    }
    // Exactly one image: the Markdown one under the placeholder's name. The <img> tag stayed text
    // and adds none, and neither file address appears.
    EXPECT_EQ(images, QStringList{"norvale-ui:blocked-image"});
    ASSERT_NE(bubble(0)->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(bubble(0)->findChild<QLabel*>()->textFormat(), Qt::PlainText);
}

// An answer is split into blocks, one view for each. A block is settled once a blank line closes
// it and later text begins another; only the last view takes new text.
TEST_F(RagQaPanelTest, AStreamingAnswerRendersOnlyItsUnfinishedBlockAgain)
{
    build();
    ask();
    answers().add(QStringLiteral("第一段文字。\n\n第二段"));
    drainEvents();
    auto* view = bubble(1)->findChild<RagAnswerView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->views().size(), 2);
    kit::MarkdownView* settled = view->views().at(0);
    // A settled block keeps the blank line that closed it, so the blocks put together give back
    // the source text.
    EXPECT_EQ(settled->data(), QStringLiteral("第一段文字。\n\n"));
    // Inside a code fence a blank line settles nothing.
    answers().add(QStringLiteral("继续。\n\n```\ncode\n\nmore\n"));
    // Closes the code fence, then adds a list item whose indented line after a blank line still
    // belongs to it, so the list stays one block.
    answers().add(QStringLiteral("```\n\n- 列表\n\n  缩进的续行\n\n结尾"));
    showFrames();
    QStringList parts;
    for (kit::MarkdownView* part : view->views()) {
        parts << part->data();
    }
    // Five blocks: the text \"继续。\" completed the second paragraph, the fence kept its inner blank
    // line, and the typing cursor stands only at the end of the last, unfinished one.
    EXPECT_EQ(parts, (QStringList{"第一段文字。\n\n", "第二段继续。\n\n", "```\ncode\n\nmore\n```\n\n",
                                  "- 列表\n\n  缩进的续行\n\n", QStringLiteral("结尾") + QChar(u'▍')}));
    // The same pointer shows that the first view was kept and not replaced by an equal one.
    EXPECT_EQ(view->views().at(0), settled) << "a settled block is not rendered again";
    answers().add(QStringLiteral("[DONE]"));
    drainEvents();
    EXPECT_EQ(view->views().at(0), settled) << "the finished answer keeps the blocks it streamed into";
    EXPECT_EQ(view->renderedMarkdown(), last().content);
}

// A long answer streamed at the service's pace (10 characters every 20 ms): what a frame lays out
// again is the few lines being written, in one long paragraph as in many, so a frame costs what it
// adds. The cut paragraph reads as one: its lines follow each other at one line's height and none
// but the last ends short, also once the window is narrower; the end keeps what was laid out.
class RagQaLongAnswerTest : public RagQaPanelTest, public ::testing::WithParamInterface<bool> {};

// Runs twice: with one unbroken paragraph of about 6000 characters and with the same sentences
// split into paragraphs.
TEST_P(RagQaLongAnswerTest, EachFrameLaysOutOnlyTheLinesBeingWritten)
{
    const bool paragraphs = GetParam();
    const QString sentence = QStringLiteral("会议决定下周发布新版本，由产品组跟进客户反馈 [1]。");
    QString text;
    while (text.size() < 6000) {
        // Adds a break about each 200 characters. The sentence has 27, so the lengths 27, 54 ...
        // 189 pass without one, and at 216 the rest, 16, is below 27: the first paragraph has
        // eight sentences.
        if (paragraphs && text.size() % 200 < sentence.size() && !text.isEmpty()) {
            text += QStringLiteral("\n\n");
        }
        text += sentence;
    }
    build();
    ask();
    qsizetype longestLaidOut = 0;
    for (qsizetype at = 0; at < text.size(); at += 10) {
        answers().add(text.mid(at, 10));
        advance(20);
        auto* view = bubble(1)->findChild<RagAnswerView*>();
        ASSERT_NE(view, nullptr);
        // Keeps the greatest length the last view ever held. If that view took the whole answer,
        // this would grow to 6000 and more.
        longestLaidOut = std::max<qsizetype>(longestLaidOut, view->views().constLast()->data().size());
    }
    EXPECT_LT(longestLaidOut, 1800) << "the last view held the answer so far";

    auto* view = bubble(1)->findChild<RagAnswerView*>();
    // Compares each piece with the one after it. An ASSERT that fails in here leaves the lambda
    // only, and the test goes on.
    const auto expectSeamless = [&] {
        const QList<kit::MarkdownView*> views = view->views();
        for (qsizetype i = 0; i + 1 < views.size(); ++i) {
            const QTextDocument* piece = views.at(i)->document();
            const QTextLayout* lines = piece->lastBlock().layout();
            // The pitch below is the distance between the last two lines of the piece, so there
            // must be at least two.
            ASSERT_GT(lines->lineCount(), 1);
            const QTextLine lastLine = lines->lineAt(lines->lineCount() - 1);
            const QTextLine nextLine = views.at(i + 1)->document()->firstBlock().layout()->lineAt(0);
            // Each view has its own coordinates, so both lines are mapped into the window before
            // their heights are compared.
            const int lastTop =
                views.at(i)->browser()->viewport()->mapTo(window.get(), lastLine.position().toPoint()).y();
            const int nextTop = views.at(i + 1)
                                    ->browser()
                                    ->viewport()
                                    ->mapTo(window.get(), nextLine.position().toPoint())
                                    .y();
            // Within the paragraph, one line follows another at this pitch.
            const qreal pitch = lastLine.y() - lines->lineAt(lines->lineCount() - 2).y();
            // Any margin between two views would show as a gap larger than the pitch; one pixel is
            // allowed for rounding.
            EXPECT_NEAR(nextTop - lastTop, pitch, 1) << "piece " << i;
            // The last line of a piece must come within 30 px of the full text width, or the
            // reader would see the cut as the end of a paragraph.
            EXPECT_GT(lastLine.naturalTextWidth(), piece->textWidth() - 2 * 15)
                << "piece " << i << " ends short";
        }
    };
    if (!paragraphs) {
        // More than two views for a text without a blank line means that the paragraph itself was
        // cut, and more than once.
        EXPECT_GT(view->views().size(), 2) << "the paragraph was not cut";
        expectSeamless();
    }
    kit::MarkdownView* first = view->views().constFirst();
    answers().add(QStringLiteral("[DONE]"));
    drainEvents();
    EXPECT_EQ(view->renderedMarkdown(), text);
    EXPECT_EQ(view->views().constFirst(), first) << "the end rendered the answer whole again";
    // The end must not join the pieces either: the last view stays as short as it was held while
    // streaming.
    EXPECT_LT(view->views().constLast()->data().size(), 1800);
    shot(paragraphs ? QStringLiteral("long-answer-paragraphs") : QStringLiteral("long-answer-one-paragraph"));

    // A narrower window breaks the lines at other places, so pieces that ended with a full line at
    // the old width are checked again at the new one.
    window->resize(window->width() - 137, window->height());
    drainEvents();
    EXPECT_EQ(view->renderedMarkdown(), text);
    if (!paragraphs) {
        expectSeamless();
    }
}

// false and true become the suffixes OneParagraph and Paragraphs in the test names, so a failure
// tells which text it was.
INSTANTIATE_TEST_SUITE_P(Answers, RagQaLongAnswerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Paragraphs") : std::string("OneParagraph");
                         });

// Each frame of an answer is painted once, laid out as the frame leaves it: the height a new line
// adds, a paragraph the frame settles and the footer of the finished answer are laid out up to the
// list at once, not one level of widgets a turn of the event loop with the window painted between.
TEST_F(RagQaPanelTest, AFrameOfAnAnswerIsPaintedOnceLaidOut)
{
    struct PaintCount : QObject {
        QHash<QObject*, int> paints;
        // Installed on the application, the filter sees the events of the widgets in the window.
        // It counts paints only of direct children of a MarkdownBrowser, such as its viewport, and
        // returns false so that each event goes on to its widget.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && qobject_cast<kit::MarkdownBrowser*>(watched->parent())) {
                ++paints[watched];
            }
            return false;
        }
        // The highest count of a single widget, or 0 when nothing was painted. Comparing it with 1
        // therefore asks for two things: something was painted, and no widget twice.
        int most() const
        {
            int most = 0;
            for (const int count : paints) {
                most = std::max(most, count);
            }
            return most;
        }
    };
    build();
    ask();
    answers().add(QStringLiteral("会议决定下周发布新版本。"));
    showFrames();
    // The first text is shown and painted before the counting starts, so the setting up of the
    // bubble does not count.
    drainEvents(10);
    struct Step {
        const char* name;
        QString frame;
    };
    const std::vector<Step> steps{
        {"a frame that adds lines", QStringLiteral("由产品组跟进客户反馈 [1]，").repeated(8)},
        {"a frame that settles a paragraph", QStringLiteral("\n\n第二段")},
        {"the finished answer", QStringLiteral("[DONE]")},
    };
    PaintCount count;
    qApp->installEventFilter(&count);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        auto* view = bubble(1)->findChild<RagAnswerView*>();
        ASSERT_NE(view, nullptr);
        const int height = bubble(1)->height();
        // Cleared for each step, so that the paints of the step before are not added to this
        // one's.
        count.paints.clear();
        answers().add(step.frame);
        showFrames();
        drainEvents(10);
        // Without a change of height there would be no new layout, and a single paint would prove
        // nothing.
        EXPECT_NE(bubble(1)->height(), height) << "the frame did not change the bubble's height";
        EXPECT_EQ(count.most(), 1);
        for (kit::MarkdownView* part : view->views()) {
            EXPECT_TRUE(part->isVisible());
        }
    }
    qApp->removeEventFilter(&count);
}

TEST_F(RagQaPanelTest, TheListFollowsAGrowingAnswerOnlyNearItsEnd)
{
    build(QStringLiteral("m-1"), longConversation(12));
    EXPECT_TRUE(panel->initialScrollDone());
    // Enough room to scroll 200 px up below and still be well away from the top.
    ASSERT_GT(scrollBar()->maximum(), 400);
    EXPECT_EQ(scrollBar()->value(), scrollBar()->maximum()) << "a session opens at its latest message";

    // A question of four lines, sent from the end, is followed although it adds far more than 120 px.
    ask(QStringLiteral("新问题第一行\n第二行\n第三行，这一行很长很长很长很长很长很长很长很长很长很长很长很长"
                       "很长很长很长很长很长很长很长很长很长很长很长很长很长\n第四行"));
    drainEvents();
    EXPECT_EQ(scrollBar()->value(), scrollBar()->maximum());
    answers().add(QStringLiteral("开始"));
    showFrames();
    EXPECT_EQ(scrollBar()->value(), scrollBar()->maximum());

    // Sets the distance from the end before the next text comes: 200 px is too far for the list to
    // follow, 100 px further down is near enough.
    scrollBar()->setValue(scrollBar()->maximum() - 200);
    const int away = scrollBar()->value();
    answers().add(QStringLiteral("，继续") + QStringLiteral("很长的一句话，").repeated(40));
    showFrames();
    // The text made the list longer, but the position counted from the top is the same, so what
    // the user reads does not move.
    EXPECT_EQ(scrollBar()->value(), away) << "200 px above the end the list stays put";

    scrollBar()->setValue(scrollBar()->maximum() - 100);
    answers().add(QStringLiteral("，再继续") + QStringLiteral("又一句很长的话，").repeated(40));
    showFrames();
    EXPECT_EQ(scrollBar()->value(), scrollBar()->maximum()) << "within 100 px it follows";
    shot(QStringLiteral("following"));
}

// When the answer is done its badge, copy button and cited meetings grow the list below it: a list at
// its end keeps the finished answer's end in view, and the next question and answer too.
TEST_F(RagQaPanelTest, AListAtItsEndStaysThereWhenAnAnswerCompletes)
{
    // 16 messages, so the first round's answer has index 17 and the second's 19.
    build(QStringLiteral("m-1"), longConversation(8));
    ASSERT_TRUE(atEnd());
    // The second round shows that the list still follows after an answer was completed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ask(QStringLiteral("这场会议定了什么？"));
        answers().add(QStringLiteral("[HITS: [") + hitJson("m-1", "产品周会") + "," +
                      hitJson("m-2", "客户回访") + "]]");
        answers().add(QStringLiteral("会议决定下周发布 [1]，客户回访见 [2]。"));
        showFrames();
        ASSERT_TRUE(atEnd());
        // The end while streaming, to compare with: if the footer added no height, staying at the
        // end would prove nothing.
        const int streamingEnd = scrollBar()->maximum();
        answers().add(QStringLiteral("[DONE]"));
        drainEvents();
        const int index = static_cast<int>(state().messages.size()) - 1;
        ASSERT_NE(key(QStringLiteral("rag-cite-2")), nullptr);
        EXPECT_GT(scrollBar()->maximum(), streamingEnd) << "the footer and the chips grew the list";
        EXPECT_TRUE(atEnd());
        // The chips, the last thing of the list, are inside the viewport.
        QWidget* chips = key(QStringLiteral("rag-cites-%1").arg(index));
        ASSERT_NE(chips, nullptr);
        // Mapped into the viewport, so that the check covers what is really in view and not just
        // the scroll bar's value.
        const QRect shown =
            QRect(chips->mapTo(panel->messageList()->viewport(), QPoint(0, 0)), chips->size());
        EXPECT_TRUE(panel->messageList()->viewport()->rect().contains(shown));
    }
    shot(QStringLiteral("completed-at-end"));
}

// Resizing the window lays the bubbles out again at the new width, and a list at its end stays there.
TEST_F(RagQaPanelTest, AWindowResizedRelaysTheBubblesAndKeepsTheEnd)
{
    build(QStringLiteral("m-1"), longConversation(10));
    ASSERT_TRUE(atEnd());
    // Wider, then much narrower, then back to the first width, so the text gets both fewer and
    // more lines than before.
    for (const int width : {1100, 420, 760}) {
        SCOPED_TRACE(width);
        window->resize(width, 640);
        drainEvents();
        // An answer takes the whole width allowed, while a question may be narrower when its text
        // is short.
        EXPECT_EQ(bubble(1)->width(), answerWidth());
        EXPECT_LE(bubble(0)->width(), answerWidth());
        auto* question = bubble(0)->findChild<QLabel*>();
        ASSERT_NE(question, nullptr);
        // heightForWidth is the height the wrapped text needs at this width. A label lower than
        // that would cut off its last lines.
        EXPECT_GE(question->height(), question->heightForWidth(question->width()));
        EXPECT_TRUE(atEnd());
    }
}

// A streaming answer renders at most once a display frame, with all the text that came meanwhile;
// its first text and its end are shown at once.
TEST_F(RagQaPanelTest, FramesWithinOneDisplayFrameAreRenderedTogether)
{
    build();
    ask();
    answers().add(QStringLiteral("第一"));
    drainEvents();
    auto* view = bubble(1)->findChild<RagAnswerView*>();
    ASSERT_NE(view, nullptr);
    const QString cursor(RagAnswerView::kTypingCursor);
    EXPECT_EQ(view->renderedMarkdown(), QStringLiteral("第一") + cursor) << "the first text at once";

    // Counts the renders of the last view's document so far, to show below that plain words are
    // added without another one.
    const int renders = view->views().constLast()->renderCount();
    for (int i = 0; i < 20; ++i) {
        answers().add(QStringLiteral("字"));
    }
    // Handling events does not move the virtual clock, so the twenty frames are in but their
    // display frame is not due yet.
    drainEvents();
    EXPECT_EQ(view->renderedMarkdown(), QStringLiteral("第一") + cursor);
    // One millisecond before the display frame the text still waits; the next millisecond shows
    // all twenty characters together.
    advance(RagAnswerView::kFrameMs - 1);
    EXPECT_TRUE(view->renderDue());
    advance(1);
    EXPECT_FALSE(view->renderDue());
    EXPECT_EQ(view->renderedMarkdown(), QStringLiteral("第一") + QStringLiteral("字").repeated(20) + cursor);
    EXPECT_EQ(view->views().constLast()->renderCount(), renders) << "plain words are put into the document";

    answers().add(QStringLiteral("。"));
    // The clock stands still from here on, so the last character can only have been shown by the
    // end of the answer itself.
    answers().add(QStringLiteral("[DONE]"));
    drainEvents();
    EXPECT_FALSE(view->renderDue());
    EXPECT_EQ(view->renderedMarkdown(), QStringLiteral("第一") + QStringLiteral("字").repeated(20) + "。")
        << "the finished answer at once";
}

// Spinning indicators wake the UI thread many times a second: each turns only while it is shown
// and its work goes on.
TEST_F(RagQaPanelTest, IndicatorsTurnOnlyWhileShownAndBusy)
{
    // Looks through the animations of the widget and of all its descendants, so calling it on the
    // panel covers each indicator in it.
    const auto turning = [](QWidget* widget) {
        for (QVariantAnimation* animation : widget->findChildren<QVariantAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                return true;
            }
        }
        return false;
    };
    build(QStringLiteral("m-1"), {question("Q"), answer("A")});
    QWidget* ring = key(QStringLiteral("rag-loading"));
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(turning(ring)) << "the history is there";

    // Set before the session changes, so that its load is the one held back and the ring has
    // something to wait for.
    history().holdOnce();
    panel->setSession(QStringLiteral("m-2"), QStringLiteral("current"));
    ASSERT_TRUE(runUntil([&] { return state().loading; }));
    drainEvents();
    EXPECT_TRUE(turning(ring));
    // Hiding the panel hides the ring with it while the load goes on; showing it again must set
    // the ring turning again.
    panel->hide();
    EXPECT_FALSE(turning(ring)) << "hidden while the history loads";
    panel->show();
    EXPECT_TRUE(turning(ring));
    // Lets the first held load return with an empty history, so the question asked below is
    // message 0 and its answer message 1.
    history().release(0, {});
    ASSERT_TRUE(runUntil([&] { return !state().loading; }));
    drainEvents();
    EXPECT_FALSE(turning(ring));

    ask();
    drainEvents();
    auto* indicator = bubble(1)->findChild<RagThinkingIndicator*>();
    QWidget* send = key(QStringLiteral("rag-send"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(turning(indicator));
    EXPECT_TRUE(turning(send));
    panel->hide();
    EXPECT_FALSE(turning(indicator));
    EXPECT_FALSE(turning(send));
    panel->show();
    EXPECT_TRUE(turning(indicator));
    EXPECT_TRUE(turning(send));
    answers().add(QStringLiteral("答"));
    answers().add(QStringLiteral("[DONE]"));
    drainEvents();
    EXPECT_FALSE(turning(send)) << "the answer is done";
    // Asked of the whole panel: with the answer done, no animation in it is left running.
    EXPECT_FALSE(turning(panel));
}

TEST_F(RagQaPanelTest, CopyingAnAnswer)
{
    build(QStringLiteral("m-1"), {question("Q"), answer("会议决定下周发布。")});
    click(key(QStringLiteral("rag-copy-1")));
    // The copied text is the answer, a blank line and the notice that it was generated by AI.
    EXPECT_EQ(clipboard->texts, QStringList{"会议决定下周发布。\n\n——本回答由 AI 生成，仅供参考。"});
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_EQ(snackBar()->message(), QStringLiteral("已复制到剪贴板"));
    EXPECT_EQ(snackBar()->type(), kit::AppSnackBarType::success);
    // Put away so that the message checked after the second click cannot be the first one.
    kit::SnackBarMessenger::of(window.get())->hideCurrent();

    // Kept to show that a failed copy changes nothing in the conversation; it is only logged and
    // reported.
    const RagQaState before = state();
    clipboard->failure = QStringLiteral("clipboard busy");
    click(key(QStringLiteral("rag-copy-1")));
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_EQ(snackBar()->message(), QStringLiteral("复制失败，请重试"));
    EXPECT_EQ(snackBar()->type(), kit::AppSnackBarType::error);
    EXPECT_EQ(log.problems(), QStringList{"error rag_qa | copyAnswer failed: clipboard busy"});
    EXPECT_EQ(state(), before);
}

TEST_F(RagQaPanelTest, TheEmptyViewOfEachScope)
{
    const struct {
        QString scope;
        QString line;
        QString hint;
        QStringList examples;
    } cases[] = {
        {"current",
         "结合本场转写与历史会议检索",
         "向会议提问...",
         {"这场会议的主要结论是什么？", "有哪些行动项和负责人？", "上次会议对这个问题是怎么定的？"}},
        {"recent",
         "跨所有历史会议检索，直接提问即可；想聚焦某一场，进入该会议后提问",
         "向所有会议提问...",
         {"最近一次会议定了哪些事项？", "各项目待办事项汇总", "客户反馈里反复出现的问题"}},
    };
    build(QStringLiteral("topic-1"));
    int session = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope.toStdString());
        // The counter gives topic-2 and topic-3, so each scope opens a session other than the one
        // already shown.
        panel->setSession(QStringLiteral("topic-%1").arg(++session + 1), c.scope);
        ASSERT_TRUE(runUntil([&] { return !state().loading; }));
        drainEvents();
        ASSERT_TRUE(key(QStringLiteral("rag-empty"))->isVisible());
        EXPECT_FALSE(panel->messageList()->isVisible());
        EXPECT_EQ(key<QLabel>(QStringLiteral("rag-empty-line"))->text(), c.line);
        EXPECT_EQ(input()->placeholderText(), c.hint);
        for (const QString& example : c.examples) {
            // The example's full text is part of its key, so finding the widget also checks the
            // wording.
            EXPECT_NE(key(QStringLiteral("rag-example-") + example), nullptr) << example.toStdString();
        }
    }
    shot(QStringLiteral("empty-recent"));

    // An example is sent as it is and empties the field.
    input()->setPlainText(QStringLiteral("写了一半"));
    click(key(QStringLiteral("rag-example-各项目待办事项汇总")));
    drainEvents();
    EXPECT_EQ(std::get<1>(answers().lastCall()), QStringLiteral("各项目待办事项汇总"));
    EXPECT_TRUE(input()->toPlainText().isEmpty());
}

// The messages of the old session go as soon as the new one starts to load, and the empty view
// must not flash up before it is known whether there are any.
TEST_F(RagQaPanelTest, WhileASessionLoadsOnlyTheProgressIndicatorShows)
{
    build(QStringLiteral("m-1"), {question("Q"), answer("A")});
    history().holdOnce();
    panel->setSession(QStringLiteral("m-2"), QStringLiteral("current"));
    ASSERT_TRUE(runUntil([&] { return state().loading; }));
    drainEvents();
    // A change of session takes the mark back; it is set again once the loaded messages were
    // scrolled to their end.
    EXPECT_FALSE(panel->initialScrollDone());
    EXPECT_TRUE(key(QStringLiteral("rag-loading"))->isVisible());
    EXPECT_FALSE(key(QStringLiteral("rag-empty"))->isVisible());
    EXPECT_EQ(bubble(0), nullptr);
    EXPECT_FALSE(input()->isEnabled());
    history().release(0, longConversation(10));
    ASSERT_TRUE(runUntil([&] { return !state().loading; }));
    drainEvents();
    EXPECT_FALSE(key(QStringLiteral("rag-loading"))->isVisible());
    EXPECT_TRUE(panel->initialScrollDone());
    EXPECT_EQ(scrollBar()->value(), scrollBar()->maximum());
}

TEST_F(RagQaPanelTest, TheDeepThinkingSwitch)
{
    build();
    EXPECT_FALSE(key(QStringLiteral("rag-thinking-hint"))->isVisible());
    click(key(QStringLiteral("rag-thinking-toggle")));
    drainEvents();
    EXPECT_TRUE(state().thinkingEnabled);
    EXPECT_TRUE(key(QStringLiteral("rag-thinking-hint"))->isVisible());
    // The switch is also stored in the core's configuration, where \"1\" stands for on.
    EXPECT_EQ(fake->on(&core::ApiPort::configSet).lastCall(),
              std::make_tuple(QStringLiteral("rag_thinking"), QStringLiteral("1")));
    ask();
    // Unlike the field and the send button, the switch stays usable while an answer is under way.
    EXPECT_TRUE(key(QStringLiteral("rag-thinking-toggle"))->isEnabled()) << "also while an answer streams";
}

TEST_F(RagQaPanelTest, APanelGoneBeforeItsSessionLoadedLeavesNothingBehind)
{
    // Holds the load back, so that the panel can be deleted while its request is still open.
    history().hold();
    auto* doomed = new RagQaPanel(QStringLiteral("m-1"), QStringLiteral("current"), {}, window.get());
    ASSERT_TRUE(runUntil([&] { return state().loading; }));
    // Deleting a child widget directly also takes it out of its window, so the window does not
    // delete it again.
    delete doomed;
    history().release(0, {question("Q")});
    drainEvents();
    // The question and a placeholder: the reply came after the panel was gone, and the controller
    // still took it in and began to wait for the answer.
    EXPECT_EQ(state().messages.size(), 2) << "the controller lives on";
    // Runs that wait through its 5 s polls, the give-up at 120 s and several 30 s polls. Each
    // changes or may change the state, and none may reach the deleted panel.
    advance(300 * 1000);
}
