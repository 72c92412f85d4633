// The data-care test commands (README.md, "The test export").
#include "qs_core/data_care_hooks.h"

#include "qs_core/api_object.h"
#include "qs_core/core_runtime.h"
#include "qs_core/data_care_functions.h"
#include "qs_core/file_util.h"
#include "qs_core/meeting_store.h"
#include "qs_core/recording_store.h"
#include "qs_core/sim_clock.h"
#include "qs_core/wav_file.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace norvale::qs_core {

namespace {

// The stages that backup-fail accepts. failsAt compares the stored text exactly, so a misspelt
// stage would stay armed and never fire; checking against this list turns it into an error at
// once. The error text below repeats the names by hand and has to change with them.
constexpr std::array<const char*, 7> kStages = {
    "snapshot", "db", "recording", "done", "import_db", "import_recording", "import_done"};

// A key that is absent throws with its name in the reason; a key with an empty value counts as
// present and is returned as it is.
std::string argument(const std::map<std::string, std::string>& args, const std::string& key)
{
    const auto it = args.find(key);
    if (it == args.end()) {
        throw std::runtime_error("missing " + key + "=");
    }
    return it->second;
}

// The whole text has to be a number: "12x" stops after 2 of its 3 characters and is refused. Text
// without digits and values beyond 64 bits make stoll throw kinds of std::logic_error, so they end
// in the same message. Negative values pass, which is why seedRecordings checks its own ranges.
std::int64_t number(const std::map<std::string, std::string>& args, const std::string& key)
{
    const std::string text = argument(args, key);
    try {
        std::size_t used = 0;
        const std::int64_t value = std::stoll(text, &used);
        if (used == text.size()) {
            return value;
        }
    } catch (const std::logic_error&) {
    }
    throw std::runtime_error(key + " is not a number");
}

ApiObject& newestApi(CoreRuntime& runtime)
{
    if (runtime.apiObjects().empty()) {
        throw std::runtime_error("no API object: call init first");
    }
    // The list runs from oldest to newest, so the last entry is the newest.
    return *runtime.apiObjects().back();
}

// Gives up to `count` meetings of the current database without a recording one of `bytes` bytes.
int seedRecordings(ApiObject& api, std::int64_t count, std::int64_t bytes)
{
    // The size covers the whole file, header included: bytes=44 gives a file with a header and no
    // samples.
    if (count < 0 || bytes < static_cast<std::int64_t>(wav::kHeaderBytes) || bytes % 2 != 0) {
        throw std::runtime_error("count= must be at least 0, bytes= even and at least 44");
    }
    RecordingStore recordings(api.storage());
    if (!files::makePrivateFolder(recordings.folder())) {
        throw std::runtime_error("the recordings folder cannot be made");
    }
    // One block of 1 MiB is reused for each file, so a large recording is never held in memory.
    // The pattern (0, 37, 74 and so on, modulo 256) repeats every 256 bytes and therefore runs on
    // without a jump from one piece to the next.
    std::vector<std::uint8_t> samples(1 << 20);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>((i * 37) & 0xFF);
    }
    int made = 0;
    for (const MeetingRow& meeting : MeetingStore(api.storage()).list()) {
        if (made >= count) {
            break;
        }
        if (recordings.find(meeting.id)) {
            continue;
        }
        const std::string name = RecordingStore::newFileName();
        // With O_EXCL a name that is already taken fails the command instead of overwriting an
        // existing recording.
        files::UniqueFd fd(
            ::open((recordings.folder() / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        const std::uint64_t data = static_cast<std::uint64_t>(bytes) - wav::kHeaderBytes;
        bool ok = fd && files::writeAll(fd.get(), wav::header(16000, data));
        // For bytes=1048621 the size check has already refused the odd number; bytes=1048622
        // leaves 1048578 data bytes, written as one full block and a piece of 2.
        for (std::uint64_t left = data; ok && left > 0;) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, samples.size()));
            ok = files::writeAll(fd.get(), std::span(samples.data(), piece));
            left -= piece;
        }
        // The result of close counts too, because some write errors are only reported there.
        if (!ok || !fd.close()) {
            throw std::runtime_error("a recording file cannot be written");
        }
        // The row is stored only after the file is complete and closed, so a failed write never
        // leaves a row that points to a short file.
        recordings.put(RecordingRow{meeting.id, name, static_cast<std::uint64_t>(bytes),
                                    SimClock::instance().epochMs()});
        ++made;
    }
    return made;
}

} // namespace

DataCareHooks& dataCareHooks()
{
    static DataCareHooks hooks;
    return hooks;
}

std::optional<std::string> runDataCareCommand(CoreRuntime& runtime, const std::string& verb,
                                              const std::map<std::string, std::string>& args)
{
    DataCareHooks& hooks = dataCareHooks();
    if (verb == "backup-fail") {
        const std::string stage = argument(args, "stage");
        if (std::find(kStages.begin(), kStages.end(), stage) == kStages.end()) {
            throw std::runtime_error("stage= must be one of snapshot, db, recording, done, import_db, "
                                     "import_recording, import_done");
        }
        hooks.failStage = stage;
        return "ok";
    }
    if (verb == "backup-cut") {
        hooks.cutExport = true;
        return "ok";
    }
    if (verb == "feedback-incomplete") {
        hooks.feedbackIncomplete = true;
        return "ok";
    }
    if (verb == "feedback-copy-fail") {
        hooks.feedbackCopyFails = true;
        return "ok";
    }
    if (verb == "recording-time") {
        const std::string meeting = argument(args, "meeting");
        if (!RecordingStore(newestApi(runtime).storage()).setCreatedAt(meeting, number(args, "at"))) {
            throw std::runtime_error("meeting= has no recording");
        }
        return "ok";
    }
    if (verb == "anon-id") {
        return "ok " + anonymousId(newestApi(runtime)).value_or("none");
    }
    if (verb == "seed-recordings") {
        return "ok " + std::to_string(
                           seedRecordings(newestApi(runtime), number(args, "count"), number(args, "bytes")));
    }
    // An empty result tells the caller that the verb belongs to someone else; a known verb that
    // cannot run throws instead.
    return std::nullopt;
}

} // namespace norvale::qs_core
