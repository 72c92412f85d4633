// Meeting review: hasNote (43), isNoteGenerating (52), exportNote (69), exportTranscript (95),
// saveNote (70), regenerateNote (79), shareNote (87), renameMeeting (65); transcript editing:
// getNetworkGaps (36), replaceAll (96), updateSegment (98), undoTranscriptEdit (97), addHotword (45);
// and listOpenActionItems (54). The call log never shows a title, a text, a link or a password.
#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/capture.h"
#include "qs_core/config_store.h"
#include "qs_core/core_runtime.h"
#include "qs_core/function_table.h"
#include "qs_core/ids.h"
#include "qs_core/meeting_store.h"
#include "qs_core/minutes.h"
#include "qs_core/note_store.h"
#include "qs_core/review_jobs.h"
#include "qs_core/sim_clock.h"
#include "qs_core/sql_statement.h"
#include "qs_core/stream_items.h"
#include "qs_core/transcript_store.h"
#include "qs_core/wire_args.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;
using namespace review_text;

constexpr std::int32_t kMeetingStateStream = std::int32_t(CoreFunctionId::meetingStateStream);
constexpr std::size_t kMaxIdBytes = 128;
constexpr std::int64_t kShareValidityMs = 7LL * 24 * 3600 * 1000;
constexpr std::size_t kShareTokenLength = 16;
// Six characters out of 31 give about 887 million passwords.
constexpr std::size_t kSharePasswordLength = 6;
constexpr const char* kShareBase = "https://share.norvale.example/s/";
constexpr const char* kTokenAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Without the characters people mistake for one another (0/o, 1/l/i).
constexpr const char* kPasswordAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
constexpr std::int32_t kAddedHotwordWeight = 4;
constexpr std::size_t kPreviewLength = 60;

// Reads the first argument, so handlers call it before taking any other from the reader. The limit
// counts bytes, not characters: 43 characters of three bytes each are already too long.
std::string meetingIdArg(platform::WireReader& args)
{
    std::string id = wire::text(args);
    if (id.empty()) {
        throw CoreFailure("MEETING_ID_REQUIRED", "缺少会议标识");
    }
    if (id.size() > kMaxIdBytes) {
        throw CoreFailure("BAD_REQUEST", "会议标识过长");
    }
    return id;
}

// Returns a copy of the row. Some handlers drop the result and call this just to refuse an unknown
// meeting.
MeetingRow existingMeeting(Storage& storage, const std::string& id)
{
    auto row = MeetingStore(storage).find(id);
    if (!row) {
        throw CoreFailure("BAD_REQUEST", "会议不存在");
    }
    return *row;
}

bool cloudOn(ApiObject& api)
{
    // A flag that was never stored counts as on.
    return ConfigStore(api.storage()).flag(core_value::cloudFeatures).value_or(true);
}

std::string randomText(const char* alphabet, std::size_t length)
{
    // sodium_init may be called again and then returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    const auto size = static_cast<std::uint32_t>(std::char_traits<char>::length(alphabet));
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // randombytes_uniform returns an index below `size` without favouring some characters, as
        // a plain modulo could. `size` leaves out the terminator, so that is never drawn.
        out += alphabet[randombytes_uniform(size)];
    }
    return out;
}

// Used for a new job and for one that was already running, so both replies have the same layout. A
// joined job reports its own style and its earlier start time.
void putRegeneratedNote(platform::WireWriter& w, const NoteJob& job)
{
    w.putText(job.meetingId);
    w.putText(""); // made once the generation is over; the app reads it from exportNote
    w.putText(noteStyleName(job.style));
    w.putI64(job.startedAt);
}

// The first line of a minutes text that says something, for the meetings list.
std::string previewOf(const std::string& markdown)
{
    const std::vector<std::string> lines = minutesTextLines(markdown);
    // Text without a usable line gives an empty preview; the test must come before front().
    return lines.empty() ? std::string() : cut(lines.front(), kPreviewLength);
}

