#include "qs_core/core_runtime.h"

#include "qs_core/api_object.h"
#include "qs_core/capture.h"
#include "qs_core/core_log.h"

#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <thread>

namespace norvale::qs_core {

CoreRuntime& CoreRuntime::instance()
{
    // Never destroyed: the host may still call in while the process exits.
    static auto* runtime = new CoreRuntime;
    return *runtime;
}

void CoreRuntime::setPostFunction(NvPostMessageFn post)
{
    m_post.store(post);
    m_hostGone.store(post == nullptr);
}

void CoreRuntime::dispatch(std::int32_t functionId, std::int64_t replyPort, std::uint8_t* buffer,
                           std::int32_t length)
{
    // Only queue here: the reply is always posted later, from the core thread.
    std::shared_lock gate(m_dispatchGate);
    m_worker.post(
        [this, functionId, replyPort, buffer, length] { handleCall(functionId, replyPort, buffer, length); });
}

void CoreRuntime::handleCall(std::int32_t functionId, std::int64_t replyPort, std::uint8_t* buffer,
                             std::int32_t length)
{
    // Waits until the dispatcher call that queued this one has left. Polling (rather than blocking)
    // keeps the dispatcher's thread from being woken into a switch to this one on its way out.
    while (!m_dispatchGate.try_lock()) {
        std::this_thread::yield();
    }
    m_dispatchGate.unlock();
    std::unique_ptr<std::uint8_t, decltype(&freeBuffer)> owned(buffer, &freeBuffer);
    platform::WireReader args(std::span<const std::uint8_t>(buffer, length > 0 ? std::size_t(length) : 0));
    const auto started = std::chrono::steady_clock::now();
    CallContext call{*this, functionId, args, nullptr, {}, {}};
    const FunctionTable& table = functionTable();
    const auto entry = table.find(functionId);
    const char* name = entry == table.end() ? "unknown" : entry->second.name;
    ApiObject* adopted = nullptr;
    std::optional<Message> answer;
    try {
        if (entry == table.end()) {
            throw CoreFailure("INTERNAL_ERROR", "unknown function id " + std::to_string(functionId));
        }
        if (entry->second.takesHandle) {
            adopted = adoptReference(args.getU64());
            if (adopted == nullptr) {
                throw CoreFailure("BAD_REQUEST", "the API handle is not a live object of this core");
            }
            call.api = adopted;
        }
        if (auto hooked = m_hooks.takeNextAnswer(functionId)) {
            call.summary = "(answered by a test hook)";
            answer = std::move(hooked);
        } else {
            answer = entry->second.handler(call);
        }
    } catch (const CoreFailure& failure) {
        answer = reply::error(failure.code(), failure.what());
    } catch (const platform::WireDecodeError& error) {
        answer = reply::error("BAD_REQUEST", std::string("malformed arguments: ") + error.what());
    } catch (const StorageError& error) {
        answer = reply::error("INTERNAL_ERROR", storageFailureText(error));
    } catch (const std::exception& error) {
        answer = reply::panic(error.what());
    }
    if (answer && !answer->empty() && (*answer)[0] != 0) {
        call.afterReply.clear(); // a failed call causes nothing else
    }
    m_callLog.push_back(std::to_string(functionId) + " " + name +
                        (call.summary.empty() ? "" : " " + call.summary));
    logCall(functionId, name, answer, std::chrono::steady_clock::now() - started);
    owned.reset();
    if (answer) {
        deliver(functionId, replyPort, std::move(*answer));
    }
    // Still under the call's reference: the work may use the API object.
    runAfterReply(call);
    if (adopted != nullptr) {
        decrement(adopted);
    }
}

void CoreRuntime::logCall(std::int32_t functionId, const char* name, const std::optional<Message>& answer,
                          std::chrono::steady_clock::duration took)
{
    // The outcome and the error code only: a message may carry what the call was given.
    std::string outcome = "no reply";
    if (answer && !answer->empty()) {
        switch ((*answer)[0]) {
        case 0:
            outcome = "ok";
            break;
        case 1:
            try {
                platform::WireReader reader(*answer);
                reader.getU8();
                outcome = "error " + std::string(reader.getText());
            } catch (const platform::WireDecodeError&) {
                outcome = "error (unreadable)"; // bytes a test hook made up
            }
            break;
        default:
            outcome = "panic";
            break;
        }
    }
    CoreLog::instance().call(functionId, name, outcome,
                             std::chrono::duration<double, std::milli>(took).count());
}

void CoreRuntime::runAfterReply(CallContext& call)
{
    for (auto& work : call.afterReply) {
        try {
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "qs_core: after the reply to function %d: %s\n", call.functionId,
                         error.what());
        }
    }
}

