/*
 * Turns markdown-like text into a list of document blocks in one forward pass over its lines. The
 * main loop tries a line as a table header first, then as a heading, bullet or numbered item, and
 * falls back to a normal paragraph. A table takes several lines at once and reports how many, so
 * the loop can jump past them; everything else uses up one line. Nothing is kept between calls
 * except the compiled patterns, which the helpers share.
 */
#include "review/docx/markdown_to_docx.h"

#include "core/log/logger.h"

#include <QRegularExpression>

namespace norvale::review {

namespace {

const QString kLogTag = QStringLiteral("note");
// Stands in for an escaped bar while a table line is split.
constexpr QChar kBarPlaceholder(0xE000);
const QString kHeaderShading = QStringLiteral("E0E0E0");

// The lazy quantifier ends a span at the nearest closing pair: in "**a** b **c**" it finds "a" and
// "c", where a greedy one would take everything between the outer markers. At least one character
// is needed inside, so "****" is no span.
const QRegularExpression& boldSpan()
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    return pattern;
}

// Digits are ASCII only; the white space after the dot may be any Unicode space (U+3000 too).
const QRegularExpression& numberedItem()
{
    // With Unicode properties on, \d would also match digits of other scripts, so the digits are
    // spelled out as a range that agrees with the quick test in numberedItemTextStart.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+\\.\\s"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// One dash is enough and a colon may stand at either end, so "-", ":--" and ":-:" all match; an
// empty cell does not.
const QRegularExpression& separatorCell()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(":?-+:?")));
    return pattern;
}

// Where the text of a numbered item begins, or -1 when the line is none.
qsizetype numberedItemTextStart(const QString& line)
{
    // front() needs a non-empty line; markdownToDocx skips blank lines before it gets here.
    if (line.front() < QLatin1Char('0') || line.front() > QLatin1Char('9')) {
        return -1; // most lines: no need to run the pattern
    }
    // For "12. Text" the match covers "12. " and the result is 4. A bare "12." is no item, because
    // trimming has already removed any space after the dot.
    const QRegularExpressionMatch item = numberedItem().match(line);
    return item.hasMatch() ? item.capturedEnd(0) : -1;
}

// Drops the markers only where they pair up: "**a** b" becomes "a b", while a lone "**" stays in
// the text.
QString withoutBoldMarkers(const QString& text)
{
    if (!text.contains(QLatin1String("**"))) {
        return text;
    }
    QString result = text;
    result.replace(boldSpan(), QStringLiteral("\\1"));
    return result;
}

DocxParagraph singleRun(DocxParagraphStyle style, QString text)
{
    DocxParagraph paragraph;
    paragraph.style = style;
    paragraph.runs.append(DocxRun{.text = std::move(text)});
    return paragraph;
}

// Plain and bold runs from the bold spans of `line`, left to right; empty plain text between spans
// gives no run.
DocxParagraph normalParagraph(const QString& line)
{
    DocxParagraph paragraph;
    if (!line.contains(QLatin1String("**"))) {
        paragraph.runs.append(DocxRun{.text = line});
        return paragraph;
    }
    // `at` is the end of the part already turned into runs. For "x **y** z" the span covers 2 to
    // 7, giving plain "x ", bold "y" and, after the loop, plain " z". A line whose markers do not
    // pair up has no spans and ends up whole in the last run.
    qsizetype at = 0;
    QRegularExpressionMatchIterator spans = boldSpan().globalMatch(line);
    while (spans.hasNext()) {
        const QRegularExpressionMatch span = spans.next();
        if (span.capturedStart(0) > at) {
            paragraph.runs.append(DocxRun{.text = line.mid(at, span.capturedStart(0) - at)});
        }
        paragraph.runs.append(DocxRun{.text = span.captured(1), .bold = true});
        at = span.capturedEnd(0);
    }
    if (at < line.size()) {
        paragraph.runs.append(DocxRun{.text = line.mid(at)});
    }
    return paragraph;
}

DocxTableCell tableCell(QString text, std::optional<QString> shading)
{
    DocxTableCell cell;
    cell.paragraphs.append(singleRun(DocxParagraphStyle::normal, std::move(text)));
    cell.shading = std::move(shading);
    return cell;
}

bool isSeparatorRow(const QStringList& cells)
{
    // Without this test a line with no cells would pass the loop below and count as a separator.
    if (cells.isEmpty()) {
        return false;
    }
    for (const QString& cell : cells) {
        if (!separatorCell().match(cell).hasMatch()) {
            return false;
        }
    }
    return true;
}

