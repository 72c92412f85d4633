# The Windows build beside the host program: the stand-in core qs_core.dll, built against the
# libraries scripts/windows-deps.sh cross-builds into NORVALE_WINDOWS_DEPS (one prefix).
list(PREPEND CMAKE_FIND_ROOT_PATH ${NORVALE_WINDOWS_DEPS})
list(PREPEND CMAKE_PREFIX_PATH ${NORVALE_WINDOWS_DEPS})

set(NORVALE_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
set(NORVALE_DATA_DIR ${NORVALE_BUNDLE_DIR}/data)

find_package(Threads REQUIRED)
find_library(NORVALE_SODIUM_LIBRARY sodium PATHS ${NORVALE_WINDOWS_DEPS}/lib NO_DEFAULT_PATH REQUIRED)

add_library(norvale_warnings INTERFACE)
target_compile_options(norvale_warnings INTERFACE
  -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wno-unused-parameter -fcoroutines)
target_compile_definitions(norvale_warnings INTERFACE QT_NO_KEYWORDS)

add_subdirectory(qs_core)

# ---- the app library, app.dll ------------------------------------------------------------------
# The same sources as libapp.so, with the Windows folders in place of the Linux ones, against the
# cross-built Qt (its code generators are the host's Qt tools of the same version) and the host's
# header-only QCoro. app.dll carries the engine interface the host program loads it by.
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose moc, rcc and uic the cross build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network)
find_package(md4c CONFIG REQUIRED)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(NORVALE_QCORO_INCLUDE_DIR /usr/include/qcoro6 CACHE PATH "QCoro's headers (header-only as the app uses it)")

set(APP_SOURCES)
foreach(dir platform core kit shared shell app capture review library settings)
  norvale_sources(found ${dir})
  list(APPEND APP_SOURCES ${found})
endforeach()
add_library(app SHARED ${APP_SOURCES})
target_include_directories(app PUBLIC ${CMAKE_SOURCE_DIR} ${NORVALE_QCORO_INCLUDE_DIR}
  PRIVATE ${NORVALE_WINDOWS_DEPS}/include)
target_compile_definitions(app PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 NORVALE_ENGINE_BUILDING_LIBRARY)
target_link_libraries(app
  PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets norvale_warnings
  PRIVATE md4c::md4c user32 gdi32 shell32 ole32 dwmapi dbghelp)
target_precompile_headers(app PRIVATE
  <QByteArray> <QColor> <QList> <QObject> <QPainter> <QPointer> <QString> <QStringList> <QWidget>
  <QLabel> <QPushButton> <QVBoxLayout> <QHBoxLayout> <QCoreApplication> <QDir> <QFile>
  <qcoro/qcorotask.h> <functional> <memory> <optional> <vector>)
set_target_properties(app PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${NORVALE_DATA_DIR})
