#include "kit/widgets/markdown_html.h"

#include "kit/app_theme.h"

#include <QRegularExpression>
#include <QUrl>

#include <md4c.h>

#include <algorithm>
#include <vector>

namespace norvale::kit {

namespace {

QString escaped(const MD_CHAR* text, MD_SIZE size)
{
    return QString::fromUtf8(text, static_cast<qsizetype>(size)).toHtmlEscaped();
}

// An entity exactly as written, when it is one; anything else is escaped as text.
QString entityHtml(const MD_CHAR* text, MD_SIZE size)
{
    static const QRegularExpression entity(QRegularExpression::anchoredPattern(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{0,47});")));
    const QString raw = QString::fromUtf8(text, static_cast<qsizetype>(size));
    return entity.match(raw).hasMatch() ? raw : raw.toHtmlEscaped();
}

// An attribute value for a double-quoted HTML attribute.
QString attributeHtml(const MD_ATTRIBUTE& attribute)
{
    QString out;
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET begin = attribute.substr_offsets[i];
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        const MD_CHAR* text = attribute.text + begin;
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY:
            out += entityHtml(text, end - begin);
            break;
        case MD_TEXT_NULLCHAR:
            out += QChar::ReplacementCharacter;
            break;
        default:
            out += escaped(text, end - begin);
            break;
        }
    }
    return out;
}

QString alignAttribute(MD_ALIGN align, MD_ALIGN fallback = MD_ALIGN_DEFAULT)
{
    switch (align == MD_ALIGN_DEFAULT ? fallback : align) {
    case MD_ALIGN_LEFT:
        return QStringLiteral(" align=\"left\"");
    case MD_ALIGN_CENTER:
        return QStringLiteral(" align=\"center\"");
    case MD_ALIGN_RIGHT:
        return QStringLiteral(" align=\"right\"");
    case MD_ALIGN_DEFAULT:
        break;
    }
    return {};
}

// How deep quotes and lists, and emphasis, links and the other spans, nest in the HTML. The text
// reader's cost grows with the square of the nesting, so deeper levels are written flat: their text
// stays, in the innermost level written.
constexpr int kMaxBlockNesting = 8;
constexpr int kMaxSpanNesting = 8;

// The most of each kind the document lays out rich (see fitsRichLayout). The text reader's cost
// grows with the square of one list's items (2,000 take under 0.2 s, 8,000 over 1.5 s) and of a
// table's cells, and with the length of the text (800 KB of short lists and headings, the minutes of
// a long meeting, take about 0.5 s).
constexpr qsizetype kMaxRichTableCells = 2'000;
constexpr qsizetype kMaxRichListLength = 2'000;
constexpr qsizetype kMaxRichSpans = 20'000;
constexpr qsizetype kMaxRichBlockBytes = 60'000;
constexpr qsizetype kMaxRichBytes = 800'000;

class HtmlRenderer {
public:
    explicit HtmlRenderer(const MarkdownHtmlStyle& style) : m_style(style) {}

    const MarkdownLayoutMeasure& measure() const { return m_measure; }

    QString render(const QString& markdown)
    {
        const QByteArray utf8 = markdown.toUtf8();
        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
        parser.enter_block = &HtmlRenderer::enterBlock;
        parser.leave_block = &HtmlRenderer::leaveBlock;
        parser.enter_span = &HtmlRenderer::enterSpan;
        parser.leave_span = &HtmlRenderer::leaveSpan;
        parser.text = &HtmlRenderer::onText;
        if (md_parse(utf8.constData(), static_cast<MD_SIZE>(utf8.size()), &parser, this) != 0) {
            // Out of memory in the parser: the text as it stands, still never as HTML.
            return QStringLiteral("<p>%1</p>")
                .arg(markdown.toHtmlEscaped().replace(QLatin1Char('\n'), "<br/>"));
        }
        // The parser's enter and leave calls do not always pair up (a leave may come without its
        // enter, or an enter without its leave); whatever is still open is closed here.
        while (!m_open.empty()) {
            closeInnermost();
        }
        return m_out;
    }

private:
    static HtmlRenderer& self(void* userdata) { return *static_cast<HtmlRenderer*>(userdata); }

    static int enterBlock(MD_BLOCKTYPE type, void* detail, void* userdata)
    {
        HtmlRenderer& r = self(userdata);
        r.m_blockCharacters = 0;
        r.m_measure.tableCells += type == MD_BLOCK_TD || type == MD_BLOCK_TH ? 1 : 0;
        if (type == MD_BLOCK_LI) {
            ++r.m_measure.listItems;
            if (!r.m_listLengths.empty()) {
                const qsizetype length = ++r.m_listLengths.back();
                r.m_measure.longestList = std::max(r.m_measure.longestList, length);
            }
        } else if (type == MD_BLOCK_UL || type == MD_BLOCK_OL) {
            r.m_listLengths.push_back(0);
        }
        const qsizetype written = r.m_out.size();
        r.enterBlockTag(type, detail);
        if (r.m_out.size() != written) {
            r.m_lineBreakDue = false; // a block starts on a line of its own
        }
        return 0;
    }

