/*
 * Composes minutes in Markdown from transcript lines by fixed word lists and patterns, and reads
 * action items back out of such Markdown. writeNote passes over the lines for items, for the
 * topic, for each speaker's points and for the length, then joins the sections in the order the
 * style asks for. Due days come from dueDayIn, which decodes a line to UTF-32 so that positions
 * count characters, and tries the date matchers from left to right against the meeting's local
 * date. itemLine and itemsFromMarkdown share one text format and must change together.
 */
#include "qs_core/note_writer.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace norvale::qs_core {

namespace {

using namespace review_text;

// A line is an action item when it is no question and holds one of these.
constexpr std::array<std::string_view, 12> kItemMarkers = {
    "我来", "我会", "我先", "我把", "我负责", "我今天", "我明天", "我这周", "由我", "跟进", "待办", "TODO"};
// Tested before the high words, so a line holding both, such as 不急 and 尽快, is low.
constexpr std::array<std::string_view, 5> kLowPriority = {"优先级低", "低优先级", "不急", "不着急", "有空再"};
// High when the line, or the request it answers (another speaker's line just before), says so.
constexpr std::array<std::string_view, 8> kHighPriority = {
    "优先级比较高", "优先级很高", "优先级高", "高优先级", "紧急", "尽快", "马上", "立刻"};
// Openings that say nothing about the subject.
constexpr std::array<std::string_view, 12> kGreetings = {
    "大家好", "各位好", "你好", "您好", "好的", "好", "嗯", "那个", "早上好", "下午好", "各位", "喂"};
// Longer openings stand before their own beginnings, as topicOf strips the first that fits.
// 今天我们讨论预算 becomes 讨论预算; with 今天 in front it would become 我们讨论预算.
constexpr std::array<std::string_view, 6> kTopicOpenings = {"今天我们", "我们开始", "我们来",
                                                            "今天",     "我们",     "开始"};

constexpr std::size_t kPointsDetailed = 8;
constexpr std::size_t kPointsActionItems = 3;
constexpr std::size_t kPointLength = 80;
constexpr std::size_t kTitleLength = 20;
constexpr std::size_t kPreviewLength = 60;
// In code points; the least length of a speaker's point and of a topic clause alike.
constexpr std::size_t kShortestPoint = 4;

template <std::size_t N> bool containsAny(std::string_view text, const std::array<std::string_view, N>& words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(text, w); });
}

// Just the end of the line counts: 我来可以吗？ is a question and so no action item, while 可以吗？我来 is not
// a question.
bool isQuestion(std::string_view text)
{
    const std::string trimmed = trim(text);
    return trimmed.ends_with("？") || trimmed.ends_with("?");
}

bool isActionItem(std::string_view text)
{
    return !isQuestion(text) && containsAny(text, kItemMarkers);
}

// Low is taken from the line itself and not from the request before it; high may come from either.
// Without any of the words the priority is 中.
std::string priorityOf(std::string_view line, std::string_view previous)
{
    if (containsAny(line, kLowPriority)) {
        return "低";
    }
    if (containsAny(line, kHighPriority) || containsAny(previous, kHighPriority)) {
        return "高";
    }
    return "中";
}

// ---- deadlines ----

bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// The value is the position in the list plus one, so 一 gives 1 and 九 gives 9. 0 means no digit,
// which callers rely on; 十 is not in the list.
int chineseDigit(char32_t c)
{
    constexpr std::u32string_view digits = U"一二三四五六七八九";
    const auto at = digits.find(c);
    return at == std::u32string_view::npos ? 0 : int(at) + 1;
}

// end is the index just past the number, where the caller looks for the unit.
struct Number {
    unsigned value = 0;
    std::size_t end = 0;
};

