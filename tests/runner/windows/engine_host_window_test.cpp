// The main window over a fake engine: start-up and its failure, the window shown once on the
// first frame, the child view following the window, font changes, and the installer's request.
#include "fake_engine_embedding.h"
#include "platform/host/installer_tags.h"
#include "runner/windows/engine_host_window.h"
#include "runner/windows/host_program.h"
#include "runner/windows/installer_message.h"
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace norvale;
using namespace norvale::runner;
using test::FakeEmbedding;
using test::ScopedSeamRecorder;

namespace {

constexpr std::uint64_t kFirstTag = platform::kInstallerShutdownFirstTag;
constexpr std::uint64_t kSecondTag = platform::kInstallerShutdownSecondTag;

// The full log of a successful start, in order: for each plugin the registrar is fetched before
// the plugin registers, and the redraw is asked for after the frame callback is set. It is
// compared as a whole list, so adding or reordering a plugin means changing it here too.
std::vector<std::string> StartUpCalls()
{
    std::vector<std::string> calls = {"create"};
    for (const char* name : {"FileDropPlugin", "DesktopNotificationPlugin", "ClipboardImagePlugin",
                             "ScreenInfoPlugin", "TrayIconPlugin", "WindowControlPlugin"}) {
        calls.push_back(std::string("registrar ") + name);
        calls.push_back(std::string("register ") + name);
    }
    calls.insert(calls.end(), {"channel norvale/installer_shutdown", "frame callback", "redraw"});
    return calls;
}

TEST(HostProgram, RunsTheEngineShowsTheWindowOnTheFirstFrameAndEndsWithZeroWhenClosed)
{
    FakeEmbedding embedding;
    test::ScopedShowCounter shows;
    int frames = 0;
    // Frames 1 and 2 each ask for another, and frame 3 closes the program. The close is posted
    // rather than sent, so the message loop handles it after this callback has returned.
    embedding.afterFrame = [&] {
        if (++frames < 3) {
            embedding.RequestFrame();
        } else {
            PostMessageW(GetAncestor(embedding.view(), GA_ROOT), WM_CLOSE, 0, 0);
        }
    };

    EXPECT_EQ(RunHostProgram(embedding), 0);

    // The window is still hidden while frame 1 is delivered and visible from frame 2 on, since the
    // show follows the first frame.
    EXPECT_EQ(embedding.visibleAtFrame, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(shows.created(), 1);
    EXPECT_EQ(shows.shows(), 1);
    std::vector<std::string> expected = StartUpCalls();
    expected.push_back("view gone");
    EXPECT_EQ(embedding.calls, expected);
    EXPECT_EQ(embedding.project.assetsPath, L"data\\engine_assets");
    EXPECT_EQ(embedding.project.icuDataPath, L"data\\icudtl.dat");
    EXPECT_EQ(embedding.project.modulePath, L"data\\app.so");
    // The window class must be unregistered by the time the program returns.
    EXPECT_FALSE(test::HostClassRegistered());
}

// Alt+Space pressed in the engine's view (the keys go to the focused child window) reaches the
// host window as its system menu's command, through the program's own message loop.
TEST(HostProgram, AltSpaceInTheViewOpensTheHostWindowsSystemMenu)
{
    FakeEmbedding embedding;
    // The menu itself would hold the loop in the system's own loop: the command is only noted.
    embedding.hook = [](UINT message) -> std::optional<LRESULT> {
        // Answering 0 stops the command before the default handling that would open the menu;
        // nullopt lets the other messages pass on.
        return message == WM_SYSCOMMAND ? std::optional<LRESULT>(0) : std::nullopt;
    };
    int frames = 0;
    embedding.afterFrame = [&] {
        if (++frames == 1) {
            // Bit 29 of lParam says that Alt is held, and the low 1 is the repeat count. The close
            // is posted behind the key, so the loop takes the key first.
            PostMessageW(embedding.view(), WM_SYSKEYDOWN, VK_SPACE, (LPARAM{1} << 29) | 1);
            PostMessageW(GetAncestor(embedding.view(), GA_ROOT), WM_CLOSE, 0, 0);
        }
    };
    EXPECT_EQ(RunHostProgram(embedding), 0);
    EXPECT_EQ(
        std::count(embedding.hookedMessages.begin(), embedding.hookedMessages.end(), UINT(WM_SYSCOMMAND)), 1);
}

struct FailedStartCase {
    FakeEmbedding::Start start;
    std::vector<std::string> calls;
};

TEST(HostProgram, AnEngineThatCannotStartEndsWithOneAndTheWindowIsNeverShown)
{
    // None of these starts gets as far as a plugin, and only noEngine also logs "view gone".
    const FailedStartCase cases[] = {
        {FakeEmbedding::Start::noEngine, {"create", "view gone"}},
        {FakeEmbedding::Start::noView, {"create"}},
        {FakeEmbedding::Start::nothing, {"create"}},
    };
    for (const FailedStartCase& c : cases) {
        FakeEmbedding embedding;
        embedding.start = c.start;
        test::ScopedShowCounter shows;

        EXPECT_EQ(RunHostProgram(embedding), 1) << int(c.start);

        // The window is created before the start fails, so it counts as created but not as shown.
        EXPECT_EQ(shows.created(), 1) << int(c.start);
        EXPECT_EQ(shows.shows(), 0) << int(c.start);
        EXPECT_EQ(embedding.calls, c.calls) << int(c.start);
        EXPECT_FALSE(test::HostClassRegistered()) << int(c.start);
    }
}

class EngineHostWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<EngineHostWindow>(embedding, MakeEngineProject(L"data", L"engine_assets"));
        ASSERT_TRUE(window->CreateWindowAt(L"Norvale", POINT{10, 10}, SIZE{800, 600}));
        // Pumping lets the messages left from creation arrive. The clears after it drop the
        // start-up records, so a test sees only what it causes itself.
        test::PumpMessages();
        embedding.calls.clear();
        embedding.hookedMessages.clear();
        embedding.visibleAtFrame.clear();
    }
    void TearDown() override { window.reset(); }

