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
# The stand-in's libraries, found by the loader beside it.
add_custom_command(TARGET qs_core POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${NORVALE_WINDOWS_DEPS}/bin/libsodium-23.dll
    ${NORVALE_WINDOWS_DEPS}/bin/sqlite3.dll ${NORVALE_DATA_DIR}/
  VERBATIM)