// 1 or 2 ASCII digits not inside a longer run of digits.
std::optional<Number> arabicAt(const std::u32string& s, std::size_t i)
{
    // The look back makes a match start at the first digit of a run: in 2025 nothing is read at
    // the second digit. A leading zero is fine, so 05 gives 5.
    if (i >= s.size() || !isDigit(s[i]) || (i > 0 && isDigit(s[i - 1]))) {
        return std::nullopt;
    }
    std::size_t end = i;
    unsigned value = 0;
    while (end < s.size() && isDigit(s[end])) {
        value = value * 10 + unsigned(s[end] - U'0');
        ++end;
    }
    if (end - i > 2) {
        return std::nullopt;
    }
    return Number{value, end};
}

// 一 .. 九, 十, 十一 .. 十九, 二十 .. 三十九.
std::optional<Number> chineseAt(const std::u32string& s, std::size_t i)
{
    if (i >= s.size()) {
        return std::nullopt;
    }
    std::size_t at = i;
    unsigned value = 0;
    // 三十一 is read as tens = 3, value 30 and at moved past 十, then 一 adds 1 to make 31. A digit
    // without 十 after it falls through to the last digit branch and stands alone.
    if (const int tens = chineseDigit(s[at]); tens != 0 && at + 1 < s.size() && s[at + 1] == U'十') {
        value = unsigned(tens) * 10;
        at += 2;
    } else if (s[at] == U'十') {
        value = 10;
        at += 1;
    } else if (const int ones = chineseDigit(s[at]); ones != 0) {
        return Number{unsigned(ones), at + 1};
    } else {
        return std::nullopt;
    }
    if (at < s.size()) {
        if (const int ones = chineseDigit(s[at]); ones != 0) {
            value += unsigned(ones);
            ++at;
        }
    }
    return Number{value, at};
}

std::optional<Number> numberAt(const std::u32string& s, std::size_t i)
{
    if (auto n = arabicAt(s, i)) {
        return n;
    }
    return chineseAt(s, i);
}

// i may equal s.size(), which simply does not match, but must not go beyond it: compare would
// throw std::out_of_range.
bool at(const std::u32string& s, std::size_t i, std::u32string_view word)
{
    return s.compare(i, word.size(), word) == 0;
}

// end is the index just past the matched text. dueDayIn looks there for a word like 前 and goes on
// from there with its search.
struct DayMatch {
    std::size_t end = 0;
    CivilDate date;
    bool monthAndDay = false; // named as 3月5日, without a year
};

// 2025-3-5, 2025/03/05, 2025年3月5日.
std::optional<DayMatch> explicitDateAt(const std::u32string& s, std::size_t i)
{
    if (i + 4 > s.size() || (i > 0 && isDigit(s[i - 1]))) {
        return std::nullopt;
    }
    int year = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        if (!isDigit(s[k])) {
            return std::nullopt;
        }
        year = year * 10 + int(s[k] - U'0');
    }
    std::size_t pos = i + 4;
    auto separator = [&](std::u32string_view allowed) {
        if (pos < s.size() && allowed.find(s[pos]) != std::u32string_view::npos) {
            ++pos;
            return true;
        }
        return false;
    };
    if (!separator(U"-/年")) {
        return std::nullopt;
    }
    const auto month = arabicAt(s, pos);
    if (!month) {
        return std::nullopt;
    }
    pos = month->end;
    if (!separator(U"-/月")) {
        return std::nullopt;
    }
    const auto day = arabicAt(s, pos);
    if (!day) {
        return std::nullopt;
    }
    pos = day->end;
    // The closing unit is optional, so the result is ignored. Stepping over it matters all the
    // same: in 2025年3月5日前 the match must end before 前 for isDeadline to see it.
    separator(U"日号");
    if (!isRealDate(year, month->value, day->value)) {
        return std::nullopt;
    }
    return DayMatch{pos, CivilDate{year, month->value, day->value}};
}

