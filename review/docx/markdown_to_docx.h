#pragma once

#include "review/docx/docx_document.h"

#include <QString>
#include <QStringList>

namespace norvale::review {

// The document of a minutes or transcript text. Lines are trimmed of Unicode white space; blank
// lines give nothing; "# ", "## " and "### " start headings (text as typed), "- " and "* " bullet
// items, digits, a dot and one white-space character numbered items (bold markers dropped in
// both); lines starting with "|" begin a pipe table when a separator line follows; any other line
// is a normal paragraph with bold runs for its **spans**. Never fails: a "|" line that starts no
// table is logged under `note` and kept as a paragraph.
DocxDocument markdownToDocx(const QString& text);

// The cells of one table line: trimmed, one leading and one trailing "|" dropped, split at "|"
// (a "\|" stays in its cell as "|"), each cell trimmed with bold markers dropped. A line with
// nothing between the bars has no cells.
QStringList splitTableRow(const QString& line);

} // namespace norvale::review
