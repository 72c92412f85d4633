/*
 * Reads a file in one go, with a marker text keeping a failed open distinct from an empty file.
 */
#include "support/test_files.h"

#include <QFile>

namespace norvale::test {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace norvale::test
