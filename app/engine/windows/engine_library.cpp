// app.dll's side of the engine interface Norvale.exe loads it by: the Qt application on the host's
// thread, the app's main window as a child of a view window the host adopts into its own top-level
// window, and the host's calls (messages of its window, the installer's request) handed on.
//
// The host's message loop drives Qt: Qt's event dispatcher receives its posted events and timers as
// messages of its own hidden window, which the host's loop dispatches like any other. What a loop
// of Qt's own would add is the deletion of objects whose deleteLater() was called outside every
// event handler (here: inside one of the host's calls); each call below ends by deleting those.
#include "app/entry/app_start.h"
#include "kit/app_style.h"
#include "kit/app_theme.h"
#include "norvale_version.h"
#include "platform/desktop/window_manager.h"
#include "platform/desktop/windows/host_window_manager.h"
#include "platform/host/app_entry.h"
#include "platform/host/installer_channel.h"
#include "runner/guarded_application.h"
#include "runner/windows/engine_abi.h"

#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct NorvaleEngineView {
    HWND window = nullptr;
    QPointer<QMainWindow> main;
    // The view window as Qt sees it: the parent of the main window's own native window.
    QWindow* container = nullptr;
    std::unique_ptr<norvale::platform::HostWindowManager> windowManager;
    norvale::platform::WindowManager* previousWindowManager = nullptr;
    std::set<std::string> plugins;
    NorvaleEngineFrameCallback frameCallback = nullptr;
    void* frameContext = nullptr;
    bool contentReady = false;
};

namespace norvale::app {

namespace {

constexpr wchar_t kViewClassName[] = L"NorvaleEngineView";
constexpr wchar_t kAssetsFolderName[] = L"assets";

// Deletes a thread once it has ended.
struct JoinedThread {
    void operator()(QThread* thread) const
    {
        thread->wait();
        delete thread;
    }
};

// What every copy of the engine in this process shares: one Qt application, one view at a time.
struct EngineProcess {
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int argc = 0;
    std::unique_ptr<runner::GuardedApplication> application;
    // Opens the theme's faces while the main window is made; waited for before the application goes.
    std::unique_ptr<QThread, JoinedThread> faces;
    NorvaleEngineView* view = nullptr;
};

EngineProcess& engineProcess()
{
    static EngineProcess process;
    return process;
}

// The folder app.dll was loaded from: the bundle's data folder, where Qt's plugins are.
QString libraryFolder()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&libraryFolder), &self);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            const QString path = QString::fromWCharArray(buffer.data(), static_cast<int>(length));
            return QDir::fromNativeSeparators(path).section(QLatin1Char('/'), 0, -2);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Deletes what was left for deletion by code that ran outside an event handler (see the top).
