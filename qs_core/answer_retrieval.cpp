/*
 * Searches the stored meetings for passages that share keywords with a question, and renders the
 * resulting hits as JSON, answer text or a binary blob. retrieve takes its keywords from
 * questionKeywords and stops early when there are none. It loads the meetings before the passages,
 * because a passage points to an id held in that map, then filters, sorts and trims the matches.
 * The rendering functions take the hit list as it stands, so a number cited in the answer is a
 * position in that same list.
 */
#include "qs_core/answer_retrieval.h"

#include "qs_core/review_text.h"
#include "qs_core/sql_statement.h"
#include "qs_core/wire_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace norvale::qs_core {

namespace {

using namespace review_text;

constexpr std::size_t kMaxKeywords = 24;
constexpr std::size_t kExcerptLength = 80;
constexpr std::size_t kMaterialChunk = 200;
// Below kMaxHits, so a fifth hit appears in the JSON and the citations without a line of its own
// in the answer.
constexpr std::size_t kPointsInAnswer = 4;
// Characters that make a pair of Chinese characters a poor keyword.
constexpr std::u32string_view kFunctionCharacters =
    U"的了吗呢吧么哪些什是这那们个啊呀怎如何和与及或在把被对就都也还";

bool isHan(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

bool isLatinOrDigit(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Works on bytes, which is fine for UTF-8: the bytes of a multi-byte character are all 0x80 or
// above and fall outside A to Z.
std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

struct MeetingInfo {
    std::string title;
    std::int64_t startedAt = 0;
};

struct Passage {
    // Borrowed from a key of the map in retrieve and not null, since rows of unknown meetings are
    // skipped; the passage must not outlive that map.
    const std::string* meetingId;
    std::string text;
    const char* sourceType;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
};

struct Scored {
    // An index into the passage list, so that sorting moves small records instead of texts.
    std::size_t passage;
    int found;
    bool current;
    std::int64_t meetingStart;
};

void appendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char32_t c : decode(text)) {
        switch (c) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == 0x7F) {
                // The values that get here are at most 0x2029, so four hex digits suffice: with
                // the backslash, the u and the terminator that makes 7 of the 8 bytes.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                append(out, c);
            }
        }
    }
    out += '"';
}

std::string scoreText(double score)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", score);
    return text;
}

// With `valid` false only the meeting id is blanked; the other fields stay as they are.
// `startedAt` and `endedAt` are the segment's times within the meeting, unlike `meetingDate`, and
// are left out when the hit has none.
std::string hitObject(const Hit& hit, bool valid)
{
    std::string out = "{\"meetingId\":";
    appendJsonString(out, valid ? hit.meetingId : std::string());
    out += ",\"meetingTitle\":";
    appendJsonString(out, hit.meetingTitle);
    out += ",\"text\":";
    appendJsonString(out, hit.text);
    out += ",\"meetingDate\":" + std::to_string(hit.meetingDate);
    out += ",\"score\":" + scoreText(hit.score);
    out += ",\"sourceType\":";
    appendJsonString(out, hit.sourceType);
    if (hit.startMs) {
        out += ",\"startedAt\":" + std::to_string(*hit.startMs);
    }
    if (hit.endMs) {
        out += ",\"endedAt\":" + std::to_string(*hit.endMs);
    }
    out += '}';
    return out;
}

// The lines of minutes worth citing, without Markdown list marks; headings are left out.
void addNoteLines(std::vector<Passage>& passages, const std::string* meetingId, const std::string& content)
{
    for (std::string& line : minutesTextLines(content)) {
        passages.push_back(Passage{meetingId, std::move(line), "note", std::nullopt, std::nullopt});
    }
}

// Cuts the text at line breaks and cuts longer lines every 200 code points: a line of 450 gives
// pieces of 200, 200 and 50. Decoding first keeps a cut from splitting a UTF-8 sequence.
void addMaterialChunks(std::vector<Passage>& passages, const std::string* meetingId, const std::string& text)
{
    const std::u32string points = decode(text);
    std::size_t begin = 0;
    while (begin < points.size()) {
        std::size_t end = begin;
        while (end < points.size() && points[end] != U'\n' && end - begin < kMaterialChunk) {
            ++end;
        }
        std::string chunk = trim(encode(std::u32string_view(points).substr(begin, end - begin)));
        // A line break is stepped over, while a cut at the length limit goes on with the very next
        // character. An empty line also advances by one here, so the loop ends.
        begin = end < points.size() && points[end] == U'\n' ? end + 1 : end;
        if (!chunk.empty()) {
            passages.push_back(Passage{meetingId, std::move(chunk), "material", std::nullopt, std::nullopt});
        }
    }
}

} // namespace