    void enterBlockTag(MD_BLOCKTYPE type, void* detail)
    {
        // Spans live inside one block; one the parser left open ends here.
        closeOpenSpans();
        switch (type) {
        case MD_BLOCK_QUOTE:
            enterLevel(false, type, QStringLiteral("<blockquote>"), QStringLiteral("</blockquote>"));
            break;
        case MD_BLOCK_UL:
            enterLevel(false, type, QStringLiteral("<ul>"), QStringLiteral("</ul>"));
            break;
        case MD_BLOCK_OL:
            enterLevel(false, type,
                       QStringLiteral("<ol start=\"%1\">")
                           .arg(static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start),
                       QStringLiteral("</ol>"));
            break;
        case MD_BLOCK_LI: {
            // An item is written when its list is; below the deepest level the next text of an item
            // starts a line (items without text of their own add none).
            const bool written = innermostBlockWritten();
            enterElement(false, type, QStringLiteral("</li>"), written);
            if (written) {
                m_out += QStringLiteral("<li>");
            } else {
                m_lineBreakDue = true;
            }
            const auto* li = static_cast<const MD_BLOCK_LI_DETAIL*>(detail);
            if (li->is_task) {
                writeLineBreakIfDue();
                m_out += li->task_mark == ' ' ? QStringLiteral("☐ ") : QStringLiteral("☑ ");
            }
            break;
        }
        case MD_BLOCK_HR:
            m_out += QStringLiteral("<hr/>");
            enterElement(false, type, QString());
            break;
        case MD_BLOCK_H: {
            const int level = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
            m_out += QStringLiteral("<h%1>").arg(level);
            enterElement(false, type, QStringLiteral("</h%1>").arg(level));
            break;
        }
        case MD_BLOCK_CODE:
            m_out += QStringLiteral("<pre>");
            enterElement(false, type, QStringLiteral("</pre>"));
            break;
        case MD_BLOCK_P:
            m_out += QStringLiteral("<p>");
            enterElement(false, type, QStringLiteral("</p>"));
            break;
        case MD_BLOCK_TABLE:
            // The collapsed outline only takes effect when it is written on the table itself.
            m_out +=
                QStringLiteral("<table cellspacing=\"0\" border=\"0.8\" style=\"border-collapse: collapse; "
                               "border-color: %1; border-style: solid;\">")
                    .arg(cssColor(m_style.tableBorder));
            enterElement(false, type, QStringLiteral("</table>"));
            break;
        case MD_BLOCK_TR:
            m_out += QStringLiteral("<tr>");
            enterElement(false, type, QStringLiteral("</tr>"));
            break;
        case MD_BLOCK_TH:
            // Header cells start left like the body cells unless the table says otherwise.
            m_out += QStringLiteral("<th%1>").arg(
                alignAttribute(static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align, MD_ALIGN_LEFT));
            enterElement(false, type, QStringLiteral("</th>"));
            break;
        case MD_BLOCK_TD:
            m_out += QStringLiteral("<td%1>").arg(
                alignAttribute(static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align));
            enterElement(false, type, QStringLiteral("</td>"));
            break;
        case MD_BLOCK_DOC:
        case MD_BLOCK_HTML:
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            enterElement(false, type, QString());
            break;
        }
    }

    static int leaveBlock(MD_BLOCKTYPE type, void* /*detail*/, void* userdata)
    {
        HtmlRenderer& r = self(userdata);
        r.m_blockCharacters = 0;
        if ((type == MD_BLOCK_UL || type == MD_BLOCK_OL) && !r.m_listLengths.empty()) {
            r.m_listLengths.pop_back();
        }
        const qsizetype written = r.m_out.size();
        r.leaveBlockTag(type);
        if (r.m_out.size() != written) {
            r.m_lineBreakDue = false;
        }
        return 0;
    }

    void leaveBlockTag(MD_BLOCKTYPE type)
    {
        closeOpenSpans();
        if (!innermostIs(false, type)) {
            return; // a leave without its enter
        }
        // The last line break of a code block would show as an empty line.
        if (type == MD_BLOCK_CODE && m_out.endsWith(QLatin1Char('\n'))) {
            m_out.chop(1);
        }
        closeInnermost();
    }

