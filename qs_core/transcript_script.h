#pragma once

// What the simulated speech service "hears" in a live meeting: lines spoken by numbered speakers,
// silences and a jump back to the start. The built-in script is a short project meeting in Chinese;
// QS_CORE_SCRIPT names a text file to use instead (UTF-8, one entry a line):
//
//     # a comment            (ignored, as are blank lines)
//     0: 大家好，我们开始吧   (speaker 0 says the text; "：" works too; -1 is an unknown speaker)
//     接着说的一句            (the previous line's speaker goes on; the first line's speaker is 0)
//     @silence 40m           (nobody speaks for 40 minutes; units ms, s or m, seconds without unit)
//     @loop                  (start again from the first line)

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvale::qs_core {

struct ScriptLine {
    enum class Kind { speech, silence, loop };
    Kind kind = Kind::speech;
    std::int32_t speaker = 0;
    std::string text;
    std::int64_t silenceMs = 0;
};

// How long saying a line takes, and the pause before the next one (simulated ms).
inline constexpr std::int64_t kMsPerCharacter = 180;
inline constexpr std::int64_t kShortestUtteranceMs = 1200;
inline constexpr std::int64_t kPauseBetweenUtterancesMs = 700;
// The first line is said this long after the recording starts (or resumes).
inline constexpr std::int64_t kFirstLineAtMs = 1000;
std::int64_t utteranceLengthMs(const std::string& text);
std::size_t codePoints(const std::string& text);
// "seg-0007" for the seventh segment of a meeting.
std::string segmentName(std::int64_t number);

class TranscriptScript {
public:
    // The script of QS_CORE_SCRIPT, or the built-in one when it is unset, unreadable or holds no line.
    static std::shared_ptr<const TranscriptScript> load();
    static std::shared_ptr<const TranscriptScript> builtIn();
    // The script of a text; lines that cannot be read (bad UTF-8, an unknown directive) are skipped.
    static TranscriptScript parse(const std::string& text);

    const std::vector<ScriptLine>& lines() const { return m_lines; }

private:
    std::vector<ScriptLine> m_lines;
};

} // namespace norvale::qs_core