// ---- minutes ----

std::optional<Message> hasNote(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    // Synced before the row is read, so that a change the sync makes to the meeting shows in this
    // answer.
    syncReviewJobs(call);
    const auto meeting = MeetingStore(call.api->storage()).find(id);
    // An unknown meeting answers false here, where exportNote refuses it.
    const bool has = meeting && meeting->hasNote != 0;
    call.summary = "id=" + id + (has ? " -> true" : " -> false");
    return wire::boolReply(has);
}

std::optional<Message> isNoteGenerating(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    syncReviewJobs(call);
    // The meeting itself is not looked up, so an unknown id is not refused.
    const bool generating = call.api->reviewJobs().noteJob(id) != nullptr;
    call.summary = "id=" + id + (generating ? " -> true" : " -> false");
    return wire::boolReply(generating);
}

std::optional<Message> exportNote(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    const std::string format = wire::text(call.args);
    // The format joins the summary only after the check below, so other text sent in its place
    // does not get into the call log.
    call.summary = "id=" + id;
    if (format != "markdown") {
        throw CoreFailure("BAD_REQUEST", "不支持的纪要导出格式");
    }
    syncReviewJobs(call);
    Storage& storage = call.api->storage();
    existingMeeting(storage, id);
    const auto note = NoteStore(storage).find(id);
    // Without minutes, a meeting that has a transcript answers a text (the page then shows that
    // transcript to edit), one without any segment an empty one (the page's ready card).
    std::string text;
    // Stored minutes win even when their content is empty, which saveNote allows; the placeholder
    // is for a meeting with no note row.
    if (note) {
        text = note->content;
    } else if (TranscriptStore(storage).segmentCount(id) > 0) {
        text = review_settings::missingNoteText();
    }
    call.summary += " format=markdown -> " + std::to_string(text.size()) + " bytes";
    return wire::textReply(text);
}

std::optional<Message> exportTranscript(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    Storage& storage = call.api->storage();
    existingMeeting(storage, id);
    TranscriptStore transcript(storage);
    std::map<std::int32_t, std::string> labels;
    for (const SpeakerRow& speaker : transcript.speakers(id)) {
        // Speakers without a label stay out of the map, and speakerName then gets nullopt for
        // them.
        if (speaker.label) {
            labels.emplace(speaker.speaker, *speaker.label);
        }
    }
    std::string text;
    const auto segments = transcript.segments(id);
    for (const SegmentRow& s : segments) {
        // A negative start counts as 0. A start of 3725900 ms is 3725 s and gives [01:02:05].
        // Hours are not wrapped at 24, and even the largest possible start has 13 hour digits,
        // which fit the buffer.
        const std::int64_t seconds = std::max<std::int64_t>(0, s.startMs) / 1000;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%02lld:%02lld:%02lld] ", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
        const auto label = labels.find(s.speaker);
        // The break goes before each line but the first, so the text does not end in one and an
        // empty transcript gives an empty text.
        if (!text.empty()) {
            text += '\n';
        }
        std::string name =
            speakerName(s.speaker, label == labels.end() ? std::nullopt : std::optional(label->second));
        // Flattened so that a segment with line breaks in it still takes one line of the export.
        std::string said = oneLine(s.text);
        // A right-to-left name or text would otherwise take the line's order with it (the text
        // read before the name): each is isolated then. Lines without one stay as they always were.
        if (hasRightToLeft(name) || hasRightToLeft(said)) {
            name = isolated(name);
            said = isolated(said);
        }
        text += stamp + name + "：" + said;
    }
    call.summary = "id=" + id + " -> " + std::to_string(segments.size()) + " segments";
    return wire::textReply(text);
}

