/*
 * Builds indented XML text in one growing string and filters outside text for use in it. The stack
 * of open tags gives both the indent depth and the name each closing tag needs, so calls to open
 * and close must pair up. The two text functions at the end stand apart from the class and share
 * one test for characters XML cannot hold.
 */
#include "review/docx/xml_lines.h"

namespace norvale::review {

namespace {

// Whether the unit at `at` is one XML cannot hold, taking surrogate pairs as one character.
bool isForbiddenAt(QStringView text, qsizetype at)
{
    const char16_t unit = text[at].unicode();
    if (unit < 0x20) {
        return unit != u'\t' && unit != u'\n' && unit != u'\r';
    }
    if (unit == 0xFFFE || unit == 0xFFFF) {
        return true;
    }
    if (QChar::isHighSurrogate(unit)) {
        // A high half at the very end of the text has no partner and counts as forbidden. In a run
        // of high, high, low only the first is refused.
        return at + 1 >= text.size() || !QChar::isLowSurrogate(text[at + 1].unicode());
    }
    if (QChar::isLowSurrogate(unit)) {
        return at == 0 || !QChar::isHighSurrogate(text[at - 1].unicode());
    }
    return false;
}

} // namespace

QLatin1StringView xmlDeclaration()
{
    return QLatin1StringView(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
}

XmlLines::XmlLines()
{
    m_text += xmlDeclaration();
    m_text += QLatin1Char('\n');
}

void XmlLines::indent()
{
    for (qsizetype depth = 0; depth < m_open.size(); ++depth) {
        m_text += QLatin1String("  ");
    }
}

// Leaves the tag unfinished, since the caller decides between an opening and a self-closing end.
void XmlLines::appendTag(const char* tag, const XmlAttributes& attributes)
{
    m_text += QLatin1Char('<');
    m_text += QLatin1StringView(tag);
    for (const XmlAttribute& attribute : attributes) {
        m_text += QLatin1Char(' ');
        m_text += attribute.name;
        m_text += QLatin1String("=\"");
        m_text += attribute.value;
        m_text += QLatin1Char('"');
    }
}

void XmlLines::open(const char* tag, const XmlAttributes& attributes)
{
    indent();
    appendTag(tag, attributes);
    m_text += QLatin1String(">\n");
    // Pushed after the tag's own line is written, so only what follows is indented deeper. The
    // list keeps the pointer, not a copy, so the tag's characters must stay alive until close().
    m_open.append(tag);
}

void XmlLines::close()
{
    // Needs an open element. Taking the tag off before indenting lines the closing tag up with its
    // opening one.
    const char* tag = m_open.takeLast();
    indent();
    m_text += QLatin1String("</");
    m_text += QLatin1StringView(tag);
    m_text += QLatin1String(">\n");
}

void XmlLines::leaf(const char* tag, const XmlAttributes& attributes)
{
    indent();
    appendTag(tag, attributes);
    m_text += QLatin1String("/>\n");
}

void XmlLines::value(const char* tag, QString value)
{
    leaf(tag, {{"w:val", std::move(value)}});
}

QString& XmlLines::startLine()
{
    indent();
    return m_text;
}

void XmlLines::endLine()
{
    m_text += QLatin1Char('\n');
}

void appendXmlText(QString& out, QStringView text, XmlEscape escape)
{
    const bool quotes = escape == XmlEscape::allFive;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar unit = text[at];
        switch (unit.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            // Goes on with the next character of the loop; characters handled in the switch never
            // need the test for forbidden ones.
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            continue;
        case u'>':
            out += QLatin1String("&gt;");
            continue;
        case u'"':
            out += quotes ? QLatin1String("&quot;") : QLatin1String("\"");
            continue;
        case u'\'':
            out += quotes ? QLatin1String("&apos;") : QLatin1String("'");
            continue;
        default:
            break;
        }
        // Looks at the source text rather than at `out`, so two surrogate halves parted by a
        // dropped character are not joined into a pair.
        if (!isForbiddenAt(text, at)) {
            out += unit;
        }
    }
}

QString withoutXmlForbiddenChars(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && !isForbiddenAt(text, at)) {
        ++at;
    }
    if (at == text.size()) {
        return text;
    }
    QString kept = text.left(at);
    // Starts one past the first forbidden unit: with that unit at index 2, `kept` holds the first
    // two and the scan resumes at 3.
    for (++at; at < text.size(); ++at) {
        if (!isForbiddenAt(text, at)) {
            kept += text[at];
        }
    }
    return kept;
}

} // namespace norvale::review
