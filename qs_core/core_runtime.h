#pragma once

// The stand-in core's runtime: takes calls from the dispatcher, runs them one by one on the core
// thread and posts exactly one reply per call, always from the core thread and never from inside the
// dispatcher call. It also keeps the API objects with their reference counts, the sinks of the event
// streams, the call log and the test hooks.

#include "platform/ffi/native_abi.h"
#include "qs_core/function_table.h"
#include "qs_core/storage.h"
#include "qs_core/test_hooks.h"
#include "qs_core/worker.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvale::qs_core {

class ApiObject;

class CoreRuntime {
public:
    static CoreRuntime& instance();

    // ---- the native entries (any thread) ----
    void setPostFunction(NvPostMessageFn post);
    // Takes ownership of `buffer`.
    void dispatch(std::int32_t functionId, std::int64_t replyPort, std::uint8_t* buffer, std::int32_t length);
    void increment(const void* handle);
    void decrement(const void* handle);
    // The host is going away: stop the core thread, forget the post function and the sinks.
    void hostShutdown();

    // ---- for handlers and test commands (core thread) ----
    // Takes a new API object holding one reference (the caller's).
    ApiObject* adoptApi(std::unique_ptr<ApiObject> api);
    // Live API objects, oldest first.
    const std::vector<ApiObject*>& apiObjects() const { return m_objects; }
    void addSink(std::int32_t streamId, std::int64_t port);
    void removeSink(std::int32_t streamId, std::int64_t port);
    // Posts `message` to every sink of the stream; a sink whose post fails is dropped. Returns how
    // many took it.
    int emit(std::int32_t streamId, const Message& message);
    int sinkCount(std::int32_t streamId) const;
    // Ends every stream (tests' reset).
    void endAllStreams();
    bool post(std::int64_t port, const Message& message) const;
    // Flushes and closes every API object and ends the process with exit code 0.
    [[noreturn]] void hardExit(const std::string& reason);

    TestHooks& hooks() { return m_hooks; }
    const std::vector<std::string>& callLog() const { return m_callLog; }
    void clearCallLog() { m_callLog.clear(); }

    // Keeps the simulation (live meetings, imports) ticking while any of it runs.
    void keepSimulating();

    // Runs `task` on the core thread after the calls queued before it, and waits for it.
    void runOnCoreThread(const Worker::Task& task) { m_worker.runAndWait(task); }
    // Runs `task` on the core thread `delayMs` real milliseconds from now (dropped at shutdown).
    void postAfter(std::int64_t delayMs, Worker::Task task) { m_worker.postAfter(delayMs, std::move(task)); }

private:
    CoreRuntime() = default;

    void handleCall(std::int32_t functionId, std::int64_t replyPort, std::uint8_t* buffer,
                    std::int32_t length);
    // Runs the work a call left for after its reply; a failure there is reported, not replied.
    static void runAfterReply(CallContext& call);
    // The call's line in the core's log file.
    static void logCall(std::int32_t functionId, const char* name, const std::optional<Message>& answer,
                        std::chrono::steady_clock::duration took);
    void deliver(std::int32_t functionId, std::int64_t replyPort, Message message);
    ApiObject* adoptReference(std::uint64_t pointer);
    void simulationTick();
    void destroy(ApiObject* object);

    Worker m_worker;
    std::atomic<NvPostMessageFn> m_post{nullptr};
    std::atomic<bool> m_hostGone{false};
    // Held (shared) by every dispatcher call while it queues; a call starts only once the dispatcher
    // calls have left, so that no reply is posted from within one.
    std::shared_mutex m_dispatchGate;

    // Live objects by address, with their reference counts; shared with the host's threads.
    mutable std::mutex m_liveMutex;
    std::unordered_map<const void*, ApiObject*> m_live;

    // Core thread only.
    std::vector<ApiObject*> m_objects;
    std::map<std::int32_t, std::vector<std::int64_t>> m_sinks;
    std::vector<std::string> m_callLog;
    TestHooks m_hooks;
    bool m_simulating = false; // a tick is queued
};

} // namespace norvale::qs_core