void deleteLeftovers()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void fireFrameCallback(NorvaleEngineView* view)
{
    if (view->frameCallback == nullptr || !view->contentReady) {
        return;
    }
    const NorvaleEngineFrameCallback callback = std::exchange(view->frameCallback, nullptr);
    void* context = std::exchange(view->frameContext, nullptr);
    callback(context);
    // The host shows its window on the first frame. The window's first paint then comes at once,
    // ahead of whatever the loop holds, and only copies the frame drawn already: the window is
    // never on the screen without its content.
    if (view->window != nullptr && IsWindowVisible(view->window)) {
        RedrawWindow(view->window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

// Draws the main window's whole content into its backing store now. Qt paints a window once it is
// exposed, and a child of the host's window, hidden until the first frame, is exposed by nothing:
// it is taken as mapped for this paint, as the first expose after the show will say it is.
void drawFirstFrame(QMainWindow* main)
{
    main->setAttribute(Qt::WA_Mapped);
    main->repaint();
}

// The first frame is the app's first screen drawn: once the app has put that screen into the main
// window and the event loop has settled the work that placed it, it is drawn while the host's
// window is still hidden, and then reported (the host shows its window on the report).
class FirstScreenWatch final : public QObject {
public:
    FirstScreenWatch(QMainWindow* window, NorvaleEngineView* view) : QObject(window), m_view(view)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The app's screen is made a child of the window before it becomes its central widget.
        if (event->type() == QEvent::ChildAdded &&
            static_cast<QChildEvent*>(event)->child()->isWidgetType() && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this, watched] {
                watched->removeEventFilter(this);
                if (m_view->main) {
                    drawFirstFrame(m_view->main);
                }
                m_view->contentReady = true;
                fireFrameCallback(m_view);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    NorvaleEngineView* m_view;
    bool m_pending = false;
};

// A close of the main window itself (the start-failure page's 退出) closes the host's window,
// which ends the program; a close the app keeps for itself never reaches here.
class MainWindowClose final : public QObject {
public:
    MainWindowClose(QMainWindow* window, NorvaleEngineView* view) : QObject(window), m_view(view)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            HWND top = GetAncestor(m_view->window, GA_ROOT);
            if (top != nullptr && top != m_view->window && GetParent(m_view->window) != HWND_MESSAGE) {
                event->ignore();
                PostMessageW(top, WM_CLOSE, 0, 0);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    NorvaleEngineView* m_view;
};

HWND mainWindowHandle(NorvaleEngineView* view)
{
    return view->main ? reinterpret_cast<HWND>(view->main->winId()) : nullptr;
}

LRESULT CALLBACK viewWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* view = reinterpret_cast<NorvaleEngineView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_SIZE:
        // The host sizes the view; the main window fills it.
        if (view != nullptr) {
            if (HWND main = mainWindowHandle(view)) {
                MoveWindow(main, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            }
        }
        return 0;
    case WM_SETFOCUS:
        if (view != nullptr) {
            if (HWND main = mainWindowHandle(view)) {
                SetFocus(main);
            }
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool registerViewClass()
{
    static const bool registered = [] {
        WNDCLASSEXW viewClass{};
        viewClass.cbSize = sizeof(viewClass);
        viewClass.lpfnWndProc = &viewWindowProcedure;
        viewClass.hInstance = GetModuleHandleW(nullptr);
        viewClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        viewClass.lpszClassName = kViewClassName;
        return RegisterClassExW(&viewClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

void startApplicationOnce(NorvaleEngineView* view)
{
    if (!view->main) {
        return;
    }
    const int code = startApplication(view->main);
    if (code != 0) {
        std::fprintf(stderr, "Norvale: the app did not start (code %d)\n", code);
        PostQuitMessage(code);
    }
}

NorvaleEngineView* createView(int width, int height, const NorvaleEngineProject* project)
{
    EngineProcess& process = engineProcess();
    if (process.view != nullptr || project == nullptr) {
        return nullptr;
    }
    // Only the app's own start is known by name.
    if (project->entryPoint != nullptr && project->entryPoint[0] != '\0' &&
        std::strcmp(project->entryPoint, "main") != 0) {
        std::fprintf(stderr, "Norvale: unknown entry point %s\n", project->entryPoint);
        return nullptr;
    }
    if (!process.application) {
        process.arguments.assign(1, "Norvale");
        for (int i = 0; i < project->argumentCount; ++i) {
            if (project->arguments != nullptr && project->arguments[i] != nullptr) {
                process.arguments.emplace_back(project->arguments[i]);
            }
        }
        process.argv.clear();
        for (std::string& argument : process.arguments) {
            process.argv.push_back(argument.data());
        }
        process.argv.push_back(nullptr);
        process.argc = static_cast<int>(process.arguments.size());
        // Qt's plugins (the Windows platform among them) sit beside this library.
        const QString plugins = libraryFolder();
        if (!plugins.isEmpty()) {
            QCoreApplication::addLibraryPath(plugins);
        }
        process.application = std::make_unique<runner::GuardedApplication>(process.argc, process.argv.data());
        QApplication::setApplicationName(QStringLiteral("Norvale"));
        QApplication::setApplicationVersion(QStringLiteral(NORVALE_VERSION));
        process.application->setEventErrorReporter(&norvale_app_report_event_error);
        // Before the first widget, so that no system style is made first.
        kit::useAppStyle();
        process.faces.reset(QThread::create(&kit::openThemeFaces));
        process.faces->start();
    }
    if (!registerViewClass()) {
        return nullptr;
    }

    auto view = std::make_unique<NorvaleEngineView>();
    // A child of the message-only window until the host adopts it.
    view->window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                   width, height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (view->window == nullptr) {
        return nullptr;
    }
    NorvaleEngineView* raw = view.get();
    SetWindowLongPtrW(view->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(raw));

    view->container = QWindow::fromWinId(reinterpret_cast<WId>(view->window));
    auto* main = new QMainWindow;
    main->setWindowTitle(QStringLiteral("Norvale"));
    // No frame of its own: the host's window has the frame, and Qt would take its margins off
    // the size the host gives. Of the dialog type, which Windows gives the same styles as a plain
    // window without a frame: before the first top-level window of the plain type Qt asks
    // Direct3D 9 for the graphics adapters, to move a window drawn with OpenGL onto the screen of
    // the adapter that draws it. This window is drawn in software and placed by the host, and
    // the question is a third of a second of the start under wine (Direct3D over OpenGL).
    main->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    main->setAttribute(Qt::WA_NativeWindow);
    main->winId();
    main->windowHandle()->setParent(view->container);
    view->main = main;
    new FirstScreenWatch(main, raw);
    new MainWindowClose(main, raw);
    main->show();
    MoveWindow(reinterpret_cast<HWND>(main->winId()), 0, 0, width, height, TRUE);

    process.view = raw;
    // The app starts on the loop's next turn, once the host has adopted the view and registered
    // the desktop plugins: its first steps size and style the host's window.
    QTimer::singleShot(0, main, [raw] { startApplicationOnce(raw); });
    deleteLeftovers();
    return view.release();
}

void destroyView(NorvaleEngineView* view)
{
    EngineProcess& process = engineProcess();
    if (view->windowManager) {
        platform::setWindowManager(view->previousWindowManager);
    }
    delete view->main.data();
    deleteLeftovers();
    delete view->container;
    if (view->window != nullptr) {
        DestroyWindow(view->window);
    }
    if (process.view == view) {
        process.view = nullptr;
    }
    // The application object stays: the process is ending, and the app's services outlive the window.
    delete view;
}

void registerPlugin(NorvaleEngineView* view, const char* registrarName)
{
    if (registrarName == nullptr) {
        return;
    }
    const std::string name(registrarName);
    if (!view->plugins.insert(name).second) {
        return;
    }
    // Drop, notifications, the clipboard, the screens and the tray are Qt's own on Windows; the
    // window is the host's, which only this backend drives.
    if (name == "WindowControlPlugin") {
        view->windowManager = std::make_unique<platform::HostWindowManager>([view] { return view->window; });
        view->previousWindowManager = platform::setWindowManager(view->windowManager.get());
    }
}

} // namespace

} // namespace norvale::app

using norvale::app::deleteLeftovers;

extern "C" {

NORVALE_ENGINE_API int norvale_engine_abi_version(void)
{
    return NORVALE_ENGINE_ABI_VERSION;
}

NORVALE_ENGINE_API const wchar_t* norvale_engine_assets_folder_name(void)
{
    return norvale::app::kAssetsFolderName;
}

NORVALE_ENGINE_API void norvale_engine_resync_output_streams(void)
{
    // The host reopened stdout and stderr on its new console: the C runtime's streams of this
    // library follow them.
    std::FILE* ignored = nullptr;
    if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) {
        ignored = std::freopen("CONOUT$", "w", stdout);
    }
    if (GetStdHandle(STD_ERROR_HANDLE) != nullptr) {
        ignored = std::freopen("CONOUT$", "w", stderr);
    }
    (void)ignored;
}

NORVALE_ENGINE_API NorvaleEngineView* norvale_engine_create_view(int width, int height,
                                                                 const NorvaleEngineProject* project)
{
    try {
        return norvale::app::createView(width, height, project);
    } catch (...) {
        std::fprintf(stderr, "Norvale: the engine could not start\n");
        return nullptr;
    }
}

NORVALE_ENGINE_API HWND norvale_engine_view_window(NorvaleEngineView* view)
{
    return view != nullptr ? view->window : nullptr;
}

NORVALE_ENGINE_API void norvale_engine_register_plugin(NorvaleEngineView* view, const char* registrarName)
{
    if (view != nullptr) {
        norvale::app::registerPlugin(view, registrarName);
        deleteLeftovers();
    }
}

NORVALE_ENGINE_API void norvale_engine_invoke_method(NorvaleEngineView* view, const char* channel,
                                                     const char* method)
{
    if (view == nullptr || channel == nullptr || method == nullptr) {
        return;
    }
    if (std::strcmp(channel, norvale::platform::kInstallerChannelName) == 0) {
        try {
            if (!norvale::platform::deliverInstallerMethod(QString::fromUtf8(method))) {
                std::fprintf(stderr, "Norvale: nothing takes %s on %s yet\n", method, channel);
            }
        } catch (...) {
            norvale_app_report_event_error("the installer's request");
        }
    }
    deleteLeftovers();
}

NORVALE_ENGINE_API void norvale_engine_set_next_frame_callback(NorvaleEngineView* view,
                                                               NorvaleEngineFrameCallback callback,
                                                               void* context)
{
    if (view == nullptr) {
        return;
    }
    view->frameCallback = callback;
    view->frameContext = context;
    if (view->contentReady && callback != nullptr) {
        // After the frame the app is drawing now.
        QTimer::singleShot(0, view->main, [view] { norvale::app::fireFrameCallback(view); });
    }
}

NORVALE_ENGINE_API int norvale_engine_handle_window_message(NorvaleEngineView* view, HWND window,
                                                            UINT message, WPARAM wParam, LPARAM lParam,
                                                            LRESULT* result)
{
    if (view == nullptr || !view->windowManager || result == nullptr) {
        return 0;
    }
    std::optional<LRESULT> handled;
    try {
        handled = view->windowManager->handleTopLevelMessage(window, message, wParam, lParam);
    } catch (...) {
        norvale_app_report_event_error("a message of the main window");
    }
    deleteLeftovers();
    if (!handled) {
        return 0;
    }
    *result = *handled;
    return 1;
}

NORVALE_ENGINE_API void norvale_engine_reload_system_fonts(NorvaleEngineView* view)
{
    if (view == nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    // Every widget takes its font again.
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    deleteLeftovers();
}

NORVALE_ENGINE_API void norvale_engine_force_redraw(NorvaleEngineView* view)
{
    if (view != nullptr && view->main) {
        view->main->update();
    }
}

NORVALE_ENGINE_API void norvale_engine_destroy_view(NorvaleEngineView* view)
{
    if (view != nullptr) {
        norvale::app::destroyView(view);
    }
}

} // extern "C"
