// The test export: one command line in, one reply line (or block) out. See README.md.
#include "qs_core/test_control.h"

#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/capture.h"
#include "qs_core/config_store.h"
#include "qs_core/core_runtime.h"
#include "qs_core/data_care_hooks.h"
#include "qs_core/meeting_recording.h"
#include "qs_core/meeting_store.h"
#include "qs_core/review_controls.h"
#include "qs_core/session_functions.h"
#include "qs_core/sim_clock.h"
#include "qs_core/sms_service.h"
#include "qs_core/sql_statement.h"
#include "qs_core/stream_items.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace norvale::qs_core {

namespace {

// A mistake in the command itself. As a runtime_error it passes the logic_error handlers around
// the number parsing and ends as an "error ..." reply.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One parsed line. `network meeting=m1 down ms=500` gives the verb network, the args meeting and
// ms, and the flag down.
struct Command {
    std::string verb;
    std::map<std::string, std::string> args;
    std::vector<std::string> flags;

    bool has(const std::string& key) const { return args.count(key) != 0; }
    // The fallback stands in for an absent key only; `message=` gives an empty text.
    std::string text(const std::string& key, const std::string& fallback = {}) const
    {
        auto it = args.find(key);
        return it == args.end() ? fallback : it->second;
    }
    std::int64_t number(const std::string& key) const
    {
        auto it = args.find(key);
        if (it == args.end()) {
            throw CommandError("missing " + key + "=");
        }
        try {
            std::size_t used = 0;
            // stoll stops at the first character it can't use, so the whole length must have been
            // read: "12x" uses 2 of 3 characters and is refused.
            const std::int64_t value = std::stoll(it->second, &used);
            if (used != it->second.size()) {
                throw CommandError(key + " is not a number");
            }
            // Covers both of stoll's exceptions, for text without a leading number (also an empty
            // one) and for values beyond 64 bits. The CommandError thrown inside the try is not a
            // logic_error and passes through.
            return value;
        } catch (const std::logic_error&) {
            throw CommandError(key + " is not a number");
        }
    }
    bool flag(const std::string& name) const
    {
        return std::find(flags.begin(), flags.end(), name) != flags.end();
    }
};

// Words separated by spaces; a value may be quoted ("two words", with \" and \\ inside).
Command parse(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Kept apart from word.empty() so that a quoted empty text still counts as a word.
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A backslash takes the next character as it is, so \n inside quotes is the letter n.
            // Outside quotes a backslash is an ordinary character.
            if (c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            // A quote may open in the middle of a word: message="two words" stays one word, with
            // the quotes dropped.
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        throw CommandError("unterminated quote");
    }
    // The last word has no separator after it to push it.
    if (inWord) {
        words.push_back(word);
    }
    if (words.empty()) {
        throw CommandError("empty command");
    }
    Command command;
    command.verb = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) {
        // The first = splits, so `message=a=b` has the value a=b. Quotes are already gone here, so
        // a quoted word containing = is an argument as well. When a key is repeated, the last
        // value wins.
        const auto eq = words[i].find('=');
        if (eq == std::string::npos) {
            command.flags.push_back(words[i]);
        } else {
            command.args[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
    }
    return command;
}

// Two digits make one byte, in either case: "0aFF" gives 10 and 255. An empty text gives an empty
// message.
Message fromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0) {
        throw CommandError("hex= needs an even number of digits");
    }
    Message bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::string pair = hex.substr(i, 2);
        // Checked before stoi, which would read "5g" as 5 and accept a sign or a leading space.
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            throw CommandError("hex= holds a non-hex digit");
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
    }
    return bytes;
}

// Commands that need a database or a session act on the object added last. The check comes first
// because back() on an empty list is undefined.
ApiObject& newestApi(CoreRuntime& runtime)
{
    if (runtime.apiObjects().empty()) {
        throw CommandError("no API object: call init first");
    }
    return *runtime.apiObjects().back();
}

// Keeps absent apart from empty: without the key the field is unset, with `message=` it is set to
// an empty text.
std::optional<std::string> optionalArg(const Command& command, const std::string& key)
{
    return command.has(key) ? std::optional<std::string>(command.text(key)) : std::nullopt;
}

