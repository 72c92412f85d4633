#pragma once

class QThread;

namespace norvale::runner {

// Reads the system's font configuration into Qt's font database on a thread of its own while the
// app starts, so that the app's first text finds it ready. Made once the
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