std::optional<Message> saveNote(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    const std::string content = wire::text(call.args);
    call.summary = "id=" + id + " bytes=" + std::to_string(content.size());
    // Synced before the job check below, so a job that the sync completes no longer blocks the
    // save.
    syncReviewJobs(call);
    Storage& storage = call.api->storage();
    existingMeeting(storage, id);
    if (call.api->reviewJobs().noteJob(id) != nullptr) {
        // The generation under way would overwrite the edit.
        throw CoreFailure("INTERNAL_ERROR", "纪要正在生成中，请生成完成后再保存");
    }
    NoteStore notes(storage);
    const auto previous = notes.find(id);
    const std::int64_t now = SimClock::instance().epochMs();
    // Items the edit kept keep their time (the same texts in the same order); new ones are of now.
    std::map<std::string, std::deque<std::int64_t>> known;
    for (const ActionItemRow& item : notes.items(id)) {
        known[item.text].push_back(item.createdAt);
    }
    std::vector<ActionItemRow> items = itemsFromMarkdown(content);
    for (ActionItemRow& item : items) {
        // For a text not seen before, the lookup creates an empty queue, which is what marks the
        // item as new.
        auto& times = known[item.text];
        item.createdAt = times.empty() ? now : times.front();
        if (!times.empty()) {
            times.pop_front();
        }
    }
    // An edit keeps the style and generation time of the minutes it replaces. Minutes first
    // written by hand get the action-items style and a generation time of 0.
    storeNote(storage, id,
              NoteRow{content,
                      previous ? previous->style : std::string(noteStyleName(NoteStyle::actionItems)),
                      previous ? previous->generatedAt : 0, now},
              previewOf(content), items, std::nullopt);
    call.summary += " items=" + std::to_string(items.size());
    return reply::success();
}

std::optional<Message> regenerateNote(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    NoteStyle style = NoteStyle::actionItems;
    // The flag says whether a style follows. Without one no index may be read, and the
    // action-items style is used.
    if (call.args.getBool()) {
        style = static_cast<NoteStyle>(call.args.getIndex(kNoteStyleCount, "SummaryStyle"));
    }
    call.summary = std::string("id=") + id + " style=" + noteStyleName(style);
    ApiObject& api = *call.api;
    // Both syncs come before the meeting is read, because the checks below rely on its current
    // status.
    syncCapture(call.runtime, api);
    syncReviewJobs(call);
    Storage& storage = api.storage();
    const MeetingRow meeting = existingMeeting(storage, id);
    // A second request starts nothing and gets the running job's data, even if it asked for
    // another style. It returns before the checks below, so switching cloud features off does not
    // refuse it.
    if (const NoteJob* running = api.reviewJobs().noteJob(id)) {
        call.summary += " (joins the running one)";
        // Copied, so the reply does not depend on the job list keeping this entry where it is.
        const NoteJob job = *running;
        return reply::success([&](platform::WireWriter& w) { putRegeneratedNote(w, job); });
    }
    // Either sign is enough to refuse: the live capture of this process or the status stored in
    // the row.
    if ((api.live() != nullptr && api.live()->id() == id) || meeting.status == MeetingStatus::recording ||
        meeting.status == MeetingStatus::paused) {
        throw CoreFailure("BAD_REQUEST", "会议尚未结束，无法生成纪要");
    }
    if (meeting.status == MeetingStatus::importing) {
        throw CoreFailure("BAD_REQUEST", "会议正在导入，转写完成后自动生成纪要");
    }
    if (!cloudOn(api)) {
        throw CoreFailure("CLOUD_DISABLED", "云端功能已停用，无法生成纪要");
    }
    minutesInput(storage, meeting); // refuses a meeting without finals or with too long a transcript
    // Two clocks are used: epochMs gives the start time that is reported, nowMs plus the delay
    // gives the time the job is due. takeNoteMode uses up the one-shot mode, so it must stay after
    // all the refusals above; otherwise a refused request would swallow the mode meant for the
    // next generation.
    NoteJob job{id, style, SimClock::instance().epochMs(),
                SimClock::instance().nowMs() + review_settings::noteDelayMs(), takeNoteMode()};
    api.reviewJobs().addNote(storage, job);
    CoreRuntime& runtime = call.runtime;
    // Runs after this function has returned, so the id is captured by value and the runtime
    // directly rather than through `call`. The app gets the reply before the event that says
    // generating.
    call.afterReply.emplace_back([&runtime, id] {
        runtime.emit(kMeetingStateStream,
                     items::meetingState({id, MeetingState::generating, false, std::nullopt, false}));
    });
    // Added after the event above, so that in list order "generating" comes before what the jobs
    // do. This matters with a delay of 0, when the job is due at once.
    runReviewJobsAfterReply(call);
    return reply::success([&](platform::WireWriter& w) { putRegeneratedNote(w, job); });
}