    static int enterSpan(MD_SPANTYPE type, void* detail, void* userdata)
    {
        HtmlRenderer& r = self(userdata);
        ++r.m_measure.spans;
        if (r.m_imageDepth > 0) {
            // Inside an image only its alt text counts.
            r.m_imageDepth += type == MD_SPAN_IMG ? 1 : 0;
            return 0;
        }
        switch (type) {
        case MD_SPAN_IMG:
            r.m_imageDepth = 1;
            r.m_alt.clear();
            break;
        case MD_SPAN_EM:
            r.enterLevel(true, type, QStringLiteral("<i>"), QStringLiteral("</i>"));
            break;
        case MD_SPAN_STRONG:
            r.enterLevel(true, type, QStringLiteral("<b>"), QStringLiteral("</b>"));
            break;
        case MD_SPAN_A:
            r.enterLevel(true, type,
                         QStringLiteral("<a href=\"%1\">")
                             .arg(attributeHtml(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href)),
                         QStringLiteral("</a>"));
            break;
        case MD_SPAN_CODE:
            r.enterLevel(true, type, QStringLiteral("<code>"), QStringLiteral("</code>"));
            break;
        case MD_SPAN_DEL:
            r.enterLevel(true, type, QStringLiteral("<s>"), QStringLiteral("</s>"));
            break;
        case MD_SPAN_U:
            r.enterLevel(true, type, QStringLiteral("<u>"), QStringLiteral("</u>"));
            break;
        default:
            r.enterLevel(true, type, QString(), QString());
            break;
        }
        return 0;
    }

    static int leaveSpan(MD_SPANTYPE type, void* /*detail*/, void* userdata)
    {
        HtmlRenderer& r = self(userdata);
        if (r.m_imageDepth > 0) {
            if (type == MD_SPAN_IMG && --r.m_imageDepth == 0) {
                r.writeLineBreakIfDue();
                r.m_out += r.placeholder();
            }
            return 0;
        }
        // Only the innermost open span is closed, and only by a leave of its own kind.
        if (type != MD_SPAN_IMG && r.innermostIs(true, type)) {
            r.closeInnermost();
        }
        return 0;
    }

    static int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata)
    {
        HtmlRenderer& r = self(userdata);
        r.m_measure.characters += size;
        r.m_blockCharacters += size;
        r.m_measure.longestBlock = std::max(r.m_measure.longestBlock, r.m_blockCharacters);
        QString html;
        switch (type) {
        case MD_TEXT_NULLCHAR:
            html = QChar::ReplacementCharacter;
            break;
        case MD_TEXT_BR:
            html = r.m_imageDepth > 0 ? QStringLiteral(" ") : QStringLiteral("<br/>");
            break;
        case MD_TEXT_SOFTBR:
            html = QStringLiteral("\n");
            break;
        case MD_TEXT_ENTITY:
            html = entityHtml(text, size);
            break;
        default:
            // Normal text, code, and raw HTML (which the parser hands over as text here): escaped.
            html = escaped(text, size);
            break;
        }
        if (r.m_imageDepth > 0) {
            r.m_alt += html;
        } else {
            r.writeLineBreakIfDue();
            r.m_out += html;
        }
        return 0;
    }

    void writeLineBreakIfDue()
    {
        if (m_lineBreakDue) {
            m_out += QStringLiteral("<br/>");
            m_lineBreakDue = false;
        }
    }

    void enterElement(bool span, int type, QString close, bool written = true, bool counted = false)
    {
        m_open.push_back({span, type, written, counted, std::move(close)});
    }
    // Opens a quote or list level, or a span level, written while the levels are not too deep.
    void enterLevel(bool span, int type, const QString& open, QString close)
    {
        int& levels = span ? m_spanLevels : m_blockLevels;
        const bool written = levels < (span ? kMaxSpanNesting : kMaxBlockNesting);
        if (written) {
            ++levels;
            m_out += open;
        }
        enterElement(span, type, std::move(close), written, written);
    }
    bool innermostIs(bool span, int type) const
    {
        return !m_open.empty() && m_open.back().span == span && m_open.back().type == type;
    }
    // Whether the innermost open block was written; the document itself counts as written.
    bool innermostBlockWritten() const
    {
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
            if (!it->span) {
                return it->written;
            }
        }
        return true;
    }
    void closeInnermost()
    {
        const OpenElement element = std::move(m_open.back());
        m_open.pop_back();
        if (element.written) {
            m_out += element.close;
        }
        if (element.counted) {
            --(element.span ? m_spanLevels : m_blockLevels);
        }
    }
    void closeOpenSpans()
    {
        while (!m_open.empty() && m_open.back().span) {
            closeInnermost();
        }
    }

    QString placeholder() const
    {
        const QString alt = m_alt.trimmed().isEmpty() ? blockedImageText(QString()).toHtmlEscaped() : m_alt;
        return QStringLiteral("<img src=\"%1\" width=\"22\" height=\"16\" style=\"vertical-align: middle\"/>"
                              "<i style=\"color: %2\">%3</i>")
            .arg(QString::fromLatin1(kBlockedImageUrl), cssColor(m_style.placeholder), alt);
    }

    const MarkdownHtmlStyle& m_style;
    MarkdownLayoutMeasure m_measure;
    // The items of each list open, the innermost last.
    std::vector<qsizetype> m_listLengths;
    qsizetype m_blockCharacters = 0; // of the block being written, in UTF-8 bytes like the others
    QString m_out;
    QString m_alt;
    int m_imageDepth = 0;
    // Every block and span the parser entered and has not left yet, innermost last.
    struct OpenElement {
        bool span;
        int type; // MD_BLOCKTYPE or MD_SPANTYPE
        bool written;
        bool counted; // a quote, list or span level counted below
        QString close;
    };
    std::vector<OpenElement> m_open;
    // How many quote and list levels, and span levels, are written open.
    int m_blockLevels = 0;
    int m_spanLevels = 0;
    // An item below the deepest level began: its text starts a new line.
    bool m_lineBreakDue = false;
};

} // namespace

