#pragma once

// The application's router, reached by every page that navigates:
//
//     platform::providers().read(routerProvider)->go(postMeetingLocation(id));
//
// Its table lives at the top of the application, which installs how the router is made
// (setRouterFactory) before anything reads it; tests install their own. The matched location of
// the page on top is published in matchedLocationProvider after every navigation.

#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <functional>
#include <memory>

namespace norvale::platform {

using RouterFactory = std::function<std::shared_ptr<Router>(Ref ref)>;

// Replaces how routerProvider makes its router and returns the previous factory.
RouterFactory setRouterFactory(RouterFactory factory);

// The body of routerProvider: the installed factory's router, publishing its location; disposed
// with the provider. Throws std::logic_error when no factory is installed.
std::shared_ptr<Router> createRouter(Ref ref);

inline const Provider<std::shared_ptr<Router>> routerProvider{QStringLiteral("routerProvider"),
                                                              &createRouter};

// The matched location of the page on top; empty before the first navigation.
inline const StateProvider<QString> matchedLocationProvider =
    stateProvider<QString>(QStringLiteral("matchedLocationProvider"), QString());

} // namespace norvale::platform
