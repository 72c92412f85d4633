// The core functions: init, the meeting list, the meeting-state stream, usage events and the hard
// exit.
#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/core_log.h"
#include "qs_core/core_runtime.h"
#include "qs_core/function_table.h"
#include "qs_core/instance_lock.h"
#include "qs_core/meeting_store.h"
#include "qs_core/wire_args.h"

#include <algorithm>
#include <cctype>

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

// The native size an API object keeps alive (its connection and page cache), as reported to the app.
constexpr std::int32_t kApiExternalSize = 64 * 1024;
// How long after the start-up flush its usage events are written (real time).
constexpr std::int64_t kUsageEventsWriteDelayMs = 1000;

// "scheme://host" of an http or https address, or nothing when the text is not one. The rest of the
// address (path, user information) is not needed and is left out of logs; the host is what follows
// the last "@", so an "@" in a path may cost the host, never show a password.
std::optional<std::string> httpOrigin(const std::string& url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return std::nullopt;
    }
    std::string scheme = url.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    // User information runs to the last "@": a password may hold an unencoded "/" or "#", which
    // must not end it early and let the rest of it into the log.
    std::string rest = url.substr(schemeEnd + 3);
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        rest = rest.substr(at + 1);
    }
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    const bool blank =
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    if (authority.empty() || authority.front() == ':' || blank) {
        return std::nullopt;
    }
    return scheme + "://" + authority;
}

using wire::text;

std::optional<Message> init(CallContext& call)
{
    const std::string gateway = text(call.args);
    const std::string databasePath = text(call.args);
    const auto origin = httpOrigin(gateway);
    call.summary = "gateway=" + origin.value_or("(invalid)") + " db=" + databasePath;
    if (!origin) {
        return reply::error("BAD_REQUEST", "the gateway address must be an http or https URL");
    }
    std::string problem;
    switch (acquireInstanceLock(problem)) {
    case InstanceLockResult::acquired:
        break;
    case InstanceLockResult::alreadyRunning:
        return reply::error("ALREADY_RUNNING", "another Norvale instance is already running");
    case InstanceLockResult::failed:
        return reply::error("INTERNAL_ERROR", "cannot take the instance lock: " + problem);
    }
    // Only the holder of the lock opens (and rotates) the log, so a second copy never touches it.
    if (const auto logs = logsFolderFor(databasePath)) {
        CoreLog::instance().open(*logs);
    }
    auto opened = ApiObject::open(databasePath, problem);
    if (!opened) {
        return reply::error("INTERNAL_ERROR",
                            isDamagedDatabaseText(problem) ? problem : "无法打开数据库：" + problem);
    }
    ApiObject* api = call.runtime.adoptApi(std::move(opened));
    return reply::success([&](platform::WireWriter& w) {
        w.putU64(reinterpret_cast<std::uintptr_t>(api));
        w.putI32(kApiExternalSize);
    });
}

template <typename T, typename Put>
void putOptional(platform::WireWriter& w, const std::optional<T>& value, Put&& put)
{
    w.putBool(value.has_value());
    if (value) {
        put(*value);
    }
}

// A meeting as listed, fields in wire order.
void putMeeting(platform::WireWriter& w, const MeetingRow& row)
{
    auto putText = [&](const std::string& v) { w.putText(v); };
    auto putBlob = [&](const Blob& v) { w.putRaw(v.data(), v.size()); };
    w.putText(row.id);
    w.putText(row.title);
    w.putI64(row.startedAt);
    putOptional(w, row.endedAt, [&](std::int64_t v) { w.putI64(v); });
    putOptional(w, row.agenda, putText);
    w.putI32(static_cast<std::int32_t>(row.status));
    w.putText(row.source);
    w.putI64(row.resumeCount);
    putOptional(w, row.participants, putBlob);
    putOptional(w, row.hotwords, putBlob);
    putOptional(w, row.notePreview, putText);
    w.putI32(row.titleGenerated);
    w.putI32(row.speakerCount);
    w.putI32(row.hasNote);
}

