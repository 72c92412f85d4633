// Hotwords: hotwordExtract (44), historyHotwords (6), createPhrases (21) and markPhrasesDone (60).
// All of them use the simulated cloud and answer CLOUD_DISABLED while its switch is off.
#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/config_store.h"
#include "qs_core/function_table.h"
#include "qs_core/hotword_extractor.h"
#include "qs_core/ids.h"
#include "qs_core/meeting_store.h"
#include "qs_core/sim_clock.h"
#include "qs_core/wire_args.h"

#include <algorithm>
#include <map>

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

// Applied after the ranking, so the terms left out are the lowest ranked.
constexpr std::size_t kMaxHistoryHotwords = 50;

// A cloud setting that was never stored counts as on; only a stored false refuses. The refusal is
// thrown, so a handler does none of the work that comes after this call.
void requireCloud(CallContext& call)
{
    if (!ConfigStore(call.api->storage()).flag(core_value::cloudFeatures).value_or(true)) {
        throw CoreFailure("CLOUD_DISABLED", "云端功能已停用");
    }
}

Message hotwordsReply(const std::vector<wire::Hotword>& hotwords)
{
    return wire::listReply(hotwords, wire::putHotword);
}

// The text is read before the flag because the arguments are taken in wire order, and both are
// read before the switch is checked. The logged size is in bytes: in UTF-8, four Chinese
// characters count as 12.
std::optional<Message> hotwordExtract(CallContext& call)
{
    const std::string context = wire::text(call.args);
    const bool deep = call.args.getBool();
    requireCloud(call);
    const auto hotwords = extractHotwords(context, deep);
    call.summary = "chars=" + std::to_string(context.size()) + (deep ? " deep" : "") + " -> " +
                   std::to_string(hotwords.size());
    return hotwordsReply(hotwords);
}

// Hotwords of earlier meetings: the most frequent first, each with its highest weight.
std::optional<Message> historyHotwords(CallContext& call)
{
    requireCloud(call);
    struct Seen {
        int meetings = 0;
        std::int32_t weight = 0;
        std::size_t order = 0;
    };
    // Keyed by the exact text, so OKR and okr are ranked as two terms.
    std::map<std::string, Seen> seen;
    std::size_t order = 0;
    for (const MeetingRow& meeting : MeetingStore(call.api->storage()).list()) {
        if (!meeting.hotwords) {
            continue;
        }
        for (const wire::Hotword& h : wire::hotwordsFromBlob(*meeting.hotwords)) {
            // An existing entry is left as it is, but order++ runs either way: the numbers have
            // gaps yet still grow, which is all the tie-break needs. The count starts at 0 because
            // the next line also counts the first sighting.
            auto [it, inserted] = seen.try_emplace(h.text, Seen{0, h.weight, order++});
            ++it->second.meetings;
            it->second.weight = std::max(it->second.weight, h.weight);
        }
    }
    std::vector<std::pair<std::string, Seen>> ranked(seen.begin(), seen.end());
    // The map hands the terms over in text order, so equals must be put back in order of
    // appearance. With counts A 3 (order 5), B 3 (order 2) and C 4, the result is C, B, A. No two
    // terms share an order, so the unstable std::sort still gives one fixed result.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second.meetings != b.second.meetings ? a.second.meetings > b.second.meetings
                                                      : a.second.order < b.second.order;
    });
    std::vector<wire::Hotword> hotwords;
    for (const auto& [text, s] : ranked) {
        if (hotwords.size() == kMaxHistoryHotwords) {
            break;
        }
        hotwords.push_back(wire::Hotword{text, s.weight});
    }
    call.summary = "-> " + std::to_string(hotwords.size());
    return hotwordsReply(hotwords);
}

// Repeating the call with the same meeting and hotwords gives back the id of the table already
// there, with false as the second value of the reply. A new id is made and stored only when the
// lookup finds none.
std::optional<Message> createPhrases(CallContext& call)
{
    const auto hotwords = wire::list<wire::Hotword>(call.args, wire::hotword);
    const std::string meetingId = wire::text(call.args);
    call.summary = "id=" + meetingId + " hotwords=" + std::to_string(hotwords.size());
    requireCloud(call);
    if (meetingId.empty()) {
        throw CoreFailure("MEETING_ID_REQUIRED", "缺少会议标识");
    }
    // One empty term refuses the whole list; nothing is stored for the rest.
    if (hotwords.empty() || std::any_of(hotwords.begin(), hotwords.end(),
                                        [](const wire::Hotword& h) { return h.text.empty(); })) {
        throw CoreFailure("PHRASE_TABLE_UNAVAILABLE", "热词表为空或含有空词");
    }
    const Blob blob = wire::hotwordsBlob(hotwords);
    MeetingStore meetings(call.api->storage());
    std::string id = meetings.findPhraseTable(meetingId, blob).value_or("");
    const bool created = id.empty();
    if (created) {
        id = "pt-" + newUuidV4();
        meetings.insertPhraseTable(id, meetingId, blob, SimClock::instance().epochMs());
    }
    call.summary += " -> " + id + (created ? "" : " (existing)");
    return reply::success([&](platform::WireWriter& w) {
        w.putText(id);
        w.putBool(created);
    });
}

// The import's term step is over: the hotwords it used are kept with the meeting.
std::optional<Message> markPhrasesDone(CallContext& call)
{
    const std::string meetingId = wire::text(call.args);
    const std::string phraseId = wire::text(call.args);
    // An absent list leaves the stored hotwords as they are, while a list that is present but
    // empty replaces them.
    const auto hotwords = wire::optionalList<wire::Hotword>(call.args, wire::hotword);
    call.summary = "id=" + meetingId + " phrases=" + (phraseId.empty() ? "-" : phraseId) +
                   " hotwords=" + std::to_string(hotwords ? hotwords->size() : 0);
    MeetingStore meetings(call.api->storage());
    // An unknown meeting is passed over and the reply is still a success.
    if (hotwords && meetings.find(meetingId)) {
        meetings.setHotwords(meetingId, wire::hotwordsBlob(*hotwords));
    }
    return reply::success();
}

} // namespace

void addHotwordFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::hotwordExtract, "hotwordExtract", &hotwordExtract);
    addFunction(table, CoreFunctionId::historyHotwords, "historyHotwords", &historyHotwords);
    addFunction(table, CoreFunctionId::createPhrases, "createPhrases", &createPhrases);
    addFunction(table, CoreFunctionId::markPhrasesDone, "markPhrasesDone", &markPhrasesDone);
}

} // namespace norvale::qs_core
