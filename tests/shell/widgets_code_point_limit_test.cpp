// The code-point limiter: emoji count once and are never cut in half, typed and pasted text alike,
// in single-line and multi-line editors.
#include "shell/ui/widgets/code_point_limit_formatter.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <vector>

using namespace norvale::shell;

namespace {

// This emoji lies above U+FFFF, so a QString holds it as a surrogate pair: size() and cursor
// positions count two for it, the limit counts one.
const QString kEmoji = QString::fromUtf8("😀");

} // namespace

TEST(UiCodePointLimit, TextIsCutToItsFirstCodePoints)
{
    struct Case {
        const char* what;
        QString text;
        QString result;
    };
    // The mixed case has 49 + 2 = 51 code points in 53 UTF-16 units. The expected result keeps 50
    // code points in 51 units; a cut at 50 units would split the first emoji. In the lone
    // surrogate case 49 letters and the unpaired half make 50, so the "b" goes.
    const std::vector<Case> cases = {
        {"51 letters", QStringLiteral("a").repeated(51), QStringLiteral("a").repeated(50)},
        {"50 letters", QStringLiteral("a").repeated(50), QStringLiteral("a").repeated(50)},
        {"50 emoji pass", kEmoji.repeated(50), kEmoji.repeated(50)},
        {"51 emoji", kEmoji.repeated(51), kEmoji.repeated(50)},
        {"emoji across the limit", QStringLiteral("会").repeated(49) + kEmoji + kEmoji,
         QStringLiteral("会").repeated(49) + kEmoji},
        {"lone surrogate counts as one",
         QStringLiteral("a").repeated(49) + QChar(0xD83D) + QStringLiteral("b"),
         QStringLiteral("a").repeated(49) + QChar(0xD83D)},
        {"empty", QString(), QString()},
    };
    const CodePointLimitFormatter limit(50);
    for (const auto& c : cases) {
        EXPECT_EQ(limit.format(c.text), c.result) << c.what;
    }
}

TEST(UiCodePointLimit, HoldsForTypingAndPastingIntoALineEdit)
{
    QLineEdit edit;
    auto* limit = new CodePointLimitFormatter(50, &edit);
    edit.setValidator(limit);

    edit.insert(QStringLiteral("标").repeated(51)); // a paste arrives as one insertion
    EXPECT_EQ(edit.text(), QStringLiteral("标").repeated(50));
    EXPECT_EQ(edit.cursorPosition(), 50);

    edit.clear();
    edit.insert(kEmoji.repeated(49));
    // 49 + 2 passes the limit by one: the insertion is cut to the emoji that still fits, not
    // refused whole.
    edit.insert(kEmoji + kEmoji);
    EXPECT_EQ(edit.text(), kEmoji.repeated(50));
    // Fifty emoji of two units each put the end of the text at 100.
    EXPECT_EQ(edit.cursorPosition(), 100);

    // The validator stays installed, so the new limit must hold from the next insertion on.
    limit->setMaxCodePoints(3);
    edit.clear();
    edit.insert(QStringLiteral("abcdef"));
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
}

TEST(UiCodePointLimit, HoldsForAMultiLineEditor)
{
    QPlainTextEdit edit;
    CodePointLimitFormatter limit(5);
    limit.attach(&edit);
    edit.insertPlainText(QStringLiteral("ab\ncd") + kEmoji + QStringLiteral("ef"));
    // The line break counts too: "ab", the break and "cd" already make five.
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab\ncd"));
    edit.clear();
    edit.insertPlainText(QStringLiteral("abcd") + kEmoji + kEmoji);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcd") + kEmoji);
    // Five code points, but six units, because the emoji takes two positions; the cursor must
    // stand after the whole pair.
    EXPECT_EQ(edit.textCursor().position(), edit.toPlainText().size());
}