void CoreRuntime::deliver(std::int32_t functionId, std::int64_t replyPort, Message message)
{
    if (m_hooks.isHeld(functionId)) {
        m_hooks.keep(functionId, TestHooks::HeldReply{replyPort, std::move(message)});
        return;
    }
    if (const std::int64_t delay = m_hooks.delayFor(functionId); delay > 0) {
        m_worker.postAfter(delay,
                           [this, replyPort, message = std::move(message)] { post(replyPort, message); });
        return;
    }
    post(replyPort, message);
}

bool CoreRuntime::post(std::int64_t port, const Message& message) const
{
    NvPostMessageFn postFn = m_post.load();
    return postFn != nullptr && postFn(port, message.data(), static_cast<std::int32_t>(message.size()));
}

ApiObject* CoreRuntime::adoptApi(std::unique_ptr<ApiObject> api)
{
    ApiObject* object = api.release();
    {
        std::lock_guard lock(m_liveMutex);
        m_live.emplace(object, object);
    }
    m_objects.push_back(object);
    return object;
}

ApiObject* CoreRuntime::adoptReference(std::uint64_t pointer)
{
    std::lock_guard lock(m_liveMutex);
    auto it = m_live.find(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(pointer)));
    return it == m_live.end() ? nullptr : it->second;
}

void CoreRuntime::increment(const void* handle)
{
    std::lock_guard lock(m_liveMutex);
    if (auto it = m_live.find(handle); it != m_live.end()) {
        ++it->second->references;
    }
}

void CoreRuntime::decrement(const void* handle)
{
    ApiObject* dead = nullptr;
    {
        std::lock_guard lock(m_liveMutex);
        auto it = m_live.find(handle);
        if (it == m_live.end()) {
            return;
        }
        if (--it->second->references == 0) {
            dead = it->second;
            m_live.erase(it);
        }
    }
    if (dead == nullptr) {
        return;
    }
    if (m_hostGone.load() || m_worker.isWorkerThread()) {
        destroy(dead);
    } else {
        // Calls still queued may use it: the core thread closes it after them.
        m_worker.post([this, dead] { destroy(dead); });
    }
}

void CoreRuntime::destroy(ApiObject* object)
{
    std::erase(m_objects, object);
    delete object;
}

void CoreRuntime::hostShutdown()
{
    m_post.store(nullptr);
    m_hostGone.store(true);
    m_worker.stop();
    m_sinks.clear();
    m_simulating = false; // its queued tick went with the worker's tasks
}

void CoreRuntime::keepSimulating()
{
    // Real milliseconds between two steps of the simulation; each step catches up with the
    // simulated time, whatever the scale.
    constexpr std::int64_t kTickMs = 20;
    if (!m_simulating) {
        m_simulating = true;
        m_worker.postAfter(kTickMs, [this] { simulationTick(); });
    }
}

void CoreRuntime::simulationTick()
{
    m_simulating = false;
    bool running = false;
    for (ApiObject* object : std::vector<ApiObject*>(m_objects)) {
        running = advanceCapture(*this, *object) || running;
    }
    if (running) {
        keepSimulating();
    }
}

void CoreRuntime::addSink(std::int32_t streamId, std::int64_t port)
{
    m_sinks[streamId].push_back(port);
}

void CoreRuntime::removeSink(std::int32_t streamId, std::int64_t port)
{
    std::erase(m_sinks[streamId], port);
}

int CoreRuntime::emit(std::int32_t streamId, const Message& message)
{
    auto& ports = m_sinks[streamId];
    int delivered = 0;
    std::erase_if(ports, [&](std::int64_t port) {
        if (post(port, message)) {
            ++delivered;
            return false;
        }
        return true;
    });
    return delivered;
}

int CoreRuntime::sinkCount(std::int32_t streamId) const
{
    auto it = m_sinks.find(streamId);
    return it == m_sinks.end() ? 0 : static_cast<int>(it->second.size());
}

void CoreRuntime::endAllStreams()
{
    for (const auto& [streamId, ports] : m_sinks) {
        for (std::int64_t port : ports) {
            post(port, reply::endOfStream());
        }
    }
    m_sinks.clear();
}

void CoreRuntime::hardExit(const std::string& reason)
{
    std::fprintf(stderr, "qs_core: hard exit (%s)\n", reason.c_str());
    for (ApiObject* object : m_objects) {
        object->close();
    }
    std::fflush(nullptr);
#ifdef _WIN32
    // _exit on Windows is ExitProcess, which still runs every library's detach code and static
    // destructors, with the other threads stopped wherever they were: the app's Qt among them,
    // which could wait for ever on a lock a stopped thread held. Terminating skips all of that,
    // as _exit does on Linux.
    TerminateProcess(GetCurrentProcess(), 0);
#endif
    _exit(0);
}

} // namespace norvale::qs_core
