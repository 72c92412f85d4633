#pragma once

// What steers the simulated minutes and answers: the settings from the environment (read at each
// use) and the test controls (one-shot modes for the next generation or answer, the long-meeting
// seed). README.md lists both. Core thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace norvale::qs_core {

class CoreRuntime;
class Storage;

namespace review_settings {
// QS_CORE_NOTE_DELAY_MS: simulated ms from regenerateNote to the stored minutes, 0..600000 (3000).
std::int64_t noteDelayMs();
// QS_CORE_NOTE_MAX_CHARS: the longest transcript (in code points) minutes are made of (1000000).
std::int64_t noteMaxCodePoints();
// QS_CORE_NOTE_PLACEHOLDER: what exportNote answers for a meeting without minutes that has a
// transcript ("纪要尚未生成"); one without any segment answers an empty text.
std::string missingNoteText();
// QS_CORE_SEED_LONG_MEETING: "1" adds the five-hour meeting to each user database it opens.
bool seedLongMeeting();
} // namespace review_settings

enum class NoteMode { normal, fail, stall };

enum class AnswerMode { normal, error, stall, noDone, noText, badHits, backgroundFail };
std::optional<AnswerMode> answerModeNamed(std::string_view name);

struct AnswerControl {
    AnswerMode mode = AnswerMode::normal;
    std::string code = "LLM_UPSTREAM_FAIL"; // of the error frame in the two failing modes
};

// The mode of the next generation (then normal again).
NoteMode takeNoteMode();
// The mode of the next answer: a one-shot control, else QS_CORE_ANSWER_MODE, else normal.
AnswerControl takeAnswerControl();
// Forgets the one-shot modes (the test export's reset).
void resetReviewControls();

// The five-hour meetings `long-1` .. `long-<count>`: `segments` finals over five hours (the built-in
// lines over and over), four network gaps, five key segments, two labelled speakers. The number
// added (0 when `long-1` exists already).
int seedLongMeetings(Storage& storage, int count, int segments);

// Runs a test command of meeting review: "note", "answer", "seed-long". Nothing for another verb;
// a command it cannot run throws std::runtime_error.
std::optional<std::string> reviewTestCommand(CoreRuntime& runtime, const std::string& verb,
                                             const std::map<std::string, std::string>& args);

} // namespace norvale::qs_core
