/*
 * Keeps one state record per phone string and runs it through send and then verify, both timed by
 * the simulated clock. A lock is tested first in both, so a locked phone can neither get a new
 * code nor try one. Callers should pass the normalized number, since another spelling would get
 * its own record.
 */
#include "qs_core/sms_service.h"

#include "qs_core/function_table.h"
#include "qs_core/sim_clock.h"
#include "qs_core/sim_settings.h"

#include <sodium.h>

#include <cctype>

namespace norvale::qs_core {

SmsService& SmsService::instance()
{
    static auto* service = new SmsService;
    return *service;
}

std::string SmsService::normalizePhone(const std::string& typed)
{
    std::string digits;
    for (const char c : typed) {
        if (c == ' ' || c == '-') {
            continue;
        }
        // The cast matters because isdigit is undefined for negative char values. A leading "+86"
        // is refused here at the plus sign.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            throw CoreFailure("PHONE_INVALID", "手机号格式不正确");
        }
        digits += c;
    }
    if (digits.size() != 11 || digits[0] != '1' || digits[1] < '3') {
        throw CoreFailure("PHONE_INVALID", "手机号格式不正确");
    }
    return digits;
}

std::string SmsService::maskPhone(const std::string& phone)
{
    return phone.size() == 11 ? phone.substr(0, 3) + "****" + phone.substr(7) : std::string("****");
}

void SmsService::throwIfLocked(const PhoneState& state, std::int64_t now) const
{
    if (state.lockedUntil > now) {
        throw CoreFailure("LOGIN_LOCKED", "尝试次数过多，请 15 分钟后再试");
    }
}

std::int64_t SmsService::send(const std::string& phone)
{
    const std::int64_t now = SimClock::instance().nowMs();
    PhoneState& state = m_phones[phone];
    throwIfLocked(state, now);
    if (state.lastSentAt >= 0 && now - state.lastSentAt < kResendIntervalMs) {
        // Rounds up so that waiting the stated time is enough: 15,500 ms after a send, 44,500 ms
        // remain and the message says 45.
        const std::int64_t wait = (kResendIntervalMs - (now - state.lastSentAt) + 999) / 1000;
        throw CoreFailure("RATE_LIMITED", "发送过于频繁，请 " + std::to_string(wait) + " 秒后再试");
    }
    const std::int64_t validity = sim_settings::smsCodeValiditySeconds();
    state.lastSentAt = now;
    state.codeSentAt = now;
    // The validity is fixed at sending; a later change of the setting affects only later codes.
    state.codeValidMs = validity * 1000;
    state.wrongCodes = 0;
    return validity;
}

void SmsService::verify(const std::string& phone, const std::string& code)
{
    const std::int64_t now = SimClock::instance().nowMs();
    PhoneState& state = m_phones[phone];
    throwIfLocked(state, now);
    // An unknown phone has just been given a default record with codeSentAt -1, so it ends here
    // too. A 300-second code sent at 0 is already expired at 300,000.
    if (state.codeSentAt < 0 || now - state.codeSentAt >= state.codeValidMs) {
        state.codeSentAt = -1;
        throw CoreFailure("CODE_EXPIRED", "验证码已过期，请重新获取");
    }
    const std::string accepted = sim_settings::acceptedSmsCode();
    // sodium_memcmp needs equal lengths and takes the same time wherever the bytes differ.
    const bool matches =
        code.size() == accepted.size() && sodium_memcmp(code.data(), accepted.data(), code.size()) == 0;
    if (!matches) {
        if (++state.wrongCodes >= kMaxWrongCodes) {
            // The fifth wrong code also discards the waiting one, so a new code must be sent after
            // the lock ends.
            state.codeSentAt = -1;
            state.lockedUntil = now + kLockMs;
            throw CoreFailure("LOGIN_LOCKED", "尝试次数过多，请 15 分钟后再试");
        }
        throw CoreFailure("CODE_INVALID", "验证码错误");
    }
    state.codeSentAt = -1;
    state.wrongCodes = 0;
}

} // namespace norvale::qs_core
