#pragma once

// Shared helpers of the Word writer tests: building documents by hand, unzipping what the writer
// made, and reading parts back with Qt's XML reader.

#include "review/docx/docx_document.h"
#include "shared/docx/docx_package.h"
#include "support/test_paths.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <initializer_list>
#include <ostream>

// Failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace norvale::test {

inline review::DocxRun plain(const QString& text)
{
    return review::DocxRun{.text = text};
}

inline review::DocxRun bold(const QString& text)
{
    return review::DocxRun{.text = text, .bold = true};
}

inline review::DocxParagraph paragraph(review::DocxParagraphStyle style,
                                       std::initializer_list<review::DocxRun> runs)
{
    review::DocxParagraph made;
    made.style = style;
    made.runs = runs;
    return made;
}

inline review::DocxParagraph normal(std::initializer_list<review::DocxRun> runs)
{
    return paragraph(review::DocxParagraphStyle::normal, runs);
}

// A table as the converter makes it: the first row shaded as a header, one plain run per cell.
inline review::DocxTable table(std::initializer_list<QStringList> rows)
{
    review::DocxTable made;
    bool header = true;
    for (const QStringList& cells : rows) {
        review::DocxTableRow row;
        for (const QString& text : cells) {
            review::DocxTableCell cell;
            cell.paragraphs.append(normal({plain(text)}));
            if (header) {
                cell.shading = QStringLiteral("E0E0E0");
            }
            row.cells.append(cell);
        }
        made.rows.append(row);
        header = false;
    }
    return made;
}

inline QStringList partNames(const shared::DocxPackage& package)
{
    QStringList names;
    for (const shared::DocxPackagePart& part : package.parts) {
        names << part.name;
    }
    return names;
}

inline QString partText(const shared::DocxPackage& package, const QString& name)
{
    const shared::DocxPackagePart* part = shared::findPackagePart(package, name);
    return part != nullptr ? QString::fromUtf8(part->bytes) : QString();
}

// The reader's complaint about the XML, or an empty text when it reads to the end.
inline QString xmlProblem(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return reader.hasError() ? reader.errorString() : QString();
}

// The texts of every element with that qualified name, in document order.
inline QStringList elementTexts(const QByteArray& bytes, const QString& qualifiedName)
{
    QStringList texts;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.qualifiedName() == qualifiedName) {
            texts << reader.readElementText();
        }
    }
    return texts;
}

inline QByteArray readSourceFile(const QString& relative)
{
    QFile file((norvale::test::sourceDir() + QStringLiteral("/")) + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace norvale::test