// Splits the question into runs of Latin letters and digits and runs of Chinese characters;
// anything else separates them. Chinese has no spaces between words, so overlapping pairs stand in
// for words: 项目的预算 gives 项目 and 预算, as the two pairs that contain 的 are dropped.
std::vector<std::string> questionKeywords(const std::string& question)
{
    const std::u32string s = decode(question);
    std::vector<std::string> keywords;
    auto add = [&](std::string word) {
        // Words are compared after lower-casing, so "API api" counts once. Beyond the limit
        // further words are dropped, which favours the start of a long question.
        if (keywords.size() < kMaxKeywords &&
            std::find(keywords.begin(), keywords.end(), word) == keywords.end()) {
            keywords.push_back(std::move(word));
        }
    };
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t end = i;
        if (isLatinOrDigit(s[i])) {
            while (end < s.size() && isLatinOrDigit(s[end])) {
                ++end;
            }
            if (end - i >= 2) {
                add(lowerAscii(encode(std::u32string_view(s).substr(i, end - i))));
            }
        } else if (isHan(s[i])) {
            while (end < s.size() && isHan(s[end])) {
                ++end;
            }
            for (std::size_t k = i; k + 1 < end; ++k) {
                if (kFunctionCharacters.find(s[k]) == std::u32string_view::npos &&
                    kFunctionCharacters.find(s[k + 1]) == std::u32string_view::npos) {
                    add(encode(std::u32string_view(s).substr(k, 2)));
                }
            }
        } else {
            end = i + 1;
        }
        // `end` is past `i` in all three branches, so the walk moves on even when a run yields no
        // keyword.
        i = end;
    }
    return keywords;
}

std::vector<Hit> retrieve(Storage& storage, const std::string& question,
                          const std::optional<std::string>& currentMeeting)
{
    const std::vector<std::string> keywords = questionKeywords(question);
    if (keywords.empty()) {
        return {};
    }
    // Keywords hold Latin letters in lower case only, so passages need lower-casing to match them;
    // when no keyword has a letter, that copy is spared.
    const bool anyLatin = std::any_of(keywords.begin(), keywords.end(), [](const std::string& k) {
        return std::any_of(k.begin(), k.end(), [](char c) { return (c >= 'a' && c <= 'z'); });
    });

    std::unordered_map<std::string, MeetingInfo> meetings;
    {
        SqlStatement s(storage, "SELECT id, title, started_at FROM meetings");
        while (s.step()) {
            meetings.emplace(s.text(0), MeetingInfo{s.text(1), s.integer(2)});
        }
    }
    // Passages keep a pointer to their meeting's id in `meetings`, which no longer changes.
    std::vector<Passage> passages;
    // Null for a row whose meeting is not in the map; the loops below skip such rows, so the later
    // meetings.at calls find their entry.
    auto meetingKey = [&](const std::string& id) -> const std::string* {
        const auto it = meetings.find(id);
        return it == meetings.end() ? nullptr : &it->first;
    };
    {
        SqlStatement s(storage, "SELECT meeting_id, text, start_ms, end_ms FROM segments ORDER BY rowid");
        std::string lastId;
        const std::string* key = nullptr;
        while (s.step()) {
            const std::string id = s.text(0);
            // The map is searched again only when the id differs from the row before.
            if (id != lastId) {
                key = meetingKey(id);
                lastId = id;
            }
            if (key != nullptr) {
                passages.push_back(Passage{key, s.text(1), "transcript", s.integer(2), s.integer(3)});
            }
        }
    }
    {
        SqlStatement s(storage, "SELECT meeting_id, content FROM notes");
        while (s.step()) {
            if (const std::string* key = meetingKey(s.text(0))) {
                addNoteLines(passages, key, s.text(1));
            }
        }
    }
    {
        SqlStatement s(storage, "SELECT meeting_id, text FROM materials ORDER BY meeting_id, seq");
        while (s.step()) {
            if (const std::string* key = meetingKey(s.text(0))) {
                addMaterialChunks(passages, key, s.text(1));
            }
        }
    }

    // A quarter of the keywords, rounded down but at least one: 3 keywords need 1 match, 8 need 2
    // and 24 need 6.
    const int needed = std::max<int>(1, static_cast<int>(keywords.size()) / 4);
    std::vector<Scored> scored;
    for (std::size_t i = 0; i < passages.size(); ++i) {
        const Passage& p = passages[i];
        const std::string lowered = anyLatin ? lowerAscii(p.text) : std::string();
        const std::string& haystack = anyLatin ? lowered : p.text;
        int found = 0;
        for (const std::string& keyword : keywords) {
            // A keyword counts once however often it occurs, and it may match inside a longer
            // word.
            found += haystack.find(keyword) != std::string::npos ? 1 : 0;
        }
        if (found >= needed) {
            scored.push_back(Scored{i, found, currentMeeting && *p.meetingId == *currentMeeting,
                                    meetings.at(*p.meetingId).startedAt});
        }
    }
    // A passage of the current meeting goes ahead of others even with fewer keywords; then more
    // keywords win, then the later meeting. The stable sort leaves ties in loading order:
    // transcripts, notes, materials.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.current != b.current) {
            return a.current;
        }
        if (a.found != b.found) {
            return a.found > b.found;
        }
        return a.meetingStart > b.meetingStart;
    });

    std::vector<Hit> hits;
    std::unordered_map<std::string, std::size_t> perMeeting;
    for (const Scored& s : scored) {
        if (hits.size() == kMaxHits) {
            break;
        }
        const Passage& p = passages[s.passage];
        std::size_t& taken = perMeeting[*p.meetingId];
        // Keywords were matched against the whole passage, so the excerpt need not show them.
        // Duplicates are judged by excerpt: two passages of one meeting that differ only beyond
        // the cut give one hit.
        const std::string excerpt = cut(trim(oneLine(p.text)), kExcerptLength);
        // With three hits per meeting and five in all, a full list draws on at least two meetings,
        // even when a current meeting is given.
        if (taken == kMaxHitsPerMeeting || std::any_of(hits.begin(), hits.end(), [&](const Hit& h) {
                return h.meetingId == *p.meetingId && h.text == excerpt;
            })) {
            continue;
        }
        ++taken;
        const MeetingInfo& meeting = meetings.at(*p.meetingId);
        hits.push_back(Hit{*p.meetingId, meeting.title.empty() ? std::string("无标题会议") : meeting.title,
                           excerpt, meeting.startedAt,
                           std::round(1000.0 * s.found / double(keywords.size())) / 1000.0, p.sourceType,
                           p.startMs, p.endMs});
    }
    return hits;
}

