#include "runner/font_warmup.h"

#include <QFontDatabase>
#include <QThread>

#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define NORVALE_HAS_FONTCONFIG 1
#endif

namespace norvale::runner {

FontConfigWarmup::FontConfigWarmup()
{
#ifdef NORVALE_HAS_FONTCONFIG
    // Fontconfig makes its configuration once, whichever thread asks first.
    m_thread = std::thread([] { FcInit(); });
#endif
}

FontConfigWarmup::~FontConfigWarmup()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

FontDatabaseWarmup::FontDatabaseWarmup()
    // The font database is shared by every thread and guards itself.
    : m_thread(QThread::create([] { QFontDatabase::families(); }))
{
    m_thread->setObjectName(QStringLiteral("font-warmup"));
    m_thread->start();
}

FontDatabaseWarmup::~FontDatabaseWarmup()
{
    m_thread->wait();
    delete m_thread;
}

} // namespace norvale::runner