std::optional<Message> listMeetings(CallContext& call)
{
    const std::vector<MeetingRow> rows = MeetingStore(call.api->storage()).list();
    call.summary = "-> " + std::to_string(rows.size()) + " meetings";
    return reply::success([&](platform::WireWriter& w) {
        w.putCount(rows.size());
        for (const MeetingRow& row : rows) {
            putMeeting(w, row);
        }
    });
}

std::optional<Message> meetingStateStream(CallContext& call)
{
    return openStream(call, std::int32_t(CoreFunctionId::meetingStateStream));
}

std::optional<Message> telemetryInit(CallContext& call)
{
    std::string version = text(call.args);
    call.summary = "version=" + version;
    call.api->setAppVersion(std::move(version));
    return reply::success();
}

std::optional<Message> telemetryTrack(CallContext& call)
{
    std::string name = text(call.args);
    // The properties are kept in their wire form; reading them checks that form.
    const std::size_t propsStart = call.args.offset();
    const std::int32_t count = call.args.getCount("property count");
    std::string keys;
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            keys += ',';
        }
        keys += call.args.getText();
        (void)call.args.getText();
    }
    const auto props = call.args.since(propsStart);
    const std::int32_t constant = call.args.getI32();
    call.summary =
        "name=" + name + " props=" + (keys.empty() ? "-" : keys) + " constant=" + std::to_string(constant);
    call.api->trackEvent(std::move(name), Blob(props.begin(), props.end()));
    return reply::success();
}

std::optional<Message> telemetryFlush(CallContext& call)
{
    const bool final = call.args.getBool();
    call.summary = std::string("final=") + (final ? "true" : "false");
    if (final) {
        call.api->flushUsageEvents();
        return reply::success();
    }
    // The start-up flush: the disk's syncs would hold the calls of the first screen, queued behind
    // it on this thread, so the events are written a little later (or at the final flush, at
    // closing, or when a test reads them, whichever comes first).
    if (call.api->markUsageEventsFlushed()) {
        ApiObject* api = call.api;
        call.runtime.postAfter(kUsageEventsWriteDelayMs, [api, alive = api->lifetime()] {
            if (alive.expired()) {
                return; // closed, which wrote them
            }
            try {
                api->writeFlushedUsageEvents();
            } catch (const std::exception&) {
                CoreLog::instance().warn("usage events not written");
            }
        });
    }
    return reply::success();
}

std::optional<Message> hardExit(CallContext& call)
{
    const std::string reason = text(call.args);
    call.runtime.hardExit(reason);
}

} // namespace

std::optional<Message> openStream(CallContext& call, std::int32_t streamId)
{
    const std::int64_t port = wire::sinkPort(call.args);
    call.summary = "sink=" + std::to_string(port);
    call.runtime.addSink(streamId, port);
    return reply::success();
}

void addCoreFunctions(FunctionTable& table)
{
    table[std::int32_t(CoreFunctionId::init)] = {"init", false, &init};
    table[std::int32_t(CoreFunctionId::listMeetings)] = {"listMeetings", true, &listMeetings};
    table[std::int32_t(CoreFunctionId::meetingStateStream)] = {"meetingStateStream", true,
                                                               &meetingStateStream};
    table[std::int32_t(CoreFunctionId::telemetryFlush)] = {"telemetryFlush", true, &telemetryFlush};
    table[std::int32_t(CoreFunctionId::telemetryTrack)] = {"telemetryTrack", true, &telemetryTrack};
    table[std::int32_t(CoreFunctionId::telemetryInit)] = {"telemetryInit", true, &telemetryInit};
    table[std::int32_t(CoreFunctionId::hardExit)] = {"hardExit", false, &hardExit};
}

} // namespace norvale::qs_core
