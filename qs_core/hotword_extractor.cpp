#include "qs_core/hotword_extractor.h"

#include "qs_core/review_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

namespace norvale::qs_core {

namespace {

using CodePoints = std::u32string;

CodePoints decode(const std::string& text)
{
    CodePoints out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

using review_text::encode;

bool isHan(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

bool isTermCharacter(char32_t c)
{
    return c < 0x80 && (std::isalnum(static_cast<int>(c)) != 0 || c == '+' || c == '#' || c == '.' ||
                        c == '-' || c == '_');
}

// Chinese words too common to be worth a phrase table.
const std::set<std::string>& commonWords()
{
    static const std::set<std::string> words = {"我们", "你们", "他们", "这个", "那个", "一下", "一个",
                                                "没有", "可以", "就是", "还是", "因为", "所以", "如果",
                                                "但是", "然后", "已经", "现在", "大家", "今天", "这里",
                                                "时候", "什么", "怎么", "需要", "进行"};
    return words;
}

struct Candidate {
    int count = 0;
    std::size_t first = 0;
};

class Tally {
public:
    void add(const std::string& term, std::size_t at)
    {
        auto [it, inserted] = m_terms.try_emplace(term, Candidate{0, at});
        ++it->second.count;
    }
    const std::map<std::string, Candidate>& terms() const { return m_terms; }

private:
    std::map<std::string, Candidate> m_terms;
};

void latinTerms(const CodePoints& text, Tally& tally)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isTermCharacter(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isTermCharacter(text[end])) {
            ++end;
        }
        std::size_t begin = i;
        while (begin < end && !std::isalnum(static_cast<int>(text[begin]))) {
            ++begin;
        }
        std::size_t last = end;
        while (last > begin &&
               std::string(".-_").find(static_cast<char>(text[last - 1])) != std::string::npos) {
            --last;
        }
        const CodePoints term = text.substr(begin, last - begin);
        const bool hasLetter =
            std::any_of(term.begin(), term.end(), [](char32_t c) { return std::isalpha(int(c)); });
        if (term.size() >= 2 && term.size() <= 20 && hasLetter) {
            tally.add(encode(term), begin);
        }
        i = end;
    }
}

void quotedTerms(const CodePoints& text, Tally& tally)
{
    static constexpr std::array<std::pair<char32_t, char32_t>, 4> kQuotes = {
        {{U'「', U'」'}, {U'《', U'》'}, {U'“', U'”'}, {U'"', U'"'}}};
    for (const auto& [open, close] : kQuotes) {
        std::size_t at = 0;
        while ((at = text.find(open, at)) != CodePoints::npos) {
            const std::size_t end = text.find(close, at + 1);
            if (end == CodePoints::npos) {
                break;
            }
            const std::size_t length = end - at - 1;
            if (length >= 2 && length <= 12) {
                const CodePoints inside = text.substr(at + 1, length);
                if (inside.find(U'\n') == CodePoints::npos) {
                    tally.add(encode(inside), at);
                }
            }
            at = end + 1;
        }
    }
}

// A phrase of two to four Han characters as one number: every Han character is below 0x10000, so
// each takes 16 bits, and the leading character is never 0, so phrases of different lengths differ.
using GramKey = std::uint64_t;

GramKey gramKey(const CodePoints& text, std::size_t at, std::size_t length)
{
    GramKey key = 0;
    for (std::size_t k = 0; k < length; ++k) {
        key = (key << 16) | static_cast<GramKey>(text[at + k]);
    }
    return key;
}

// The phrases of a text with their counts: an open-addressing table of 16-byte slots, as a text of
// a few MiB holds a few million of them. Places fit 32 bits: a call's arguments stay below 2 GiB.
class GramTable {
public:
    struct Slot {
        GramKey key = 0; // 0: empty
        std::uint32_t first = 0;
        std::uint32_t count : 31 = 0;
        std::uint32_t covered : 1 = 0;
    };

    // The phrase's slot, made with its first place when it is new.
    Slot& add(GramKey key, std::size_t first)
    {
        if ((m_used + 1) * 2 > m_slots.size()) {
            grow();
        }
        Slot& slot = probe(key);
        if (slot.key == 0) {
            slot.key = key;
            slot.first = static_cast<std::uint32_t>(first);
            ++m_used;
        }
        return slot;
    }

    Slot* find(GramKey key)
    {
        Slot& slot = probe(key);
        return slot.key == 0 ? nullptr : &slot;
    }

    std::vector<Slot>& slots() { return m_slots; }

private:
    Slot& probe(GramKey key)
    {
        const std::size_t mask = m_slots.size() - 1;
        GramKey mixed = key ^ (key >> 33);
        mixed *= 0xff51afd7ed558ccdULL;
        mixed ^= mixed >> 33;
        std::size_t at = static_cast<std::size_t>(mixed) & mask;
        while (m_slots[at].key != 0 && m_slots[at].key != key) {
            at = (at + 1) & mask;
        }
        return m_slots[at];
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.key != 0) {
                probe(slot.key) = slot;
            }
        }
    }

    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    std::size_t m_used = 0;
};

// A term for the ranking: a Latin or quoted one, or a recurring phrase of the text.
struct Ranked {
    int count = 0;
    std::size_t first = 0;
    const std::string* term = nullptr; // null for a phrase: it is the text's `length` characters at `first`
    std::size_t length = 0;
};