// 3月5日, 三月五号: in the meeting's year, or the next when that day has passed.
std::optional<DayMatch> monthDayAt(const std::u32string& s, std::size_t i, CivilDate base)
{
    const auto month = numberAt(s, i);
    if (!month || month->end >= s.size() || s[month->end] != U'月') {
        return std::nullopt;
    }
    const auto day = numberAt(s, month->end + 1);
    if (!day || day->end >= s.size() || (s[day->end] != U'日' && s[day->end] != U'号')) {
        return std::nullopt;
    }
    if (!isRealDate(base.year, month->value, day->value)) {
        return std::nullopt;
    }
    CivilDate date{base.year, month->value, day->value};
    // The meeting's own day does not count as passed. With a meeting on 2025-12-20, 1月5日 becomes
    // 2026-01-05. The date is checked again for the new year because of 29 February: said on
    // 2024-03-10, 2月29日 has no day in 2025 and gives no match.
    if (date < base) {
        if (!isRealDate(base.year + 1, month->value, day->value)) {
            return std::nullopt;
        }
        date.year = base.year + 1;
    }
    return DayMatch{day->end + 1, date, true};
}

// 周三, 星期五, 礼拜天, 下周一, 下下周二, 本周四, 这周五.
std::optional<DayMatch> weekdayAt(const std::u32string& s, std::size_t i, CivilDate base)
{
    std::size_t pos = i;
    int weeksAhead = 0; // -1: this week, whatever has passed; -2: last week
    // Only 上 is stepped over here, as the test for 周 below is shared by the other forms. 下下 has to
    // be tried before 下, which would match its first character.
    if (at(s, pos, U"上周")) {
        weeksAhead = -2;
        pos += 1;
    } else if (at(s, pos, U"下下")) {
        weeksAhead = 2;
        pos += 2;
    } else if (at(s, pos, U"下")) {
        weeksAhead = 1;
        pos += 1;
    } else if (at(s, pos, U"这") || at(s, pos, U"本")) {
        weeksAhead = -1;
        pos += 1;
    }
    if (at(s, pos, U"周")) {
        pos += 1;
    } else if (at(s, pos, U"星期") || at(s, pos, U"礼拜")) {
        pos += 2;
    } else {
        return std::nullopt;
    }
    if (pos >= s.size()) {
        return std::nullopt;
    }
    // chineseDigit can also give 8 or 9, and 0 for anything else; the range check below turns
    // these away.
    int weekday = chineseDigit(s[pos]);
    if (s[pos] == U'日' || s[pos] == U'天') {
        weekday = 7;
    } else if (s[pos] >= U'1' && s[pos] <= U'7') {
        weekday = int(s[pos] - U'0');
    }
    if (weekday < 1 || weekday > 7) {
        return std::nullopt;
    }
    const int today = int(isoWeekday(base));
    int offset = 0;
    // Weeks run from Monday. For a meeting on a Wednesday, today is 3: 周一 gives (1 - 3 + 7) % 7 =
    // 5 days on and 周三 the same day; 本周一 gives -2; 上周五 gives 5 - 3 - 7 = -5; 下周一 gives 7 - 2 + 0 =
    // 5 and 下下周一 gives 12.
    if (weeksAhead == 0) {
        offset = (weekday - today + 7) % 7; // the first such day from the meeting on
    } else if (weeksAhead == -2) {
        offset = weekday - today - 7;
    } else if (weeksAhead < 0) {
        offset = weekday - today;
    } else {
        offset = 7 * weeksAhead - (today - 1) + (weekday - 1);
    }
    return DayMatch{pos + 1, addDays(base, offset)};
}

// Words are matched at i itself and none begins with another, so their order has no effect. 大后天 is
// not taken for 后天 because the scan in dueDayIn reaches 大 first and then skips the whole match.
std::optional<DayMatch> relativeDayAt(const std::u32string& s, std::size_t i, CivilDate base)
{
    struct Word {
        std::u32string_view text;
        int days;
    };
    constexpr std::array<Word, 12> words = {{{U"大后天", 3},
                                             {U"后天", 2},
                                             {U"明天", 1},
                                             {U"明日", 1},
                                             {U"明早", 1},
                                             {U"明晚", 1},
                                             {U"今天", 0},
                                             {U"今日", 0},
                                             {U"今晚", 0},
                                             {U"当天", 0},
                                             {U"昨天", -1},
                                             {U"前天", -2}}};
    for (const Word& word : words) {
        if (at(s, i, word.text)) {
            return DayMatch{i + word.text.size(), addDays(base, word.days)};
        }
    }
    return std::nullopt;
}

