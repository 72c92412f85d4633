// The common-terms editor: how a commit splits, checks and keeps what it rejects, the list limits,
// deleting chips, and taking over a new list from the parent.
#include "kit/widgets/terms_editor.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

using namespace norvale;
using namespace norvale::kit;
using namespace norvale::kit;
using norvale::test::findByKey;

namespace {

// Gives T0, T1 and so on, none twice. Even T59 has only three characters, so none is refused for
// its length, and a count of 0 gives an empty list.
QStringList numberedTerms(int count)
{
    QStringList terms;
    for (int i = 0; i < count; ++i) {
        terms << QStringLiteral("T%1").arg(i);
    }
    return terms;
}

// Builds the editor on demand, since each test starts from its own list. Call make() first: until
// then editor is null and the lookups have no editor to find.
class TermsEditorTest : public ::testing::Test {
protected:
    std::unique_ptr<QWidget> window = test::themedWindow(640, 480);
    // One entry for each reported change, each holding the whole list as it was then.
    std::vector<QStringList> changes;
    TermsEditor* editor = nullptr;

    // The window owns the editor. A test that calls this twice deletes the first editor before, or
    // the lookups by key, which start at the window, could find the old one's widgets.
    void make(const QStringList& terms = {})
    {
        editor = new TermsEditor(
            terms, [this](QStringList list) { changes.push_back(list); }, QStringLiteral("bg-terms"),
            window.get());
        editor->resize(600, 400);
        editor->show();
    }
    QLineEdit* input() { return findByKey<QLineEdit>(window.get(), QStringLiteral("bg-terms")); }
    // Types (or pastes) `text` at the cursor as the user would, then lets the queued commit run.
    void type(const QString& text)
    {
        input()->insert(text);
        test::drainEvents();
    }
    // Gives an empty string both when the label is missing and when it is hidden, so a leftover
    // text in a hidden label does not count. isVisibleTo asks about the label within the window,
    // whether or not the window itself is on screen.
    QString error()
    {
        auto* label = findByKey<QLabel>(window.get(), QStringLiteral("terms-error"));
        return label != nullptr && label->isVisibleTo(window.get()) ? label->text() : QString();
    }
};

} // namespace

// One paste of three parts: the first two are added, the third repeats the first and stays in the
// input. The whole paste is one commit, so it reports one change and not two.
TEST_F(TermsEditorTest, PastedListAddsNewTermsAndKeepsTheRepeatInTheInput)
{
    make();
    type(QStringLiteral("张总，AI、张总"));
    EXPECT_EQ(editor->terms(), (QStringList{QStringLiteral("张总"), QStringLiteral("AI")}));
    EXPECT_EQ(error(), QStringLiteral("「张总」已添加，已自动去重"));
    EXPECT_EQ(input()->text(), QStringLiteral("张总"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), editor->terms());
    EXPECT_NE(findByKey(window.get(), QStringLiteral("terms-chip-张总")), nullptr);
    EXPECT_NE(findByKey(window.get(), QStringLiteral("terms-chip-AI")), nullptr);
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("terms-counter"))->text(),
              QStringLiteral("2 / 60"));
}

