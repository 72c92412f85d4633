// The Markdown view with text from outside: leading comments, raw HTML kept as text, images that are
// never loaded, links that go only through the external-link check, and the text styles.
#include "core/utils/external_link.h"
#include "kit/widgets/markdown_html.h"
#include "kit/widgets/markdown_view.h"
#include "support/harness.h"
#include "support/html_balance.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QDebug>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>
#include <QToolTip>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace norvale;
using namespace norvale::kit;
using namespace norvale::kit;

namespace {

// Every fragment of the document, in order.
std::vector<QTextFragment> fragmentsOf(const QTextDocument* document)
{
    // Blocks come in document order and each block is walked fragment by fragment, so a block
    // without text adds nothing. The fragments point into the document rather than holding its
    // text, so callers must finish with them before the document is edited or destroyed.
    std::vector<QTextFragment> fragments;
    for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            fragments.push_back(it.fragment());
        }
    }
    return fragments;
}

// Qt stores an inline image as a text fragment whose character format is an image format, so
// images are found by format, and the name taken from it is the address the image was inserted
// with.
QStringList imageNamesOf(const QTextDocument* document)
{
    QStringList names;
    for (const QTextFragment& fragment : fragmentsOf(document)) {
        if (fragment.charFormat().isImageFormat()) {
            names << fragment.charFormat().toImageFormat().name();
        }
    }
    return names;
}

// The document as blocks of runs: each block's text and format, each run of text with one character
// format (however the document splits it into fragments).
QStringList shapeOf(const QTextDocument* document)
{
    // A format is written out as its property map, which is ordered by property id, so equal
    // formats give equal strings. This lets two separate documents be compared as string lists,
    // and a failed comparison prints which property differs.
    const auto described = [](const QTextFormat& format) {
        QString text;
        QDebug(&text) << format.properties();
        return text;
    };
    QStringList shape;
    for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) {
        QString line = described(block.blockFormat()) + QStringLiteral(" | ");
        QString run;
        QTextCharFormat runFormat;
        // Closes the run gathered so far and appends it to the line with its format. An empty run
        // is skipped, so a block without text is described by its block format alone.
        const auto flush = [&] {
            if (!run.isEmpty()) {
                line += QStringLiteral("[") + run + QStringLiteral("] ") + described(runFormat);
            }
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Joins neighbouring fragments of equal format: text inserted in two steps may lie in
            // two fragments where a whole rendering has one, and both must read as the same single
            // run. The check for an empty run keeps the first fragment from being compared with a
            // format that is not yet set.
            if (!run.isEmpty() && it.fragment().charFormat() == runFormat) {
                run += it.fragment().text();
                continue;
            }
            flush();
            run = it.fragment().text();
            runFormat = it.fragment().charFormat();
        }
        // The loop closes a run only when the next one starts, so the block's last run has to be
        // closed here or it would be lost.
        flush();
        shape << line;
    }
    return shape;
}

// Stands in for the launched process: a coroutine that finishes with exit code 0. It is a function
// of its own, without parameters or captures, so the runner lambda can return its task without a
// coroutine frame that refers back to the lambda.
QCoro::Task<int> exitedCleanly()
{
    co_return 0;
}

// Records the URLs handed to the system's URL handler.
class UrlHandlerSpy {
public:
    // Replaces the process-wide runner and keeps the one it displaced. The lambda holds this
    // object's address, so the spy must stay where it is and outlive whatever may still open a
    // link; the tests declare it before their window, which is therefore destroyed first.
    UrlHandlerSpy()
    {
        m_previous = core::setUrlHandlerRunner([this](QString, QStringList arguments) {
            // The URL is taken from the end of the argument list, whatever program and options
            // precede it. The list must not be empty.
            opened << arguments.last();
            return exitedCleanly();
        });
    }
    // Puts the earlier runner back, so later tests do not call into a destroyed spy. Spies that
    // overlap must end in the reverse order of their creation.
    ~UrlHandlerSpy() { core::setUrlHandlerRunner(m_previous); }
    // In the order the links were opened. Tests compare the whole list, so an extra opening fails
    // them as much as a missing one.
    QStringList opened;

private:
    core::ProcessRunner m_previous;
};

} // namespace

TEST(UiMarkdown, LeadingCommentsAreStrippedAndOthersLeftToTheRenderer)
{
    struct Case {
        QString text;
        QString result;
    };
    // Several comments in a row go together with the blank lines around them, and an ideographic
    // space before a comment counts as blank too. Without a complete comment at the start the text
    // comes back unchanged: the two spaces before the heading stay, and so do a comment after
    // other text and one that never closes.
    const std::vector<Case> cases = {
        {QStringLiteral("<!-- a -->\n\n<!--\nb\n-->\n\n# 标题"), QStringLiteral("# 标题")},
        {QStringLiteral("\u3000 <!-- a --> 正文"), QStringLiteral("正文")},
        {QStringLiteral("正文 <!-- a -->"), QStringLiteral("正文 <!-- a -->")},
        {QStringLiteral("  # 标题"), QStringLiteral("  # 标题")},
        {QStringLiteral("<!-- unterminated"), QStringLiteral("<!-- unterminated")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stripLeadingHtmlComments(c.text), c.result) << c.text.toStdString();
    }
}

