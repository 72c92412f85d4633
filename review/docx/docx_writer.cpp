/*
 * Builds the bytes of a Word package from the document model, and adds core properties to a
 * package that already exists. buildDocx writes each XML part as text and zips them; whether the
 * document has lists is decided once and passed on, so the content types, the relationships and
 * the numbering part agree. Paragraphs name only a style, the list styles name a list number, and
 * the numbering part defines those lists by their position in kLists. addCoreProperties instead
 * edits the text of existing parts, adding its entries only where they are missing.
 */
#include "review/docx/docx_writer.h"

#include "core/utils/json_writer.h"
#include "review/docx/xml_lines.h"
#include "shared/docx/docx_package.h"

#include <QStringDecoder>

#include <functional>
#include <optional>
#include <vector>

namespace norvale::review {

namespace {

constexpr auto kContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
// The namespace of the .rels parts themselves. The r prefix declared in word/document.xml uses
// kOfficeRelationshipsNamespace, and the two are not interchangeable.
constexpr auto kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr auto kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr auto kOfficeRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr auto kCorePropertiesNamespace =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr auto kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";

// Readers find the main document, the styles and the numbering by these relationship types, so the
// strings must be exact.
constexpr auto kOfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr auto kStylesType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr auto kNumberingType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
// This type lies under package/, unlike the three above. addCoreProperties also searches for the
// string to see whether the relationship is already there.
constexpr auto kCorePropertiesType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

constexpr auto kCorePropertiesContentType = "application/vnd.openxmlformats-package.core-properties+xml";

const QString kContentTypesPart = QStringLiteral("[Content_Types].xml");
// buildDocx writes the part under this name and addCoreProperties looks it up by the same one, so
// both must use this constant.
const QString kPackageRelationshipsPart = QStringLiteral("_rels/.rels");
const QString kCorePropertiesPart = QStringLiteral("docProps/core.xml");

// The width between the page margins, in twentieths of a point.
constexpr int kTextWidth = 9360;

// ---- word/document.xml ---------------------------------------------------------------------------

void appendRun(QString& out, const DocxRun& run)
{
    // Writes into the line writeParagraph has started, so no line breaks or indentation come
    // between the pieces of a run.
    out += QLatin1String("<w:r>");
    if (run.bold) {
        out += QLatin1String("<w:rPr><w:b/></w:rPr>");
    }
    // XML cannot hold these characters even when escaped, so they are dropped first. The result
    // needs a name of its own because the chunks below are views into it.
    const QString text = withoutXmlForbiddenChars(run.text);
    bool first = true;
    // A newline inside w:t would show as a mere space, so it becomes w:br: "a\n\nb" gives the text
    // a, a break, an empty w:t, a break and the text b. An empty run still yields one chunk and so
    // one empty w:t.
    for (QStringView chunk : QStringView(text).split(u'\n')) {
        if (!first) {
            out += QLatin1String("<w:br/>");
        }
        first = false;
        if (chunk.isEmpty()) {
            out += QLatin1String("<w:t/>");
            continue;
        }
        // Word drops spaces at the ends of a w:t without this attribute, which would join words
        // where a run such as "see " meets a bold one.
        const bool preserve = chunk.startsWith(u' ') || chunk.endsWith(u' ');
        out += preserve ? QLatin1String(R"(<w:t xml:space="preserve">)") : QLatin1String("<w:t>");
        appendXmlText(out, chunk, XmlEscape::allFive);
        out += QLatin1String("</w:t>");
    }
    out += QLatin1String("</w:r>");
}

void writeParagraph(XmlLines& xml, const DocxParagraph& paragraph)
{
    const bool styled = paragraph.style != DocxParagraphStyle::normal;
    // An empty plain paragraph is a single empty element. An empty styled one goes the long way,
    // because it still has to name its style.
    if (!styled && paragraph.runs.isEmpty()) {
        xml.leaf("w:p");
        return;
    }
    xml.open("w:p");
    // Normal needs no w:pStyle: it is marked as the default in the styles part and applies to
    // paragraphs that name no style.
    if (styled) {
        xml.open("w:pPr");
        xml.value("w:pStyle", docxStyleId(paragraph.style));
        xml.close();
    }
    for (const DocxRun& run : paragraph.runs) {
        appendRun(xml.startLine(), run);
        xml.endLine();
    }
    xml.close();
}

// The width goes out as it stands, since w:sz of a border counts eighths of a point: the model's
// default of 4 is half a point.
void writeBorder(XmlLines& xml, const char* tag, const DocxBorder& border)
{
    xml.leaf(tag, {{"w:val", docxBorderStyleName(border.style)},
                   {"w:sz", border.width},
                   {"w:space", "0"},
                   {"w:color", border.color}});
}

void writeTable(XmlLines& xml, const DocxTable& table)
{
    // The first row alone decides the number of columns and so the width used for the cells of all
    // rows.
    const qsizetype columns = table.rows.isEmpty() ? 0 : table.rows.first().cells.size();
    // Equal shares, rounded down: 3 columns get 3120 each, while 7 get 1337 each and leave 1 of
    // the 9360 over. The test keeps a table without columns from dividing by zero.
    const int columnWidth = columns > 0 ? kTextWidth / static_cast<int>(columns) : kTextWidth;

    xml.open("w:tbl");
    xml.open("w:tblPr");
    // With the type auto the width of 0 is no real width; Word works the table's width out itself.
    xml.leaf("w:tblW", {{"w:w", "0"}, {"w:type", "auto"}});
    xml.open("w:tblBorders");
    // The format fixes the order of these six elements, so they cannot be sorted differently.
    writeBorder(xml, "w:top", table.borders.top);
    writeBorder(xml, "w:left", table.borders.left);
    writeBorder(xml, "w:bottom", table.borders.bottom);
    writeBorder(xml, "w:right", table.borders.right);
    writeBorder(xml, "w:insideH", table.borders.insideHorizontal);
    writeBorder(xml, "w:insideV", table.borders.insideVertical);
    xml.close();
    xml.close();
    if (columns > 0) {
        xml.open("w:tblGrid");
        for (qsizetype column = 0; column < columns; ++column) {
            xml.leaf("w:gridCol", {{"w:w", columnWidth}});
        }
        xml.close();
    }
    for (const DocxTableRow& row : table.rows) {
        xml.open("w:tr");
        for (const DocxTableCell& cell : row.cells) {
            xml.open("w:tc");
            xml.open("w:tcPr");
            xml.leaf("w:tcW", {{"w:w", columnWidth}, {"w:type", "dxa"}});
            if (cell.shading) {
                // The pattern "clear" draws nothing over the cell, so the fill colour shows
                // unmixed.
                xml.leaf("w:shd", {{"w:val", "clear"}, {"w:fill", *cell.shading}});
            }
            xml.close();
            // A cell must hold at least one paragraph, or Word reports the file as damaged.
            if (cell.paragraphs.isEmpty()) {
                xml.leaf("w:p");
            }
            for (const DocxParagraph& paragraph : cell.paragraphs) {
                writeParagraph(xml, paragraph);
            }
            xml.close();
        }
        xml.close();
    }
    xml.close();
}

// The visitor for DocxBlock. A new block type in the variant will not compile until it can be
// handled by an overload here. It holds only a reference, so it must not outlive the XmlLines it
// writes to.
struct BlockWriter {
    XmlLines& xml;
    void operator()(const DocxParagraph& paragraph) const { writeParagraph(xml, paragraph); }
    void operator()(const DocxTable& table) const { writeTable(xml, table); }
};

QString documentPart(const DocxDocument& document)
{
    XmlLines xml;
    xml.open("w:document", {{"xmlns:w", kWordNamespace}, {"xmlns:r", kOfficeRelationshipsNamespace}});
    xml.open("w:body");
    for (const DocxBlock& block : document.blocks) {
        std::visit(BlockWriter{xml}, block);
    }
    // The section properties come after the blocks, as they must be the last child of the body.
    xml.open("w:sectPr");
    // Sizes are in twentieths of a point, 1440 to the inch, so the page is 8.5 by 11 inches. Less
    // the two side margins, 12240 - 2 * 1440 gives the 9360 of kTextWidth; a change to page or
    // margins has to change that constant too.
    xml.leaf("w:pgSz", {{"w:w", "12240"}, {"w:h", "15840"}});
    xml.leaf("w:pgMar", {{"w:top", "1440"},
                         {"w:right", "1440"},
                         {"w:bottom", "1440"},
                         {"w:left", "1440"},
                         {"w:header", "720"},
                         {"w:footer", "720"}});
    xml.close();
    xml.close();
    xml.close();
    return xml.text();
}

bool usesNumbering(const DocxDocument& document)
{
    for (const DocxBlock& block : document.blocks) {
        // get_if gives nullptr for a table, so the search looks at top-level paragraphs and ends
        // at the first one with a list style.
        const auto* paragraph = std::get_if<DocxParagraph>(&block);
        if (paragraph != nullptr && isDocxListStyle(paragraph->style)) {
            return true;
        }
    }
    return false;
}

// ---- the package's other parts -------------------------------------------------------------------

QString contentTypesPart(bool numbering)
{
    XmlLines xml;
    xml.open("Types", {{"xmlns", kContentTypesNamespace}});
    // The Default entries give a type by file extension, and the Override entries below replace it
    // for single parts. Without the rels entry the relationship parts would have no type.
    xml.leaf("Default", {{"Extension", "rels"},
                         {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    xml.leaf("Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
    xml.leaf("Override",
             {{"PartName", "/word/document.xml"},
              {"ContentType",
               "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}});
    xml.leaf("Override",
             {{"PartName", "/word/styles.xml"},
              {"ContentType", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"}});
    // Listed only when buildDocx also appends the part, since both follow the same flag.
    if (numbering) {
        xml.leaf("Override",
                 {{"PartName", "/word/numbering.xml"},
                  {"ContentType",
                   "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"}});
    }
    xml.close();
    return xml.text();
}

QString packageRelationshipsPart()
{
    XmlLines xml;
    xml.open("Relationships", {{"xmlns", kRelationshipsNamespace}});
    // The target is relative to the root of the package. The id only has to be unique within this
    // part, so the document's own relationships can start at rId1 as well.
    xml.leaf("Relationship",
             {{"Id", "rId1"}, {"Type", kOfficeDocumentType}, {"Target", "word/document.xml"}});
    xml.close();
    return xml.text();
}

QString documentRelationshipsPart(bool numbering)
{
    XmlLines xml;
    xml.open("Relationships", {{"xmlns", kRelationshipsNamespace}});
    // Targets here are relative to the folder of word/document.xml, so "styles.xml" means
    // word/styles.xml.
    xml.leaf("Relationship", {{"Id", "rId1"}, {"Type", kStylesType}, {"Target", "styles.xml"}});
    if (numbering) {
        xml.leaf("Relationship", {{"Id", "rId2"}, {"Type", kNumberingType}, {"Target", "numbering.xml"}});
    }
    xml.close();
    return xml.text();
}

// ---- word/styles.xml -----------------------------------------------------------------------------

struct Leaf {
    // Not owned: the string has to outlive the Leaf, as the literals used here do.
    const char* tag;
    XmlAttributes attributes;
};

// How a style relates to Normal: not at all, based on it, or based on it and followed by it.
enum class OnNormal { neither, basedOn, basedOnAndNext };

// One w:style element as data. The leaves go out in the order they stand here, the paragraph ones
// into w:pPr and the run ones into w:rPr.
struct StyleSpec {
    // The id paragraphs refer to. For the styles of the model it must equal what docxStyleId
    // returns, or Word finds no such style and shows plain text.
    const char* id;
    const char* name;
    OnNormal onNormal;
    std::vector<Leaf> paragraph;
    std::vector<Leaf> run;
    // The list a list style numbers with; 0 for none.
    int numId = 0;
};

// An on/off property such as w:b counts as on when it has no value, so the bare element is enough.
Leaf flag(const char* tag)
{
    return {tag, {}};
}

Leaf valueLeaf(const char* tag, const char* value)
{
    return {tag, {{"w:val", value}}};
}

// Distances are in twentieths of a point, so 240 is 12 points. Passing nullopt leaves w:before out
// and the inherited value stands, whereas 0 would set it.
Leaf spacing(std::optional<int> before, int after)
{
    XmlAttributes attributes;
    if (before) {
        attributes.emplace_back("w:before", *before);
    }
    attributes.emplace_back("w:after", after);
    return {"w:spacing", std::move(attributes)};
}

// Also in twentieths of a point: 720 on each side is half an inch.
Leaf indent(int left, int right)
{
    return {"w:ind", {{"w:left", left}, {"w:right", right}}};
}

Leaf color(const char* rgb)
{
    return valueLeaf("w:color", rgb);
}

// Half-points, so "48" is 24 points.
Leaf size(const char* halfPoints)
{
    return valueLeaf("w:sz", halfPoints);
}

// Complex scripts such as Arabic take their size from w:szCs and not from w:sz, which is why the
// styles set the two together.
Leaf complexSize(const char* halfPoints)
{
    return valueLeaf("w:szCs", halfPoints);
}

// w:keepNext holds the heading on the same page as the paragraph after it. Outline levels count
// from 0, so heading 1 passes 0 and heading 4 passes 3.
std::vector<Leaf> headingParagraph(int before, int after, int outlineLevel)
{
    return {flag("w:keepNext"), spacing(before, after), {"w:outlineLvl", {{"w:val", outlineLevel}}}};
}

std::vector<Leaf> headingRun(const char* halfPoints)
{
    return {flag("w:b"), size(halfPoints), complexSize(halfPoints)};
}

// A list style has no leaves of its own: its indents come from the levels of the list that numId
// picks in the numbering part.
StyleSpec listStyle(const char* id, const char* name, int numId)
{
    return {id, name, OnNormal::basedOn, {}, {}, numId};
}

std::vector<StyleSpec> styleSpecs()
{
    // No East Asian font is named, so such characters in code keep the font they would otherwise
    // have.
    const Leaf codeFonts{"w:rFonts",
                         {{"w:ascii", "Courier New"}, {"w:hAnsi", "Courier New"}, {"w:cs", "Courier New"}}};
    const Leaf codeShading{"w:shd", {{"w:val", "clear"}, {"w:fill", "F5F5F5"}}};
    // Normal has to stay first, because stylesPart marks the first entry as the default. Each id
    // that docxStyleId can return needs an entry here. The last argument of listStyle is the place
    // of the list in kLists counted from 1, so the bullet is 1 and the dash is 3, whatever the
    // order of the styles.
    return {
        {"Normal", "Normal", OnNormal::neither, {}, {}},
        {"Heading1", "heading 1", OnNormal::basedOnAndNext, headingParagraph(480, 240, 0), headingRun("48")},
        {"Heading2", "heading 2", OnNormal::basedOnAndNext, headingParagraph(360, 200, 1), headingRun("36")},
        {"Heading3", "heading 3", OnNormal::basedOnAndNext, headingParagraph(280, 160, 2), headingRun("28")},
        {"Heading4", "heading 4", OnNormal::basedOnAndNext, headingParagraph(200, 120, 3), headingRun("26")},
        {"Subtitle",
         "Subtitle",
         OnNormal::basedOnAndNext,
         {spacing(std::nullopt, 200)},
         {flag("w:i"), color("5A5A5A"), size("28"), complexSize("28")}},
        {"Caption",
         "Caption",
         OnNormal::basedOn,
         {spacing(120, 120)},
         {color("595959"), size("20"), complexSize("20")}},
        {"Quote",
         "Quote",
         OnNormal::basedOnAndNext,
         {spacing(200, 200), indent(720, 720)},
         {flag("w:i"), color("404040")}},
        {"CodeBlock",
         "Code Block",
         OnNormal::basedOn,
         {spacing(120, 120), indent(360, 360), codeShading},
         {codeFonts, size("20"), complexSize("20")}},
        {"Footnote",
         "Footnote Text",
         OnNormal::basedOn,
         {spacing(std::nullopt, 60)},
         {size("18"), complexSize("18"), color("666666")}},
        listStyle("ListBullet", "List Bullet", 1),
        listStyle("ListNumber", "List Number", 2),
        listStyle("ListDash", "List Dash", 3),
        listStyle("ListNumberAlpha", "List Number Alpha", 4),
        listStyle("ListNumberRoman", "List Number Roman", 5),
    };
}

void writeLeaves(XmlLines& xml, const std::vector<Leaf>& leaves)
{
    for (const Leaf& leaf : leaves) {
        xml.leaf(leaf.tag, leaf.attributes);
    }
}

void writeStyle(XmlLines& xml, const StyleSpec& style, bool isDefault)
{
    XmlAttributes attributes{{"w:type", "paragraph"}, {"w:styleId", style.id}};
    if (isDefault) {
        attributes.emplace_back("w:default", "1");
    }
    xml.open("w:style", attributes);
    xml.value("w:name", QString::fromUtf8(style.name));
    // Only Normal itself has nothing to be based on.
    if (style.onNormal != OnNormal::neither) {
        xml.value("w:basedOn", QStringLiteral("Normal"));
    }
    // w:next sets the style of the paragraph typed after this one. Styles without it, such as the
    // lists, carry on with themselves.
    if (style.onNormal == OnNormal::basedOnAndNext) {
        xml.value("w:next", QStringLiteral("Normal"));
    }
    // Makes Word offer the style in its style gallery.
    xml.leaf("w:qFormat");
    // The list styles have no paragraph leaves, so without the second test they would lose their
    // w:pPr and with it their numbering.
    if (!style.paragraph.empty() || style.numId != 0) {
        xml.open("w:pPr");
        writeLeaves(xml, style.paragraph);
        if (style.numId != 0) {
            // The list is tied to the style, so paragraphs get their bullet or number from
            // w:pStyle alone and writeParagraph writes no w:numPr.
            xml.open("w:numPr");
            xml.value("w:ilvl", QStringLiteral("0"));
            xml.value("w:numId", QString::number(style.numId));
            xml.close();
        }
        xml.close();
    }
    if (!style.run.empty()) {
        xml.open("w:rPr");
        writeLeaves(xml, style.run);
        xml.close();
    }
    xml.close();
}

QString stylesPart(const DocxWriterOptions& options)
{
    XmlLines xml;
    xml.open("w:styles", {{"xmlns:w", kWordNamespace}});
    // The defaults hold wherever a style sets nothing; Normal adds nothing to them, so
    // options.fontName and options.fontSize decide how plain text looks.
    xml.open("w:docDefaults");
    xml.open("w:rPrDefault");
    xml.open("w:rPr");
    xml.leaf("w:rFonts", {{"w:ascii", options.fontName}, {"w:hAnsi", options.fontName}});
    // The option is already in half-points, as w:sz wants it: 24 means 12 points.
    xml.value("w:sz", QString::number(options.fontSize));
    xml.value("w:szCs", QString::number(options.fontSize));
    xml.close();
    xml.close();
    xml.open("w:pPrDefault");
    xml.open("w:pPr");
    // With the rule auto, 240 means single line spacing, and no gap follows a paragraph unless its
    // style asks for one.
    xml.leaf("w:spacing", {{"w:after", "0"}, {"w:line", "240"}, {"w:lineRule", "auto"}});
    xml.close();
    xml.close();
    xml.close();
    bool first = true;
    for (const StyleSpec& style : styleSpecs()) {
        writeStyle(xml, style, first);
        first = false;
    }
    xml.close();
    return xml.text();
}

// ---- word/numbering.xml --------------------------------------------------------------------------

struct ListSpec {
    // The w:numFmt value, which sets how a level's number is written.
    const char* format;
    // A bullet, or a pattern whose "%1" stands for the level's number.
    const char* levelText;
    // The font of a bullet; nullptr for numbered lists.
    const char* bulletFont;
};

// The position matters: entry 0 becomes list number 1, and the list styles in styleSpecs refer to
// it by that number. Moving or inserting entries would give those styles another list, so new ones
// belong at the end.
constexpr ListSpec kLists[] = {
    {"bullet", "\u2022", "Symbol"},  {"decimal", "%1.", nullptr},    {"bullet", "-", "Courier New"},
    {"lowerLetter", "%1)", nullptr}, {"upperRoman", "%1.", nullptr},
};
// Word lists have nine levels, numbered 0 to 8 in w:ilvl.
constexpr int kListLevels = 9;

QString numberingPart()
{
    XmlLines xml;
    xml.open("w:numbering", {{"xmlns:w", kWordNamespace}});
    int abstractId = 0;
    // All abstract definitions come before the first w:num, an order the format demands, which is
    // why there are two loops.
    for (const ListSpec& list : kLists) {
        xml.open("w:abstractNum", {{"w:abstractNumId", abstractId}});
        for (int level = 0; level < kListLevels; ++level) {
            QString levelText = QString::fromUtf8(list.levelText);
            if (list.bulletFont == nullptr) {
                // "%1" always means the number of the first level, so each level must name its
                // own: level 2 of the decimal list gets "%3." and shows its own count. Bullets
                // have no number and keep their text.
                levelText.replace(QStringLiteral("%1"), QStringLiteral("%") + QString::number(level + 1));
            }
            xml.open("w:lvl", {{"w:ilvl", level}});
            xml.value("w:start", QStringLiteral("1"));
            xml.value("w:numFmt", QString::fromUtf8(list.format));
            xml.value("w:lvlText", levelText);
            xml.value("w:lvlJc", QStringLiteral("left"));
            xml.open("w:pPr");
            // Each level moves 360 further in, from 720 at level 0 to 3600 at level 8. The hanging
            // part pulls the marker back, so at level 0 it starts at 360 and the text at 720.
            xml.leaf("w:ind", {{"w:left", 720 + 360 * level}, {"w:hanging", "360"}});
            xml.close();
            if (list.bulletFont != nullptr) {
                // These properties format the marker only; the paragraph's text keeps its own
                // font.
                xml.open("w:rPr");
                xml.leaf("w:rFonts",
                         {{"w:ascii", list.bulletFont}, {"w:hAnsi", list.bulletFont}, {"w:hint", "default"}});
                xml.close();
            }
            xml.close();
        }
        xml.close();
        ++abstractId;
    }
    // After the first loop abstractId equals the number of lists, 5, so list numbers 1 to 5 point
    // to definitions 0 to 4. They start at 1 because a w:numId of 0 means no numbering, as numId
    // does in StyleSpec.
    for (int numId = 1; numId <= abstractId; ++numId) {
        xml.open("w:num", {{"w:numId", numId}});
        xml.value("w:abstractNumId", QString::number(numId - 1));
        xml.close();
    }
    xml.close();
    return xml.text();
}

// ---- docProps/core.xml and the parts that point to it ------------------------------------------

QString corePropertiesPart(const QString& produceId)
{
    QString text = xmlDeclaration();
    // Both values go into one arg call, so the text put in for %1 is not searched for placeholders
    // again.
    text += QStringLiteral("<cp:coreProperties xmlns:cp=\"%1\" xmlns:dc=\"%2\">")
                .arg(QLatin1StringView(kCorePropertiesNamespace), QLatin1StringView(kDublinCoreNamespace));
    text += QStringLiteral("<dc:title>Norvale 会议纪要</dc:title>");
    text += QStringLiteral("<dc:creator>Papyrel</dc:creator>");
    text += QStringLiteral("<cp:lastModifiedBy>Papyrel</cp:lastModifiedBy>");
    text += QStringLiteral("<dc:description>");
    // The label's quotes may stay; an id holding "<" or "&" must not break the element.
    appendXmlText(text, contentLabelJson(produceId), XmlEscape::markup);
    text += QStringLiteral("</dc:description></cp:coreProperties>");
    return text;
}

QString strictUtf8(const QByteArray& bytes, const QString& partName)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString and not auto: decode() returns a lazy result, and only its
    // conversion to a string runs the decoder and sets the error checked below. The Stateless flag
    // makes a sequence cut off at the end an error as well.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // Bad bytes end the call instead of becoming replacement characters, since the text is
        // written back and the part would be changed for good.
        throw shared::DocxPackageError(QStringLiteral("%1 is not valid UTF-8").arg(partName).toStdString());
    }
    return text;
}

// Puts what `insertion` makes of the part's text in front of the part's first `closingTag`, when
// there is the part and it does not hold `presence` yet. The part stays where it is.
void insertBeforeClosingTag(shared::DocxPackage& package, const shared::DocxPackagePart* part,
                            const QString& presence, const QString& closingTag,
                            const std::function<QString(const QString&)>& insertion)
{
    if (part == nullptr) {
        return;
    }
    // A copy, because part may no longer be valid once putPackagePart has changed the package.
    const QString partName = part->name;
    QString text = strictUtf8(part->bytes, partName);
    // This keeps a second call from adding the entry twice. The comparison is on plain text, so
    // presence must be spelled as the insertion writes it.
    if (text.contains(presence)) {
        return;
    }
    const qsizetype at = text.indexOf(closingTag);
    if (at >= 0) {
        // The insertion sees the text as it was before, which lets coreRelationship look for an id
        // not yet taken.
        text.insert(at, insertion(text));
    }
    shared::putPackagePart(package, partName, text.toUtf8());
}

// The first "rIdN" from 2 on that the relationships text does not use.
QString freeRelationshipId(const QString& relationships)
{
    for (int n = 2;; ++n) {
        const QString id = QStringLiteral("rId%1").arg(n);
        // The closing quote belongs to the search: without it rId2 would seem taken as soon as
        // rId20 exists.
        if (!relationships.contains(QStringLiteral("Id=\"%1\"").arg(id))) {
            return id;
        }
    }
}

// Needs nothing from the text; the unused parameter gives it the signature insertBeforeClosingTag
// expects.
QString coreOverride(const QString&)
{
    // Part names in the content types begin with a slash, while the target in coreRelationship is
    // relative and has none.
    return QStringLiteral("<Override PartName=\"/docProps/core.xml\" ContentType=\"%1\"/>")
        .arg(QLatin1StringView(kCorePropertiesContentType));
}

QString coreRelationship(const QString& relationships)
{
    return QStringLiteral("  <Relationship Id=\"%1\" Type=\"%2\" Target=\"docProps/core.xml\"/>\n")
        .arg(freeRelationshipId(relationships), QLatin1StringView(kCorePropertiesType));
}

} // namespace

QByteArray buildDocx(const DocxWriterOptions& options, const DocxDocument& document)
{
    // Decided once for the three places that depend on it. If they disagreed, the package would
    // name a part it lacks or carry one that nothing points to.
    const bool numbering = usesNumbering(document);
    shared::DocxPackage package;
    package.parts.append({kContentTypesPart, contentTypesPart(numbering).toUtf8()});
    package.parts.append({kPackageRelationshipsPart, packageRelationshipsPart().toUtf8()});
    package.parts.append(
        {QStringLiteral("word/_rels/document.xml.rels"), documentRelationshipsPart(numbering).toUtf8()});
    package.parts.append({QStringLiteral("word/document.xml"), documentPart(document).toUtf8()});
    package.parts.append({QStringLiteral("word/styles.xml"), stylesPart(options).toUtf8()});
    if (numbering) {
        package.parts.append({QStringLiteral("word/numbering.xml"), numberingPart().toUtf8()});
    }
    return shared::zipDocxPackage(package);
}

QByteArray addCoreProperties(const QByteArray& packageBytes, const QString& produceId)
{
    shared::DocxPackage package = shared::openDocxPackage(packageBytes);
    // The part alone is not enough: the two insertions below give it its content type and its
    // relationship. Each finds its part just before use, because a pointer found earlier could be
    // stale after putPackagePart.
    shared::putPackagePart(package, kCorePropertiesPart, corePropertiesPart(produceId).toUtf8());

    insertBeforeClosingTag(package, shared::findContentTypesPart(package),
                           QStringLiteral("PartName=\"/docProps/core.xml\""), QStringLiteral("</Types>"),
                           coreOverride);
    // Readers find the core properties through the package relationships, not by the part's name.
    insertBeforeClosingTag(package, shared::findPackagePart(package, kPackageRelationshipsPart),
                           QLatin1StringView(kCorePropertiesType), QStringLiteral("</Relationships>"),
                           coreRelationship);
    return shared::zipDocxPackage(package);
}

QString contentLabelJson(const QString& produceId)
{
    using core::JsonObject;
    // The values are raw text here, as encodeJson does the JSON escaping. Escaping for XML is left
    // to corePropertiesPart; doing it here too would turn "&" into "&amp;amp;".
    const JsonObject label{
        {QStringLiteral("Label"), "1"},
        {QStringLiteral("ContentProducer"), "Papyrel"},
        {QStringLiteral("ProduceID"), produceId},
        {QStringLiteral("ReservedCode1"), ""},
        {QStringLiteral("ContentPropagator"), ""},
        {QStringLiteral("PropagateID"), ""},
        {QStringLiteral("ReservedCode2"), ""},
    };
    // The label is nested as the single member of an outer object.
    return core::encodeJson(JsonObject{{QStringLiteral("AIGC"), label}});
}

} // namespace norvale::review
