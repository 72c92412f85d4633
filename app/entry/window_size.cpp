/*
 * Works out the main window's first size from the primary display. computeInitialWindowSize() asks
 * the screen for its visible area, passes a usable one to clampWindowSize() and logs the numbers
 * behind the result. A missing or non-positive area, or an exception from the query, leads to the
 * default size with a warning of its own.
 */
#include "app/entry/window_size.h"

#include "core/log/logger.h"
#include "platform/async/uncaught.h"
#include "platform/desktop/window_manager.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <exception>
#include <optional>

namespace norvale::app {

namespace {

const QString kBootTag = QStringLiteral("boot");

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString ratioText(std::optional<double> ratio)
{
    if (!ratio) {
        return QStringLiteral("null");
    }
    // The fewest digits that read back as the same double, so 1.25 is logged as "1.25".
    return QString::number(*ratio, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QSize clampWindowSize(QSize visibleSize)
{
    if (visibleSize.width() <= 0 || visibleSize.height() <= 0) {
        return kDefaultWindowSize;
    }
    // Each side is limited on its own, so the proportions may change: 1366x768 gives 1356x758,
    // while 1920x1080 keeps the full 1440x800. The result is not raised to kMinimumWindowSize.
    const int width = visibleSize.width() - 10;
    const int height = visibleSize.height() - 10;
    // A visible side of 1 to 10 ends up here.
    if (width <= 0 || height <= 0) {
        return kDefaultWindowSize;
    }
    return QSize(std::min(kDefaultWindowSize.width(), width), std::min(kDefaultWindowSize.height(), height));
}

QSize computeInitialWindowSize()
{
    try {
        const platform::ScreenInfo& screen = platform::screenInfo();
        const std::optional<QSize> visible = screen.primaryVisibleSize();
        if (!visible) {
            core::logWarn(kBootTag,
                          QStringLiteral("screen plugin returned no visible area; using the default "
                                         "window size unclamped"));
            return kDefaultWindowSize;
        }
        // clampWindowSize() would return the default here too; checking first gives the case its
        // own warning instead of a line that reads like a normal clamp.
        if (visible->width() <= 0 || visible->height() <= 0) {
            core::logWarn(
                kBootTag,
                QStringLiteral("visibleSize 非正值（%1），窗口默认尺寸不 clamp").arg(sizeText(*visible)));
            return kDefaultWindowSize;
        }
        const QSize clamped = clampWindowSize(*visible);
        core::logInfo(kBootTag, QStringLiteral("window size: visibleSize=%1 dpr=%2 desired=%3 clamped=%4")
                                    .arg(sizeText(*visible), ratioText(screen.devicePixelRatio()),
                                         sizeText(kDefaultWindowSize), sizeText(clamped)));
        return clamped;
    } catch (...) {
        core::logWarn(kBootTag,
                      QStringLiteral("screen query failed; using the default window size unclamped"),
                      platform::describeException(std::current_exception()));
        return kDefaultWindowSize;
    }
}

} // namespace norvale::app
