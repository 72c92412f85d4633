/*
 * Sets up the meeting controller in a scoped container whose core port is a fake. Tests build
 * events with stateEvent and feed them to the fake's stream or straight to the controller, then
 * read the state back from the container. The link counts as up unless an event says otherwise.
 */
#pragma once

// A container with the fake port behind it and the live meeting's controller on top.

#include "core/bridge_test_support.h"
#include "shared/live/meeting_controller.h"
#include "support/fake_api_port.h"

#include <gtest/gtest.h>

namespace norvale::test {

inline const QString kMeetingA = QStringLiteral("m-a");
inline const QString kMeetingB = QStringLiteral("m-b");

inline core::MeetingStateEvent stateEvent(std::optional<QString> meetingId, core::MeetingStateStatus status,
                                          bool asrConnected = true,
                                          std::optional<QString> message = std::nullopt,
                                          bool persistFailed = false)
{
    return core::MeetingStateEvent{std::move(meetingId), status, asrConnected, std::move(message),
                                   persistFailed};
}

class MeetingControllerTest : public ::testing::Test {
protected:
    shared::MeetingController& controller() { return providers->notifier(shared::meetingControllerProvider); }
    shared::MeetingViewState state() { return providers->read(shared::meetingControllerProvider); }

    template <typename T> T run(QCoro::Task<T> task) { return awaitTask(std::move(task)); }

    platform::ScopedProviders providers;
    // Declared after the container it is given, so it is built later and destroyed earlier.
    ScopedFakePort fake{providers.get()};
};

} // namespace norvale::test
