/*
 * Makes random ids and content digests with libsodium and spells both in hex through hexOf. The
 * functions that call the library run ensureSodium first, so their callers need no set-up; the
 * check of a UUID works on the text alone.
 */
#include "qs_core/ids.h"

#include <sodium.h>

#include <array>
#include <cctype>
#include <stdexcept>

namespace norvale::qs_core {

namespace {

void ensureSodium()
{
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure, so both
    // non-negative results pass. The outcome is kept: after a failure each later call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

} // namespace

std::string hexOf(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string newUuidV4()
{
    ensureSodium();
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // Sets the bits that the format fixes: 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    const std::string h = hexOf(bytes);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

bool isUuidV4(std::string_view text)
{
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    // Characters 14 and 19 open the third and fourth groups, where newUuidV4 puts the fixed bits.
    const char variant = static_cast<char>(std::tolower(static_cast<unsigned char>(text[19])));
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

std::string digestHex(std::span<const std::uint8_t> bytes)
{
    ensureSodium();
    std::array<std::uint8_t, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    return hexOf(digest);
}

std::string digestHex(std::string_view text)
{
    return digestHex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace norvale::qs_core
