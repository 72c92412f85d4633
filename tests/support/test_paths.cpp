/*
 * Returns folders fixed at compile time: each macro must be a string literal for QStringLiteral,
 * and no function checks that its folder exists.
 */
#include "support/test_paths.h"

namespace norvale::test {

QString bundleDir()
{
    return QStringLiteral(NORVALE_BUNDLE_DIR);
}

QString dataDir()
{
    return QStringLiteral(NORVALE_DATA_DIR);
}

QString builtScreensDir()
{
    return QStringLiteral(NORVALE_SCREENS_DIR);
}

QString sourceDir()
{
    return QStringLiteral(NORVALE_SOURCE_DIR);
}

QString e2ePluginDir()
{
    return QStringLiteral(NORVALE_E2E_PLUGIN_DIR);
}

} // namespace norvale::test