bool hasHeaderText(const QStringList& cells)
{
    for (const QString& cell : cells) {
        if (!cell.isEmpty()) {
            return true;
        }
    }
    return false;
}

struct ReadTable {
    DocxTable table;
    qsizetype linesUsed = 0;
};

// The table whose header is lines[at], or nothing when no separator line follows it.
std::optional<ReadTable> readTable(const QStringList& lines, qsizetype at)
{
    if (at + 1 >= lines.size()) {
        return std::nullopt;
    }
    const QStringList header = splitTableRow(lines[at]);
    const QStringList separator = splitTableRow(lines[at + 1]);
    // The header needs at least one cell with text, so a row of blank cells starts no table. The
    // separator is only checked, never stored, and its cell count is not compared with the
    // header's.
    if (header.isEmpty() || !hasHeaderText(header) || !isSeparatorRow(separator)) {
        return std::nullopt;
    }
    ReadTable read;
    DocxTableRow headerRow;
    for (const QString& cell : header) {
        headerRow.cells.append(tableCell(cell, kHeaderShading));
    }
    read.table.rows.append(std::move(headerRow));
    qsizetype next = at + 2;
    for (; next < lines.size(); ++next) {
        const QString line = lines[next].trimmed();
        if (!line.startsWith(QLatin1Char('|'))) {
            break;
        }
        const QStringList cells = splitTableRow(line);
        DocxTableRow row;
        // The header fixes the number of columns. Under a header of three cells, a row of two gets
        // an empty third cell and a row of four loses its last.
        for (qsizetype column = 0; column < header.size(); ++column) {
            row.cells.append(tableCell(column < cells.size() ? cells[column] : QString(), std::nullopt));
        }
        read.table.rows.append(std::move(row));
    }
    // Counts the header and separator too: with the header at index 4 and rows at 6 and 7, `next`
    // stops at 8 and the result is 4. It is at least 2, so the caller's loop always moves on.
    read.linesUsed = next - at;
    return read;
}

} // namespace

QStringList splitTableRow(const QString& line)
{
    QString row = line.trimmed();
    // Must come before the outer bars are dropped and the row is split, or an escaped bar would be
    // taken for a border. "| a \| b | c |" gives the cells "a | b" and "c".
    row.replace(QLatin1String("\\|"), QString(kBarPlaceholder));
    if (row.startsWith(QLatin1Char('|'))) {
        row.remove(0, 1);
    }
    if (row.endsWith(QLatin1Char('|'))) {
        row.chop(1);
    }
    if (row.isEmpty()) {
        return {};
    }
    QStringList cells = row.split(QLatin1Char('|'));
    for (QString& cell : cells) {
        cell.replace(kBarPlaceholder, QLatin1Char('|'));
        cell = withoutBoldMarkers(cell.trimmed());
    }
    return cells;
}

DocxDocument markdownToDocx(const QString& text)
{
    DocxDocument document;
    // Text with CRLF line ends works as well: the carriage return left at the end of each line
    // goes with the trimming.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype at = 0; at < lines.size();) {
        const QString line = lines[at].trimmed();
        if (line.isEmpty()) {
            ++at;
            continue;
        }
        if (line.startsWith(QLatin1Char('|'))) {
            if (std::optional<ReadTable> read = readTable(lines, at)) {
                document.blocks.append(std::move(read->table));
                at += read->linesUsed;
                continue;
            }
            // Control falls through to the chain below, where a line starting with a bar matches
            // only the last branch. Just this line is used up, so the next one is tried as a table
            // header in its own right. The logged number is the zero-based index.
            core::logInfo(kLogTag,
                          QStringLiteral("markdown table fallback to paragraphs at line %1").arg(at));
        }
        if (line.startsWith(QLatin1String("### "))) {
            document.blocks.append(singleRun(DocxParagraphStyle::heading3, line.mid(4)));
        } else if (line.startsWith(QLatin1String("## "))) {
            document.blocks.append(singleRun(DocxParagraphStyle::heading2, line.mid(3)));
        } else if (line.startsWith(QLatin1String("# "))) {
            document.blocks.append(singleRun(DocxParagraphStyle::heading1, line.mid(2)));
        } else if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            document.blocks.append(
                singleRun(DocxParagraphStyle::listBullet, withoutBoldMarkers(line.mid(2))));
        } else if (const qsizetype itemStart = numberedItemTextStart(line); itemStart >= 0) {
            document.blocks.append(
                singleRun(DocxParagraphStyle::listNumber, withoutBoldMarkers(line.mid(itemStart))));
        } else {
            document.blocks.append(normalParagraph(line));
        }
        ++at;
    }
    return document;
}

} // namespace norvale::review