// Each row gives the starting list and the input, then the list, message and input text expected
// after one commit.
TEST_F(TermsEditorTest, EachPartIsCheckedAgainstTheGrowingList)
{
    struct Case {
        const char* what;
        QStringList start;
        QString input;
        QStringList terms;
        QString error;
        QString left;
    };
    // Five ideographs are the longest term allowed and six the shortest one refused, so the pair
    // marks the limit.
    const QString five = QStringLiteral("汉").repeated(5);
    const QString six = QStringLiteral("汉").repeated(6);
    // In the row with joined parts the list starts with A. The input splits into A, six ideographs
    // and B: A is a repeat, the six are too long, B is taken. The two refused parts go back joined
    // by 、 and the message is that of the later one. In the last row X makes 59 into 60, so Y is
    // refused within the same commit.
    const std::vector<Case> cases = {
        {"5 ideographs fit", {}, five, {five}, QString(), QString()},
        {"6 ideographs are too long",
         {},
         six,
         {},
         QStringLiteral("「%1」太长：术语限 5 个汉字或 10 个字母以内").arg(six),
         six},
        {"10 letters fit",
         {},
         QStringLiteral("abcdefghij"),
         {QStringLiteral("abcdefghij")},
         QString(),
         QString()},
        {"repeat within one input",
         {},
         QStringLiteral("KPI;KPI"),
         {QStringLiteral("KPI")},
         QStringLiteral("「KPI」已添加，已自动去重"),
         QStringLiteral("KPI")},
        {"rejected parts joined, last message shown",
         {QStringLiteral("A")},
         QStringLiteral("A\n") + six + QStringLiteral("；B"),
         {QStringLiteral("A"), QStringLiteral("B")},
         QStringLiteral("「%1」太长：术语限 5 个汉字或 10 个字母以内").arg(six),
         QStringLiteral("A、") + six},
        {"parts trimmed, empty ones dropped",
         {},
         QStringLiteral("  OKR  ,, ，  "),
         {QStringLiteral("OKR")},
         QString(),
         QString()},
        {"the 61st term is refused", numberedTerms(60), QStringLiteral("新词"), numberedTerms(60),
         QStringLiteral("最多添加 60 个术语"), QStringLiteral("新词")},
        {"the 60th is still taken", numberedTerms(59), QStringLiteral("X,Y"),
         numberedTerms(59) << QStringLiteral("X"), QStringLiteral("最多添加 60 个术语"), QStringLiteral("Y")},
    };
    for (const auto& c : cases) {
        make(c.start);
        input()->setText(c.input);
        // The commit happens within click(), so the results are read without running events.
        findByKey<QPushButton>(editor, QStringLiteral("terms-add"))->click();
        EXPECT_EQ(editor->terms(), c.terms) << c.what;
        EXPECT_EQ(error(), c.error) << c.what;
        EXPECT_EQ(input()->text(), c.left) << c.what;
        // The next row builds its editor on the same window, so this one has to go first.
        delete editor;
        changes.clear();
    }
}

TEST_F(TermsEditorTest, EnterCommitsAndTheInputKeepsTheFocus)
{
    make();
    input()->setFocus();
    input()->setText(QStringLiteral("SaaS"));
    test::pressKey(input(), Qt::Key_Return);
    EXPECT_EQ(editor->terms(), QStringList{QStringLiteral("SaaS")});
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_TRUE(input()->hasFocus());

    // Nothing to commit: no change, no message.
    test::pressKey(input(), Qt::Key_Return);
    // Only a separator and blanks, so no term is left after splitting. The changes stay at the one
    // from SaaS.
    input()->setText(QStringLiteral(" 、 "));
    findByKey<QPushButton>(editor, QStringLiteral("terms-add"))->click();
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(error().isEmpty());
}

// The separator is what sets off the commit. The second call puts it behind the text already
// there, so the input holds 项目、 and the finished part becomes a term.
TEST_F(TermsEditorTest, TypingWithoutASeparatorWaitsForEnter)
{
    make();
    type(QStringLiteral("项目"));
    EXPECT_TRUE(editor->terms().isEmpty());
    type(QStringLiteral("、"));
    EXPECT_EQ(editor->terms(), QStringList{QStringLiteral("项目")});
    EXPECT_TRUE(input()->text().isEmpty());
}