// 20号, 5日, 二十号: in the meeting's month, or the next when that day has passed.
std::optional<DayMatch> dayOfMonthAt(const std::u32string& s, std::size_t i, CivilDate base)
{
    if (i > 0 && s[i - 1] == U'月') {
        return std::nullopt; // the day of a month and day that is no date (2月30日)
    }
    std::optional<Number> day = arabicAt(s, i);
    bool arabic = day.has_value();
    if (!day) {
        day = chineseAt(s, i);
    }
    if (!day || day->end >= s.size()) {
        return std::nullopt;
    }
    const char32_t unit = s[day->end];
    // 日 after a Chinese numeral is too often part of a word (统一日志).
    if (unit != U'号' && !(arabic && unit == U'日')) {
        return std::nullopt;
    }
    CivilDate date{base.year, base.month, day->value};
    // For a meeting on 2025-12-25, 20号 becomes 2026-01-20. The date is checked after this step so
    // that the check covers the month finally chosen: 30号 said on 2025-01-31 would be 30 February
    // and gives no match.
    if (date < base) {
        date = base.month == 12 ? CivilDate{base.year + 1, 1, day->value}
                                : CivilDate{base.year, base.month + 1, day->value};
    }
    if (!isRealDate(date.year, date.month, date.day)) {
        return std::nullopt;
    }
    return DayMatch{day->end + 1, date};
}

// The forms begin differently (four digits, a number before 月, a weekday prefix, a fixed word, a
// number before 号 or 日), so at most one fits at a given position.
std::optional<DayMatch> dayAt(const std::u32string& s, std::size_t i, CivilDate base)
{
    if (auto m = explicitDateAt(s, i)) {
        return m;
    }
    if (auto m = monthDayAt(s, i, base)) {
        return m;
    }
    if (auto m = weekdayAt(s, i, base)) {
        return m;
    }
    if (auto m = relativeDayAt(s, i, base)) {
        return m;
    }
    return dayOfMonthAt(s, i, base);
}

// The word must follow the day directly: 周五前 is a deadline, 周五下班前 is not. end may be the length of
// the line.
bool isDeadline(const std::u32string& s, std::size_t end)
{
    return at(s, end, U"前") || at(s, end, U"之前") || at(s, end, U"以前") || at(s, end, U"为止");
}

// ---- the minutes ----

std::string labelledName(const NoteInput& input, std::int32_t speaker)
{
    const auto it = input.labels.find(speaker);
    return speakerName(speaker, it == input.labels.end() ? std::nullopt : std::optional(it->second));
}

// The subject of the meeting: the first clause of the first lines that says more than a greeting.
std::string topicOf(const NoteInput& input)
{
    constexpr std::u32string_view stops = U"，。！？；,.!?;、：:";
    for (const NoteLine& line : input.lines) {
        const std::u32string text = decode(oneLine(line.text));
        std::size_t begin = 0;
        while (begin <= text.size()) {
            std::size_t end = begin;
            while (end < text.size() && stops.find(text[end]) == std::u32string_view::npos) {
                ++end;
            }
            std::string clause = trim(encode(std::u32string_view(text).substr(begin, end - begin)));
            // Moved on before the tests, which leave by continue. At the end of the text this
            // makes begin one more than its size and ends the loop.
            begin = end + 1;
            if (std::find(kGreetings.begin(), kGreetings.end(), clause) != kGreetings.end()) {
                continue;
            }
            for (std::string_view opening : kTopicOpenings) {
                // At least two code points must remain after the opening, otherwise it stays and a
                // shorter one may still be tried.
                if (startsWith(clause, opening) && codePoints(clause) > codePoints(opening) + 1) {
                    clause = clause.substr(opening.size());
                    break;
                }
            }
            if (codePoints(clause) >= kShortestPoint) {
                return clause;
            }
        }
    }
    return {};
}

