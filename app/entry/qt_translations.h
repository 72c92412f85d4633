#pragma once

#include <QString>
#include <QStringList>

namespace norvale::app {

// Where Qt's own Chinese texts are looked for, in order: the bundle's data folder
// (data/translations beside the program) and the folder the Qt installation names
// (QLibraryInfo::TranslationsPath).
QStringList qtTranslationFolders();

// Installs Qt's own texts for zh_CN (the file dialogs, the line edits' context menus, the standard
// buttons) from the first of `folders` holding "qtbase_zh_CN.qm", so Qt's widgets speak Chinese
// with the rest of the program. Once per process; false (logged) when no folder holds the file,
// and the texts stay English.
bool installQtTranslations(const QStringList& folders = qtTranslationFolders());

} // namespace norvale::app
