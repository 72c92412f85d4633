#pragma once

// The stand-in core's one extra export, for tests. See README.md for the commands.

#include <cstdint>

extern "C" {

// Runs one command line and writes the reply ("ok ..." or "error ...") into `reply`, cut to
// `capacity` - 1 bytes and NUL-terminated. Returns the reply's full length, so a caller can retry
// with a larger buffer.
using QsCoreTestControlFn = std::int32_t (*)(const char* command, char* reply, std::int32_t capacity);
}

inline constexpr const char* kQsCoreTestControlSymbol = "qs_core_test_control";
