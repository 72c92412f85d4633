// The code-point limiter: emoji count once and are never cut in half, typed and pasted text alike,
// in single-line and multi-line editors.
#include "shell/ui/widgets/code_point_limit_formatter.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <vector>

using namespace norvale::shell;

namespace {

QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

const QString kEmoji = QString::fromUtf8("😀");

} // namespace

TEST(UiCodePointLimit, TextIsCutToItsFirstCodePoints)
{
    struct Case {
        const char* what;
        QString text;
        QString result;
    };
    const std::vector<Case> cases = {
        {"51 letters", repeated(QStringLiteral("a"), 51), repeated(QStringLiteral("a"), 50)},
        {"50 letters", repeated(QStringLiteral("a"), 50), repeated(QStringLiteral("a"), 50)},
        {"50 emoji pass", repeated(kEmoji, 50), repeated(kEmoji, 50)},
        {"51 emoji", repeated(kEmoji, 51), repeated(kEmoji, 50)},
        {"emoji across the limit", repeated(QStringLiteral("会"), 49) + kEmoji + kEmoji,
         repeated(QStringLiteral("会"), 49) + kEmoji},
        {"lone surrogate counts as one",
         repeated(QStringLiteral("a"), 49) + QChar(0xD83D) + QStringLiteral("b"),
         repeated(QStringLiteral("a"), 49) + QChar(0xD83D)},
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

    edit.insert(repeated(QStringLiteral("标"), 51)); // a paste arrives as one insertion
    EXPECT_EQ(edit.text(), repeated(QStringLiteral("标"), 50));
    EXPECT_EQ(edit.cursorPosition(), 50);

    edit.clear();
    edit.insert(repeated(kEmoji, 49));
    edit.insert(kEmoji + kEmoji);
    EXPECT_EQ(edit.text(), repeated(kEmoji, 50));
    EXPECT_EQ(edit.cursorPosition(), 100);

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
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab\ncd"));
    edit.clear();
    edit.insertPlainText(QStringLiteral("abcd") + kEmoji + kEmoji);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcd") + kEmoji);
    EXPECT_EQ(edit.textCursor().position(), edit.toPlainText().size());
}
