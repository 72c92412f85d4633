/*
 * Blends one set of theme colours into another, with t running from 0 (this set) to 1 (the other).
 * Colours are mixed channel by channel through a table of member pointers, while shadows are not
 * mixed but switch at the halfway point.
 */
#include "kit/app_colors.h"

#include <algorithm>
#include <cmath>

namespace norvale::kit {

namespace {

int lerpChannel(int from, int to, double t)
{
    // From 100 to 200, t = 0.25 gives 125. A t beyond 1 overshoots: 1.5 gives 250, and 2 gives
    // 300, which the clamp cuts to 255.
    const double value = from + (to - from) * t;
    return static_cast<int>(std::clamp(std::round(value), 0.0, 255.0));
}

} // namespace

QColor lerpColor(const QColor& from, const QColor& to, double t)
{
    // NaN would pass through round and clamp unchanged, and casting it to int is undefined.
    if (std::isnan(t)) {
        return to;
    }
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

AppColors AppColors::lerp(const AppColors* other, double t) const
{
    if (other == nullptr) {
        return *this;
    }
    // Written as a table of members so a new colour cannot be forgotten in one of two places.
    static constexpr QColor AppColors::*colours[] = {
        &AppColors::titleBarBackground,
        &AppColors::primaryText,
        &AppColors::border,
        &AppColors::secondaryBorder,
        &AppColors::text,
        &AppColors::success,
        &AppColors::white,
        &AppColors::successBackground,
        &AppColors::successTint,
        &AppColors::successText,
        &AppColors::warning,
        &AppColors::warningBackground,
        &AppColors::warningBorder,
        &AppColors::warningText,
        &AppColors::dangerBackground,
        &AppColors::dangerText,
        &AppColors::sidePanelBackground,
        &AppColors::secondaryText,
        &AppColors::subtleSurface,
        &AppColors::settingsIcon,
        &AppColors::accentHighlight,
        &AppColors::infoBackground,
        &AppColors::infoText,
        &AppColors::subtleDivider,
        &AppColors::pressedOverlay,
    };
    // Must change together with the table: the build stops until the count and the entries agree.
    static_assert(std::size(colours) == 25);
    static constexpr BoxShadowList AppColors::*shadows[] = {
        &AppColors::cardShadow, &AppColors::raisedShadow, &AppColors::popoverShadow, &AppColors::focusShadow};

    // Starts with the default colours; a member listed in neither table would keep its default
    // whatever t is.
    AppColors result;
    for (auto member : colours) {
        result.*member = lerpColor(this->*member, other->*member, t);
    }
    // NaN compares false, so it takes the target's shadows like any t from 0.5 on.
    const AppColors& shadowSource = t < 0.5 ? *this : *other;
    for (auto member : shadows) {
        result.*member = shadowSource.*member;
    }
    return result;
}

const AppColors& defaultAppColors()
{
    // Built on the first call and shared by all callers, so the returned reference stays valid
    // between calls.
    static const AppColors instance;
    return instance;
}

} // namespace norvale::kit
