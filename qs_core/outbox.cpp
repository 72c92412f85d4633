/*
 * Hands the queued messages to the runtime, by port or by stream.
 */
#include "qs_core/outbox.h"

#include "qs_core/core_runtime.h"

namespace norvale::qs_core {

void Outbox::flush(CoreRuntime& runtime)
{
    // Emptied before posting, so anything queued meanwhile waits for the next flush.
    auto items = std::move(m_items);
    m_items.clear();
    for (const Item& item : items) {
        if (item.port >= 0) {
            runtime.post(item.port, item.message);
        } else {
            runtime.emit(item.streamId, item.message);
        }
    }
}

} // namespace norvale::qs_core
