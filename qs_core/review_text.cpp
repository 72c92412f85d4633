/*
 * Turns UTF-8 into code points and back, so that trimming, cutting and the direction test work on
 * whole characters instead of bytes. The text functions mostly follow one path: decode, choose a
 * range of code points, encode. The date functions convert CivilDate to a day count and back,
 * which leaves month lengths and leap years to std::chrono. Nothing is kept between calls; only
 * localDateOf depends on outside state, the process's time zone.
 */
#include "qs_core/review_text.h"

#include <chrono>
#include <ctime>

namespace norvale::qs_core::review_text {

namespace {

// The narrower of the two blank tests, used by trim: a no-break space, U+00A0, is not in it and
// survives there, while titleText removes it.
bool isSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u3000';
}

// The characters a title loses wherever they stand: they are invisible, or turn the text round.
bool isHiddenControl(char32_t c)
{
    // The first range includes tab and line feed, so titleText drops them instead of turning them
    // into spaces: "a", tab, "b" becomes "ab".
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Unicode white space: the separators of spaces, lines and paragraphs and the ASCII blanks.
bool isUnicodeSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Year and month must be valid. A day past the month's end runs on into the next month, so 31
// April becomes 1 May; test typed dates with isRealDate first.
std::chrono::sys_days daysOf(CivilDate date)
{
    return std::chrono::sys_days(std::chrono::year(date.year) / std::chrono::month(date.month) /
                                 std::chrono::day(date.day));
}

CivilDate dateOf(std::chrono::sys_days days)
{
    const std::chrono::year_month_day ymd(days);
    return CivilDate{int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day())};
}

} // namespace

std::u32string decode(std::string_view utf8)
{
    std::u32string out;
    // Each byte gives at most one code point, so this reserve is enough.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The lead byte gives the length and the top bits. A stray continuation byte, or a lead of
        // 0xF8 and above, matches no branch and leaves length at 0, which marks it malformed.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        }
        // The length is compared with the end of the text before any following byte is read, so a
        // sequence cut short is not read past the end.
        bool ok = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            ok = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits. For E2 80 A6 the value goes from 0x2 to 0x80
            // to 0x2026, the ellipsis.
            c = (c << 6) | (next & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Only one byte is skipped, so a good character after a broken one is kept: C3 41
            // gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// The size of c picks one to four bytes. U+3000 takes the third branch and becomes E3 80 80.
void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string encode(std::u32string_view text)
{
    std::string out;
    // Three bytes per code point is an estimate; the string still grows if many need four.
    out.reserve(text.size() * 3);
    for (const char32_t c : text) {
        append(out, c);
    }
    return out;
}

// The text passes through decode and encode, so malformed bytes come back as U+FFFD even if
// nothing is trimmed. Text made only of blanks gives an empty string.
std::string trim(std::string_view text)
{
    const std::u32string points = decode(text);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && isSpace(points[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(points[end - 1])) {
        --end;
    }
    return encode(std::u32string_view(points).substr(begin, end - begin));
}

std::string titleText(std::string_view typed)
{
    std::u32string points;
    // Hidden characters go before the ends are trimmed; in the other order, a mark in front of a
    // leading space would shield that space and leave it in the title.
    for (const char32_t c : decode(typed)) {
        if (!isHiddenControl(c)) {
            points.push_back(c);
        }
    }
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && isUnicodeSpace(points[begin])) {
        ++begin;
    }
    while (end > begin && isUnicodeSpace(points[end - 1])) {
        --end;
    }
    return encode(std::u32string_view(points).substr(begin, end - begin));
}

std::string cut(std::string_view text, std::size_t count, bool ellipsis)
{
    const std::u32string points = decode(text);
    // Text that fits is returned byte for byte, without the round trip through decode.
    if (points.size() <= count) {
        return std::string(text);
    }
    // The ellipsis comes on top of count: "abcdef" cut to 4 gives "abcd…", five code points.
    std::string out = encode(std::u32string_view(points).substr(0, count));
    if (ellipsis) {
        out += "…";
    }
    return out;
}

std::size_t codePoints(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        // Counts the bytes that are not continuation bytes (10xxxxxx), which needs no decoding. On
        // malformed text the result can differ from decode: a stray continuation byte counts 0
        // here but yields one U+FFFD there.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string oneLine(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Each character is replaced by itself, so a CR LF pair becomes two spaces.
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    // U+2028 and U+2029 separate lines too.
    for (const std::string_view separator : {std::string_view("\u2028"), std::string_view("\u2029")}) {
        // The search resumes at the space just written, so neighbouring separators are all found
        // although the text shrinks by two bytes each time.
        for (auto at = out.find(separator); at != std::string::npos; at = out.find(separator, at)) {
            out.replace(at, separator.size(), " ");
        }
    }
    return out;
}

bool hasRightToLeft(std::string_view text)
{
    for (const char32_t c : decode(text)) {
        // Whole ranges are tested, so digits and marks inside them count as well as letters.
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF)) {
            return true;
        }
    }
    return false;
}

std::string isolated(std::string_view text)
{
    // Cut a text before isolating it; cutting afterwards can remove the closing U+2069 and let the
    // isolation run on.
    return "\u2068" + std::string(text) + "\u2069";
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal. An empty prefix always matches.
    return text.substr(0, prefix.size()) == prefix;
}

CivilDate localDateOf(std::int64_t epochMs)
{
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    // Writes into the local struct, not the static buffer that localtime shares. Years count from
    // 1900 and months from 0, so 125 and 2 mean March 2025.
    localtime_r(&seconds, &local);
    return CivilDate{local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)};
}

// Knows leap years: 29 February is real in 2024 and not in 2025.
bool isRealDate(int year, unsigned month, unsigned day)
{
    return std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month),
                                       std::chrono::day(day))
        .ok();
}

// Negative days go back. 2024-2-28 plus 2 gives 2024-3-1, because that February has 29 days.
CivilDate addDays(CivilDate date, int days)
{
    return dateOf(daysOf(date) + std::chrono::days(days));
}

unsigned isoWeekday(CivilDate date)
{
    return std::chrono::weekday(daysOf(date)).iso_encoding();
}

// For display, not for sorting: as text, "2025-10-1" comes before "2025-3-5".
std::string formatDate(CivilDate date)
{
    return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" + std::to_string(date.day);
}

std::vector<std::string> minutesTextLines(std::string_view markdown)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < markdown.size()) {
        std::size_t end = markdown.find('\n', begin);
        if (end == std::string_view::npos) {
            end = markdown.size();
        }
        // Trimming also removes the CR of a CR LF line end.
        std::string line = trim(markdown.substr(begin, end - begin));
        // Moved on before the continue below, or a blank line or heading would be read for ever.
        begin = end + 1;
        if (line.empty() || startsWith(line, "#")) {
            continue;
        }
        // The longer marks come first because "- [ ] Call" also starts with "- "; tried first,
        // that would leave "[ ] Call". Only one mark is taken off, so "- - x" becomes "- x".
        for (const char* mark : {"- [ ] ", "- [x] ", "- ", "* "}) {
            if (startsWith(line, mark)) {
                line = line.substr(std::string_view(mark).size());
                break;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace norvale::qs_core::review_text
