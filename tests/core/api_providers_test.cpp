// Where features get the port: the holder, the port over it, the services over the port, and the
// process-wide copy of the handle.
#include "bridge_test_support.h"
#include "core/api/core_api_port.h"
#include "core/services/config_service.h"
#include "core/services/live_stream_service.h"
#include "core/services/meeting_service.h"
#include "core/services/proxy_config_provider.h"
#include "core/services/speaker_service.h"

#include <gtest/gtest.h>

using namespace norvale::core;
using namespace norvale::test;
using norvale::platform::ProviderContainer;
using norvale::platform::ScopedProviders;

namespace {

// The wording that each read in the first test must fail with while the holder is still null. It
// is compared with what() of the thrown error and with the error text kept by the asynchronous
// provider, so both routes have to carry the message unchanged.
const std::string kNotReady = "apiPortProvider: bootstrap 未完成（apiHolderProvider=null）";

void setHolder(ProviderContainer& container, const QuastelApi& api)
{
    container.notifier(apiHolderProvider).set(api);
}

} // namespace

TEST(ApiProviders, BeforeTheBootstrapThePortAndEveryServiceFailWithTheStateError)
{
    ScopedProviders providers;
    // The first seven entries fail inside read() itself. The proxy configuration is asynchronous,
    // so its entry awaits the future to bring the failure out as an exception that the loop below
    // can catch.
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"apiPortProvider", [&] { (void)providers->read(apiPortProvider); }},
        {"configServiceProvider", [&] { (void)providers->read(configServiceProvider); }},
        {"meetingServiceProvider", [&] { (void)providers->read(meetingServiceProvider); }},
        {"speakerServiceProvider", [&] { (void)providers->read(speakerServiceProvider); }},
        {"liveStreamServiceProvider", [&] { (void)providers->read(liveStreamServiceProvider); }},
        {"meetingStateStreamProvider", [&] { (void)providers->read(meetingStateStreamProvider); }},
        {"transcriptStreamProvider", [&] { (void)providers->read(transcriptStreamProvider); }},
        {"proxyConfigProvider", [&] { awaitTask(providers->future(proxyConfigProvider)); }},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        try {
            read();
            // A non-fatal failure, so the remaining providers are still tried after one that
            // wrongly succeeds. An exception of another type is not caught here and ends the whole
            // test.
            ADD_FAILURE() << "no failure before the bootstrap";
        } catch (const CoreStateError& error) {
            EXPECT_EQ(std::string(error.what()), kNotReady);
        }
    }
    // Once the future has failed, a plain read of the same provider does not throw: it returns a
    // state without a value that carries the error's text.
    EXPECT_FALSE(providers->read(proxyConfigProvider).hasValue());
    EXPECT_EQ(providers->read(proxyConfigProvider).errorText().toStdString(), kNotReady);
}

TEST(ApiProviders, ThePortFollowsTheHolder)
{
    ScopedProviders providers;
    // The addresses are made up, as this test calls no port operation. They only have to differ,
    // so that comparing handles can tell the first from the second.
    const QuastelApi first(0x1000, 0, nullptr);
    const QuastelApi second(0x2000, 0, nullptr);
    setHolder(providers.get(), first);

    // Holding this shared pointer to the end keeps the first port alive, so a later port cannot be
    // allocated at the same address and pass for the old one in the comparisons below.
    const auto port = providers->read(apiPortProvider);
    EXPECT_EQ(providers->read(apiPortProvider), port) << "two reads gave two ports";
    auto* corePort = dynamic_cast<CoreApiPort*>(port.get());
    ASSERT_NE(corePort, nullptr);
    EXPECT_EQ(corePort->api(), first);
    const auto meetings = providers->read(meetingServiceProvider);
    const auto config = providers->read(configServiceProvider);

    // Sign-out keeps them: one native object serves every account.
    providers->invalidateUserScope();
    EXPECT_EQ(providers->read(apiPortProvider), port);
    EXPECT_EQ(providers->read(meetingServiceProvider), meetings);

    // An equal handle has to count as no change. If it did not, every repeated set would replace
    // the port under the code that already holds it.
    setHolder(providers.get(), first);
    EXPECT_EQ(providers->read(apiPortProvider), port) << "setting the same handle made a new port";

    // A different handle replaces the port and also the services built over it. The objects read
    // earlier are not redirected, so callers have to read the providers again to reach the second
    // handle.
    setHolder(providers.get(), second);
    const auto next = providers->read(apiPortProvider);
    EXPECT_NE(next, port);
    EXPECT_EQ(dynamic_cast<CoreApiPort&>(*next).api(), second);
    EXPECT_NE(providers->read(meetingServiceProvider), meetings);
    EXPECT_NE(providers->read(configServiceProvider), config);
}

TEST(ApiProviders, TheCoreHandleSlotKeepsWhatTheBootstrapStored)
{
    // The slot is process-wide and outlives a single test, so it is emptied first to get a known
    // start and emptied again at the end to keep the made-up handle from later tests.
    setCoreApiHandle(std::nullopt);
    EXPECT_FALSE(coreApiHandle().has_value());
    const QuastelApi api(0x3000, 0, nullptr);
    setCoreApiHandle(api);
    EXPECT_EQ(coreApiHandle(), std::optional<QuastelApi>(api));
    setCoreApiHandle(std::nullopt);
}

TEST(ApiProviders, EveryPortOperationPassesTheHeldHandleFirst)
{
    FakeCore core;
    CoreBindings bindings;
    awaitTask(bindings.initialize(core.opener()));
    ScopedProviders providers;
    const QuastelApi api(0x00007F0012345670ULL, 0, nullptr);
    setHolder(providers.get(), api);
    // The factory is process-wide as well, and this one captures the local bindings by reference.
    // It must be in place before the first read, which builds the port, and the previous one must
    // be back before the bindings go out of scope.
    const auto previous = setApiPortFactory(
        [&](const QuastelApi& held) { return std::make_shared<CoreApiPort>(held, bindings); });
    const auto port = providers->read(apiPortProvider);
    setApiPortFactory(previous);

    (void)port->hasNote(QStringLiteral("m-1"));
    (void)port->authStateStream();
    ASSERT_EQ(core.calls.size(), 2u);
    for (const auto& call : core.calls) {
        // The handle takes the first eight bytes of the arguments, as one u64. The expected bytes
        // come from the same kind of writer, so the check does not spell out a byte order of its
        // own.
        EXPECT_EQ(Bytes(call.args.begin(), call.args.begin() + 8), Bytes(WireBytes().u64(api.pointer())));
    }
    // The parentheses matter: this is two entries that both equal the pointer, one increment for
    // each of the two calls. With braces it would be a list holding the number 2 and the pointer.
    EXPECT_EQ(core.increments, std::vector<std::uint64_t>(2, api.pointer()));
}
