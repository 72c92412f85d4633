# The Windows build beside the host program: the stand-in core qs_core.dll, built against the
# libraries scripts/windows-deps.sh cross-builds into NORVALE_WINDOWS_DEPS (one prefix).
list(PREPEND CMAKE_FIND_ROOT_PATH ${NORVALE_WINDOWS_DEPS})
list(PREPEND CMAKE_PREFIX_PATH ${NORVALE_WINDOWS_DEPS})

find_package(Threads REQUIRED)
find_library(NORVALE_SODIUM_LIBRARY sodium PATHS ${NORVALE_WINDOWS_DEPS}/lib NO_DEFAULT_PATH REQUIRED)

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

norvale_app_sources(APP_SOURCES)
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

# ---- the bundle and its zip ----------------------------------------------------------------------
add_custom_target(norvale_bundle ALL
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/windows-bundle.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
    ${NORVALE_WINDOWS_DEPS} ${PROJECT_VERSION}
  COMMENT "Laying out the Windows bundle and zipping it"
  VERBATIM)
add_dependencies(norvale_bundle app qs_core Norvale)

# ---- the bundle's test under wine ----------------------------------------------------------------
# The end-to-end driver plugin built for Windows (it reaches the test over the loopback), with the
# Qt module it needs beside it, and the installer's sender; the test starts the unzipped bundle.
add_library(norvale_e2e_driver MODULE tests/e2e/driver/e2e_driver.cpp tests/e2e/driver/e2e_driver.json)
target_link_libraries(norvale_e2e_driver PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network norvale_warnings)
set(NORVALE_E2E_PLUGIN_DIR ${CMAKE_BINARY_DIR}/tests/e2e-plugins)
set_target_properties(norvale_e2e_driver PROPERTIES PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${NORVALE_E2E_PLUGIN_DIR}/generic AUTOMOC ON)
add_custom_command(TARGET norvale_e2e_driver POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${NORVALE_WINDOWS_DEPS}/bin/Qt6Network.dll
    ${NORVALE_E2E_PLUGIN_DIR}/generic/
  VERBATIM)

add_executable(installer_send tests/windows_bundle/installer_send.cpp)
target_include_directories(installer_send PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(installer_send PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_options(installer_send PRIVATE -municode)
set_target_properties(installer_send PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# On a large screen, and on one smaller than the app's window, which it must fit.
foreach(screen "bundle;2560x1600x24" "bundle.small_screen;1280x720x24")
  list(GET screen 0 name)
  list(GET screen 1 size)
  add_test(NAME windows.${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine_test.sh python3
      ${CMAKE_SOURCE_DIR}/tests/windows_bundle/bundle_test.py
      ${CMAKE_BINARY_DIR}/Norvale-${PROJECT_VERSION}-win64.zip ${NORVALE_E2E_PLUGIN_DIR}
      $<TARGET_FILE:installer_send> ${CMAKE_BINARY_DIR}/screens)
  set_tests_properties(windows.${name} PROPERTIES
    ENVIRONMENT "NORVALE_WINE_FALLBACK_DIR=${CMAKE_BINARY_DIR};NORVALE_WINE_SCREEN=${size}" TIMEOUT 300
    RESOURCE_LOCK wine)
endforeach()
add_dependencies(norvale_bundle norvale_e2e_driver installer_send)