std::optional<Message> shareNote(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    wire::text(call.args); // the title: the simulated service does not show it anywhere
    call.summary = "id=" + id;
    ApiObject& api = *call.api;
    Storage& storage = api.storage();
    const MeetingRow meeting = existingMeeting(storage, id);
    if (!cloudOn(api)) {
        throw CoreFailure("CLOUD_DISABLED", "云端功能已停用，无法分享纪要");
    }
    if (meeting.hasNote == 0) {
        throw CoreFailure("BAD_REQUEST", "纪要尚未生成，无法分享");
    }
    // Each call makes a new token and password. The store gets digests only, so the plain values
    // exist in this reply alone and an earlier link cannot be shown again.
    const std::string token = randomText(kTokenAlphabet, kShareTokenLength);
    const std::string password = randomText(kPasswordAlphabet, kSharePasswordLength);
    const std::string salt = randomText(kTokenAlphabet, 16);
    const std::int64_t now = SimClock::instance().epochMs();
    // The password is stored as salt, "$" and digest. The salt's alphabet has no "$", so the first
    // one marks where the salt ends. The link expires seven days, or 604800000 ms, after now.
    NoteStore(storage).addShareLink(id, digestHex(token), salt + "$" + digestHex(salt + password), now,
                                    now + kShareValidityMs);
    call.summary += " -> shared";
    return reply::success([&](platform::WireWriter& w) {
        w.putText(kShareBase + token);
        w.putText(password);
    });
}

std::optional<Message> renameMeeting(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    const std::string title = titleText(wire::text(call.args));
    call.summary = "id=" + id;
    // Tested after titleText has worked on the title, so one that it reduces to nothing is refused
    // as well.
    if (title.empty()) {
        throw CoreFailure("BAD_REQUEST", "会议标题不能为空");
    }
    Storage& storage = call.api->storage();
    MeetingRow meeting = existingMeeting(storage, id);
    meeting.title = title;
    // Cleared together with the change of title, so the row no longer says that its title was
    // generated.
    meeting.titleGenerated = 0;
    MeetingStore(storage).update(meeting);
    return reply::success();
}

// ---- the transcript ----

std::optional<Message> getNetworkGaps(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    // The id breaks ties between gaps with the same start, which keeps the order stable. An
    // unknown meeting gives an empty list, not an error.
    SqlStatement s(
        call.api->storage(),
        "SELECT id, start_ms, end_ms FROM network_gaps WHERE meeting_id = ?1 ORDER BY start_ms, id");
    s.with(id);
    struct Gap {
        std::string id;
        std::int64_t start;
        std::int64_t end;
    };
    std::vector<Gap> gaps;
    while (s.step()) {
        gaps.push_back(Gap{s.text(0), s.integer(1), s.integer(2)});
    }
    call.summary = "id=" + id + " -> " + std::to_string(gaps.size());
    return wire::listReply(gaps, [](platform::WireWriter& w, const Gap& g) {
        w.putText(g.id);
        w.putI64(g.start);
        w.putI64(g.end);
    });
}

