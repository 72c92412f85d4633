#pragma once

#include <QStringList>
#include <QWidget>

namespace norvale::test {

// The keys (objectName, or the class name when it has none) of the shown text inputs under `root` that
// are not framed by the kit's field decoration: line edits and plain and rich text editors,
// leaving out the line edits inside Qt's own compound widgets (spin boxes, combo boxes).
QStringList undecoratedInputs(const QWidget* root);

} // namespace norvale::test
