/*
 * Turns text from settings and test commands into modes and bounded numbers for the simulated
 * minutes and answers. A setting that cannot be used falls back quietly, while a bad command
 * argument throws. The "note" and "answer" commands leave a mode in one shared static; the
 * matching take function hands it out and empties it, and a second command before that replaces
 * the first. The "seed-long" command takes another path and writes whole meetings straight into
 * the database of the last API object.
 */
#include "qs_core/review_controls.h"

#include "qs_core/api_object.h"
#include "qs_core/core_runtime.h"
#include "qs_core/meeting_store.h"
#include "qs_core/sim_clock.h"
#include "qs_core/sim_settings.h"
#include "qs_core/sql_statement.h"
#include "qs_core/transcript_script.h"

#include <array>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace norvale::qs_core {

namespace {

struct ModeName {
    std::string_view name;
    AnswerMode mode;
};
// Searched from front to back by answerModeNamed. A mode added to the enum needs an entry and a
// larger array size here, and its name in the error message of the "answer" command, which repeats
// this list by hand.
constexpr std::array<ModeName, 7> kAnswerModes = {{{"normal", AnswerMode::normal},
                                                   {"error", AnswerMode::error},
                                                   {"stall", AnswerMode::stall},
                                                   {"no-done", AnswerMode::noDone},
                                                   {"no-text", AnswerMode::noText},
                                                   {"bad-hits", AnswerMode::badHits},
                                                   {"background-fail", AnswerMode::backgroundFail}}};

// The one-shot modes; core thread only.
struct Controls {
    // Empty means that no command is waiting, which is not the same as a stored normal: for
    // answers, a stored normal overrides QS_CORE_ANSWER_MODE once.
    std::optional<NoteMode> note;
    std::optional<AnswerControl> answer;
};

Controls& controls()
{
    // Built on the first call and kept until the process ends. Callers get a reference and change
    // it in place without a lock.
    static Controls state;
    return state;
}

// A value out of range is not clamped: with the note delay's limits, "700000" gives 3000, not
// 600000.
std::int64_t integerSetting(const char* name, std::int64_t fallback, std::int64_t low, std::int64_t high)
{
    const std::string text = sim_settings::value(name, "");
    if (text.empty()) {
        return fallback;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Refuses text without a leading number ("abc") and text with a tail ("3000ms"). A number too
    // large for long long comes back as its limit, which the range test then catches for the
    // ranges used here.
    if (end == text.c_str() || *end != '\0' || value < low || value > high) {
        return fallback;
    }
    return value;
}

std::int64_t numberArg(const std::map<std::string, std::string>& args, const std::string& key,
                       std::int64_t fallback, std::int64_t low, std::int64_t high)
{
    const auto it = args.find(key);
    if (it == args.end()) {
        return fallback;
    }
    char* end = nullptr;
    const long long value = std::strtoll(it->second.c_str(), &end, 10);
    // The empty test is needed because strtoll leaves `end` on the terminator for "", which would
    // otherwise read as a valid 0.
    if (it->second.empty() || *end != '\0' || value < low || value > high) {
        throw std::runtime_error(key + "= must be a number from " + std::to_string(low) + " to " +
                                 std::to_string(high));
    }
    return value;
}

// Throws for an absent key only. An empty value is returned, and the commands below refuse it
// because it names no mode.
std::string textArg(const std::map<std::string, std::string>& args, const std::string& key)
{
    const auto it = args.find(key);
    if (it == args.end()) {
        throw std::runtime_error("missing " + key + "=");
    }
    return it->second;
}

// Gaps of the long meeting: where (as a share of its segments) and how long.
struct SeedGap {
    // A share is turned into a segment index: 0.2 of 10000 segments puts the gap before index
    // 2000. Entries must be in ascending order, since the seeding loop moves through them once.
    double at;
    std::int64_t ms;
};
constexpr std::array<SeedGap, 4> kSeedGaps = {{{0.2, 8'000}, {0.45, 2'000}, {0.7, 45'000}, {0.9, 4'000}}};
constexpr std::int64_t kFiveHoursMs = 5LL * 3600 * 1000;

} // namespace

namespace review_settings {

std::int64_t noteDelayMs()
{
    return integerSetting("QS_CORE_NOTE_DELAY_MS", 3000, 0, 600'000);
}

std::int64_t noteMaxCodePoints()
{
    return integerSetting("QS_CORE_NOTE_MAX_CHARS", 1'000'000, 1, 100'000'000);
}

std::string missingNoteText()
{
    return sim_settings::value("QS_CORE_NOTE_PLACEHOLDER", "纪要尚未生成");
}

bool seedLongMeeting()
{
    return sim_settings::value("QS_CORE_SEED_LONG_MEETING", "") == "1";
}

} // namespace review_settings

// The match is exact and case-sensitive. What an unknown name means is left to the caller: the
// setting becomes normal, the command throws.
std::optional<AnswerMode> answerModeNamed(std::string_view name)
{
    for (const ModeName& entry : kAnswerModes) {
        if (entry.name == name) {
            return entry.mode;
        }
    }
    return std::nullopt;
}

// Call this only when a generation is really starting, because asking uses the mode up.
NoteMode takeNoteMode()
{
    const NoteMode mode = controls().note.value_or(NoteMode::normal);
    controls().note.reset();
    return mode;
}

AnswerControl takeAnswerControl()
{
    if (auto once = controls().answer) {
        controls().answer.reset();
        return *once;
    }
    // The setting is not used up, so it applies to each answer that has no one-shot control. The
    // error code keeps its default here.
    AnswerControl control;
    control.mode =
        answerModeNamed(sim_settings::value("QS_CORE_ANSWER_MODE", "normal")).value_or(AnswerMode::normal);
    return control;
}

void resetReviewControls()
{
    controls() = Controls{};
}

int seedLongMeetings(Storage& storage, int count, int segments)
{
    MeetingStore meetings(storage);
    // Only `long-1` is looked up, so a later call with a larger count adds nothing.
    if (count <= 0 || segments <= 0 || meetings.find("long-1")) {
        return 0;
    }
    const auto script = TranscriptScript::builtIn();
    std::vector<ScriptLine> lines;
    for (const ScriptLine& line : script->lines()) {
        if (line.kind == ScriptLine::Kind::speech) {
            lines.push_back(line);
        }
    }
    std::int64_t gapsMs = 0;
    for (const SeedGap& gap : kSeedGaps) {
        gapsMs += gap.ms;
    }
    // For 10000 segments: (18000000 - 59000 - 1000) / 10000 = 1794 ms each, which ends at exactly
    // five hours. The floor of 1600 keeps each segment at least 1300 ms long; beyond about 11200
    // segments it applies and the meeting grows past five hours.
    const std::int64_t step = std::max<std::int64_t>(1600, (kFiveHoursMs - gapsMs - 1000) / segments);
    const std::int64_t now = SimClock::instance().epochMs();
    storage.inTransaction([&] {
        SqlStatement segment(storage,
                             "INSERT INTO segments (meeting_id, segment_id, speaker, text, start_ms, end_ms, "
                             "created_at, keyed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        SqlStatement gap(
            storage, "INSERT INTO network_gaps (id, meeting_id, start_ms, end_ms) VALUES (?1, ?2, ?3, ?4)");
        SqlStatement speaker(
            storage, "INSERT INTO speakers (meeting_id, speaker, name, label) VALUES (?1, ?2, ?3, ?4)");
        for (int k = 1; k <= count; ++k) {
            MeetingRow row;
            row.id = "long-" + std::to_string(k);
            row.title = k == 1 ? std::string("长会议（五小时）") : "长会议 " + std::to_string(k);
            // Starts lie six hours apart, the newest six hours ago: with two meetings, `long-1`
            // began twelve hours ago and `long-2` six.
            row.startedAt = now - std::int64_t{count - k + 1} * 6 * 3600 * 1000;
            row.status = MeetingStatus::ended;
            row.source = "live";
            std::int64_t at = 1000;
            std::size_t nextGap = 0;
            // For 10000 segments these are 1, 2500, 5000, 7500 and 10000. With few segments the
            // set merges duplicates, and a 0 matches nothing because numbering starts at 1.
            const std::set<int> keyed = {1, segments / 4, segments / 2, 3 * segments / 4, segments};
            for (int i = 0; i < segments; ++i) {
                // At most one gap opens before a segment, so each needs an index of its own, which
                // holds from four segments up.
                if (nextGap < kSeedGaps.size() && i == static_cast<int>(kSeedGaps[nextGap].at * segments)) {
                    gap.with("gap-" + row.id + "-" + std::to_string(nextGap + 1), row.id, at,
                             at + kSeedGaps[nextGap].ms)
                        .run();
                    gap.reset();
                    at += kSeedGaps[nextGap++].ms;
                }
                const ScriptLine& line = lines[static_cast<std::size_t>(i) % lines.size()];
                segment
                    .with(row.id, segmentName(i + 1), line.speaker, line.text, at, at + step - 300,
                          row.startedAt + at, keyed.count(i + 1) != 0)
                    .run();
                segment.reset();
                at += step;
            }
            // The pairs spell out the optional so that all three have one type, which the braced
            // list needs. Speaker 2 stays without a label.
            for (const auto& [number, label] : {std::pair{0, std::optional<std::string>("张三")},
                                                std::pair{1, std::optional<std::string>("李四")},
                                                std::pair{2, std::optional<std::string>()}}) {
                speaker.with(row.id, std::int32_t(number), "spk_" + std::to_string(number), label).run();
                speaker.reset();
            }
            // `at` is final only after the loop, so the length and the end are set here.
            row.recordedMs = at;
            row.endedAt = row.startedAt + at;
            row.speakerCount = 3;
            meetings.insert(row);
        }
    });
    return count;
}

std::optional<std::string> reviewTestCommand(CoreRuntime& runtime, const std::string& verb,
                                             const std::map<std::string, std::string>& args)
{
    if (verb == "note") {
        const std::string next = textArg(args, "next");
        if (next == "normal") {
            controls().note = NoteMode::normal;
        } else if (next == "fail") {
            controls().note = NoteMode::fail;
        } else if (next == "stall") {
            controls().note = NoteMode::stall;
        } else {
            throw std::runtime_error("next= must be normal, fail or stall");
        }
        return "ok";
    }
    if (verb == "answer") {
        const auto mode = answerModeNamed(textArg(args, "next"));
        if (!mode) {
            throw std::runtime_error("next= must be normal, error, stall, no-done, no-text, bad-hits or "
                                     "background-fail");
        }
        AnswerControl control;
        control.mode = *mode;
        if (const auto code = args.find("code"); code != args.end()) {
            control.code = code->second;
        }
        controls().answer = control;
        return "ok";
    }
    if (verb == "seed-long") {
        if (runtime.apiObjects().empty()) {
            throw std::runtime_error("no API object: call init first");
        }
        // These limits keep the casts to int below lossless.
        const auto count = numberArg(args, "meetings", 1, 1, 1000);
        const auto segments = numberArg(args, "segments", 10'000, 1, 100'000);
        Storage& storage = runtime.apiObjects().back()->storage();
        return "ok " + std::to_string(seedLongMeetings(storage, int(count), int(segments)));
    }
    return std::nullopt;
}

} // namespace norvale::qs_core
