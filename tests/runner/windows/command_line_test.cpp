// Command-line arguments reach the engine as UTF-8, in order, without the program path; text that
// is not valid UTF-16 becomes empty without touching its neighbours.
#include "runner/windows/command_line.h"
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace norvale::runner;

namespace {

struct Utf8Case {
    const char* name;
    std::wstring text;
    std::string expected;
};

TEST(WideToUtf8, ConvertsValidTextAndEmptiesInvalidText)
{
    // One bad unit empties the whole result, not just its own place: a, 0xD800, b gives "" and not
    // "ab".
    const std::vector<Utf8Case> cases = {
        {"ascii", L"--flag=1", "--flag=1"},
        {"empty", L"", ""},
        {"cjk", L"会议纪要", "\xE4\xBC\x9A\xE8\xAE\xAE\xE7\xBA\xAA\xE8\xA6\x81"},
        {"surrogate pair", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", std::wstring{L'a', wchar_t(0xD800), L'b'}, ""},
        {"lone low surrogate at the end", std::wstring{L'a', wchar_t(0xDC00)}, ""},
        {"pair in the wrong order", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, ""},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(WideToUtf8(c.text.c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(WideToUtf8(nullptr), "");
    // On Windows this character is two wchar_t units, and in UTF-8 it is four bytes.
    EXPECT_EQ(WideToUtf8(L"\U0001F600").size(), 4u);
}

// Each bracketed run is one argument, two hex digits to a byte: [6162] gives "ab" and [] gives an
// empty string, so empty arguments keep their place in the list. Text outside the brackets is
// skipped.
std::vector<std::string> ParseHexLines(const std::string& output)
{
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while ((at = output.find('[', at)) != std::string::npos) {
        const std::size_t end = output.find(']', at);
        std::string bytes;
        for (std::size_t i = at + 1; i + 1 < end; i += 2) {
            bytes += static_cast<char>(std::stoi(output.substr(i, 2), nullptr, 16));
        }
        arguments.push_back(bytes);
        at = end;
    }
    return arguments;
}

TEST(ReadCommandLineArguments, AChildSeesItsArgumentsInOrderWithoutTheProgramPath)
{
    // The quotes make `two words` a single argument and `""` an empty one.
    std::wstring arguments = L"first \"two words\" \"\" 中文 ";
    arguments += wchar_t(0xD800); // a lone surrogate: not UTF-16
    arguments += L" \U0001F600 last";

    const test::ChildResult child = test::RunSelfAsChild("arguments", arguments);

    ASSERT_EQ(child.exitCode, 0u) << child.output;
    // Index 2 was passed empty, while index 4 is the lone surrogate emptied by the conversion.
    // Both still hold a place, so the arguments after them do not shift.
    const std::vector<std::string> expected = {"first", "two words",        "",    "\xE4\xB8\xAD\xE6\x96\x87",
                                               "",      "\xF0\x9F\x98\x80", "last"};
    EXPECT_EQ(ParseHexLines(child.output), expected) << child.output;
}

} // namespace
