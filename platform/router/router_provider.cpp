/*
 * Builds the router through a replaceable factory and ties it to the provider instance that asked
 * for it: each location the router reports is copied into matchedLocationProvider, and disposing
 * the instance disposes the router.
 */
#include "platform/router/router_provider.h"

#include <stdexcept>
#include <utility>

namespace norvale::platform {

namespace {

RouterFactory& installedFactory()
{
    static RouterFactory factory;
    return factory;
}

} // namespace

RouterFactory setRouterFactory(RouterFactory factory)
{
    return std::exchange(installedFactory(), std::move(factory));
}

std::shared_ptr<Router> createRouter(Ref ref)
{
    const RouterFactory& factory = installedFactory();
    if (!factory) {
        throw std::logic_error("routerProvider: no router factory installed");
    }
    std::shared_ptr<Router> router = factory(ref);
    if (!router) {
        throw std::logic_error("routerProvider: the factory made no router");
    }
    ProviderContainer* container = &ref.container();
    const AliveToken alive = ref.aliveToken();
    // The container is captured as a plain pointer, so the alive token is tested first: a location
    // reported after disposal is dropped before the pointer is used.
    QObject::connect(router.get(), &Router::locationChanged, router.get(),
                     [container, alive](const QString& location) {
                         if (alive) {
                             container->notifier(matchedLocationProvider).set(location);
                         }
                     });
    ref.onDispose([router] { router->dispose(); });
    return router;
}

} // namespace norvale::platform
