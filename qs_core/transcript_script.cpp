/*
 * Turns a script text into an ordered list of speech, silence and loop entries, and works out how
 * long a line takes to say and what a segment is called. load asks the settings for a path, reads
 * that file whole and gives it to parse; without a path, or when no speech comes out, it hands
 * over the built-in script instead. Failures on the way become empty text or skipped lines, so
 * they all end in that one fallback. Both sources return a shared pointer to a const script.
 */
#include "qs_core/transcript_script.h"

#include "platform/ffi/wire_codec.h"
#include "qs_core/file_util.h"
#include "qs_core/sim_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace norvale::qs_core {

namespace {

// Each pair is a speaker number as text, which builtIn converts with std::stoi, and the line
// spoken. These pairs don't pass through parse, so directives would be spoken as plain text here.
constexpr const char* kBuiltIn[][2] = {
    {"0", "大家好，我们开始本周的项目例会，先过一下上周的进度。"},
    {"1", "上周完成了登录模块的重构，短信验证码的接口也已经联调通过。"},
    {"2", "测试这边发现了两个问题，一个是弱网下重连太慢，另一个是导出文档的格式不对。"},
    {"0", "弱网重连的问题优先级比较高，这周能不能先解决？"},
    {"1", "可以，我今天下午先定位一下，预计周三前给出修复。"},
    {"2", "导出格式的问题我来跟进，周四之前提交修改。"},
    {"0", "好的，另外下个月的版本发布计划需要大家确认一下时间节点。"},
    {"1", "我建议把发布时间定在二十号，留出一周做回归测试。"},
    {"2", "同意，回归测试的用例我会在下周一之前整理出来。"},
    {"0", "那就这么定了，会后我把纪要和待办事项发到群里。"},
};

// A larger file is not cut to this size: it reads as empty, and load then takes the built-in
// script.
constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

// The carriage return is in the set so that files with Windows line ends parse alike. Once a first
// character is found, the search for the last one can't fail.
std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// "40m", "1500ms", "30s", "30": a silence in milliseconds, or -1.
std::int64_t parseDuration(const std::string& text)
{
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) {
        ++digits;
    }
    // Nine digits keep both std::stoll and the multiplication in range: 999999999m is
    // 59,999,999,940,000 ms. The unit must follow the digits directly, so "40m" gives 2,400,000
    // while "40 m" and "1.5s" give -1.
    if (digits == 0 || digits > 9) {
        return -1;
    }
    const std::int64_t value = std::stoll(text.substr(0, digits));
    const std::string unit = text.substr(digits);
    if (unit == "ms") {
        return value;
    }
    if (unit.empty() || unit == "s") {
        return value * 1000;
    }
    if (unit == "m") {
        return value * 60'000;
    }
    return -1;
}

