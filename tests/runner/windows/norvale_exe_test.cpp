// Norvale.exe itself, started as a user starts it, on the stub engine library: the window shown
// once on the first frame, the installer's request from another process ending it with 0, the app's
// own code when it ends the loop itself, and a missing, broken or incomplete library ending the
// start with a message box and 1.
#include "platform/host/installer_tags.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cuts the running test program's path at its last separator, so C:\out\tests\a.exe gives
// C:\out\tests with no trailing separator. The stub libraries are looked up there, and the bundle
// beside it.
std::wstring testFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Converts to UTF-8 in two calls, the first only measuring. The measured size counts the closing
// zero: "β" measures 3 and gives a string of 2 bytes, and the second call writes its zero onto the
// string's own terminator. Empty text measures 1 and a failed conversion 0; both give an empty
// string.
std::string narrow(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), size, nullptr, nullptr);
    }
    return result;
}

// A program folder of its own: Norvale.exe, and data\app.dll when the case has one.
class ProgramFolder {
public:
    ProgramFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process id separates test programs running at the same time, and the counter
        // separates the folders within one.
        m_path = std::wstring(temp) + L"norvale-exe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++s_count);
        CreateDirectoryW(m_path.c_str(), nullptr);
        CreateDirectoryW((m_path + L"\\data").c_str(), nullptr);
        const std::wstring program = testFolder() + L"\\..\\bundle\\Norvale.exe";
        // Directory failures are not checked one by one; without the folder this copy fails too,
        // and ready() reports it.
        m_ready = CopyFileW(program.c_str(), exe().c_str(), FALSE) != 0;
    }
    // RemoveDirectoryW takes only empty directories, so the files go first and data before its
    // parent. Windows will not delete the file of a running program, so declare the folder before
    // its Started: locals are destroyed in reverse order, which ends the program first.
    ~ProgramFolder()
    {
        DeleteFileW(exe().c_str());
        DeleteFileW(library().c_str());
        DeleteFileW(log().c_str());
        RemoveDirectoryW((m_path + L"\\data").c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    bool ready() const { return m_ready; }
    std::wstring exe() const { return m_path + L"\\Norvale.exe"; }
    std::wstring library() const { return m_path + L"\\data\\app.dll"; }
    std::wstring log() const { return m_path + L"\\engine.log"; }

    bool takeLibrary(const wchar_t* stubName) const
    {
        return CopyFileW((testFolder() + L"\\" + stubName).c_str(), library().c_str(), FALSE) != 0;
    }
    bool writeLibrary(const std::string& bytes) const
    {
        // Binary mode keeps the bytes as given; text mode would turn "\n" into "\r\n".
        std::ofstream out(narrow(library()), std::ios::binary);
        out << bytes;
        return bool(out);
    }
    // A log that was never written gives an empty list, so callers check the size before they
    // index.
    std::vector<std::string> logLines() const
    {
        std::ifstream in(narrow(log()), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    static inline int s_count = 0;
    std::wstring m_path;
    bool m_ready = false;
};

// Carries the search through the single LPARAM of EnumWindows: process and className go in, found
// comes out and stays null without a match.
struct WindowOf {
    DWORD process;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK findWindowOf(HWND window, LPARAM context)
{
    auto* wanted = reinterpret_cast<WindowOf*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    // Both must match, since other programs may have windows of the same class, message boxes
    // above all. FALSE then ends the enumeration at the first hit.
    if (owner == wanted->process && std::wstring(className) == wanted->className) {
        wanted->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND topLevelWindowOf(DWORD process, const wchar_t* className)
{
    WindowOf wanted{process, className, nullptr};
    EnumWindows(&findWindowOf, reinterpret_cast<LPARAM>(&wanted));
    return wanted.found;
}

// Appends the text of each Static child to the string behind context, with no separator, and
// returns TRUE so the enumeration goes on to the remaining children.
BOOL CALLBACK collectStaticText(HWND child, LPARAM context)
{
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (std::wstring(className) == L"Static") {
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        *reinterpret_cast<std::wstring*>(context) += text;
    }
    return TRUE;
}

constexpr DWORD kTimeoutMs = 120000;

// Owns the process and its handles. The destructor ends a program that a failed assertion left
// running, and waits for it so that its files can be deleted afterwards. For a program that has
// already exited, the terminate call changes nothing and the wait returns at once.
struct Started {
    PROCESS_INFORMATION process{};
    bool ok = false;
    ~Started()
    {
        if (ok) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, kTimeoutMs);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    DWORD waitForExit() const
    {
        if (WaitForSingleObject(process.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
            // A value none of the tests expects, so a timeout shows up as a wrong exit code.
            return 0xdead;
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};

// Hands the stub its settings through the environment: the child inherits a copy of this process's
// variables at creation. The result goes into the caller's object because a copied Started would
// close the same handles twice.
void start(const ProgramFolder& folder, const std::wstring& arguments, const char* frameEvent,
           const char* mode, Started& started)
{
    SetEnvironmentVariableW(L"NORVALE_STUB_ENGINE_LOG", folder.log().c_str());
    SetEnvironmentVariableA("NORVALE_STUB_ENGINE_FRAME_EVENT", frameEvent);
    SetEnvironmentVariableA("NORVALE_STUB_ENGINE_START", mode);
    // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
    // into the command line, hence a mutable string.
    std::wstring commandLine = L"\"" + folder.exe() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    started.ok = CreateProcessW(folder.exe().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &started.process) != 0;
    // Cleared again so that one case's settings cannot leak into a later child; the running one
    // keeps its copy.
    SetEnvironmentVariableW(L"NORVALE_STUB_ENGINE_LOG", nullptr);
    SetEnvironmentVariableA("NORVALE_STUB_ENGINE_FRAME_EVENT", nullptr);
    SetEnvironmentVariableA("NORVALE_STUB_ENGINE_START", nullptr);
}

TEST(NorvaleExe, ShowsItsWindowOnTheFirstFrameAndTheInstallersRequestFromAnotherProcessEndsItWithZero)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    ASSERT_TRUE(folder.takeLibrary(L"stub_engine.dll"));
    const std::string eventName = "Local\\norvale-stub-frame-" + std::to_string(GetCurrentProcessId());
    // A manual-reset event stays signalled, so a frame that comes before the wait below is not
    // missed.
    HANDLE firstFrame = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(firstFrame, nullptr);
    Started program;
    start(folder, L"--alpha \"β γ\"", eventName.c_str(), "", program);
    ASSERT_TRUE(program.ok);

    // The process is waited for as well: if it ends before any frame, the wait returns
    // WAIT_OBJECT_0 + 1 and the test fails at once instead of after the full timeout.
    const HANDLE waits[] = {firstFrame, program.process.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, kTimeoutMs), WAIT_OBJECT_0) << "no first frame";
    CloseHandle(firstFrame);
    const HWND window = topLevelWindowOf(program.process.dwProcessId, L"HOST_WIN32_WINDOW");
    ASSERT_NE(window, nullptr);
    wchar_t title[32] = {};
    GetWindowTextW(window, title, 32);
    EXPECT_EQ(std::wstring(title), L"Norvale");
    EXPECT_TRUE(IsWindowVisible(window));

    // The wrong tags are an ordinary message; the right ones end the program through the app.
    const UINT installerMessage = RegisterWindowMessageW(L"Norvale.InstallerShutdown");
    // RegisterWindowMessageW gives every process in the session the same number for the same
    // string. This first post carries the first tag twice; the single "invoke" line expected in
    // the log shows that it had no effect.
    ASSERT_TRUE(PostMessageW(window, installerMessage,
                             static_cast<WPARAM>(norvale::platform::kInstallerShutdownFirstTag),
                             static_cast<LPARAM>(norvale::platform::kInstallerShutdownFirstTag)));
    ASSERT_TRUE(PostMessageW(window, installerMessage,
                             static_cast<WPARAM>(norvale::platform::kInstallerShutdownFirstTag),
                             static_cast<LPARAM>(norvale::platform::kInstallerShutdownSecondTag)));
    EXPECT_EQ(program.waitForExit(), 0u);

    const std::vector<std::string> lines = folder.logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "abi version");
    // The view gets the window's client area; the exact size is the system's.
    ASSERT_EQ(lines[1].rfind("create ", 0), 0u) << lines[1];
    // The quoted "β γ" must arrive as one argument, with its space and its letters intact.
    EXPECT_NE(lines[1].find(" data\\app.so data\\icudtl.dat data\\engine_assets args [--alpha] [β γ]"),
              std::string::npos)
        << lines[1];
    const std::vector<std::string> rest(lines.begin() + 2, lines.end());
    const std::vector<std::string> expected = {
        "plugin FileDropPlugin",
        "plugin DesktopNotificationPlugin",
        "plugin ClipboardImagePlugin",
        "plugin ScreenInfoPlugin",
        "plugin TrayIconPlugin",
        "plugin WindowControlPlugin",
        "frame callback",
        "redraw",
        "frame shown=0",
        "frame shown=1",
        "invoke norvale/installer_shutdown installerShutdown",
        "destroy",
    };
    // Comparing whole lists also catches extra, repeated or reordered calls. The two "frame shown"
    // lines pin the moment of showing: still hidden at the first frame, visible at the next.
    EXPECT_EQ(rest, expected);
}

TEST(NorvaleExe, TheCodeTheAppEndsTheLoopWithIsTheProgramsExitCode)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    ASSERT_TRUE(folder.takeLibrary(L"stub_engine.dll"));
    Started program;
    start(folder, L"", "", "quit-3", program);
    ASSERT_TRUE(program.ok);
    EXPECT_EQ(program.waitForExit(), 3u);
    const std::vector<std::string> lines = folder.logLines();
    ASSERT_GE(lines.size(), 2u);
    // The last two lines are checked together, so nothing may be logged between the quit and the
    // destruction.
    EXPECT_EQ(lines[lines.size() - 2], "quit 3");
    EXPECT_EQ(lines.back(), "destroy") << "the window goes after the loop";
}

// One failing start. At most one of stub and bytes is set; with both null the data folder stays
// without a library.
struct FailedStart {
    const char* name;
    // The library put in place, or its bytes.
    const wchar_t* stub;
    const char* bytes;
    const char* mode;
    // Part of the message box's text; none: no message box.
    const wchar_t* says;
};

TEST(NorvaleExe, ALibraryThatIsMissingBrokenOrIncompleteEndsTheStartWithAMessageBoxAndOne)
{
    const FailedStart cases[] = {
        {"no library", nullptr, nullptr, "", L"找不到界面引擎库"},
        {"a truncated library", nullptr, "MZ\x90", "", L"已损坏或不是本机可用的 DLL"},
        {"a text file", nullptr, "not a library\n", "", L"已损坏或不是本机可用的 DLL"},
        {"a function missing", L"stub_engine_without_fonts.dll", nullptr, "",
         L"缺少函数 norvale_engine_reload_system_fonts"},
        {"another interface version", L"stub_engine_next_version.dll", nullptr, "",
         L"的接口版本为 2，本程序需要 1"},
        {"an engine that cannot start", L"stub_engine.dll", nullptr, "no-engine", nullptr},
        {"a view that cannot be made", L"stub_engine.dll", nullptr, "no-view", nullptr},
    };
    for (const FailedStart& c : cases) {
        // Each case gets a new folder and process, so no library or log carries over from the case
        // before.
        ProgramFolder folder;
        ASSERT_TRUE(folder.ready()) << c.name;
        if (c.stub != nullptr) {
            ASSERT_TRUE(folder.takeLibrary(c.stub)) << c.name;
        } else if (c.bytes != nullptr) {
            ASSERT_TRUE(folder.writeLibrary(c.bytes)) << c.name;
        }
        Started program;
        start(folder, L"", "", c.mode, program);
        ASSERT_TRUE(program.ok) << c.name;

        if (c.says != nullptr) {
            // The box stays until it is answered: wait for it to appear, read it, press OK.
            // The dialog exists a moment before its text does.
            HWND box = nullptr;
            std::wstring text;
            // The 50 ms wait on the process doubles as the pause between looks, at most 2400 of
            // them for 120000 ms. A program that exits early ends the loop, and the checks below
            // then report what is missing.
            for (DWORD waited = 0; text.empty() && waited < kTimeoutMs; waited += 50) {
                if (WaitForSingleObject(program.process.hProcess, 50) == WAIT_OBJECT_0) {
                    break;
                }
                // "#32770" is the window class Windows gives its dialogs, message boxes included.
                box = topLevelWindowOf(program.process.dwProcessId, L"#32770");
                if (box != nullptr) {
                    EnumChildWindows(box, &collectStaticText, reinterpret_cast<LPARAM>(&text));
                }
            }
            ASSERT_NE(box, nullptr) << c.name << ": no message box";
            EXPECT_NE(text.find(L"Norvale 无法启动"), std::wstring::npos) << c.name << ": " << narrow(text);
            EXPECT_NE(text.find(c.says), std::wstring::npos) << c.name << ": " << narrow(text);
            // The same command a click on OK sends. Without it the box would stay open and
            // waitForExit would run into its timeout.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        EXPECT_EQ(program.waitForExit(), 1u) << c.name;
        const std::vector<std::string> lines = folder.logLines();
        // The prefix covers "frame callback" as well as "frame shown", so a failed start must not
        // even have asked for a frame. Where no library was loaded the log may be empty, and the
        // loop then checks nothing.
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind("frame", 0), std::string::npos) << c.name << ": " << line;
        }
    }
}

} // namespace
