/*
 * Maps AsrLanguage to its stored code and back through one array indexed by the enum's value, so
 * both directions rely on the same order.
 */
#include "core/records/native_enums.h"

#include <array>

namespace norvale::core {

namespace {

// Stored codes in declared order of AsrLanguage.
constexpr std::array<const char*, 6> kAsrLanguageCodes = {"zh-en", "zh", "en", "yue-en", "ko", "ja"};
// Compares lengths only: a language missing here stops the build, but two swapped codes would not.
static_assert(kAsrLanguageCodes.size() == platform::EnumTable<AsrLanguage>::entries.size());

} // namespace

QString asrLanguageCode(AsrLanguage language)
{
    // at() throws for a value outside the enum.
    return QString::fromLatin1(kAsrLanguageCodes.at(static_cast<std::size_t>(language)));
}

std::optional<AsrLanguage> asrLanguageFromCode(const QString& code)
{
    // The match is exact and case-sensitive: "zh-en" gives zhEn, "ZH-EN" gives nothing.
    for (std::size_t i = 0; i < kAsrLanguageCodes.size(); ++i) {
        if (code == QLatin1String(kAsrLanguageCodes[i])) {
            return static_cast<AsrLanguage>(i);
        }
    }
    return std::nullopt;
}

} // namespace norvale::core
