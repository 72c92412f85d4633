/*
 * Turns the process's UTF-16 command line into UTF-8 strings. The system splits the line, and the
 * pieces after the program path are converted one by one, so one that fails leaves the rest
 * intact.
 */
#include "runner/windows/command_line.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cwchar>

namespace norvale::runner {

std::vector<std::string> ReadCommandLineArguments()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    std::vector<std::string> result;
    // The first element is the program's own path.
    for (int i = 1; i < count; ++i) {
        result.push_back(WideToUtf8(arguments[i]));
    }
    // The array and its strings are one block, so this single call frees them, and only after the
    // last one is converted.
    LocalFree(arguments);
    return result;
}

std::string WideToUtf8(const wchar_t* text)
{
    if (text == nullptr) {
        return {};
    }
    // A length of -1 counts the terminator too: "ab" gives 3, so `size` is 2. Failure gives 0 and
    // an empty text 1.
    const int sizeWithTerminator =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    const int size = sizeWithTerminator - 1;
    if (sizeWithTerminator == 0 || size == 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(size), '\0');
    const int converted =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
                            result.data(), size, nullptr, nullptr);
    if (converted == 0) {
        return {};
    }
    return result;
}

} // namespace norvale::runner
