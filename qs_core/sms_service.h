#pragma once

// The simulated sign-in service: it "sends" a one-time code to a mainland mobile number and checks
// the code at sign-in. The code it accepts is the setting QS_CORE_SMS_CODE; what it remembers per
// phone (when a code was sent, wrong attempts, a lock) lives in memory only, like a remote service's
// state, and never holds the code itself. All times are simulated (SimClock). Core thread only.

#include <cstdint>
#include <map>
#include <string>

namespace norvale::qs_core {

class SmsService {
public:
    static constexpr std::int64_t kResendIntervalMs = 60'000;
    static constexpr int kMaxWrongCodes = 5;
    static constexpr std::int64_t kLockMs = 15 * 60'000;

    static SmsService& instance();

    // The phone's digits without blanks and hyphens; throws CoreFailure(PHONE_INVALID) unless it is a
    // mainland mobile number.
    static std::string normalizePhone(const std::string& typed);
    // "138****5678" for a normalized number.
    static std::string maskPhone(const std::string& phone);

    // Sends a code; returns how many seconds it stays valid. Throws CoreFailure with RATE_LIMITED
    // ("请 N 秒后再试") within the resend interval, LOGIN_LOCKED while the phone is locked.
    std::int64_t send(const std::string& phone);
    // Checks the code sent to the phone and uses it up; throws CoreFailure with CODE_EXPIRED (none
    // sent, or too old), CODE_INVALID (wrong; counted) or LOGIN_LOCKED (too many wrong codes).
    void verify(const std::string& phone, const std::string& code);

    // Forgets every phone (tests' reset).
    void reset() { m_phones.clear(); }

private:
    struct PhoneState {
        std::int64_t lastSentAt = -1;
        std::int64_t codeSentAt = -1; // -1: no code waiting
        std::int64_t codeValidMs = 0;
        int wrongCodes = 0;
        std::int64_t lockedUntil = -1;
    };

    void throwIfLocked(const PhoneState& state, std::int64_t now) const;

    std::map<std::string, PhoneState> m_phones;
};

} // namespace norvale::qs_core