    FakeEmbedding embedding;
    test::ScopedSeamRecorder seams;
    std::unique_ptr<EngineHostWindow> window;
};

TEST_F(EngineHostWindowTest, IsShownOnceOnTheFirstFrameOnly)
{
    // Replaces the fixture's window, which was created before the counter and so is not in its
    // numbers.
    window.reset();
    test::ScopedShowCounter shows;
    window = std::make_unique<EngineHostWindow>(embedding, MakeEngineProject(L"data", L"engine_assets"));
    ASSERT_TRUE(window->CreateWindowAt(L"Norvale", POINT{10, 10}, SIZE{800, 600}));
    EXPECT_FALSE(IsWindowVisible(window->WindowHandle()));

    test::PumpMessages();
    // Two frames are asked for here and the list below holds three: the first comes from start-up
    // itself.
    embedding.RequestFrame();
    embedding.RequestFrame();
    test::PumpMessages();

    EXPECT_EQ(embedding.visibleAtFrame, (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(IsWindowVisible(window->WindowHandle()));
    EXPECT_EQ(shows.shows(), 1);
}

TEST_F(EngineHostWindowTest, TheViewFillsTheClientAreaAndFontChangesReachTheEngine)
{
    const HWND host = window->WindowHandle();
    EXPECT_EQ(GetParent(embedding.view()), host);

    // Nothing is pumped between the resize and the measuring, so the view has to follow within
    // this call.
    SetWindowPos(host, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(host, &client);
    RECT view{};
    GetWindowRect(embedding.view(), &view);
    // GetWindowRect answers in screen coordinates. Mapping both corners into the host's client
    // area makes them comparable with GetClientRect, whose left and top are 0.
    MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT*>(&view), 2);
    EXPECT_EQ(view.left, 0);
    EXPECT_EQ(view.top, 0);
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, client.bottom);

    SendMessageW(host, WM_FONTCHANGE, 0, 0);
    // The hook sees the font message but leaves it unanswered, so the host goes on to tell the
    // engine. The resize above leaves no entry in this log.
    EXPECT_EQ(embedding.calls, std::vector<std::string>{"fonts"});
    EXPECT_NE(
        std::find(embedding.hookedMessages.begin(), embedding.hookedMessages.end(), UINT(WM_FONTCHANGE)),
        embedding.hookedMessages.end());
}

// The parameters are kept at 64 bits so that a case can differ in the high half alone.
struct MessageCase {
    const char* name;
    UINT message;
    std::uint64_t wParam;
    std::uint64_t lParam;
    bool dispatched;
};

TEST_F(EngineHostWindowTest,
       OnlyTheInstallersMessageWithBothTagsIsDispatchedTheRestGoesToTheEngineThenTheBase)
{
    test::ScopedUserRegistry registry;
    registry.SetAppsUseLightTheme(0);
    const UINT id = InstallerMessageId();
    ASSERT_NE(id, 0u);
    // Flipping bit 32 leaves the low half as it was, so a check that cut the tags to 32 bits would
    // accept these two cases.
    const std::uint64_t high = std::uint64_t{1} << 32;
    const MessageCase cases[] = {
        {"the installer's request", id, kFirstTag, kSecondTag, true},
        {"wrong wParam", id, kFirstTag + 1, kSecondTag, false},
        {"wrong lParam", id, kFirstTag, kSecondTag - 1, false},
        {"wParam differing in the high half", id, kFirstTag ^ high, kSecondTag, false},
        {"lParam differing in the high half", id, kFirstTag, kSecondTag ^ high, false},
        {"tags swapped", id, kSecondTag, kFirstTag, false},
        {"another message", WM_DWMCOLORIZATIONCOLORCHANGED, kFirstTag, kSecondTag, false},
    };
    for (const MessageCase& c : cases) {
        embedding.calls.clear();
        embedding.hookedMessages.clear();
        // Cleared for each case, so the count checked after the loop belongs to the last one, the
        // colour message.
        ScopedSeamRecorder::attributeCalls().clear();

        const LRESULT result = SendMessageW(window->WindowHandle(), c.message, static_cast<WPARAM>(c.wParam),
                                            static_cast<LPARAM>(c.lParam));

        EXPECT_EQ(result, 0) << c.name;
        if (c.dispatched) {
            // The request does not pass through the engine's hook, so an engine that answers
            // messages cannot swallow it.
            EXPECT_EQ(embedding.calls, std::vector<std::string>{"invoke installerShutdown"}) << c.name;
            EXPECT_TRUE(embedding.hookedMessages.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(embedding.calls.empty()) << c.name;
        // With no hook set the engine is offered the message once and gives no answer, which
        // leaves it to the base handler.
        EXPECT_EQ(embedding.hookedMessages, std::vector<UINT>{c.message}) << c.name;
    }
    // The base handler ran after the engine for the message it knows: the theme was applied.
    EXPECT_EQ(ScopedSeamRecorder::attributeCalls().size(), 1u);
    EXPECT_TRUE(ScopedSeamRecorder::debugLines().empty());
}

TEST_F(EngineHostWindowTest, AMessageTheEngineAnswersGetsTheEnginesResultAndSkipsTheBase)
{
    test::ScopedUserRegistry registry;
    registry.SetAppsUseLightTheme(0);
    // Unanswered messages return 0 in the test above, so 42 can only have come from the hook.
    embedding.hook = [](UINT message) -> std::optional<LRESULT> {
        if (message == WM_DWMCOLORIZATIONCOLORCHANGED || message == WM_FONTCHANGE) {
            return 42;
        }
        return std::nullopt;
    };
    EXPECT_EQ(SendMessageW(window->WindowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 42);
    EXPECT_EQ(SendMessageW(window->WindowHandle(), WM_FONTCHANGE, 0, 0), 42);
    // Both lists stay empty because an answered message goes no further: no theme is applied and
    // no font change is passed on.
    EXPECT_TRUE(ScopedSeamRecorder::attributeCalls().empty());
    EXPECT_TRUE(embedding.calls.empty());
}

TEST(EngineHostWindowWithoutChannel, TheInstallersRequestWritesTheDebuggerLineAndAnswersZero)
{
    FakeEmbedding embedding;
    // With noView, CreateWindowAt() fails but the window handle stays valid, which gives the test
    // a host window without the installer channel.
    embedding.start = FakeEmbedding::Start::noView;
    ScopedSeamRecorder seams;
    EngineHostWindow window(embedding, MakeEngineProject(L"data", L"engine_assets"));
    ASSERT_FALSE(window.CreateWindowAt(L"Norvale", POINT{10, 10}, SIZE{800, 600}));
    ASSERT_NE(window.WindowHandle(), nullptr);
    embedding.hookedMessages.clear();

    const LRESULT result = SendMessageW(window.WindowHandle(), InstallerMessageId(),
                                        static_cast<WPARAM>(kFirstTag), static_cast<LPARAM>(kSecondTag));

    // The request counts as handled even without the channel: it answers 0, leaves one debugger
    // line and is not offered to the engine.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ScopedSeamRecorder::debugLines(),
              std::vector<std::wstring>{L"#284 handshake: channel unavailable (unexpected), RM fallback"});
    EXPECT_TRUE(embedding.hookedMessages.empty());
    EXPECT_FALSE(IsWindowVisible(window.WindowHandle()));
}

struct IdCase {
    const char* name;
    UINT installerId;
    UINT message;
    bool matches;
};

TEST(IsInstallerRequest, MatchesOnlyTheRegisteredIdAndNeverAnIdOfZero)
{
    const UINT id = InstallerMessageId();
    // Windows gives the same id to each program that registers this name, which is how the
    // installer and the host agree on it. A repeated call must return that id again.
    EXPECT_EQ(id, RegisterWindowMessageW(L"Norvale.InstallerShutdown"));
    EXPECT_EQ(InstallerMessageId(), id);
    const IdCase cases[] = {
        {"registered id", id, id, true},
        {"another message", id, id + 1, false},
        // Registration failed: 0 is WM_NULL, which must not end the program.
        {"failed registration", 0, WM_NULL, false},
    };
    // Both tags are right in each case, so the outcome depends on the ids alone. In the zero row
    // the ids are equal, so comparing them is not enough and zero has to be refused separately.
    for (const IdCase& c : cases) {
        EXPECT_EQ(IsInstallerRequest(c.installerId, c.message, static_cast<WPARAM>(kFirstTag),
                                     static_cast<LPARAM>(kSecondTag)),
                  c.matches)
            << c.name;
    }
}

} // namespace
