#pragma once

// The small XML emitter of the Word writer. Parts are written one tag a line, two spaces of
// indent per depth, each line ending in a line feed; names and attribute values are the writer's
// own constants and are written as they are. Outside text goes through appendXmlText.

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace norvale::review {

// One attribute; the value is written as it is.
struct XmlAttribute {
    XmlAttribute(const char* name, QString value) : name(name), value(std::move(value)) {}
    XmlAttribute(const char* name, const char* value) : name(name), value(QString::fromUtf8(value)) {}
    XmlAttribute(const char* name, int value) : name(name), value(QString::number(value)) {}

    QLatin1StringView name;
    QString value;
};
using XmlAttributes = std::vector<XmlAttribute>;

class XmlLines {
public:
    // Starts with the XML declaration line.
    XmlLines();

    // An opening tag on its own line; what follows is one level deeper until close().
    void open(const char* tag, const XmlAttributes& attributes = {});
    // The closing tag of the innermost open element.
    void close();
    // An element without content, as one self-closing tag.
    void leaf(const char* tag, const XmlAttributes& attributes = {});
    // An element without content whose one attribute is w:val.
    void value(const char* tag, QString value);

    // A line of its own at the current depth: startLine() indents and hands out the text to append
    // to, endLine() ends the line.
    QString& startLine();
    void endLine();

    // The text so far; every opened element must have been closed.
    const QString& text() const { return m_text; }

private:
    void indent();
    void appendTag(const char* tag, const XmlAttributes& attributes);

    QString m_text;
    QList<const char*> m_open;
};

// The XML declaration every part begins with.
QLatin1StringView xmlDeclaration();

// Which characters appendXmlText writes as entities.
enum class XmlEscape {
    // & < > " ' (run texts).
    allFive,
    // & < > only (element text where quotes may stay).
    markup,
};

// Appends `text` to `out`, escaped, with every character XML cannot hold dropped: U+0000-U+0008,
// U+000B, U+000C, U+000E-U+001F, U+FFFE, U+FFFF and halves of surrogate pairs that stand alone.
void appendXmlText(QString& out, QStringView text, XmlEscape escape);

// `text` without the characters XML cannot hold; the text itself when it has none.
QString withoutXmlForbiddenChars(const QString& text);

} // namespace norvale::review
