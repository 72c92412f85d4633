#pragma once

// The small document model of the Word writer: what the Markdown converter builds and the package
// writer serialises. Plain values, compared whole.

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace norvale::review {

// The paragraph styles of the styles part, each standing for one style id.
enum class DocxParagraphStyle {
    normal,
    heading1,
    heading2,
    heading3,
    listBullet,
    listDash,
    listNumber,
    listNumberAlpha,
    listNumberRoman,
};

// "Normal", "Heading1", ... "ListNumberRoman".
QString docxStyleId(DocxParagraphStyle style);
// The five list styles; a paragraph with one of them makes the package carry numbering.
bool isDocxListStyle(DocxParagraphStyle style);

// Paragraph alignment, cell vertical alignment, run vertical position and border line style. The
// writer only ever meets left, top, baseline and single.
enum class DocxAlignment { left, center, right, justify };
enum class DocxVerticalAlignment { top, center, bottom };
enum class DocxScript { baseline, superscript, subscript };
enum class DocxBorderStyle { none, single, dashed, dotted };

// "DocxAlignment.left" and so on: the type name, a dot and the value name.
QString docxEnumText(DocxAlignment value);
QString docxEnumText(DocxVerticalAlignment value);
QString docxEnumText(DocxScript value);
QString docxEnumText(DocxBorderStyle value);
// The bare value name ("single"), as a border's w:val.
QString docxBorderStyleName(DocxBorderStyle value);

// The document defaults of the styles part: font and size in half-points.
struct DocxWriterOptions {
    QString fontName = QStringLiteral("Times New Roman");
    int fontSize = 24;

    bool operator==(const DocxWriterOptions&) const = default;
};

struct DocxRun {
    QString text;
    bool bold = false;
    DocxScript script = DocxScript::baseline;

    bool operator==(const DocxRun&) const = default;
};

struct DocxParagraph {
    QList<DocxRun> runs;
    DocxParagraphStyle style = DocxParagraphStyle::normal;
    DocxAlignment alignment = DocxAlignment::left;
    int level = 0;

    bool operator==(const DocxParagraph&) const = default;
};

// One border line: colour as six hexadecimal digits, width in eighths of a point.
struct DocxBorder {
    QString color = QStringLiteral("000000");
    int width = 4;
    DocxBorderStyle style = DocxBorderStyle::single;

    bool operator==(const DocxBorder&) const = default;
};

struct DocxTableBorders {
    DocxBorder top;
    DocxBorder left;
    DocxBorder bottom;
    DocxBorder right;
    DocxBorder insideHorizontal;
    DocxBorder insideVertical;

    bool operator==(const DocxTableBorders&) const = default;
};

struct DocxTableCell {
    QList<DocxParagraph> paragraphs;
    DocxVerticalAlignment verticalAlignment = DocxVerticalAlignment::top;
    // Fill colour as six hexadecimal digits.
    std::optional<QString> shading;
    int columnSpan = 1;
    int rowSpan = 1;

    bool operator==(const DocxTableCell&) const = default;
};

struct DocxTableRow {
    QList<DocxTableCell> cells;

    bool operator==(const DocxTableRow&) const = default;
};

// The first row is the header row.
struct DocxTable {
    QList<DocxTableRow> rows;
    DocxTableBorders borders;

    bool operator==(const DocxTable&) const = default;
};

using DocxBlock = std::variant<DocxParagraph, DocxTable>;

struct DocxDocument {
    QList<DocxBlock> blocks;

    bool operator==(const DocxDocument&) const = default;
};

} // namespace norvale::review
