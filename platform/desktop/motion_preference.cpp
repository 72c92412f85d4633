/*
 * Keeps one process-wide function that answers the reduce-motion question; with none installed the
 * answer is false, and installing another hands the old one back.
 */
#include "platform/desktop/motion_preference.h"

#include <utility>

namespace norvale::platform {

namespace {

std::function<bool()>& source()
{
    static std::function<bool()> installed;
    return installed;
}

} // namespace

bool reduceMotionEnabled()
{
    const std::function<bool()>& installed = source();
    return installed ? installed() : false;
}

std::function<bool()> setReduceMotionSource(std::function<bool()> replacement)
{
    return std::exchange(source(), std::move(replacement));
}

} // namespace norvale::platform