std::optional<Message> replaceAll(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    const std::string find = wire::text(call.args);
    const std::string replacement = wire::text(call.args);
    call.summary = "id=" + id;
    // An empty search text would match at the same place again and again, and the loop below would
    // not end.
    if (find.empty()) {
        throw CoreFailure("BAD_REQUEST", "查找内容不能为空");
    }
    // Holds the text from before the edit. The reply sends these pairs in the form
    // undoTranscriptEdit reads, so the app can hand them back to undo the replacement.
    struct Change {
        std::string segmentId;
        std::string previousText;
    };
    std::vector<Change> changes;
    std::uint32_t count = 0;
    Storage& storage = call.api->storage();
    // Replacing a text with itself writes nothing and reports 0, even where the text occurs.
    if (find != replacement) {
        storage.inTransaction([&] {
            SqlStatement select(storage, "SELECT segment_id, text FROM segments WHERE meeting_id = ?1 AND "
                                         "instr(text, ?2) > 0 ORDER BY start_ms, rowid");
            select.with(id, find);
            // Edits are collected first and written after the select has finished, because SQLite
            // does not define what a running select sees of rows changed under it.
            std::vector<std::pair<Change, std::string>> edits;
            while (select.step()) {
                std::string text = select.text(1);
                std::string replaced;
                std::size_t from = 0;
                std::uint32_t here = 0;
                // The search goes on behind each match in the old text, so inserted text is not
                // searched and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba"
                // and counts 1.
                for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
                    replaced.append(text, from, at - from);
                    replaced += replacement;
                    from = at + find.size();
                    ++here;
                }
                if (here == 0) {
                    continue; // instr matched what find() does not (it never should)
                }
                replaced.append(text, from, std::string::npos);
                // Counts occurrences, not segments: two in one segment and one in another give 3,
                // with two changes.
                count += here;
                edits.push_back({Change{select.text(0), std::move(text)}, std::move(replaced)});
            }
            SqlStatement update(storage,
                                "UPDATE segments SET text = ?3 WHERE meeting_id = ?1 AND segment_id = ?2");
            for (auto& [change, text] : edits) {
                update.with(id, change.segmentId, text).run();
                update.reset();
                changes.push_back(std::move(change));
            }
        });
    }
    call.summary += " -> " + std::to_string(count) + " in " + std::to_string(changes.size()) + " segments";
    return reply::success([&](platform::WireWriter& w) {
        // The total comes first, then the number of changed segments, then id and old text of each
        // in transcript order.
        w.putU32(count);
        w.putCount(changes.size());
        for (const Change& c : changes) {
            w.putText(c.segmentId);
            w.putText(c.previousText);
        }
    });
}

std::optional<Message> updateSegment(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    const std::string segmentId = wire::text(call.args);
    const std::string text = wire::text(call.args);
    Storage& storage = call.api->storage();
    SqlStatement update(storage, "UPDATE segments SET text = ?3 WHERE meeting_id = ?1 AND segment_id = ?2");
    update.with(id, segmentId, text).run();
    // Must be read right after the update, since sqlite3_changes reports the latest write on the
    // connection. An unknown meeting or segment gives 0 instead of an error, and a segment that
    // already had this text still counts.
    const auto changed = static_cast<std::uint32_t>(sqlite3_changes(storage.handle()));
    call.summary = "id=" + id + " segment=" + segmentId + " -> " + std::to_string(changed);
    return reply::success([&](platform::WireWriter& w) { w.putU32(changed); });
}

std::optional<Message> undoTranscriptEdit(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    struct Change {
        std::string segmentId;
        std::string text;
    };
    const auto changes = wire::list<Change>(call.args, [](platform::WireReader& r) {
        Change c;
        c.segmentId = wire::text(r);
        c.text = wire::text(r);
        return c;
    });
    Storage& storage = call.api->storage();
    std::uint32_t restored = 0;
    storage.inTransaction([&] {
        SqlStatement update(storage,
                            "UPDATE segments SET text = ?3 WHERE meeting_id = ?1 AND segment_id = ?2");
        // Applied in the order given, so the last text wins if a segment is listed twice. The old
        // text goes back whatever the segment says by now.
        for (const Change& c : changes) {
            update.with(id, c.segmentId, c.text).run();
            // Added up inside the loop because sqlite3_changes covers one statement at a time. A
            // segment that no longer exists adds 0, so the total can be lower than the number of
            // changes sent.
            restored += static_cast<std::uint32_t>(sqlite3_changes(storage.handle()));
            update.reset();
        }
    });
    call.summary =
        "id=" + id + " changes=" + std::to_string(changes.size()) + " -> " + std::to_string(restored);
    return reply::success([&](platform::WireWriter& w) { w.putU32(restored); });
}

