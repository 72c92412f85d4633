#pragma once

// A Word package held in memory as its parts in entry order, zipped and unzipped with libzip.
// Every failure of the zip library is thrown as a DocxPackageError naming the step and the
// library's message.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <stdexcept>

namespace norvale::shared {

class DocxPackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DocxPackagePart {
    QString name;
    QByteArray bytes;

    bool operator==(const DocxPackagePart&) const = default;
};

struct DocxPackage {
    QList<DocxPackagePart> parts;

    bool operator==(const DocxPackage&) const = default;
};

// The parts of a zip archive, in entry order.
DocxPackage openDocxPackage(const QByteArray& zipBytes);
// The zip archive of the parts in their order, each deflated.
QByteArray zipDocxPackage(const DocxPackage& package);

// Puts a part into the package: one of the same name is replaced where it stands, otherwise the
// part becomes the last entry.
void putPackagePart(DocxPackage& package, const QString& partName, QByteArray bytes);
// The part of that name, or nullptr. The pointer lives until the package changes.
const DocxPackagePart* findPackagePart(const DocxPackage& package, QStringView partName);
// The package's "[Content_Types].xml", or nullptr.
const DocxPackagePart* findContentTypesPart(const DocxPackage& package);

} // namespace norvale::shared
