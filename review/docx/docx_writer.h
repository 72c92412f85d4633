#pragma once

// The Word writer: a document model into the parts of an Office Open XML package, zipped in
// memory. Zip failures are thrown as DocxPackageError; the text of the document never makes it
// fail (characters XML cannot hold are dropped from every part).

#include "review/docx/docx_document.h"

#include <QByteArray>
#include <QString>

namespace norvale::review {

// The zipped package: content types, package relationships, document relationships, document,
// styles and, when a top-level paragraph has a list style, numbering; no core properties yet.
QByteArray buildDocx(const DocxWriterOptions& options, const DocxDocument& document);

// The package with docProps/core.xml as its last part: title, creator and the content label of
// `produceId` as the description. The content types gain the part's override and the package
// relationships a relationship to it, so readers find it.
QByteArray addCoreProperties(const QByteArray& package, const QString& produceId);

// The compact JSON of the label that marks the document as AI-generated, for `produceId`.
QString contentLabelJson(const QString& produceId);

} // namespace norvale::review
