#pragma once

// Small text helpers of meeting review: UTF-8 to code points and back, trimming, cutting to a number
// of code points, and the user's local calendar date of a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvale::qs_core::review_text {

// Code points of a UTF-8 text; a malformed byte becomes U+FFFD.
std::u32string decode(std::string_view utf8);
std::string encode(std::u32string_view text);
void append(std::string& out, char32_t c);

// Without white space (ASCII and the ideographic space) at both ends.
std::string trim(std::string_view text);
// A meeting title as the app stores one: without controls, bidi marks, overrides and isolates or
// U+FEFF anywhere, then without any Unicode white space at both ends (no-break and wide spaces too).
std::string titleText(std::string_view typed);
// The first `count` code points, with "…" added when something was cut.
std::string cut(std::string_view text, std::size_t count, bool ellipsis = true);
std::size_t codePoints(std::string_view text);
// Line breaks and tabs become spaces, so that the text fits on one line.
std::string oneLine(std::string_view text);

// The lines of a minutes text that say something: trimmed, without empty lines and headings, a
// leading list mark ("- [ ] ", "- [x] ", "- ", "* ") taken off.
std::vector<std::string> minutesTextLines(std::string_view markdown);

// Whether the text holds a letter of a right-to-left script (Hebrew, Arabic, Syriac, Thaana, NKo
// and their presentation forms).
bool hasRightToLeft(std::string_view text);
// The text between U+2068 and U+2069, so it keeps its own direction beside other text.
std::string isolated(std::string_view text);

bool contains(std::string_view text, std::string_view part);
bool startsWith(std::string_view text, std::string_view prefix);

// A day of the calendar.
struct CivilDate {
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    bool operator==(const CivilDate&) const = default;
    auto operator<=>(const CivilDate&) const = default;
};

// The local calendar date of a time in milliseconds since the Unix epoch.
CivilDate localDateOf(std::int64_t epochMs);
// Whether year, month and day name a real day.
bool isRealDate(int year, unsigned month, unsigned day);
CivilDate addDays(CivilDate date, int days);
// 1 for Monday .. 7 for Sunday.
unsigned isoWeekday(CivilDate date);
// "2025-3-5": no leading zeros.
std::string formatDate(CivilDate date);

} // namespace norvale::qs_core::review_text