// The word joins the meeting's hotwords, which historyHotwords offers to later meetings.
std::optional<Message> addHotword(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    const std::string word = trim(oneLine(wire::text(call.args)));
    call.summary = "id=" + id;
    if (word.empty()) {
        throw CoreFailure("BAD_REQUEST", "热词不能为空");
    }
    Storage& storage = call.api->storage();
    const MeetingRow meeting = existingMeeting(storage, id);
    // A meeting without stored hotwords starts from an empty list.
    std::vector<wire::Hotword> hotwords =
        meeting.hotwords ? wire::hotwordsFromBlob(*meeting.hotwords) : std::vector<wire::Hotword>{};
    // The comparison is exact, so words that differ in case are both kept. A known word keeps its
    // weight and nothing is written.
    if (std::none_of(hotwords.begin(), hotwords.end(),
                     [&](const wire::Hotword& h) { return h.text == word; })) {
        hotwords.push_back(wire::Hotword{word, kAddedHotwordWeight});
        // The list is stored as one blob, so adding a word rewrites the whole of it.
        MeetingStore(storage).setHotwords(id, wire::hotwordsBlob(hotwords));
        call.summary += " -> added";
    } else {
        call.summary += " -> known";
    }
    return reply::success();
}

std::optional<Message> listOpenActionItems(CallContext& call)
{
    // Takes no meeting id. The sync comes first so that items it stores are in the list.
    syncReviewJobs(call);
    const auto items = NoteStore(call.api->storage()).openItems();
    call.summary = "-> " + std::to_string(items.size());
    return wire::listReply(items, [](platform::WireWriter& w, const OpenActionItem& open) {
        w.putText(open.meetingId);
        w.putText(open.item.text);
        w.putText(open.item.owner);
        w.putText(open.item.due);
        w.putText(open.item.priority);
        // Not read from the row: the list holds open items, so the value is the same for each.
        w.putBool(false);
        w.putI64(open.item.createdAt);
    });
}

} // namespace

// The handlers above are local to this file, so this table is the way to reach them; a new one
// needs a line here with its id and name.
void addReviewFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::hasNote, "hasNote", &hasNote);
    addFunction(table, CoreFunctionId::isNoteGenerating, "isNoteGenerating", &isNoteGenerating);
    addFunction(table, CoreFunctionId::exportNote, "exportNote", &exportNote);
    addFunction(table, CoreFunctionId::exportTranscript, "exportTranscript", &exportTranscript);
    addFunction(table, CoreFunctionId::saveNote, "saveNote", &saveNote);
    addFunction(table, CoreFunctionId::regenerateNote, "regenerateNote", &regenerateNote);
    addFunction(table, CoreFunctionId::shareNote, "shareNote", &shareNote);
    addFunction(table, CoreFunctionId::renameMeeting, "renameMeeting", &renameMeeting);
    addFunction(table, CoreFunctionId::getNetworkGaps, "getNetworkGaps", &getNetworkGaps);
    addFunction(table, CoreFunctionId::replaceAll, "replaceAll", &replaceAll);
    addFunction(table, CoreFunctionId::updateSegment, "updateSegment", &updateSegment);
    addFunction(table, CoreFunctionId::undoTranscriptEdit, "undoTranscriptEdit", &undoTranscriptEdit);
    addFunction(table, CoreFunctionId::addHotword, "addHotword", &addHotword);
    addFunction(table, CoreFunctionId::listOpenActionItems, "listOpenActionItems", &listOpenActionItems);
}

} // namespace norvale::qs_core