// itemsFromMarkdown parses this form: the checkbox, the full-width brackets, the field names and
// the separators have to stay as it expects them.
std::string itemLine(const ActionItemRow& item)
{
    return std::string(item.done ? "- [x] " : "- [ ] ") + item.text + "（负责人：" + item.owner + "；截止：" +
           item.due + "；优先级：" + item.priority + "）";
}

struct SpeakerPoints {
    std::int32_t speaker = 0;
    std::vector<std::string> points;
    std::set<std::string> seen;
};

// Speakers come in the order in which they first spoke. One whose lines are all too short still
// gets an entry, with no points, so writeNote counts and names that speaker too.
std::vector<SpeakerPoints> pointsOf(const NoteInput& input, std::size_t perSpeaker)
{
    std::vector<SpeakerPoints> speakers;
    for (const NoteLine& line : input.lines) {
        auto it = std::find_if(speakers.begin(), speakers.end(),
                               [&](const SpeakerPoints& s) { return s.speaker == line.speaker; });
        if (it == speakers.end()) {
            speakers.push_back(SpeakerPoints{line.speaker, {}, {}});
            it = speakers.end() - 1;
        }
        const std::string point = cut(trim(oneLine(line.text)), kPointLength);
        // The insert into seen stands last, so a text is noted only when it is also added. The
        // shortened text is compared, so long lines that are cut to the same point count once.
        if (it->points.size() < perSpeaker && codePoints(point) >= kShortestPoint &&
            it->seen.insert(point).second) {
            it->points.push_back(point);
        }
    }
    return speakers;
}

} // namespace

// This string is what generateMinutes stores as the note's style.
const char* noteStyleName(NoteStyle style)
{
    return style == NoteStyle::detailed ? "detailed" : "actionItems";
}

// A label of nothing but blanks counts as none; any other is returned as it is, untrimmed.
// Speakers are numbered from 0 and shown from 1, so speaker 0 is 发言人 1.
std::string speakerName(std::int32_t speaker, const std::optional<std::string>& label)
{
    if (label && !trim(*label).empty()) {
        return *label;
    }
    if (speaker < 0) {
        return "未知发言人";
    }
    return "发言人 " + std::to_string(speaker + 1);
}

namespace {

// The first day marked as a deadline wins, wherever it stands; without one, the first day named is
// taken. In 明天开会，周五前交 the scan notes 明天, goes on behind it and returns 周五.
std::optional<DayMatch> dueDayIn(const std::string& line, CivilDate base)
{
    const std::u32string s = decode(line);
    std::optional<DayMatch> first;
    for (std::size_t i = 0; i < s.size();) {
        const auto match = dayAt(s, i, base);
        if (!match) {
            ++i;
            continue;
        }
        if (isDeadline(s, match->end)) {
            return match;
        }
        if (!first) {
            first = match;
        }
        i = match->end;
    }
    return first;
}

} // namespace

std::optional<CivilDate> dueDateIn(const std::string& line, CivilDate base)
{
    const auto day = dueDayIn(line, base);
    return day ? std::optional<CivilDate>(day->date) : std::nullopt;
}

// A day named by month and day is given back that way, even when it was moved to the next year:
// 3月5日 stays 3月5日. Other forms become a full date, and a line without a day gives 待定.
std::string dueTextIn(const std::string& line, CivilDate base)
{
    const auto day = dueDayIn(line, base);
    if (!day) {
        return "待定";
    }
    if (day->monthAndDay) {
        return std::to_string(day->date.month) + "月" + std::to_string(day->date.day) + "日";
    }
    return formatDate(day->date);
}