std::string hitsJson(const std::vector<Hit>& hits)
{
    std::string out = "[";
    for (std::size_t i = 0; i < hits.size(); ++i) {
        out += (i == 0 ? "" : ",") + hitObject(hits[i], true);
    }
    return out + "]";
}

// Spoils the first element and leaves the rest valid; an empty list gets a blank element, so that
// there is still one to fail.
std::string invalidHitsJson(const std::vector<Hit>& hits)
{
    std::string out = "[";
    if (hits.empty()) {
        return out + hitObject(Hit{"", "", "", 0, 0, "transcript", std::nullopt, std::nullopt}, false) + "]";
    }
    for (std::size_t i = 0; i < hits.size(); ++i) {
        out += (i == 0 ? "" : ",") + hitObject(hits[i], i != 0);
    }
    return out + "]";
}

// The opening names the title of the best hit and, if there are several distinct titles, their
// number. Without hits the answer is a fixed text in three pieces.
std::vector<std::string> answerPieces(const std::vector<Hit>& hits)
{
    std::vector<std::string> pieces;
    if (hits.empty()) {
        pieces = {"没有在会议记录中找到与这个问题直接相关的内容。", "\n\n可以换一些关键词再问，",
                  "或者进入具体的会议后针对那场会议提问。"};
    } else {
        std::vector<std::string> titles;
        for (const Hit& hit : hits) {
            if (std::find(titles.begin(), titles.end(), hit.meetingTitle) == titles.end()) {
                titles.push_back(hit.meetingTitle);
            }
        }
        pieces.push_back(
            "根据「" + titles.front() + "」" +
            (titles.size() > 1 ? "等 " + std::to_string(titles.size()) + " 场会议" : std::string()) +
            "的记录，相关内容如下：");
        for (std::size_t i = 0; i < hits.size() && i < kPointsInAnswer; ++i) {
            // Numbered from 1 in list order, so [2] is the second element of the hits JSON.
            pieces.push_back("\n\n- " + hits[i].text + " [" + std::to_string(i + 1) + "]");
        }
        pieces.push_back("\n\n以上内容整理自会议记录，如需更多细节可以继续追问。");
    }
    for (std::string& piece : pieces) {
        if (isMarkerShaped(piece)) {
            // The marker test looks at the very first character, so a leading space is enough to
            // make the piece plain text.
            piece.insert(0, " ");
        }
    }
    return pieces;
}

// The two fixed markers must match exactly. The hits and error forms count only as a single line
// that ends in a bracket, so "[ERROR: x" without one is answer text.
bool isMarkerShaped(const std::string& frame)
{
    const bool oneLine = frame.find('\n') == std::string::npos;
    return frame == "[DONE]" || frame == "[THINKING]" ||
           (oneLine && frame.ends_with("]") &&
            (startsWith(frame, "[HITS: ") || startsWith(frame, "[ERROR: ")));
}

// A count, then five fields per hit; stored answers keep this order, so a reader must take the
// fields in the same sequence. Hits without times are written with 0 for both.
Blob citationsBlob(const std::vector<Hit>& hits)
{
    HeapWriter writer;
    writer->putCount(hits.size());
    for (const Hit& hit : hits) {
        writer->putText(hit.meetingId);
        writer->putText(hit.meetingTitle);
        writer->putI64(hit.startMs.value_or(0));
        writer->putI64(hit.endMs.value_or(0));
        writer->putText(hit.text);
    }
    return writer.take();
}

} // namespace norvale::qs_core