// The common words as phrase keys.
const std::set<GramKey>& commonWordKeys()
{
    static const std::set<GramKey> keys = [] {
        std::set<GramKey> made;
        for (const std::string& word : commonWords()) {
            const CodePoints characters = decode(word);
            made.insert(gramKey(characters, 0, characters.size()));
        }
        return made;
    }();
    return keys;
}

// Chinese phrases of 2 to 4 characters that occur at least twice, without the shorter pieces of a
// longer phrase that occurs as often. A phrase that was found as a term already (quoted) adds its
// count to that term.
void addRecurringPhrases(const CodePoints& text, std::vector<Ranked>& ranked)
{
    // grams[n - 2] holds the phrases of n characters. A phrase occurs twice only where the two
    // shorter ones it begins and ends with occur twice each, so a longer one is counted only there:
    // every phrase that occurs twice or more is counted whole, and no other is needed.
    std::array<GramTable, 3> grams;
    // Whether the phrase of the length before that starts here occurs twice or more.
    std::vector<std::uint8_t> recurs(text.size());
    for (std::size_t n = 2; n <= 4; ++n) {
        GramTable& table = grams[n - 2];
        auto counted = [&](std::size_t i) {
            return n == 2 ? isHan(text[i]) && isHan(text[i + 1]) : recurs[i] != 0 && recurs[i + 1] != 0;
        };
        for (std::size_t i = 0; i + n <= text.size(); ++i) {
            if (counted(i)) {
                ++table.add(gramKey(text, i, n), i).count;
            }
        }
        std::vector<std::uint8_t> next(text.size());
        for (std::size_t i = 0; i + n <= text.size(); ++i) {
            next[i] = counted(i) && table.find(gramKey(text, i, n))->count >= 2 ? 1 : 0;
        }
        recurs.swap(next);
    }
    auto kept = [&](const GramTable::Slot& gram) {
        return gram.count >= 2 && commonWordKeys().count(gram.key) == 0;
    };
    // The pieces of a phrase are all of its shorter runs of two characters or more.
    for (std::size_t longerLength = 3; longerLength <= 4; ++longerLength) {
        for (const GramTable::Slot& longer : grams[longerLength - 2].slots()) {
            if (longer.key == 0 || !kept(longer)) {
                continue;
            }
            for (std::size_t length = 2; length < longerLength; ++length) {
                for (std::size_t at = 0; at + length <= longerLength; ++at) {
                    GramTable::Slot* piece = grams[length - 2].find(gramKey(text, longer.first + at, length));
                    if (piece != nullptr && piece->count == longer.count) {
                        piece->covered = 1;
                    }
                }
            }
        }
    }
    std::unordered_map<GramKey, std::size_t> termsThatArePhrases;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const std::string& term = *ranked[k].term;
        if (term.empty() || static_cast<unsigned char>(term.front()) < 0x80) {
            continue; // Latin
        }
        const CodePoints characters = decode(term);
        if (characters.size() >= 2 && characters.size() <= 4 &&
            std::all_of(characters.begin(), characters.end(), isHan)) {
            termsThatArePhrases.emplace(gramKey(characters, 0, characters.size()), k);
        }
    }
    for (std::size_t length = 2; length <= 4; ++length) {
        for (const GramTable::Slot& gram : grams[length - 2].slots()) {
            if (gram.key == 0 || gram.covered != 0 || !kept(gram)) {
                continue;
            }
            if (const auto term = termsThatArePhrases.find(gram.key); term != termsThatArePhrases.end()) {
                ranked[term->second].count += static_cast<int>(gram.count);
            } else {
                ranked.push_back(Ranked{static_cast<int>(gram.count), gram.first, nullptr, length});
            }
        }
    }
}

// The context without its section headings, each replaced by a line break, in one pass.
std::string withoutHeadings(const std::string& context)
{
    static const std::array<std::string, 2> kHeadings = {"【术语】", "【参会人】"};
    std::string cleaned;
    cleaned.reserve(context.size());
    for (std::size_t at = 0; at < context.size();) {
        const auto heading = std::find_if(kHeadings.begin(), kHeadings.end(), [&](const std::string& h) {
            return context.compare(at, h.size(), h) == 0;
        });
        if (heading != kHeadings.end()) {
            cleaned += '\n';
            at += heading->size();
        } else {
            cleaned += context[at++];
        }
    }
    return cleaned;
}

} // namespace

std::vector<wire::Hotword> extractHotwords(const std::string& context, bool deep)
{
    const CodePoints text = decode(withoutHeadings(context));
    Tally tally;
    latinTerms(text, tally);
    quotedTerms(text, tally);
    std::vector<Ranked> ranked;
    ranked.reserve(tally.terms().size());
    for (const auto& [term, candidate] : tally.terms()) {
        ranked.push_back(Ranked{candidate.count, candidate.first, &term, 0});
    }
    if (deep) {
        addRecurringPhrases(text, ranked);
    }
    // Only the first few are wanted. No two terms share both their count and their first place, so
    // the order is the same however it is found.
    const auto wanted =
        ranked.begin() + static_cast<std::ptrdiff_t>(std::min(kMaxExtractedHotwords, ranked.size()));
    std::partial_sort(ranked.begin(), wanted, ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.count != b.count ? a.count > b.count : a.first < b.first;
    });
    std::vector<wire::Hotword> hotwords;
    for (auto it = ranked.begin(); it != wanted; ++it) {
        std::string term = it->term != nullptr ? *it->term : encode(text.substr(it->first, it->length));
        hotwords.push_back(wire::Hotword{std::move(term), std::min(5, 1 + it->count)});
    }
    return hotwords;
}

} // namespace norvale::qs_core
