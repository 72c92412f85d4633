#pragma once

#include <QByteArray>
#include <QString>

namespace norvale::test {

// The whole content of the file at `path`, or "<missing>" when it cannot be read.
QByteArray readBytes(const QString& path);

} // namespace norvale::test
