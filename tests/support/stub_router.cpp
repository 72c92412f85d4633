/*
 * Swaps the router factory for one that builds a label page for each given path, and puts the
 * previous factory back on destruction. Nested objects must therefore go in reverse order of
 * creation.
 */
#include "support/stub_router.h"

#include "platform/router/router.h"

#include <QLabel>

namespace norvale::test {

StubRouter::StubRouter(std::initializer_list<const char*> paths, QString initialLocation, StubPageText text)
{
    QStringList routes;
    for (const char* path : paths) {
        routes << QString::fromLatin1(path);
    }
    // The factory can run after the constructor has returned, so it captures copies of the paths,
    // the initial location and the text choice.
    m_previous = platform::setRouterFactory([routes, initialLocation, text](platform::Ref) {
        platform::RouterConfig config;
        const auto stub = [text](const platform::RouteMatch& match) -> QWidget* {
            auto* page = new QLabel(text == StubPageText::location ? match.location : match.matchedLocation);
            page->setObjectName(QStringLiteral("stub-page"));
            return page;
        };
        for (const QString& path : routes) {
            config.routes.append({.path = path, .build = stub});
        }
        config.initialLocation = initialLocation;
        return std::make_shared<platform::Router>(std::move(config));
    });
}

StubRouter::~StubRouter()
{
    platform::setRouterFactory(m_previous);
}

} // namespace norvale::test
