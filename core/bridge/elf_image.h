#pragma once

// The platform's side of opening the core library: whether a file can be handed to the dynamic
// loader without it reading past the file's end, and handing it over.

#include "core/bridge/core_library.h"

#include <QString>

#include <memory>

namespace norvale::core {

// Empty when `path` is a whole ELF shared object for this machine: its header, its program
// headers and every loadable segment lie inside the file. Otherwise why not, in one sentence of
// Chinese (it reaches the start-up failure page).
// On Windows the same for a PE library (windows/pe_image.cpp): its headers, its section table and
// every section's data lie inside the file, and it is a DLL for this machine.
// The dynamic loader maps a truncated library's segments beyond the file's end and the process
// dies of SIGBUS the moment it reads them; this check is what turns that into an error text.
QString sharedObjectProblem(const QString& path);

// Loads the checked library at `absolutePath` (dlopen, or LoadLibraryExW with its own folder
// searched for what it needs). Null with `reason` set to the loader's own words when it refuses.
std::unique_ptr<CoreLibrary> loadSharedObject(const QString& absolutePath, const QString& description,
                                              QString& reason);

} // namespace norvale::core