// An item of the meeting-state stream from meeting=, status=, asr=, message=, persist=.
Message meetingStateItem(const Command& command)
{
    items::MeetingStateItem item;
    item.meetingId = optionalArg(command, "meeting");
    item.status = static_cast<MeetingState>(command.has("status") ? command.number("status") : 0);
    // Only the exact text 1 means true, so `asr=true` is false. Left out, asr counts as connected
    // and persist as not failed.
    item.asrConnected = command.text("asr", "1") == "1";
    item.message = optionalArg(command, "message");
    item.persistFailed = command.text("persist", "0") == "1";
    return items::meetingState(item);
}

// An item of the transcript stream from kind=draft|final, segment=, speaker=, text=, start=, end=.
Message transcriptItem(const Command& command)
{
    const std::string kind = command.text("kind", "final");
    // Checked first, so that anything but draft can be taken as final below.
    if (kind != "draft" && kind != "final") {
        throw CommandError("kind= must be draft or final");
    }
    return items::transcript(
        kind == "draft" ? TranscriptKind::draft : TranscriptKind::final_, command.text("segment", "seg-test"),
        static_cast<std::int32_t>(command.has("speaker") ? command.number("speaker") : 0),
        command.text("text"), command.has("start") ? command.number("start") : 0,
        command.has("end") ? command.number("end") : 0);
}

// The forms tried first work for any stream, and the first match wins: with both error= and hex=
// the error is sent. Only then does the stream's id choose which fields are read.
Message streamMessage(const Command& command, std::int32_t streamId)
{
    // The bare word `end` closes the stream; `end=900` is an argument, the end time of a
    // transcript item.
    if (command.flag("end")) {
        return reply::endOfStream();
    }
    if (command.has("error")) {
        return reply::streamError(command.text("error"));
    }
    if (command.has("panic")) {
        return reply::panic(command.text("panic"));
    }
    if (command.has("hex")) {
        return fromHex(command.text("hex"));
    }
    switch (static_cast<core::CoreFunctionId>(streamId)) {
    case core::CoreFunctionId::meetingStateStream:
        return meetingStateItem(command);
    case core::CoreFunctionId::transcriptStream:
        return transcriptItem(command);
    case core::CoreFunctionId::authStateStream:
        return items::authState(command.text("authed", "1") == "1");
    default:
        break;
    }
    throw CommandError("no item form for stream " + std::to_string(streamId) + ": use hex=");
}

std::string describeUsageEvent(const UsageEvent& event)
{
    std::string line = event.name + " version=" + event.appVersion + " props=";
    platform::WireReader reader(event.props);
    // The blob holds a count, then that many name and value pairs. Each getText moves the reader
    // on, so the name must be read before the value. Two pairs print as props=page=home,tab=2;
    // none leaves props= empty.
    const std::int32_t count = reader.getCount();
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            line += ',';
        }
        line += reader.getText();
        line += '=';
        line += reader.getText();
    }
    return line;
}

// to_string writes six decimals: 2.5 becomes "2.500000" and is cut to "2.5"; 10 becomes
// "10.000000", then "10.", then "10". The point stops the cut, so zeros before it stay.
std::string formatScale(double scale)
{
    std::string text = std::to_string(scale);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// With no lines the reply is a plain "ok".
std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out = "ok";
    for (const std::string& line : lines) {
        out += "\n" + line;
    }
    return out;
}

void postAll(CoreRuntime& runtime, const std::vector<TestHooks::HeldReply>& replies)
{
    for (const auto& held : replies) {
        runtime.post(held.port, held.message);
    }
}

