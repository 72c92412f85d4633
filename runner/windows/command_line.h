#pragma once

#include <string>
#include <vector>

namespace norvale::runner {

// The process's command-line arguments after the program path, in order, each as UTF-8. An
// argument that is not valid UTF-16 becomes an empty text; the others are unaffected. Empty when
// the command line cannot be split.
std::vector<std::string> ReadCommandLineArguments();

// UTF-16 to UTF-8. Null, empty and invalid UTF-16 (a lone surrogate) all give an empty text.
std::string WideToUtf8(const wchar_t* text);

} // namespace norvale::runner
