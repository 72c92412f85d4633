#pragma once

// The simulated language model of meeting review: minutes as Markdown from a meeting's final
// segments, by a fixed template (README.md shows it), the action items found in the segments, the
// deadline a line names, and the items of a minutes text the user edited. Everything here is
// deterministic: the same segments, names, date and style give the same minutes.

#include "qs_core/review_text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

// The styles of the minutes, in the wire order of SummaryStyle.
enum class NoteStyle : std::int32_t { detailed, actionItems };
inline constexpr std::int32_t kNoteStyleCount = 2;
const char* noteStyleName(NoteStyle style);

// The most items one minutes text lists.
inline constexpr std::size_t kMaxActionItems = 50;

struct NoteLine {
    std::int32_t speaker = 0; // -1: unknown
    std::string text;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
};

struct ActionItemRow {
    std::string text;
    std::string owner;
    std::string due;      // a date as "2025-3-5", or "待定"
    std::string priority; // "高", "中" or "低"
    bool done = false;
    std::int64_t createdAt = 0; // ms since the epoch
};

struct NoteInput {
    std::vector<NoteLine> lines;                // the finals in meeting order
    std::map<std::int32_t, std::string> labels; // speaker -> label given by the user
    std::int64_t meetingStart = 0;              // ms since the epoch
};

struct WrittenNote {
    std::string markdown;
    std::string preview; // one line for the meetings list
    std::string title;   // a title from the content, for a meeting that has none
    std::vector<ActionItemRow> items;
};

WrittenNote writeNote(const NoteInput& input, NoteStyle style);

// "发言人 <speaker + 1>" unless the speaker has a label; "未知发言人" for speaker -1.
std::string speakerName(std::int32_t speaker, const std::optional<std::string>& label);

// The deadline a line names, counted from `base` (the meeting's date): a date such as 2025-3-5 or
// 3月5日, a weekday (周三, 下周一, 上周五), 今天/明天/后天/昨天/前天, or a day of the month (20号). A day
// followed by 前/之前/以前/为止 wins over one that is not; otherwise the first one named.
std::optional<review_text::CivilDate> dueDateIn(const std::string& line, review_text::CivilDate base);
// The deadline as the minutes write it: "2025-3-5" for a day with its year, "3月5日" for a day named
// by month and day only (the reader places the year), "待定" for none.
std::string dueTextIn(const std::string& line, review_text::CivilDate base);

// The items under the "待办" heading of a minutes text: list lines, with the fields the template
// writes in a closing "（负责人：…；截止：…；优先级：…）" (missing ones: no owner, "待定", "中");
// "- [x]" marks a done item.
std::vector<ActionItemRow> itemsFromMarkdown(const std::string& markdown);

} // namespace norvale::qs_core