QString stripLeadingHtmlComments(const QString& text)
{
    static const QRegularExpression leadingComments(QStringLiteral("^(\\s*(?:<!--[\\s\\S]*?-->\\s*)+)"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = leadingComments.match(text);
    return match.hasMatch() ? text.mid(match.capturedLength(1)) : text;
}

QString blockedImageText(const QString& altText)
{
    return altText.isEmpty() ? QStringLiteral("（图片已屏蔽）") : altText;
}

QString renderMarkdownHtml(const QString& markdown, const MarkdownHtmlStyle& style)
{
    return HtmlRenderer(style).render(markdown);
}

QString renderMarkdownHtml(const QString& markdown, const MarkdownHtmlStyle& style,
                           MarkdownLayoutMeasure& measure)
{
    HtmlRenderer renderer(style);
    QString html = renderer.render(markdown);
    measure = renderer.measure();
    return html;
}

bool fitsRichLayout(const MarkdownLayoutMeasure& measure)
{
    return measure.tableCells <= kMaxRichTableCells && measure.longestList <= kMaxRichListLength &&
           measure.spans <= kMaxRichSpans && measure.longestBlock <= kMaxRichBlockBytes &&
           measure.characters <= kMaxRichBytes;
}

QString addressHostOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A scheme and host, or a bare host of two or more labels ending in a name (a.example, 例子.中国),
    // each optionally followed by a path, query or port.
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://[^\\s/?#]+"));
    static const QRegularExpression bareHost(
        QStringLiteral("^(?:[\\p{L}\\p{N}](?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?\\.)+\\p{L}{2,}\\.?(?::\\d+)?(?:"
                       "[/?#]\\S*)?$"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); })) {
        return {};
    }
    QUrl url;
    if (withScheme.match(trimmed).hasMatch()) {
        url = QUrl(trimmed);
    } else if (bareHost.match(trimmed).hasMatch()) {
        url = QUrl(QStringLiteral("https://") + trimmed);
    }
    return url.isValid() ? url.host().toLower() : QString();
}

QString markdownStyleSheet(const MarkdownHtmlStyle& style)
{
    const QString code = QStringLiteral("font-family: %1; font-size: 13px; background-color: %2;")
                             .arg(style.monoFontFamilies, cssColor(style.codeBackground));
    return QStringLiteral(
               "p, li, blockquote { line-height: 155%; }"
               "p { margin-top: 0px; margin-bottom: 10px; }"
               "h1 { font-size: 21px; font-weight: 600; margin-top: 14px; margin-bottom: 8px; }"
               "h2 { font-size: 18px; font-weight: 600; margin-top: 12px; margin-bottom: 6px; }"
               "h3 { font-size: 16px; font-weight: 600; margin-top: 10px; margin-bottom: 6px; }"
               "h4, h5, h6 { font-size: 15px; font-weight: 600; margin-top: 8px; margin-bottom: 4px; }"
               "b, strong, th { font-weight: 600; }"
               "a { color: %1; text-decoration: underline; }"
               "code { %2 }"
               "pre { %2 margin-top: 4px; margin-bottom: 10px; }"
               "blockquote { color: %3; margin-left: 12px; margin-top: 4px; margin-bottom: 10px; }"
               "table { border-collapse: collapse; margin-bottom: 10px; }"
               "th, td { padding-left: 12px; padding-right: 12px; padding-top: 6px; padding-bottom: 6px; "
               "border-width: 0.8px; border-color: %4; border-style: solid; }"
               "ul, ol { margin-top: 0px; margin-bottom: 10px; }")
        .arg(cssColor(style.link), code, cssColor(style.quote), cssColor(style.tableBorder));
}

} // namespace norvale::kit
