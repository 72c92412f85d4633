#pragma once

#include <thread>

class QThread;

namespace norvale::runner {

// Loads the system's font configuration (its font list and cache files) on a thread of its own from
// the first line of main, while the application object connects to the display: that is most of
// the work of Qt's font database, which FontDatabaseWarmup then fills. Waits for the thread when it
// goes.
class FontConfigWarmup {
public:
    FontConfigWarmup();
    ~FontConfigWarmup();
    FontConfigWarmup(const FontConfigWarmup&) = delete;
    FontConfigWarmup& operator=(const FontConfigWarmup&) = delete;

private:
    std::thread m_thread;
};

// Reads the system's font configuration into Qt's font database on a thread of its own while the
// host loads the app library, so that the app's first text finds it ready. Made once the
// application object exists; waits for the thread when it goes.
class FontDatabaseWarmup {
public:
    FontDatabaseWarmup();
    ~FontDatabaseWarmup();
    FontDatabaseWarmup(const FontDatabaseWarmup&) = delete;
    FontDatabaseWarmup& operator=(const FontDatabaseWarmup&) = delete;

private:
    QThread* m_thread;
};

} // namespace norvale::runner
