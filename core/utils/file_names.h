#pragma once

// Names of files the user saves (exports, recordings), made so that every file system the program
// runs on takes them as they are.

#include <QString>
#include <QStringView>

namespace norvale::core {

// The longest file name the file system takes: 255 bytes of its encoding on Linux (UTF-8), 255
// UTF-16 units on Windows.
inline constexpr qsizetype kMaxFileNameLength = 255;

// The length of `name` as the file system counts it against kMaxFileNameLength.
qsizetype fileNameLength(QStringView name);

// `stem` followed by `ending` (an extension with its dot, and any fixed text before it): the stem's
// hidden controls dropped (withoutHiddenControls: a bidi override would turn the name round); trailing
// dots and blanks of the stem dropped (Windows would drop them itself, or refuse the name); the
// stem cut by whole code points until the whole name fits kMaxFileNameLength; a reserved device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, in any case, as the part before the first dot) given
// "_" after it: "CON" + ".docx" is "CON_.docx". The same on every platform, so a file made on one
// opens on the other. An empty stem stays empty: the caller supplies its own fallback first.
QString portableFileName(QString stem, const QString& ending);

// The whole code points from the start of `name` whose fileNameLength is at most `length`.
QString leftFileNameLength(QStringView name, qsizetype length);

} // namespace norvale::core