TEST_F(TermsEditorTest, DeletingAChipRemovesTheTermAndClearsTheError)
{
    make({QStringLiteral("A"), QStringLiteral("B")});
    // A is already in the list, so this sets the message but reports no change. The single entry
    // expected in changes further down is therefore the deletion's.
    type(QStringLiteral("A,"));
    ASSERT_FALSE(error().isEmpty());
    QWidget* chip = findByKey(window.get(), QStringLiteral("terms-chip-A"));
    ASSERT_NE(chip, nullptr);
    auto* remove = chip->findChild<QToolButton*>();
    EXPECT_EQ(remove->toolTip(), QStringLiteral("删除"));
    remove->click();
    // The chip is looked up again only after events have run, as widgets may be removed with a
    // delay.
    test::drainEvents();
    EXPECT_EQ(editor->terms(), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(error().isEmpty());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(findByKey(window.get(), QStringLiteral("terms-chip-A")), nullptr);

    // Deletes the last term. With an empty list the area for the chips is hidden and not just left
    // empty.
    findByKey(window.get(), QStringLiteral("terms-chip-B"))->findChild<QToolButton*>()->click();
    test::drainEvents();
    EXPECT_FALSE(findByKey(window.get(), QStringLiteral("terms-chips"))->isVisibleTo(window.get()));
}

// By keyboard: Tab goes from the input to the add button, through each chip's delete button in
// order and then on past the editor; Enter on a delete button removes that chip and the focus stays in the
// list.
TEST_F(TermsEditorTest, TabGoesThroughTheChipsAndDeletingOneKeepsTheFocusInTheList)
{
    auto* column = new QVBoxLayout(window.get());
    make({QStringLiteral("A")});
    column->addWidget(editor);
    // Created before the chips of B and C. Qt's default Tab order follows creation and would put
    // those two behind this button, so the expected stops need the editor to arrange the order
    // itself.
    auto* after = new QPushButton(QStringLiteral("完成"), window.get());
    column->addWidget(after);
    window->show();
    test::drainEvents();
    input()->setFocus(Qt::TabFocusReason);
    type(QStringLiteral("B、C、"));
    ASSERT_EQ(editor->terms(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

    // Looks the button up anew each time, so no pointer to a deleted chip is kept. Gives null once
    // the chip is gone, which the deletions below rely on.
    const auto removeOf = [this](const char* term) {
        QWidget* chip = findByKey(window.get(), QStringLiteral("terms-chip-") + QString::fromLatin1(term));
        return chip != nullptr ? chip->findChild<QToolButton*>() : nullptr;
    };
    QStringList stops;
    // Five presses for the five stops: the add button, three chips and the button after the
    // editor.
    for (int i = 0; i < 5; ++i) {
        test::pressKey(QApplication::focusWidget(), Qt::Key_Tab, QStringLiteral("\t"));
        QWidget* now = QApplication::focusWidget();
        // The add button has no branch of its own and is recorded by its object name, terms-add.
        // An unexpected stop is recorded the same way, so a failure shows where the focus went.
        stops << (now == after           ? QStringLiteral("after")
                  : now == removeOf("A") ? QStringLiteral("A")
                  : now == removeOf("B") ? QStringLiteral("B")
                  : now == removeOf("C") ? QStringLiteral("C")
                  : now == input()       ? QStringLiteral("input")
                                         : (now != nullptr ? now->objectName() : QStringLiteral("(none)")));
    }
    EXPECT_EQ(stops, (QStringList{QStringLiteral("terms-add"), QStringLiteral("A"), QStringLiteral("B"),
                                  QStringLiteral("C"), QStringLiteral("after")}));

    // Run in order on A, B, C, each row on what the last one left. After B the focus goes to the
    // next chip, C. C is then the last, so it goes back to A. After A no chip is left and the
    // input takes it.
    const struct {
        const char* pressed;
        const char* focusedAfter; // nullptr: the input
    } deletions[] = {{"B", "C"}, {"C", "A"}, {"A", nullptr}};
    for (const auto& d : deletions) {
        SCOPED_TRACE(d.pressed);
        QToolButton* remove = removeOf(d.pressed);
        ASSERT_NE(remove, nullptr);
        remove->setFocus(Qt::TabFocusReason);
        test::pressKey(remove, Qt::Key_Space, QStringLiteral(" "));
        test::drainEvents();
        EXPECT_EQ(removeOf(d.pressed), nullptr);
        EXPECT_EQ(QApplication::focusWidget(),
                  d.focusedAfter != nullptr ? static_cast<QWidget*>(removeOf(d.focusedAfter)) : input());
    }
}

// The first new list replaces A and B, as the user has changed nothing yet. Once D is typed the
// user's list wins, and E is ignored.
TEST_F(TermsEditorTest, ParentListIsTakenOverOnlyWhileTheUserChangedNothing)
{
    make({QStringLiteral("A"), QStringLiteral("B")});
    editor->setTerms({QStringLiteral("C")});
    EXPECT_EQ(editor->terms(), QStringList{QStringLiteral("C")});

    type(QStringLiteral("D;"));
    EXPECT_EQ(editor->terms(), (QStringList{QStringLiteral("C"), QStringLiteral("D")}));
    editor->setTerms({QStringLiteral("E")});
    EXPECT_EQ(editor->terms(), (QStringList{QStringLiteral("C"), QStringLiteral("D")}));
    // The one change is the typed D; a list set by the parent is not reported back to it.
    EXPECT_TRUE(changes.size() == 1u);
}

// A repeat in the starting list is dropped and the first occurrence keeps its place: A, B, A
// becomes A, B.
TEST_F(TermsEditorTest, StartsWithoutRepeatsAndTheChipsAreaScrollsBeyond132)
{
    make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")});
    EXPECT_EQ(editor->terms(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    delete editor;

    make(numberedTerms(60));
    // The heights below are right only after the layout has run.
    test::drainEvents();
    auto* chips = findByKey<QScrollArea>(window.get(), QStringLiteral("terms-chips"));
    ASSERT_NE(chips, nullptr);
    EXPECT_LE(chips->height(), 132);
    // The content is taller than the area that shows it, so the rest is reached by scrolling.
    EXPECT_GT(chips->widget()->height(), chips->height());
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("terms-counter"))->text(),
              QStringLiteral("60 / 60"));
}

TEST(UiTermsEditorChips, TheChipsAreaGrowsToShowEveryChipWhole)
{
    // As the onboarding step holds it: in a column of a narrow card.
    auto window = test::themedWindow(480, 640);
    auto* column = new QVBoxLayout(window.get());
    // The change callback is empty here, and the commits below still have to change the list.
    auto* editor = new TermsEditor({}, {}, QStringLiteral("bg-terms"), window.get());
    column->addWidget(editor);
    column->addStretch(1);
    test::drainEvents();
    auto* chips = findByKey<QScrollArea>(window.get(), QStringLiteral("terms-chips"));
    ASSERT_NE(chips, nullptr);
    // True once each chip lies fully inside the visible part of the area and there are as many
    // chips as terms. The count matters: without it, an area whose chips are not there yet would
    // pass.
    const auto allWhole = [&] {
        const QList<QFrame*> shown = chips->widget()->findChildren<QFrame*>();
        int whole = 0;
        for (const QFrame* chip : shown) {
            // Other frames, and chips without an object name, are skipped, so they neither fail
            // the check nor add to the count.
            if (!chip->property("termChip").toBool() || chip->objectName().isEmpty()) {
                continue;
            }
            // Mapped to the viewport, so a chip that is scrolled out of view or cut off by a low
            // area is not contained.
            const QRect inViewport(chip->mapTo(chips->viewport(), QPoint(0, 0)), chip->size());
            if (!chips->viewport()->rect().contains(inViewport)) {
                return false;
            }
            ++whole;
        }
        return whole == editor->terms().size();
    };
    // One term, then more that still fit one row, then enough for a second row.
    for (const QString& typed : {QStringLiteral("张总"), QStringLiteral("AI、KPI"),
                                 QStringLiteral("项目甲、项目乙、行业词、缩写")}) {
        SCOPED_TRACE(typed.toStdString());
        editor->input()->setText(typed);
        // Commits directly, which the first text needs as it has no separator. The terms add up
        // over the loop: 1, then 3, then 7.
        editor->commitTerms();
        // Waits instead of checking at once, since the area may take several rounds of events to
        // reach its new height.
        EXPECT_TRUE(test::runUntil(allWhole)) << "height " << chips->height();
    }
    // The area may grow to fit its chips, but the limit still holds.
    EXPECT_LE(chips->height(), 132);
    test::saveScreen(window.get(), QStringLiteral("terms-editor-after-adding"));
}

// Calls the rules without an editor. The input covers the half and full width commas and
// semicolons, the 、 and both kinds of line end. The \r\n leaves no empty part between g and h.
TEST(UiTermsRules, SplitAndValidate)
{
    EXPECT_EQ(
        splitTerms(QStringLiteral("a,b，c、d；e;f\ng\r\nh")),
        (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                     QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h")}));
    EXPECT_TRUE(splitTerms(QStringLiteral(" , ")).isEmpty());
    EXPECT_EQ(validateTerm(QString(), {}), QStringLiteral("术语不能为空"));
    // A refused term gives the message to show, with the term in it; an accepted one gives
    // nullopt.
    EXPECT_EQ(validateTerm(QStringLiteral("a"), {QStringLiteral("a")}),
              QStringLiteral("「a」已添加，已自动去重"));
    EXPECT_EQ(validateTerm(QStringLiteral("A"), {QStringLiteral("a")}), std::nullopt); // exact match only
}