TEST(UiMarkdown, RawHtmlStaysTextAndImagesShowTheirPlaceholder)
{
    // Mixes a leading comment, inline and block HTML, and three Markdown images with different
    // kinds of address: one remote with plain alt text, one local without alt text, and one inline
    // data image whose alt text holds emphasis. The raw img tag is a fourth picture that must stay
    // text.
    const QString markdown = QStringLiteral(
        "<!-- 生成于 2026-01-05 -->\n\n"
        "# 会议纪要\n\n"
        "<b>粗体</b> <img src=\"https://tracker.example.com/p.png\" onerror=\"x()\"> 之后的文字\n\n"
        "<script>alert(1)</script>\n\n"
        "![架构图](https://example.com/a.png) ![](file:///etc/passwd) "
        "![*强调*](data:image/png;base64,AAAA)\n\n"
        "结尾 <!-- 中间的注释 -->");
    MarkdownView view(markdown);
    const QString plain = view.document()->toPlainText();

    // Starting with the heading's words shows that the comment before it is gone, while the
    // comment checked further down, in the middle of the text, is still there as characters.
    EXPECT_TRUE(plain.startsWith(QStringLiteral("会议纪要"))) << plain.toStdString();
    // Had the tags been read as HTML, the plain text would hold only their contents. Finding the
    // tags themselves proves that they were escaped.
    EXPECT_TRUE(plain.contains(QStringLiteral("<b>粗体</b>")));
    EXPECT_TRUE(plain.contains(QStringLiteral("onerror=\"x()\"> 之后的文字")));
    EXPECT_TRUE(plain.contains(QStringLiteral("<script>alert(1)</script>")));
    EXPECT_TRUE(plain.contains(QStringLiteral("架构图")));
    EXPECT_TRUE(plain.contains(QStringLiteral("（图片已屏蔽）")));
    EXPECT_TRUE(plain.contains(QStringLiteral("强调")));
    EXPECT_TRUE(plain.contains(QStringLiteral("结尾 <!-- 中间的注释 -->")));

    // The only picture in the document is the placeholder icon, once per image.
    EXPECT_EQ(imageNamesOf(view.document()), QStringList(3, QString::fromLatin1(kBlockedImageUrl)));
    // The alt text of a blocked image is italic.
    bool italicAlt = false;
    // The fragment must equal the alt text exactly, so this also requires that the alt text forms
    // a run of its own, apart from the text around it.
    for (const QTextFragment& fragment : fragmentsOf(view.document())) {
        italicAlt |= fragment.text() == QStringLiteral("架构图") && fragment.charFormat().fontItalic();
    }
    EXPECT_TRUE(italicAlt);
}

TEST(UiMarkdown, NoResourceIsEverLoaded)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("picture.png"));
    // A real, readable image is written to disk, so that an empty answer for its address below
    // means a refusal and not a missing file.
    QImage(4, 4, QImage::Format_ARGB32).save(file);
    MarkdownView view(QStringLiteral("![本地](%1)").arg(QUrl::fromLocalFile(file).toString()));
    MarkdownBrowser* browser = view.browser();
    for (const QUrl& url : {QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.com/a.png")),
                            QUrl(QStringLiteral("picture.png")), QUrl(QStringLiteral("qrc:/icon.png"))}) {
        // Each address is asked for under three resource types, since a document can request a
        // page or a style sheet as well as an image. An invalid QVariant is how the browser
        // answers that it has nothing.
        for (int type : {int(QTextDocument::ImageResource), int(QTextDocument::HtmlResource),
                         int(QTextDocument::StyleSheetResource)}) {
            EXPECT_FALSE(browser->loadResource(type, url).isValid()) << url.toString().toStdString();
        }
    }
    // The counterpart of the refusals: the placeholder's own address does give an image, so the
    // checks above do not pass merely because loadResource returns nothing for everything.
    EXPECT_FALSE(
        browser->loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(kBlockedImageUrl)))
            .value<QImage>()
            .isNull());
}

TEST(UiMarkdown, LinkClicksGoThroughTheExternalLinkCheck)
{
    UrlHandlerSpy spy;
    auto window = test::themedWindow(600, 300);
    auto* view = new MarkdownView(
        QStringLiteral("[官网](https://example.com/a?b=1&c=2) 与 [脚本](javascript:alert(1))"), std::nullopt,
        std::nullopt, window.get());
    view->setGeometry(0, 0, 600, 200);
    view->show();
    test::drainEvents();

    // Finds the run whose text is exactly the given one and clicks where it is drawn. The cursor
    // is set one character into the run, so the point lies within the link and not on its edge.
    // cursorRect answers in viewport coordinates, so the click goes to the viewport. The
    // const_cast is needed because QTextCursor takes a mutable document; the cursor only reads a
    // position here.
    const auto clickAnchor = [&](const QString& text) {
        for (const QTextFragment& fragment : fragmentsOf(view->document())) {
            if (fragment.text() == text) {
                QTextCursor cursor(const_cast<QTextDocument*>(view->document()));
                cursor.setPosition(fragment.position() + 1);
                const QPoint at = view->browser()->cursorRect(cursor).center();
                test::click(view->browser()->viewport(), at);
                return;
            }
        }
        ADD_FAILURE() << "no anchor " << text.toStdString();
    };
    clickAnchor(QStringLiteral("官网"));
    clickAnchor(QStringLiteral("脚本"));
    test::drainEvents();
    // Both links were clicked, but a single entry is expected: the script link must not reach the
    // handler, and the web address must arrive whole, with its query.
    EXPECT_EQ(spy.opened, QStringList{QStringLiteral("https://example.com/a?b=1&c=2")});
}

