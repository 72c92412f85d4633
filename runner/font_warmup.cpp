#include "runner/font_warmup.h"

#include <QFontDatabase>
#include <QThread>

namespace norvale::runner {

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
