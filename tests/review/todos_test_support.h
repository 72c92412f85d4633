#pragma once

// The action items page over the fake port: meetings and items scripted, a router of stand-in
// pages so navigation shows as its location, and the list's rows by key.

#include "core/api/api_port.h"
#include "platform/router/router.h"
#include "platform/router/router_provider.h"
#include "platform/state/provider_container.h"
#include "support/fake_api_port.h"
#include "support/stub_router.h"

#include <QLabel>

namespace norvale::todos_test_support {

// Stand-in pages for the locations the action items and Q&A pages lead to.
class StubRouter : public test::StubRouter {
public:
    StubRouter()
        : test::StubRouter({"/todos", "/qa", "/pre-meeting", "/settings/feedback", "/postmeeting/:meetingId"},
                           QStringLiteral("/todos"))
    {
    }
};

inline core::ActionItem actionItem(const QString& meetingId, const QString& text, const QString& due,
                                   const QString& priority = QStringLiteral("中"), qint64 itemTime = 0)
{
    return core::ActionItem{.meetingId = meetingId,
                            .text = text,
                            .owner = QStringLiteral("张三"),
                            .due = due,
                            .priority = priority,
                            .itemTime = itemTime};
}

inline core::MeetingSummary listedMeeting(const QString& id, const QString& title, qint64 startedAt)
{
    core::MeetingSummary summary;
    summary.id = id;
    summary.title = title;
    summary.startedAt = startedAt;
    summary.status = core::MeetingStatus::ended;
    return summary;
}

} // namespace norvale::todos_test_support
