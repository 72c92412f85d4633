// The Norvale host program: creates the application object and the main window, loads the app
// library from the data folder beside the program and hands the window to it.
#include "norvale_version.h"
#include "platform/host/app_entry.h"
#include "platform/host/guarded_application.h"
#include "runner/first_frame_show.h"
#include "runner/font_warmup.h"
#include "runner/startup_heap.h"
#include "runner/startup_preload.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibrary>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kWindowIconDelayMs = 1000;

QString appLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QString::fromLatin1(norvale::runner::kAppLibraryInProgramFolder));
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything allocates: the start-up's heap is mapped in one go.
    norvale::runner::mapStartupHeap(norvale::runner::kStartupHeapBytes);
    // Alongside the application object's connection to the display.
    norvale::runner::StartupPreload preload(norvale::runner::StartupPreload::appLibraryBesideProgram());
    norvale::platform::GuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvale"));
    QApplication::setApplicationVersion(QStringLiteral(NORVALE_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Norvale"));
    window.resize(1440, 900);
    window.move(10, 10);
    // Created hidden; shown once the app has put its first screen into it.
    new norvale::runner::FirstFrameShow(&window);

    preload.wait();
    // Alongside the app's start, until its first text; waited for before the program ends.
    const norvale::runner::FontDatabaseWarmup fonts;
    const QString path = appLibraryPath();
    QLibrary library(path);
    if (!library.load()) {
        std::fprintf(stderr, "Norvale: cannot load the app library %s: %s\n", qPrintable(path),
                     qPrintable(library.errorString()));
        return 1;
    }
    auto start = reinterpret_cast<NorvaleAppStartFn>(library.resolve(kNorvaleAppStartSymbol));
    if (start == nullptr) {
        std::fprintf(stderr, "Norvale: the app library %s has no entry point %s: %s\n", qPrintable(path),
                     kNorvaleAppStartSymbol, qPrintable(library.errorString()));
        return 1;
    }
    application.setEventErrorReporter(
        reinterpret_cast<NorvaleAppReportEventErrorFn>(library.resolve(kNorvaleAppReportEventErrorSymbol)));
    const NorvaleHostContext context{static_cast<int>(sizeof(NorvaleHostContext)), &window, argc, argv};
    const int started = start(&context);
    if (started != 0) {
        std::fprintf(stderr, "Norvale: the app did not start (code %d)\n", started);
        return 1;
    }
    // The mark's icon file, drawn at build time beside the tray's. Set once the first screens are
    // up: reading its seven images and handing them to the display cost the first frame more than
    // drawing it did.
    QTimer::singleShot(kWindowIconDelayMs, &window, [&window] {
        window.setWindowIcon(QIcon(QDir(QCoreApplication::applicationDirPath())
                                       .filePath(QStringLiteral("data/assets/tray/app_icon_window.ico"))));
    });
    return QApplication::exec();
}
