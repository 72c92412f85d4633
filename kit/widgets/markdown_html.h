#pragma once

#include <QColor>
#include <QString>

namespace norvale::kit {

// What the HTML of a Markdown text looks like.
struct MarkdownHtmlStyle {
    QColor link;
    QColor codeBackground;
    QColor tableBorder;
    QColor placeholder; // the blocked image's icon and text
    QColor quote;
    QString fontFamilies;     // CSS list, e.g. "'A', 'B'"
    QString monoFontFamilies; // CSS list
};

// The address under which the blocked-image icon is handed to the document; it is the only resource
// a rendered text ever refers to.
inline constexpr auto kBlockedImageUrl = "norvale-ui:blocked-image";

// Without one or more leading HTML comments (each with the white space around it), or unchanged when
// the text does not begin with one.
QString stripLeadingHtmlComments(const QString& text);

// What a blocked image shows: its alt text, or "（图片已屏蔽）" when it has none.
QString blockedImageText(const QString& altText);

// The GitHub dialect of Markdown rendered to the HTML subset QTextDocument reads. Raw HTML in the
// text stays text (it is escaped, never interpreted) and every image becomes the blocked-image
// placeholder, so the result refers to no resource but kBlockedImageUrl.
QString renderMarkdownHtml(const QString& markdown, const MarkdownHtmlStyle& style);

// What laying out the HTML of a text costs the document, counted while it is rendered: the
// document's layout time grows with the table cells, the list items, the spans (each a change of format), the
// characters of the longest block and the characters in all (text counted in UTF-8 bytes).
struct MarkdownLayoutMeasure {
    qsizetype characters = 0;
    qsizetype tableCells = 0;
    qsizetype listItems = 0;
    // The most items one list holds (a nested list's items are its own).
    qsizetype longestList = 0;
    qsizetype spans = 0;
    qsizetype longestBlock = 0;
};
QString renderMarkdownHtml(const QString& markdown, const MarkdownHtmlStyle& style,
                           MarkdownLayoutMeasure& measure);
// Whether a text of that measure is laid out rich without holding up the window for long (a few
// hundred milliseconds at most on a slow machine); a text with more is shown as plain text.
bool fitsRichLayout(const MarkdownLayoutMeasure& measure);

// The host a link's visible text names when the text reads as a web address ("https://a.example/x",
// "www.a.example", "a.example/login"), lower case; empty for any other text.
QString addressHostOf(const QString& text);

// The style sheet the HTML above is read with.
QString markdownStyleSheet(const MarkdownHtmlStyle& style);

} // namespace norvale::kit
