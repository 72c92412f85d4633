# The rest of the Windows build beside the app (CMakeLists.txt defines the app once for both
# systems): the zipped bundle, and what its tests under wine need.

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
target_link_libraries(installer_send PRIVATE norvale_windows_definitions norvale_warnings)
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
# The core library cut in half: the start's failure page, and its exit code.
add_test(NAME windows.bundle.cut_core
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine_test.sh python3
    ${CMAKE_SOURCE_DIR}/tests/windows_bundle/bundle_test.py
    ${CMAKE_BINARY_DIR}/Norvale-${PROJECT_VERSION}-win64.zip ${NORVALE_E2E_PLUGIN_DIR}
    $<TARGET_FILE:installer_send> ${CMAKE_BINARY_DIR}/screens cut-core)
set_tests_properties(windows.bundle.cut_core PROPERTIES
  ENVIRONMENT "NORVALE_WINE_FALLBACK_DIR=${CMAKE_BINARY_DIR};NORVALE_WINE_SCREEN=1920x1080x24" TIMEOUT 300
  RESOURCE_LOCK wine)
add_dependencies(norvale_bundle norvale_e2e_driver installer_send)