TEST(UiMarkdown, HeadingsCodeAndTablesTakeTheirStyles)
{
    // The two colours differ from each other and from black and white, so a default colour cannot
    // pass for the one handed in.
    MarkdownView view(
        QStringLiteral(
            "# 一级\n\n## 二级\n\n### 三级\n\n正文 `代码` **加粗**\n\n| 甲 | 乙 |\n|---|---|\n| 1 | 2 |"),
        QColor(Qt::darkBlue), QColor(Qt::yellow));
    const QTextDocument* document = view.document();
    // Searches by containment and takes the first match, unlike the exact search for links: a
    // heading or a bold word may share its run with other text. A missing text fails the test and
    // yields an empty format, so the checks that follow fail without a crash.
    const auto fragmentNamed = [&](const QString& text) -> QTextCharFormat {
        for (const QTextFragment& fragment : fragmentsOf(document)) {
            if (fragment.text().contains(text)) {
                return fragment.charFormat();
            }
        }
        ADD_FAILURE() << "no fragment " << text.toStdString();
        return {};
    };
    EXPECT_EQ(fragmentNamed(QStringLiteral("一级")).font().pixelSize(), 21);
    EXPECT_EQ(fragmentNamed(QStringLiteral("二级")).font().pixelSize(), 18);
    EXPECT_EQ(fragmentNamed(QStringLiteral("三级")).font().pixelSize(), 16);
    EXPECT_EQ(fragmentNamed(QStringLiteral("一级")).font().weight(), QFont::DemiBold);
    EXPECT_EQ(fragmentNamed(QStringLiteral("加粗")).font().weight(), QFont::DemiBold);
    const QTextCharFormat code = fragmentNamed(QStringLiteral("代码"));
    EXPECT_EQ(code.font().pixelSize(), 13);
    EXPECT_EQ(code.background().color(), QColor(Qt::yellow));
    // The text colour is checked on the browser's palette and the code background on the character
    // format, because the two colours given to the view end up in different places.
    EXPECT_EQ(view.browser()->palette().color(QPalette::Text), QColor(Qt::darkBlue));
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("甲")));
}

TEST(UiMarkdown, ViewIsAsHighAsItsText)
{
    auto window = test::themedWindow(600, 400);
    QString markdown;
    for (int i = 0; i < 6; ++i) {
        markdown +=
            QStringLiteral("第 %1 段：会议讨论了下一季度的目标与分工，并确认了时间表。\n\n").arg(i + 1);
    }
    auto* view = new MarkdownView(markdown, std::nullopt, std::nullopt, window.get());
    // The height of 100 is only a starting value: the browser is expected to take the height of
    // its text, not that of the rectangle set here.
    view->setGeometry(0, 0, 560, 100);
    view->show();
    test::drainEvents();
    const int wide = view->browser()->height();
    // Six paragraphs of at least one 15 px line each need more than 90 px, which rules out a
    // height measured before the text was laid out.
    EXPECT_GT(wide, 6 * 15);
    // The document's height can be fractional, so it is rounded up; rounding down would cut off
    // part of the last line.
    EXPECT_EQ(wide, qCeil(view->document()->size().height()));
    view->resize(200, 100);
    test::drainEvents();
    // At 200 px instead of 560 the same paragraphs wrap into more lines, so the height must follow
    // a change of width and not only a change of text.
    EXPECT_GT(view->browser()->height(), wide);
}

