#pragma once

// Stream messages waiting to be posted: to every sink of a stream, or to one sink port. What the
// simulation reports collects here and is posted after the reply of the call that caused it.

#include "qs_core/function_table.h"

#include <cstdint>
#include <vector>

namespace norvale::qs_core {

class CoreRuntime;

class Outbox {
public:
    void toStream(std::int32_t streamId, Message message)
    {
        m_items.push_back({streamId, -1, std::move(message)});
    }
    void toPort(std::int64_t port, Message message) { m_items.push_back({0, port, std::move(message)}); }
    // Posts everything in the order it came; a sink port that is gone only loses its own items.
    void flush(CoreRuntime& runtime);

private:
    struct Item {
        std::int32_t streamId;
        std::int64_t port; // -1: every sink of the stream
        Message message;
    };
    std::vector<Item> m_items;
};

} // namespace norvale::qs_core
