#pragma once

// The stand-in core's numbered functions: a table from function id to its handler. A handler reads
// its arguments (after the handle, which the runtime has taken already), does its work on the core
// thread and returns the reply; the runtime posts it.
//
// Adding a function: write its handler beside the others of its domain and add it to the table in
// that domain's add...Functions(); ids and names come from core/bridge/core_interface.h.

#include "core/bridge/core_interface.h"
#include "platform/ffi/wire_codec.h"
#include "qs_core/wire_buffers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvale::qs_core {

class ApiObject;
class CoreRuntime;

// A reply or stream message: the ReplyAction byte and its payload.
using Message = std::vector<std::uint8_t>;

namespace reply {

inline Message success()
{
    return Message{0};
}

// A success whose payload `write` puts into the writer.
template <typename Write> Message success(Write&& write)
{
    HeapWriter writer;
    writer->putU8(0);
    write(writer.writer());
    return writer.take();
}

inline Message error(const std::string& code, const std::string& message)
{
    HeapWriter writer;
    writer->putU8(1);
    writer->putText(code);
    writer->putText(message);
    return writer.take();
}

// A stream's error item.
inline Message streamError(const std::string& message)
{
    HeapWriter writer;
    writer->putU8(1);
    writer->putText(message);
    return writer.take();
}

inline Message endOfStream()
{
    return Message{2};
}

inline Message panic(const std::string& message)
{
    HeapWriter writer;
    writer->putU8(3);
    writer->putText(message);
    return writer.take();
}

} // namespace reply

// A failure a handler reports as an ApiError (code from the app's error codes, message for people).
class CoreFailure : public std::runtime_error {
public:
    CoreFailure(std::string code, const std::string& message)
        : std::runtime_error(message), m_code(std::move(code))
    {
    }
    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

struct CallContext {
    CoreRuntime& runtime;
    std::int32_t functionId;
    platform::WireReader& args;
    // The API object of a function that takes the handle; the call holds a reference until it ends.
    ApiObject* api = nullptr;
    // What the call log shows of the arguments. Never a secret (codes, passwords, tokens, links).
    std::string summary;
    // Work that must follow the reply (the stream items a call causes); runs on the core thread
    // right after the reply has been handed on.
    std::vector<std::function<void()>> afterReply;
};

// The reply, or nothing for a function that does not answer (a successful hard exit).
using Handler = std::optional<Message> (*)(CallContext& call);

struct FunctionEntry {
    const char* name;
    bool takesHandle;
    Handler handler;
};

using FunctionTable = std::unordered_map<std::int32_t, FunctionEntry>;

// Registers the event sink that is the call's next argument for the stream and answers the set-up.
std::optional<Message> openStream(CallContext& call, std::int32_t streamId);

// Adds a function that takes the API handle first (all but init and the hard exit).
inline void addFunction(FunctionTable& table, core::CoreFunctionId id, const char* name, Handler handler)
{
    table[std::int32_t(id)] = FunctionEntry{name, true, handler};
}

// Every function the stand-in knows.
const FunctionTable& functionTable();

// The domains' parts of the table.
void addCoreFunctions(FunctionTable& table);
void addSessionFunctions(FunctionTable& table);
void addSettingsFunctions(FunctionTable& table);
void addMeetingFunctions(FunctionTable& table);
void addTranscriptFunctions(FunctionTable& table);
void addMaterialFunctions(FunctionTable& table);
void addHotwordFunctions(FunctionTable& table);
void addImportFunctions(FunctionTable& table);
// Meeting review and question answering.
void addReviewFunctions(FunctionTable& table);
void addAnswerFunctions(FunctionTable& table);
// Recordings, backup, account and feedback.
void addDataCareFunctions(FunctionTable& table);

} // namespace norvale::qs_core
