#include "qs_core/hotword_extractor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>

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

std::string encode(const CodePoints& text)
{
    std::string out;
    for (const char32_t c : text) {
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
    return out;
}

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
            const CodePoints inside = text.substr(at + 1, end - at - 1);
            if (inside.size() >= 2 && inside.size() <= 12 && inside.find(U'\n') == CodePoints::npos) {
                tally.add(encode(inside), at);
            }
            at = end + 1;
        }
    }
}

// Chinese phrases of 2 to 4 characters that occur at least twice, without the shorter pieces of a
// longer phrase that occurs as often.
void recurringPhrases(const CodePoints& text, Tally& tally)
{
    Tally grams;
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (std::size_t n = 2; n <= 4 && i + n <= text.size(); ++n) {
            const CodePoints gram = text.substr(i, n);
            if (std::all_of(gram.begin(), gram.end(), isHan)) {
                grams.add(encode(gram), i);
            }
        }
    }
    std::vector<std::pair<std::string, Candidate>> kept;
    for (const auto& [gram, candidate] : grams.terms()) {
        if (candidate.count >= 2 && commonWords().count(gram) == 0) {
            kept.emplace_back(gram, candidate);
        }
    }
    for (const auto& [gram, candidate] : kept) {
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const auto& other) {
            return other.first.size() > gram.size() && other.second.count == candidate.count &&
                   other.first.find(gram) != std::string::npos;
        });
        if (!covered) {
            for (int k = 0; k < candidate.count; ++k) {
                tally.add(gram, candidate.first);
            }
        }
    }
}

} // namespace

std::vector<wire::Hotword> extractHotwords(const std::string& context, bool deep)
{
    std::string cleaned = context;
    for (const std::string heading : {"【术语】", "【参会人】"}) {
        for (std::size_t at; (at = cleaned.find(heading)) != std::string::npos;) {
            cleaned.replace(at, heading.size(), "\n");
        }
    }
    const CodePoints text = decode(cleaned);
    Tally tally;
    latinTerms(text, tally);
    quotedTerms(text, tally);
    if (deep) {
        recurringPhrases(text, tally);
    }
    std::vector<std::pair<std::string, Candidate>> ranked(tally.terms().begin(), tally.terms().end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second.count != b.second.count ? a.second.count > b.second.count
                                                : a.second.first < b.second.first;
    });
    std::vector<wire::Hotword> hotwords;
    for (const auto& [term, candidate] : ranked) {
        if (hotwords.size() == kMaxExtractedHotwords) {
            break;
        }
        hotwords.push_back(wire::Hotword{term, std::min(5, 1 + candidate.count)});
    }
    return hotwords;
}

} // namespace norvale::qs_core