// Reads a regular file of at most kMaxScriptBytes, read-only; empty on any failure.
std::string readScriptFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe; the S_ISREG
    // test then turns it away.
    const int fd = ::open(files::pathFromUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat info {};
    // The open descriptor is checked, not the path, so the type and size belong to the very file
    // that is read.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= off_t(kMaxScriptBytes)) {
        text.resize(static_cast<std::size_t>(info.st_size));
        const ssize_t got = ::read(fd, text.data(), text.size());
        // Trims the buffer to the bytes that arrived; a failed read gives -1 and leaves the text
        // empty.
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return text;
}

} // namespace

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the nine bytes of "大家好"
// count as 3.
std::size_t codePoints(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The minimum covers lines of up to six characters (6 * 180 = 1080, raised to 1200); seven take
// 1260.
std::int64_t utteranceLengthMs(const std::string& text)
{
    return std::max<std::int64_t>(kShortestUtteranceMs,
                                  kMsPerCharacter * static_cast<std::int64_t>(codePoints(text)));
}

// Pads to four digits but never cuts: 12345 gives "seg-12345". From 10000 on, sorting the names as
// text no longer follows the numbers.
std::string segmentName(std::int64_t number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return "seg-" + digits;
}

TranscriptScript TranscriptScript::parse(const std::string& text)
{
    TranscriptScript script;
    // Kept outside the loop because a line without a number goes to the speaker of the line before
    // it.
    std::int32_t speaker = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        // On the last line find gives npos, which min turns into the text's size; start then
        // passes the size and the loop ends. For "a\nb" the ends are 1 and 3, and start goes 0, 2,
        // 4.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        // The empty test comes first because line[0] is read right after it.
        if (line.empty() || line[0] == '#' || !platform::isValidUtf8(line)) {
            continue;
        }
        if (line[0] == '@') {
            if (line == "@loop") {
                script.m_lines.push_back(ScriptLine{ScriptLine::Kind::loop, 0, {}, 0});
            } else if (line.rfind("@silence ", 0) == 0) {
                // 9 is the length of "@silence " with its space. A bare "@silence" has lost its
                // trailing space to trim, so it doesn't match and is dropped like an unknown
                // directive.
                const std::int64_t ms = parseDuration(trim(line.substr(9)));
                if (ms >= 0) {
                    script.m_lines.push_back(ScriptLine{ScriptLine::Kind::silence, 0, {}, ms});
                }
            }
            continue;
        }
        // "<speaker>: text" or "<speaker>：text"
        std::string spoken = line;
        // first marks where the digits must begin, so a lone "-" is not taken for a number. For
        // "-1: x" first is 1 and digits ends at 2.
        std::size_t digits = line[0] == '-' ? 1 : 0;
        const std::size_t first = digits;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])) != 0) {
            ++digits;
        }
        // Four digits at most keep the conversion in range. A longer number, or one with no colon
        // after it, stays part of the spoken text.
        if (digits > first && digits - first <= 4) {
            std::string rest = trim(line.substr(digits));
            if (rest.rfind(":", 0) == 0 || rest.rfind("：", 0) == 0) {
                speaker = static_cast<std::int32_t>(std::stol(line.substr(0, digits)));
                // The full-width colon takes several bytes, so its encoded length is skipped, not
                // one character.
                spoken = trim(rest.substr(rest[0] == ':' ? 1 : std::string("：").size()));
            }
        }
        // "2:" with nothing after it adds no entry, yet the lines that follow now belong to
        // speaker 2.
        if (!spoken.empty()) {
            script.m_lines.push_back(ScriptLine{ScriptLine::Kind::speech, speaker, spoken, 0});
        }
    }
    return script;
}

std::shared_ptr<const TranscriptScript> TranscriptScript::builtIn()
{
    // Built once, on the first call, and shared by all callers; the language makes this
    // initialization thread-safe.
    static const auto script = [] {
        auto built = std::make_shared<TranscriptScript>();
        for (const auto& line : kBuiltIn) {
            built->m_lines.push_back(ScriptLine{ScriptLine::Kind::speech,
                                                static_cast<std::int32_t>(std::stoi(line[0])), line[1], 0});
        }
        return std::shared_ptr<const TranscriptScript>(built);
    }();
    return script;
}

std::shared_ptr<const TranscriptScript> TranscriptScript::load()
{
    const auto path = sim_settings::transcriptScriptPath();
    if (!path) {
        return builtIn();
    }
    auto script = std::make_shared<TranscriptScript>(parse(readScriptFile(*path)));
    // A script of silences and loops alone would never produce a segment, so it counts as having
    // no line.
    bool speaks = false;
    for (const ScriptLine& line : script->lines()) {
        speaks = speaks || line.kind == ScriptLine::Kind::speech;
    }
    if (!speaks) {
        std::fprintf(stderr,
                     "qs_core: the script in QS_CORE_SCRIPT has no line to speak; using the built-in one\n");
        return builtIn();
    }
    return script;
}

} // namespace norvale::qs_core
