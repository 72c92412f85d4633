#pragma once

// What tests can make the core do instead of its normal work: answer the next call of a function
// with a failure, a panic or given bytes; hold replies until released; delay them. Used on the core
// thread only.

#include "qs_core/function_table.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace norvale::qs_core {

class TestHooks {
public:
    struct HeldReply {
        std::int64_t port;
        Message message;
    };

    // The next call of `functionId` is answered with `message` and not run.
    void answerNextCall(std::int32_t functionId, Message message)
    {
        m_nextAnswers[functionId] = std::move(message);
    }
    std::optional<Message> takeNextAnswer(std::int32_t functionId)
    {
        auto it = m_nextAnswers.find(functionId);
        if (it == m_nextAnswers.end()) {
            return std::nullopt;
        }
        Message message = std::move(it->second);
        m_nextAnswers.erase(it);
        return message;
    }

    void hold(std::int32_t functionId) { m_held.insert(functionId); }
    bool isHeld(std::int32_t functionId) const { return m_held.count(functionId) != 0; }
    void keep(std::int32_t functionId, HeldReply reply)
    {
        m_heldReplies[functionId].push_back(std::move(reply));
    }
    // Stops holding and hands back what was held, oldest first or newest first.
    std::vector<HeldReply> release(std::int32_t functionId, bool newestFirst)
    {
        m_held.erase(functionId);
        std::vector<HeldReply> replies = std::move(m_heldReplies[functionId]);
        m_heldReplies.erase(functionId);
        if (newestFirst) {
            std::reverse(replies.begin(), replies.end());
        }
        return replies;
    }

    void delay(std::int32_t functionId, std::int64_t ms) { m_delays[functionId] = ms; }
    std::int64_t delayFor(std::int32_t functionId) const
    {
        auto it = m_delays.find(functionId);
        return it == m_delays.end() ? 0 : it->second;
    }

    // Forgets every hook; hands back the held replies so that they can still be sent.
    std::vector<HeldReply> reset()
    {
        std::vector<HeldReply> held;
        for (auto& [id, replies] : m_heldReplies) {
            for (auto& reply : replies) {
                held.push_back(std::move(reply));
            }
        }
        *this = TestHooks();
        return held;
    }

private:
    std::map<std::int32_t, Message> m_nextAnswers;
    std::set<std::int32_t> m_held;
    std::map<std::int32_t, std::vector<HeldReply>> m_heldReplies;
    std::map<std::int32_t, std::int64_t> m_delays;
};

} // namespace norvale::qs_core
