/*
 * Installs Qt's own Chinese texts in the application: the folders are tried in order until one
 * yields a translator that both loads and installs.
 */
#include "app/entry/qt_translations.h"

#include "core/log/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace norvale::app {

namespace {

const QString kTag = QStringLiteral("boot");
const QString kQtBaseFile = QStringLiteral("qtbase_zh_CN.qm");

} // namespace

QStringList qtTranslationFolders()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool installQtTranslations(const QStringList& folders)
{
    // Set only on success, so a call after a failure searches again.
    static QTranslator* installed = nullptr;
    if (installed != nullptr) {
        return true;
    }
    for (const QString& folder : folders) {
        // An empty name is passed over because QDir would take it for the working directory.
        if (folder.isEmpty() || !QFileInfo(QDir(folder).filePath(kQtBaseFile)).isFile()) {
            continue;
        }
        // Parented to the application, since installTranslator() does not take ownership and the
        // texts are needed long after this call.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(kQtBaseFile, folder) && QCoreApplication::installTranslator(translator)) {
            installed = translator;
            return true;
        }
        // A file that is present but unusable does not end the search.
        delete translator;
    }
    core::logWarn(kTag, QStringLiteral("Qt 中文翻译未找到（%1），Qt 自带文字保持英文")
                            .arg(folders.join(QStringLiteral(", "))));
    return false;
}

} // namespace norvale::app
