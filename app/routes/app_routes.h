#pragma once

// The application's route table and the router made of it.
//
//     installAppRouter();                                   // once, before the router is read
//     QWidget* pages = providers().read(routerProvider)->view();   // starts at /onboarding

#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace norvale::app {

// Where the router starts; the redirect moves on from there.
inline const QString kInitialLocation = QStringLiteral("/onboarding");

// Every route in order: four pages of their own, then the pages inside the application shell.
QList<platform::RouteDef> appRoutes();

// The router over appRoutes with routeRedirect, refreshed on every change of the sign-in flags,
// at most 5 redirects in a row, starting at kInitialLocation.
std::shared_ptr<platform::Router> createAppRouter(platform::Ref ref);

// Makes routerProvider build the application's router.
void installAppRouter();

// The page on top of the application's router, for dialogs shown without a page of their own;
// none before the router shows anything.
QWidget* rootNavigatorContext();

} // namespace norvale::app