// Runs on the core thread.
std::string execute(CoreRuntime& runtime, const Command& command)
{
    // The verbs are tried in turn and each branch returns its own reply. Whatever is thrown on the
    // way becomes the error reply in runTestCommand.
    TestHooks& hooks = runtime.hooks();
    const std::string& verb = command.verb;
    if (verb == "reset") {
        // Held replies are posted before the streams end. Dropping them would leave their calls
        // without an answer, as the hooks no longer have them after this.
        postAll(runtime, hooks.reset());
        runtime.endAllStreams();
        runtime.clearCallLog();
        SmsService::instance().reset();
        SimClock::instance().resetScale();
        resetReviewControls();
        dataCareHooks() = DataCareHooks();
        return "ok";
    }
    // Changes nothing; the reply itself shows that the core thread has got to this command.
    if (verb == "sync") {
        return "ok";
    }
    if (verb == "fail") {
        // One answer is kept per function, so a second fail, panic or raw for the same id before
        // its next call replaces the first.
        hooks.answerNextCall(std::int32_t(command.number("id")),
                             reply::error(command.text("code", "INTERNAL_ERROR"),
                                          command.text("message", "injected failure")));
        return "ok";
    }
    if (verb == "panic") {
        hooks.answerNextCall(std::int32_t(command.number("id")),
                             reply::panic(command.text("message", "injected panic")));
        return "ok";
    }
    // The hex bytes are the whole message, so a test can send one that the reply helpers would not
    // build.
    if (verb == "raw") {
        hooks.answerNextCall(std::int32_t(command.number("id")), fromHex(command.text("hex")));
        return "ok";
    }
    if (verb == "hold") {
        hooks.hold(std::int32_t(command.number("id")));
        return "ok";
    }
    if (verb == "release") {
        // Holding ends and the replies go out in the chosen order: A, B, C held and released with
        // order=lifo are posted as C, B, A, with the reply "ok 3". Any other order= value means
        // oldest first.
        const auto released =
            hooks.release(std::int32_t(command.number("id")), command.text("order", "fifo") == "lifo");
        postAll(runtime, released);
        return "ok " + std::to_string(released.size());
    }
    // Stays in force for later calls until it is set again or reset; ms=0 is the same as no delay.
    if (verb == "delay") {
        hooks.delay(std::int32_t(command.number("id")), command.number("ms"));
        return "ok";
    }
    if (verb == "emit") {
        const auto streamId = std::int32_t(command.number("stream"));
        // The item is built before emit runs, so a bad command sends nothing to the stream.
        return "ok " + std::to_string(runtime.emit(streamId, streamMessage(command, streamId)));
    }
    if (verb == "sinks") {
        return "ok " + std::to_string(runtime.sinkCount(std::int32_t(command.number("stream"))));
    }
    if (verb == "log") {
        return joinLines(runtime.callLog());
    }
    if (verb == "clear-log") {
        runtime.clearCallLog();
        return "ok";
    }
    if (verb == "seed") {
        const std::int64_t count = command.number("count");
        // Checked on the 64-bit value, so the cast to int below can't cut it.
        if (count < 0 || count > 1'000'000) {
            throw CommandError("count= must be between 0 and 1000000");
        }
        MeetingStore(newestApi(runtime).storage()).seed(static_cast<int>(count));
        return "ok " + std::to_string(count);
    }
    if (verb == "usage-events") {
        ApiObject& api = newestApi(runtime);
        // Comes before the read so that the events it writes are in the list. They are read from
        // the installation's store, not from the one that seed fills.
        api.writeFlushedUsageEvents();
        std::vector<std::string> lines;
        for (const UsageEvent& event : api.installation().usageEvents()) {
            lines.push_back(describeUsageEvent(event));
        }
        return joinLines(lines);
    }
    if (verb == "end-session") {
        ApiObject& api = newestApi(runtime);
        // Taken before endSession, which would change the answer.
        const bool was = api.signedIn();
        endSession(runtime, api);
        return was ? "ok" : "ok (nobody was signed in)";
    }
    if (verb == "network") {
        // The network of the live meeting goes down (for ms= of simulated time) or comes back.
        ApiObject& api = newestApi(runtime);
        syncCapture(runtime, api);
        // Fetched after syncCapture, so that the check sees the capture as of now, and not used
        // again after the second sync below.
        LiveMeeting* live = api.live();
        if (live == nullptr || live->id() != command.text("meeting")) {
            throw CommandError("meeting= is not being recorded");
        }
        const std::int64_t now = SimClock::instance().nowMs();
        // With both words given, down wins. Without ms= the outage is passed on with no duration,
        // and `up` ends it.
        if (command.flag("down")) {
            live->dropNetwork(now, command.has("ms") ? std::optional(command.number("ms")) : std::nullopt);
        } else if (command.flag("up")) {
            live->restoreNetwork(now);
        } else {
            throw CommandError("network needs down or up");
        }
        syncCapture(runtime, api);
        runtime.keepSimulating();
        return "ok";
    }
    if (verb == "live") {
        ApiObject& api = newestApi(runtime);
        syncCapture(runtime, api);
        const LiveMeeting* live = api.live();
        return live == nullptr ? "ok none"
                               : "ok " + live->id() + (live->isPaused() ? " paused" : " recording");
    }
    if (verb == "switch") {
        // What the settings page's setters would store: switch cloud=0|1 stats=0|1.
        ConfigStore config(newestApi(runtime).storage());
        // Only the keys given are stored: `switch cloud=1` leaves stats as it was. A value other
        // than 1 switches off.
        for (const auto& [key, name] :
             {std::pair{"cloud", core_value::cloudFeatures}, std::pair{"stats", core_value::stats}}) {
            if (command.has(key)) {
                config.setFlag(name, command.text(key) == "1");
            }
        }
        return "ok";
    }
    if (verb == "disk-full") {
        // The current database and the recordings can grow no more (as on a full disk), or can again.
        Storage& storage = newestApi(runtime).storage();
        std::int64_t pages = 2147483646; // clamped by SQLite to its own limit
        if (command.flag("on")) {
            // The present size becomes the limit: a database of 40 pages may have 40 at most.
            // Writes that fit into its free pages can still succeed, so a test has to write enough
            // to need a new page.
            SqlStatement count(storage, "PRAGMA page_count");
            pages = count.step() ? count.integer(0) : 1;
        } else if (!command.flag("off")) {
            throw CommandError("disk-full needs on or off");
        }
        SqlStatement limit(storage, ("PRAGMA max_page_count = " + std::to_string(pages)).c_str());
        limit.run();
        // With `off` the flag is false, so the same call allows recordings to be written again.
        MeetingRecording::refuseWrites(command.flag("on"));
        return "ok";
    }
    if (verb == "time-scale") {
        // Without factor= this only asks for the present scale.
        if (!command.has("factor")) {
            return "ok " + formatScale(SimClock::instance().scale());
        }
        double factor = 0;
        try {
            factor = std::stod(command.text("factor"));
        } catch (const std::logic_error&) {
            throw CommandError("factor= is not a number");
        }
        // setScale decides the range. An accepted factor is echoed in short form, so 0.50 comes
        // back as "ok 0.5".
        if (!SimClock::instance().setScale(factor)) {
            throw CommandError("factor= must be above 0 and at most 1000000");
        }
        return "ok " + formatScale(factor);
    }
    // Asked only when no verb above matched, so a name used above hides one here. An empty result
    // means the command is unknown there and the next is tried. Flags are not passed on, so these
    // commands get key=value arguments only.
    if (auto answer = reviewTestCommand(runtime, verb, command.args)) {
        return *answer;
    }
    if (auto handled = runDataCareCommand(runtime, verb, command.args)) {
        return *handled;
    }
    throw CommandError("unknown command " + verb);
}

} // namespace

// Parsing happens on the calling thread, so a malformed line never reaches the core thread.
std::string runTestCommand(const std::string& line)
{
    try {
        const Command command = parse(line);
        std::string out;
        CoreRuntime& runtime = CoreRuntime::instance();
        // The lambda writes to `out` and reads `command` by reference, so this call must not
        // return before the work is done.
        runtime.runOnCoreThread([&] {
            // Caught here so that no exception leaves the work on the core thread. The outer
            // handler takes what fails around it, such as the parsing.
            try {
                out = execute(runtime, command);
            } catch (const std::exception& e) {
                out = std::string("error ") + e.what();
            }
        });
        return out;
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
}

} // namespace norvale::qs_core
