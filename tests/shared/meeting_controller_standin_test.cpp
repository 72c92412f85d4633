// The controller against the stand-in core through the real library, in simulated time: a meeting
// started, paused, resumed and ended; another that runs into the five-hour limit and is ended by the
// core itself.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "kit/app_host.h"
#include "kit/app_snack_bar.h"
#include "shared/live/meeting_controller.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;
using shared::MeetingController;
using shared::meetingControllerProvider;
using shared::MeetingViewState;

namespace {

class MeetingStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        providers->notifier(core::apiHolderProvider).set(standIn.open());
        port = providers->read(core::apiPortProvider);
        meetings = providers->read(core::meetingServiceProvider);
        const QString phone = QStringLiteral("13812345678");
        awaitTask(port->sendSms(phone));
        awaitTask(port->login(phone, QStringLiteral("123456"), QStringLiteral("device-1"),
                              QStringLiteral("windows")));
        awaitTask(port->grantSensitiveConsent(QStringLiteral("1.9")));
        // Only the five-hour limit may end the long meeting, not the silence after the script.
        awaitTask(port->configSet(QStringLiteral("auto_pause_enabled"), QStringLiteral("false")));
    }
    void TearDown() override { standInCommand("time-scale factor=1"); }

    MeetingController& controller() { return providers->notifier(meetingControllerProvider); }
    MeetingViewState state() { return providers->read(meetingControllerProvider); }

    // A new meeting started in the core and marked as the live one.
    QString startMeeting()
    {
        const QString id = awaitTask(port->generateMeetingId());
        const auto started = awaitTask(meetings->start(id, QStringLiteral("周会"), std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt));
        // EXPECT and not ASSERT: a fatal gtest check can only stand in a function that returns
        // void.
        EXPECT_TRUE(started.isOk());
        // Until this mark the controller has no current id and ignores events that carry one.
        controller().markStarted(id);
        return id;
    }

    StandInCore standIn;
    platform::ScopedProviders providers;
    std::shared_ptr<ApiPort> port;
    std::shared_ptr<core::MeetingService> meetings;
};

} // namespace

TEST_F(MeetingStandInTest, AMeetingIsStartedPausedResumedAndEnded)
{
    standInCommand("time-scale factor=20");
    const QString id = startMeeting();
    ASSERT_TRUE(runUntil([&] { return state().isAsrConnected; }));
    // The whole state is compared: a field not named here must still have its default, false or
    // null.
    EXPECT_EQ(state(),
              (MeetingViewState{.isRecording = true, .isAsrConnected = true, .currentRecordingId = id}));

    const auto muted = awaitTask(controller().toggleMic());
    ASSERT_TRUE(muted.isOk());
    EXPECT_TRUE(muted.value());
    EXPECT_TRUE(state().isMicMuted);

    // The pause goes through the service and not the controller, which learns of it only from the
    // core's event; the state therefore has to be waited for.
    ASSERT_TRUE(awaitTask(meetings->pause(id)).isOk());
    ASSERT_TRUE(runUntil([&] { return state().isMeetingPaused; }));
    EXPECT_FALSE(state().isAsrConnected);

    ASSERT_TRUE(awaitTask(controller().resume(id)).isOk());
    EXPECT_FALSE(state().isMicMuted) << "a resumed meeting records with the microphone on";
    EXPECT_FALSE(state().isMeetingPaused);
    ASSERT_TRUE(runUntil([&] { return state().isAsrConnected; }));
    // isPaused means that the link was lost and is being rebuilt; isMeetingPaused means that the
    // meeting itself rests.
    EXPECT_FALSE(state().isPaused) << "the link coming up after a resume is no reconnect";

    ASSERT_TRUE(awaitTask(controller().endFast(id)).isOk());
    // Ending clears the recording flag and the id but leaves the link flag as last reported. A
    // later event has to take it down.
    EXPECT_EQ(state(), (MeetingViewState{.isAsrConnected = true}));
    standInCommand("sync");
    drainEvents();
    EXPECT_EQ(standInCommand("live"), "ok none");
    EXPECT_FALSE(state().isRecording);

    // An id-less item from the core concerns whatever is current, also nothing.
    standInCommand("emit stream=72 status=2 asr=0");
    ASSERT_TRUE(runUntil([&] { return !state().isAsrConnected; }));
}

TEST_F(MeetingStandInTest, TheFiveHourLimitIsAnnouncedAndTheCoreEndsTheMeeting)
{
    auto window = themedWindow(900, 600);
    kit::registerAppHost(window.get());
    auto* messenger = kit::SnackBarMessenger::of(window.get());
    QStringList banners;
    // Five hours are 18000 s, so at factor 100000 the last ten minutes pass in 6 ms and both
    // banners can come and go within one wait. The watcher therefore collects them as they are
    // published; the same text published twice in a row counts once.
    auto watching = providers->watch(meetingControllerProvider, [&](const MeetingViewState& s) {
        if (s.degradedMessage && (banners.isEmpty() || banners.back() != *s.degradedMessage)) {
            banners << *s.degradedMessage;
        }
    });

    const QString id = startMeeting();
    ASSERT_TRUE(runUntil([&] { return state().isAsrConnected; }));
    standInCommand("time-scale factor=100000"); // five hours in a fifth of a second
    ASSERT_TRUE(runUntil([&] { return !state().isRecording; }, 20000));
    standInCommand("time-scale factor=1");

    EXPECT_EQ(banners,
              (QStringList{QStringLiteral("会议转写还剩约 10 分钟，达到单场 5 小时上限后将自动结束并保存"),
                           QStringLiteral("已达单场 5 小时上限，正在自动结束并保存")}));
    EXPECT_EQ(state().currentRecordingId, std::nullopt) << "the core's own end stops the meeting";
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->message(), QStringLiteral("已达单场 5 小时上限，正在自动结束并保存"));
    const auto listed = awaitTask(meetings->listMeetings());
    ASSERT_TRUE(listed.isOk());
    ASSERT_FALSE(listed.value().isEmpty());
    EXPECT_EQ(listed.value().front().id, id);
    EXPECT_EQ(listed.value().front().status, core::MeetingStatus::ended);
    // Taken back while the window still exists, since the window is destroyed when the body ends.
    kit::registerAppHost(nullptr);
}
