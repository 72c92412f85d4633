#pragma once

// dlopen and dlsym of the stand-in core, on Windows: LoadLibraryW and GetProcAddress. The library
// name is UTF-8.

#include <windows.h>

#define RTLD_NOW 2
#define RTLD_LOCAL 0

void* dlopen(const char* name, int flags);
void* dlsym(void* library, const char* symbol);
