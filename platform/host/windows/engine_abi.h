#ifndef NORVALE_ENGINE_ABI_H
#define NORVALE_ENGINE_ABI_H

/*
 * The boundary between Norvale.exe and the engine library it loads (data\app.dll beside the
 * program): plain C, so the two sides may be built by different compilers. The host owns the
 * top-level window and the message loop; the library owns the engine, its view (a child window the
 * host hands to its own window), the desktop plugins and everything drawn inside.
 *
 * Every function runs on the host's main thread, inside its message loop. The library calls the
 * frame callback on that thread too. Texts are UTF-8 unless their type says wide (UTF-16).
 *
 * The library exports every function below under its own name; the host refuses to start when one
 * is missing or when norvale_engine_abi_version() is not NORVALE_ENGINE_ABI_VERSION.
 */

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NORVALE_ENGINE_ABI_VERSION 1

#ifdef NORVALE_ENGINE_BUILDING_LIBRARY
#define NORVALE_ENGINE_API __declspec(dllexport)
#else
#define NORVALE_ENGINE_API
#endif

/* The engine and its view, as one object; opaque to the host. */
typedef struct NorvaleEngineView NorvaleEngineView;

/* What the engine starts on: paths relative to the program's folder, and the app's arguments. */
typedef struct NorvaleEngineProject {
    const wchar_t* assetsPath;
    const wchar_t* icuDataPath;
    const wchar_t* modulePath;
    /* Null or empty: the engine's default entry point. */
    const char* entryPoint;
    const char* const* arguments;
    int argumentCount;
} NorvaleEngineProject;

typedef void (*NorvaleEngineFrameCallback)(void* context);

/* The version of this interface the library was built against. */
NORVALE_ENGINE_API int norvale_engine_abi_version(void);

/* The engine's own name for the assets folder inside the data folder. */
NORVALE_ENGINE_API const wchar_t* norvale_engine_assets_folder_name(void);

/* Lets the engine pick up standard streams that the host reopened on a new console. */
NORVALE_ENGINE_API void norvale_engine_resync_output_streams(void);

/* Starts the engine on `project` with a view of `width` by `height` physical pixels; the library
 * copies what it keeps of `project`. Null when the
 * engine could not start; norvale_engine_view_window() is null when its view could not be made. */
NORVALE_ENGINE_API NorvaleEngineView* norvale_engine_create_view(int width, int height,
                                                                 const NorvaleEngineProject* project);

/* The view's native child window, which the host parents to its top-level window. */
NORVALE_ENGINE_API HWND norvale_engine_view_window(NorvaleEngineView* view);

/* Registers one desktop plugin with the engine by its registrar name. */
NORVALE_ENGINE_API void norvale_engine_register_plugin(NorvaleEngineView* view, const char* registrarName);

/* Sends `method` on the channel `channel` without arguments and without waiting for a reply. */
NORVALE_ENGINE_API void norvale_engine_invoke_method(NorvaleEngineView* view, const char* channel,
                                                     const char* method);

/* Calls `callback(context)` once, after the next frame the engine renders. */
NORVALE_ENGINE_API void norvale_engine_set_next_frame_callback(NorvaleEngineView* view,
                                                               NorvaleEngineFrameCallback callback,
                                                               void* context);

/* The engine's look at a message of the top-level window (DPI changes among them): nonzero with
 * `*result` set when it handled the message. */
NORVALE_ENGINE_API int norvale_engine_handle_window_message(NorvaleEngineView* view, HWND window,
                                                            UINT message, WPARAM wParam, LPARAM lParam,
                                                            LRESULT* result);

/* The system's fonts changed. */
NORVALE_ENGINE_API void norvale_engine_reload_system_fonts(NorvaleEngineView* view);

NORVALE_ENGINE_API void norvale_engine_force_redraw(NorvaleEngineView* view);

/* Shuts the engine and its view down; the view's window is gone after it. */
NORVALE_ENGINE_API void norvale_engine_destroy_view(NorvaleEngineView* view);

#ifdef __cplusplus
}
#endif

#endif
