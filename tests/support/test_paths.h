#pragma once

// The folders of this build and checkout. They live in one compiled file rather than in a
// definition every test file sees, so test files compile the same in any clone and the compiler
// cache reuses them.

#include <QString>

namespace norvale::test {

QString bundleDir();       // the bundle: the program and data/
QString dataDir();         // data/ of the bundle: the app library, the stand-in core, the assets
QString builtScreensDir(); // where tests save their pictures (harness.h: screensDir() makes it too)
QString sourceDir();       // the checkout
QString e2ePluginDir();    // the plugin folder the end-to-end runs hand the program (tests/e2e)

} // namespace norvale::test
