#pragma once

// A router of stand-in pages for the life of the object: each path shows a label saying where it
// is (key "stub-page"), so a test reads navigation as the router's location or the label's text.
//
//     test::StubRouter routes({"/home", "/postmeeting/:meetingId"}, QStringLiteral("/home"));

#include "platform/router/router_provider.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace norvale::test {

// What a stand-in page's label says: the matched location, or the whole location with its query.
enum class StubPageText { matchedLocation, location };

class StubRouter {
public:
    StubRouter(std::initializer_list<const char*> paths, QString initialLocation,
               StubPageText text = StubPageText::matchedLocation);
    ~StubRouter();
    StubRouter(const StubRouter&) = delete;
    StubRouter& operator=(const StubRouter&) = delete;

private:
    platform::RouterFactory m_previous;
};

} // namespace norvale::test