WrittenNote writeNote(const NoteInput& input, NoteStyle style)
{
    WrittenNote note;
    // Words such as 明天 are reckoned from the local day on which the meeting started, not from the
    // day the minutes are written.
    const CivilDate base = localDateOf(input.meetingStart);

    // Action items, in the order they were said. Another speaker's line just before is the request
    // the item answers.
    std::string request;
    std::optional<std::int32_t> previousSpeaker;
    for (const NoteLine& line : input.lines) {
        const std::string text = trim(oneLine(line.text));
        // Once the limit is reached further items are left out. When the line before is by the
        // same speaker it is no request, so an empty text goes to priorityOf instead.
        if (note.items.size() < kMaxActionItems && isActionItem(text)) {
            note.items.push_back(
                ActionItemRow{text, labelledName(input, line.speaker), dueTextIn(text, base),
                              priorityOf(text, previousSpeaker == line.speaker ? "" : request), false,
                              input.meetingStart + line.startMs});
        }
        // Updated for each line, item or not, so that request is always the line directly before
        // the current one.
        request = text;
        previousSpeaker = line.speaker;
    }

    const std::string topic = topicOf(input);
    const auto speakers =
        pointsOf(input, style == NoteStyle::detailed ? kPointsDetailed : kPointsActionItems);
    std::int64_t lastEnd = 0;
    // The greatest end is sought, so the result does not depend on the last line being the one
    // that ends last.
    for (const NoteLine& line : input.lines) {
        lastEnd = std::max(lastEnd, line.endMs);
    }
    // Rounded up to whole minutes: 61,000 ms gives 120,999 / 60,000 = 2, and 60,000 ms gives 1. A
    // length of 0 is shown as 1.
    const std::int64_t minutes = std::max<std::int64_t>(1, (lastEnd + 59'999) / 60'000);

    std::string overview = "## 概览\n\n";
    if (!topic.empty()) {
        overview += "- 议题：" + topic + "\n";
    }
    std::string names;
    for (const SpeakerPoints& s : speakers) {
        names += (names.empty() ? "" : "、") + labelledName(input, s.speaker);
    }
    overview += "- 发言：共 " + std::to_string(input.lines.size()) + " 段，" +
                std::to_string(speakers.size()) + " 位发言人（" + names + "）\n";
    overview += "- 时长：约 " + std::to_string(minutes) + " 分钟\n";

    std::string items = "## 待办\n\n";
    if (style == NoteStyle::actionItems && !note.items.empty()) {
        items += "共 " + std::to_string(note.items.size()) + " 项待办，按发言顺序列出：\n\n";
    }
    for (const ActionItemRow& item : note.items) {
        items += itemLine(item) + "\n";
    }
    if (note.items.empty()) {
        items += "- 暂无待办\n";
    }

    // One line break suffices here, as each speaker's heading brings its own blank line.
    std::string points = "## 发言要点\n";
    for (const SpeakerPoints& s : speakers) {
        points += "\n### " + labelledName(input, s.speaker) + "\n\n";
        for (const std::string& point : s.points) {
            points += "- " + point + "\n";
        }
    }

    // Each section ends with a line break, so the one added between them makes a blank line. The
    // detailed style puts the points before the items, the other style after them.
    note.markdown = style == NoteStyle::detailed ? overview + "\n" + points + "\n" + items
                                                 : overview + "\n" + items + "\n" + points;
    // There is a title even without a topic; storeNote uses it just for a meeting that has none.
    note.title = topic.empty() ? std::string("会议纪要") : cut(topic, kTitleLength, false);
    note.preview = cut((topic.empty() ? std::string() : "议题：" + topic + " · ") + "待办 " +
                           std::to_string(note.items.size()) + " 项",
                       kPreviewLength);
    return note;
}

// Reads the list items under a heading that begins with 待办. Missing fields leave due at 待定 and
// priority at 中. The text carries no creation time, so createdAt is not set here.
std::vector<ActionItemRow> itemsFromMarkdown(const std::string& markdown)
{
    std::vector<ActionItemRow> items;
    bool inSection = false;
    std::size_t begin = 0;
    while (begin <= markdown.size()) {
        std::size_t end = markdown.find('\n', begin);
        if (end == std::string::npos) {
            end = markdown.size();
        }
        const std::string line = trim(std::string_view(markdown).substr(begin, end - begin));
        begin = end + 1;
        // A heading of any level opens or closes the section, so a subheading inside it ends it
        // unless that too begins with 待办.
        if (startsWith(line, "#")) {
            const std::string heading = trim(line.substr(line.find_first_not_of('#') == std::string::npos
                                                             ? line.size()
                                                             : line.find_first_not_of('#')));
            inSection = startsWith(heading, "待办");
            continue;
        }
        if (!inSection) {
            continue;
        }
        std::string rest;
        if (startsWith(line, "- ") || startsWith(line, "* ") || startsWith(line, "+ ")) {
            rest = line.substr(2);
        } else {
            // Numbered lists are accepted as well: for 12. the first non-digit is at 2, and the
            // text starts two characters later, after the dot and the blank.
            const std::size_t digits = line.find_first_not_of("0123456789");
            if (digits == 0 || digits == std::string::npos || line.compare(digits, 2, ". ") != 0) {
                continue;
            }
            rest = line.substr(digits + 2);
        }
        ActionItemRow item;
        item.due = "待定";
        item.priority = "中";
        if (startsWith(rest, "[ ]")) {
            rest = rest.substr(3);
        } else if (startsWith(rest, "[x]") || startsWith(rest, "[X]")) {
            item.done = true;
            rest = rest.substr(3);
        }
        rest = trim(rest);
        // The closing field block, when it holds one of the template's fields.
        for (const auto& [open, close] : {std::pair{"（", "）"}, std::pair{"(", ")"}}) {
            const std::size_t at = rest.rfind(open);
            if (at == std::string::npos || !rest.ends_with(close)) {
                continue;
            }
            const std::string block = rest.substr(at + std::string_view(open).size(),
                                                  rest.size() - at - std::string_view(open).size() -
                                                      std::string_view(close).size());
            // Brackets without a field name belong to the item's text, as in 修改合同（草案）, and stay in
            // it.
            if (!contains(block, "负责人") && !contains(block, "截止") && !contains(block, "优先级")) {
                continue;
            }
            // Both kinds of semicolon may separate the fields; turning the full-width one into
            // ASCII leaves a single separator to split at.
            std::string fields = block;
            for (auto sep = fields.find("；"); sep != std::string::npos; sep = fields.find("；")) {
                fields.replace(sep, std::string_view("；").size(), ";");
            }
            std::size_t from = 0;
            while (from <= fields.size()) {
                std::size_t to = fields.find(';', from);
                if (to == std::string::npos) {
                    to = fields.size();
                }
                std::string field = fields.substr(from, to - from);
                from = to + 1;
                // The full-width colon is sought first so that a time in the value does no harm:
                // 截止：周五 18:00 is split after 截止. The sizes differ because the full-width colon
                // takes several bytes.
                std::size_t colon = field.find("：");
                std::size_t colonSize = std::string_view("：").size();
                if (colon == std::string::npos) {
                    colon = field.find(':');
                    colonSize = 1;
                }
                if (colon == std::string::npos) {
                    continue;
                }
                const std::string key = trim(field.substr(0, colon));
                const std::string value = trim(field.substr(colon + colonSize));
                if (key == "负责人") {
                    item.owner = value;
                } else if (key == "截止") {
                    item.due = value.empty() ? std::string("待定") : value;
                } else if (key == "优先级" && (value == "高" || value == "中" || value == "低")) {
                    item.priority = value;
                }
            }
            rest = trim(rest.substr(0, at));
            break;
        }
        // 暂无待办 is the line writeNote puts under the heading when there are no items, so it must
        // not come back as one. An entry with fields but no text is dropped too.
        if (rest.empty() || rest == "暂无待办") {
            continue;
        }
        item.text = rest;
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace norvale::qs_core