// Deeply nested quotes, lists and emphasis (from a service answer, say) are written at most a few
// levels deep, so the text reader's cost stays linear; the text itself is all kept.
TEST(UiMarkdown, DeepNestingIsWrittenFlatBelowTheDeepestLevel)
{
    struct Case {
        const char* name;
        QString markdown;
        QMap<QString, int> openTags; // how often each opening tag (and its closing one) is written
        int lineBreaks = 0;
    };
    const QString deep = QStringLiteral("最深处");
    // One item per level, each indented two spaces more than the one before, so that item 12 sits
    // inside eleven outer lists.
    QString twelveLevels;
    for (int level = 0; level < 12; ++level) {
        twelveLevels += QStringLiteral("  ").repeated(level) + QStringLiteral("- 第%1层\n").arg(level + 1);
    }
    // Quotes and lists share one allowance of 8 levels: a thousand quote-and-list pairs give 4 of
    // each. Items beyond it lose their list tags and start with a line break instead. With twelve
    // levels, 8 become lists and items 9 to 12 give the 4 breaks; five hundred lists around a
    // single line of text give only 1. The last case stays under the limit, with 1 quote and 3
    // lists, and must keep them all.
    const std::vector<Case> cases{
        {"quotes", QStringLiteral(">").repeated(3000) + QLatin1Char(' ') + deep, {{"<blockquote>", 8}}},
        {"lists", QStringLiteral("- ").repeated(500) + deep, {{"<ul>", 8}, {"<li>", 8}}, 1},
        {"emphasis",
         QStringLiteral("*a ").repeated(2000) + deep + QStringLiteral(" a*").repeated(2000),
         {{"<i>", 8}}},
        {"quotes in lists",
         QStringLiteral("> - ").repeated(1000) + deep,
         {{"<blockquote>", 4}, {"<ul>", 4}, {"<li>", 4}},
         1},
        {"items below the deepest level each start a line", twelveLevels, {{"<ul>", 8}, {"<li>", 8}}, 4},
        {"ordinary nesting is kept whole",
         QStringLiteral("> 引用\n>\n> - 一\n>   - 二\n>     - **三 *") + deep + QStringLiteral("***"),
         {{"<blockquote>", 1}, {"<ul>", 3}, {"<li>", 3}, {"<b>", 1}, {"<i>", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = renderMarkdownHtml(c.markdown, MarkdownHtmlStyle{});
        for (auto it = c.openTags.cbegin(); it != c.openTags.cend(); ++it) {
            // Builds the closing tag by putting a slash after the bracket, which works because
            // these opening tags have no attributes. Counting both forms shows that what is
            // flattened loses its opening and its closing tag together.
            QString close = it.key();
            close.insert(1, QLatin1Char('/'));
            EXPECT_EQ(html.count(it.key()), it.value()) << it.key().toStdString();
            EXPECT_EQ(html.count(close), it.value()) << close.toStdString();
        }
        EXPECT_EQ(html.count(QStringLiteral("<br/>")), c.lineBreaks);
        MarkdownView view(c.markdown);
        const QString shown = view.document()->toPlainText();
        // The twelve-level list does not hold the shared deepest text, so its own last item is
        // looked for instead.
        EXPECT_TRUE(shown.contains(deep) || shown.contains(QStringLiteral("第12层")))
            << shown.left(200).toStdString();
    }
}

// The parser does not always pair its enter and leave calls: a link whose address is an emphasis
// mark leaves an emphasis it never entered, or enters a span it never leaves. Such texts from a
// stored meeting's minutes render, balanced, with the rest of the text as it is.
TEST(UiMarkdown, UnpairedParserCallsStillGiveBalancedHtml)
{
    struct Case {
        QString markdown;
        QString shown;           // the document's text
        QString plainAfter;      // a text that follows and must not take on a format left open
        QMap<QString, int> tags; // how often each opening tag is written
    };
    // For example, a link with the text x and an asterisk as its address, followed by another
    // asterisk, shows just x: the link is written once, no italic tag opens, and the stray
    // asterisk vanishes. In the bold and strikethrough variants some marks stay visible as text,
    // so the expected texts hold them literally. The link is counted by its tag name and a space,
    // because attributes follow.
    const std::vector<Case> cases{
        {QStringLiteral("[](*)*"), QString(), QString(), {{"<a ", 1}, {"<i>", 0}}},
        {QStringLiteral("[x](*)*"), QStringLiteral("x"), QString(), {{"<a ", 1}, {"<i>", 0}}},
        {QStringLiteral("[](_)_"), QString(), QString(), {{"<a ", 1}}},
        {QStringLiteral("开会[](*)*，结论 **重要**"),
         QStringLiteral("开会，结论 重要"),
         QString(),
         {{"<a ", 1}, {"<b>", 1}, {"<i>", 0}}},
        {QStringLiteral("> - *引用* [](*)*\n\n后文"),
         QStringLiteral("引用 \n后文"),
         QStringLiteral("后文"),
         {{"<blockquote>", 1}, {"<li>", 1}, {"<i>", 1}}},
        {QStringLiteral("**[](**)**\n\n后文"),
         QStringLiteral("**\n后文"),
         QStringLiteral("后文"),
         {{"<b>", 1}}},
        {QStringLiteral("~~[](~~)~~ 与 *a [](*)* b*\n\n后文"),
         QStringLiteral("~~ 与 a * b*\n后文"),
         QStringLiteral("后文"),
         {{"<s>", 1}, {"<i>", 1}}},
    };
    auto window = test::themedWindow(600, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        const QString html = renderMarkdownHtml(c.markdown, MarkdownHtmlStyle{});
        // Balance is checked on the HTML itself, since Qt's reader tolerates unclosed tags and the
        // document's text alone would not reveal them.
        EXPECT_EQ(test::htmlBalanceProblem(html), QString()) << html.toStdString();
        for (auto it = c.tags.cbegin(); it != c.tags.cend(); ++it) {
            EXPECT_EQ(html.count(it.key()), it.value()) << it.key().toStdString();
        }

        auto* view = new MarkdownView(c.markdown, std::nullopt, std::nullopt, window.get());
        view->setGeometry(0, 0, 600, 200);
        view->show();
        test::drainEvents();
        EXPECT_EQ(view->document()->toPlainText(), c.shown);
        if (!c.plainAfter.isEmpty()) {
            // Reading the right words is not enough: an unclosed tag would show up as formatting
            // carried into the next paragraph, so the run after the odd link is checked for slant,
            // strike-out and weight.
            for (const QTextFragment& fragment : fragmentsOf(view->document())) {
                if (fragment.text() == c.plainAfter) {
                    EXPECT_FALSE(fragment.charFormat().fontItalic() ||
                                 fragment.charFormat().fontStrikeOut() ||
                                 fragment.charFormat().fontWeight() > QFont::Normal);
                }
            }
        }
        // The views share one window and one position, so each is removed before the next is made
        // and none lies under the final screenshot.
        delete view;
    }
    // A local object with a parent: it is declared after the window and so destroyed before it,
    // which takes it off the window's list of children. The other way round, the window would try
    // to delete an object on the stack.
    MarkdownView minutes(QStringLiteral("# 纪要\n\n开会[](*)*，结论 **重要**"), std::nullopt, std::nullopt,
                         window.get());
    minutes.setGeometry(0, 0, 600, 200);
    minutes.show();
    test::drainEvents();
    test::expectScreenSaved(window.get(), QStringLiteral("markdown_unpaired_spans"));
}

TEST(UiMarkdown, TheAddressOfALinkTextIsItsHost)
{
    struct Case {
        QString text;
        QString host;
    };
    // Scheme, path, query, port and surrounding blanks are dropped and capitals lowered, so that
    // hosts can be compared directly. A dot alone does not make an address: a version or section
    // number gives no host, nor does a sentence that merely contains one.
    const std::vector<Case> cases{
        {QStringLiteral("https://Bank.Example/login?next=1"), QStringLiteral("bank.example")},
        {QStringLiteral(" http://bank.example "), QStringLiteral("bank.example")},
        {QStringLiteral("www.bank.example"), QStringLiteral("www.bank.example")},
        {QStringLiteral("bank.example/login"), QStringLiteral("bank.example")},
        {QStringLiteral("bank.example:8443"), QStringLiteral("bank.example")},
        {QStringLiteral("官网"), QString()},
        {QStringLiteral("点击 bank.example"), QString()},
        {QStringLiteral("v1.2"), QString()},
        {QStringLiteral("第 3.5 节"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addressHostOf(c.text), c.host) << c.text.toStdString();
    }
}

// A link shows its real address as its tooltip; one whose text reads as the address of another
// host is opened only after the user agreed, any other at once.
TEST(UiMarkdown, ALinkShowsItsAddressAndAsksWhenItsTextNamesAnotherHost)
{
    UrlHandlerSpy spy;
    auto window = test::themedWindow(800, 500);
    auto* view =
        new MarkdownView(QStringLiteral("[www.bank.example](https://evil.example/login) "
                                        "[https://docs.example/a](https://docs.example/b) "
                                        "<https://docs.example/c> [官网](https://evil.example/home)"),
                         std::nullopt, std::nullopt, window.get());
    view->setGeometry(0, 0, 800, 200);
    view->show();
    test::drainEvents();
    // Gives the point of a link in viewport coordinates and leaves the clicking to the caller,
    // since the tooltip check needs the same point.
    const auto pointOf = [&](const QString& text) -> QPoint {
        for (const QTextFragment& fragment : fragmentsOf(view->document())) {
            if (fragment.text() == text) {
                QTextCursor cursor(const_cast<QTextDocument*>(view->document()));
                cursor.setPosition(fragment.position() + 1);
                return view->browser()->cursorRect(cursor).center();
            }
        }
        ADD_FAILURE() << "no anchor " << text.toStdString();
        return {};
    };
    // An absent dialog and a hidden one both give an empty title, so one function serves to wait
    // for the dialog to open and to wait for it to close.
    const auto dialogTitle = [&]() -> QString {
        auto* title = test::findByKey<QLabel>(window.get(), QStringLiteral("app-dialog-title"));
        return title != nullptr && title->isVisible() ? title->text() : QString();
    };

    // The tooltip is the target, never the text.
    QWidget* viewport = view->browser()->viewport();
    const QPoint bank = pointOf(QStringLiteral("www.bank.example"));
    // The event is built and sent directly, so the test does not depend on the pointer resting
    // long enough. It carries the point twice, for the widget and for the screen, where the
    // tooltip is placed.
    QHelpEvent help(QEvent::ToolTip, bank, viewport->mapToGlobal(bank));
    QCoreApplication::sendEvent(viewport, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    // The tooltip holds the address converted to rich text, with its special characters escaped,
    // so the expected value goes through the same conversion.
    EXPECT_EQ(QToolTip::text(),
              Qt::convertFromPlainText(QStringLiteral("https://evil.example/login"), Qt::WhiteSpaceNoWrap));
    QToolTip::hideText();

    // Texts that name no other host open at once.
    for (const QString& text : {QStringLiteral("https://docs.example/a"),
                                QStringLiteral("https://docs.example/c"), QStringLiteral("官网")}) {
        // The first link's text and target differ in path but not in host, which is no reason to
        // ask. The last one's text is a plain word that names no host, so it opens at once
        // although its target is on the other host.
        test::click(viewport, pointOf(text));
        test::drainEvents();
        EXPECT_EQ(dialogTitle(), QString()) << text.toStdString();
    }
    EXPECT_EQ(spy.opened,
              QStringList({QStringLiteral("https://docs.example/b"), QStringLiteral("https://docs.example/c"),
                           QStringLiteral("https://evil.example/home")}));
    // Cleared so that the emptiness checks below speak only of the disguised link.
    spy.opened.clear();

    // The disguised one asks; cancel opens nothing, confirm opens the real address.
    for (const char* answer : {"app-dialog-cancel", "app-dialog-confirm"}) {
        // The order of the answers matters: cancel comes first, so the check for an empty list in
        // the second round also shows that cancelling opened nothing.
        test::click(viewport, bank);
        ASSERT_TRUE(test::runUntil([&] { return !dialogTitle().isEmpty(); }));
        EXPECT_EQ(dialogTitle(), QStringLiteral("即将打开 evil.example"));
        EXPECT_TRUE(spy.opened.isEmpty());
        if (std::string(answer) == "app-dialog-confirm") {
            test::expectScreenSaved(window.get(), QStringLiteral("markdown_link_confirm"));
        }
        auto* button = test::findByKey<QPushButton>(window.get(), QString::fromLatin1(answer));
        ASSERT_NE(button, nullptr);
        button->click();
        // The dialog must be gone before the next round, or its old title would satisfy the wait
        // for a new one and the click could land on the dialog.
        ASSERT_TRUE(test::runUntil([&] { return dialogTitle().isEmpty(); }));
    }
    // The link may be opened a little after the dialog closes, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(test::runUntil([&] { return !spy.opened.isEmpty(); }));
    EXPECT_EQ(spy.opened, QStringList{QStringLiteral("https://evil.example/login")});
}

// A growing text (a streamed answer with its typing cursor last) shows exactly what rendering it
// whole shows, whether the words that came were put into the document or the text was rendered again;
// plain words on a settled line are put in.
TEST(UiMarkdown, AGrowingTextShowsWhatRenderingItWholeShows)
{
    const QString marker = QStringLiteral("▍");
    struct Case {
        const char* name;
        QString before;
        QString added;
        bool inserted;
    };
    // Words can be put in only where they cannot change how the text before them is read. The
    // cases that must render again are those where they can: a digit that becomes a list number,
    // brackets that become a link, an address still growing, half an emoji, an entity completed by
    // its semicolon. Others bring markup, line breaks or blanks that Markdown treats specially.
    // Citation markers are put in, even when one is split between two frames, unless a reference
    // definition gives the marker a target.
    const std::vector<Case> cases{
        {"Chinese words", QStringLiteral("会议决定下周发布新版本，"), QStringLiteral("由产品组跟进。"), true},
        {"English words with single spaces", QStringLiteral("The team agreed"),
         QStringLiteral(" to ship it."), true},
        {"in a heading", QStringLiteral("# 会议纪要"), QStringLiteral("（初稿）"), true},
        {"after an unclosed emphasis", QStringLiteral("**加粗"), QStringLiteral("文字"), true},
        {"in a list item", QStringLiteral("- 负责人：张三"), QStringLiteral("与李四"), true},
        {"in a table cell (the document ends with the table)",
         QStringLiteral("| 甲 | 乙 |\n|---|---|\n| 1 | 二"), QStringLiteral("三"), false},
        {"in a code block", QStringLiteral("```\nlet value"), QStringLiteral(" = 1"), true},
        {"after a citation marker", QStringLiteral("见 [1] 的"), QStringLiteral("结论"), true},
        {"citation markers in the new words", QStringLiteral("由产品组跟进客户反馈"),
         QStringLiteral(" [1]。会议 [2][3]"), true},
        {"a citation marker split between frames", QStringLiteral("客户反馈 [1"), QStringLiteral("2]。"),
         true},
        {"right after a citation marker", QStringLiteral("客户反馈 [1]"), QStringLiteral("。"), true},
        {"a link being written after its text", QStringLiteral("见 [资料]"), QStringLiteral("(https"), false},
        {"a citation that a reference definition names", QStringLiteral("[1]: https://docs.example/a\n见 "),
         QStringLiteral("[1]"), false},
        {"right after a closing emphasis", QStringLiteral("**加粗**"), QStringLiteral("后文"), false},
        {"an intraword underscore", QStringLiteral("_foo_"), QStringLiteral("bar"), false},
        {"markup in the new words", QStringLiteral("会议"), QStringLiteral("**决定**"), false},
        {"a line break", QStringLiteral("会议"), QStringLiteral("决定\n\n下周"), false},
        {"a run of spaces", QStringLiteral("会议 "), QStringLiteral(" 决定"), false},
        {"a tab", QStringLiteral("会议"), QStringLiteral("\t决定"), false},
        {"a line that may still become a list", QStringLiteral("1"), QStringLiteral(". 项目"), false},
        {"a line that may still become a heading", QStringLiteral("#"), QStringLiteral(" 标题"), false},
        {"a link reference that may form", QStringLiteral("[ref]"), QStringLiteral(": https"), false},
        {"a URL being written", QStringLiteral("见 https://exa"), QStringLiteral("mple"), false},
        {"a www link being written", QStringLiteral("见 www"), QStringLiteral(".example"), false},
        {"an address being written", QStringLiteral("写信给 a@b"), QStringLiteral("c"), false},
        {"an emoji split between frames", QStringLiteral("表情") + QChar(0xD83D),
         QString(QChar(0xDE00)) + QStringLiteral("后"), false},
        {"an entity being written", QStringLiteral("A &amp"), QStringLiteral("; B"), false},
    };
    auto window = test::themedWindow(600, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker is last both before and after, so the added words belong in front of it and
        // not at the end of the document.
        auto* grown = new MarkdownView(c.before + marker, std::nullopt, std::nullopt, window.get());
        grown->setGeometry(0, 0, 500, 100);
        grown->setGrowingData(c.before + c.added + marker);
        auto* whole = new MarkdownView(c.before + c.added + marker, std::nullopt, std::nullopt, window.get());
        whole->setGeometry(0, 0, 500, 100);
        test::drainEvents();
        EXPECT_EQ(grown->data(), whole->data());
        // The constructor's rendering is the first, so a count still at 1 after the text grew
        // means that the words went into the existing document. The check works both ways: a case
        // marked as not inserted must have rendered again.
        EXPECT_EQ(grown->renderCount() == 1, c.inserted);
        // Equal source text would not prove equal display, so the two documents are compared by
        // block formats and runs, and then by height.
        EXPECT_EQ(shapeOf(grown->document()), shapeOf(whole->document()));
        EXPECT_EQ(grown->browser()->height(), whole->browser()->height());
        delete grown;
        delete whole;
    }
}

// The minutes preview renders again after each pause in typing: its headings are sized in one edit of
// the document, however many there are, not in one edit (and one layout of the whole text) each.
TEST(UiMarkdown, HeadingsAreSizedInOneEditOfTheDocument)
{
    QString withHeadings;
    QString without;
    for (int i = 0; i < 300; ++i) {
        withHeadings += QStringLiteral("## 议题 %1\n\n").arg(i + 1);
        without += QStringLiteral("议题 %1\n\n").arg(i + 1);
    }
    // Counts the edits that one setData makes. The connection is made on a view that is still
    // empty, so what the constructor did is not counted. contentsChange is emitted once for an
    // edit block, however many changes it groups.
    const auto changesOf = [](const QString& markdown) {
        MarkdownView view;
        int changes = 0;
        QObject::connect(view.document(), &QTextDocument::contentsChange, [&changes] { ++changes; });
        view.setData(markdown);
        return changes;
    };
    // The same 300 paragraphs without heading marks give the baseline, so the limit does not
    // depend on how many edits loading a text takes. Headings may add one edit; sizing them one by
    // one would add about 300.
    EXPECT_LE(changesOf(withHeadings), changesOf(without) + 1);
    MarkdownView view(withHeadings);
    int sized = 0;
    for (const QTextFragment& fragment : fragmentsOf(view.document())) {
        sized += fragment.charFormat().font().pixelSize() == 18 ? 1 : 0;
    }
    // Guards the limit above: leaving the headings unsized would also save edits, so all 300 must
    // have the 18 px of a second-level heading.
    EXPECT_EQ(sized, 300);
}

// A bullet stands clear of its item's text, about half an em: on screen, between the bullet's last
// column of ink and where the text begins, for each level of a nested list.
TEST(UiMarkdown, BulletsStandHalfAnEmFromTheirText)
{
    auto window = test::themedWindow(600, 300);
    auto* view = new MarkdownView(QStringLiteral("- 会议讨论了目标\n  - 分工已确认\n    - 时间表待定\n"),
                                  QColor(Qt::black), std::nullopt, window.get());
    view->setGeometry(0, 0, 560, 200);
    view->show();
    test::drainEvents();
    const QImage shot = view->browser()->viewport()->grab().toImage();
    // The grabbed image is in device pixels and the text layout in logical ones; every coordinate
    // is multiplied by this ratio before it is used on the image, and the gap is divided by it
    // again.
    const qreal ratio = shot.devicePixelRatio();
    // The background is sampled near the lower right corner, which three short lines at the top
    // left do not reach.
    const QColor blank = shot.pixelColor(shot.width() - 2, shot.height() - 2);
    // A pixel counts as ink only if its lightness differs from the background by more than 60 of
    // 255, so the faintest edge smoothing does not widen the bullet.
    const auto inked = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return std::abs(c.lightness() - blank.lightness()) > 60;
    };
    const QTextDocument* document = view->document();
    int items = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.textList() == nullptr) {
            continue;
        }
        ++items;
        SCOPED_TRACE(block.text().toStdString());
        // The line's rectangle is relative to its block, so the block's position is added to get
        // document coordinates. These match the viewport's, as the browser is as high as its text
        // and not scrolled.
        const QRectF line =
            block.layout()->lineAt(0).naturalTextRect().translated(block.layout()->position());
        const int textLeft = qFloor(line.left() * ratio);
        int bulletRight = -1;
        // Goes left from the text one column at a time over the height of the line and stops at
        // the first column with ink, which is the bullet's right edge.
        for (int x = textLeft - 1; x >= 0 && bulletRight < 0; --x) {
            for (int y = qCeil(line.top() * ratio); y < qFloor(line.bottom() * ratio); ++y) {
                if (inked(x, y)) {
                    bulletRight = x;
                    break;
                }
            }
        }
        ASSERT_GE(bulletRight, 0) << "no bullet drawn";
        // Counts the empty columns between the two: with text from column 40 and the bullet's last
        // ink in column 31 at ratio 1, columns 32 to 39 are empty, a gap of 8 px. The accepted
        // range is 6 to 12 px.
        const qreal gap = (textLeft - bulletRight - 1) / ratio;
        EXPECT_GE(gap, 0.4 * 15) << "the bullet stands " << gap << " px from its text";
        EXPECT_LE(gap, 12);
    }
    // Without this, a document that had lost its lists would skip every block and pass.
    EXPECT_EQ(items, 3);
    test::expectScreenSaved(window.get(), QStringLiteral("markdown_bullets"));
}

// Texts whose rich layout would hold up the window for seconds (a long table, one list of thousands
// of items, a line of thousands of emphasis marks or links, one block without a break, a very long
// text) are shown whole as plain text under a note; the choice follows what the text holds, and the
// same shapes at an ordinary size stay rich, as do the minutes of a long meeting (thousands of items
// in short lists under their headings).
TEST(UiMarkdown, TextsTooCostlyToLayOutAreShownAsPlainText)
{
    const QString note = QStringLiteral("内容过长或结构过于复杂，以下以纯文本显示");
    const auto table = [](int rows) {
        return QStringLiteral("| 甲 | 乙 | 丙 | 丁 |\n|---|---|---|---|\n") +
               QStringLiteral("| a | b | c | d |\n").repeated(rows);
    };
    // Starts a new heading at every twentieth item, so 4,000 items make 200 lists of 20. The total
    // exceeds the single list of 2,500 that is too costly, which shows that the length of one list
    // counts and not the number of items in the text.
    const auto minutes = [](int items) {
        QString markdown;
        for (int i = 0; i < items; ++i) {
            if (i % 20 == 0) {
                markdown += QStringLiteral("\n## 议题 %1\n\n").arg(i / 20 + 1);
            }
            markdown += QStringLiteral("- 第 %1 条：团队讨论了发布计划与测试范围，由张三跟进。\n").arg(i + 1);
        }
        return markdown;
    };
    struct Case {
        const char* name;
        QString markdown;
        bool plain;
    };
    // Most shapes come as a pair, one size that stays rich and a larger one that does not, so the
    // switching point may move between them without breaking the test. The sizes in the names are
    // UTF-8 bytes: the short word with its space takes 7, so 2,000 of them make 14 KB.
    const std::vector<Case> cases{
        {"a table of 100 rows", table(100), false},
        {"a table of 600 rows", table(600), true},
        {"a list of 500 items", QStringLiteral("- 会议讨论了目标与分工\n").repeated(500), false},
        {"a list of 2,500 items", QStringLiteral("- 会议讨论了目标与分工\n").repeated(2500), true},
        {"minutes of 4,000 items under 200 headings", minutes(4000), false},
        {"a line of 2,000 emphasis marks", QStringLiteral("*a* **b** ").repeated(1000), false},
        {"a line of 22,000 emphasis marks", QStringLiteral("*a* **b** ").repeated(11000), true},
        {"a paragraph of 1,000 links", QStringLiteral("[链接](https://example.com/x) ").repeated(1000),
         false},
        {"a paragraph of 21,000 links", QStringLiteral("[链接](https://example.com/x) ").repeated(21000),
         true},
        {"a line of 14 KB", QStringLiteral("会议 ").repeated(2000), false},
        {"a line of 70 KB", QStringLiteral("会议 ").repeated(10000), true},
        {"paragraphs of 300 KB",
         QStringLiteral("会议讨论了目标与分工，**确认**了时间表。\n\n").repeated(5000), false},
        {"paragraphs of 950 KB",
         QStringLiteral("会议讨论了目标与分工，**确认**了时间表。\n\n").repeated(17000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownView view(c.markdown);
        const QTextDocument* document = view.document();
        const QString firstLine = document->begin().text();
        // The choice is checked both in what the reader sees, the note as the first block, and in
        // what the view reports, so the two cannot drift apart.
        EXPECT_EQ(firstLine == note, c.plain) << firstLine.left(80).toStdString();
        EXPECT_EQ(view.showsPlainText(), c.plain);
        // The plain text joins blocks with one line break, which is why the comparison below skips
        // the note and one character more.
        const QString shown = document->toPlainText();
        if (c.plain) {
            // The whole text as written, markup and all, with no format of its own.
            EXPECT_EQ(shown.mid(note.size() + 1), c.markdown)
                << "shows " << shown.size() - note.size() - 1 << " of " << c.markdown.size() << " characters";
            // Qt keeps a table as a child frame of the root frame, so having none means that no
            // table was built.
            EXPECT_TRUE(document->rootFrame()->childFrames().isEmpty());
            const std::vector<QTextFragment> fragments = fragmentsOf(document);
            EXPECT_EQ(std::count_if(fragments.begin(), fragments.end(),
                                    [](const QTextFragment& fragment) {
                                        return fragment.charFormat().isAnchor() ||
                                               fragment.charFormat().fontWeight() == QFont::DemiBold;
                                    }),
                      0);
        }
    }
    // The plain form on a page, for people to look at.
    auto window = test::themedWindow(1024, 600);
    auto* area = new QScrollArea(window.get());
    area->setWidgetResizable(true);
    // The scroll area takes ownership of the view, which therefore needs no parent here. The last
    // case is the longest run of paragraphs, so the picture shows the plain form scrolling.
    area->setWidget(new MarkdownView(cases.back().markdown));
    area->setGeometry(window->rect());
    area->show();
    test::drainEvents();
    test::expectScreenSaved(window.get(), QStringLiteral("markdown_plain_text"));
}
