// Sign-in and the session: sendSms (2), login (1), loadPersistedAuth (58), clearAuth (16), the
// authentication stream (71) and the update check (14).
#include "qs_core/session_functions.h"

#include "core/bridge/core_interface.h"
#include "qs_core/capture.h"
#include "qs_core/function_table.h"
#include "qs_core/ids.h"
#include "qs_core/sim_clock.h"
#include "qs_core/sim_settings.h"
#include "qs_core/sms_service.h"
#include "qs_core/stream_items.h"
#include "qs_core/wire_args.h"

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

constexpr std::int32_t kAuthStream = std::int32_t(CoreFunctionId::authStateStream);
// 30 days are 2,592,000,000 ms, more than a 32-bit int holds, hence the LL on the first factor.
constexpr std::int64_t kSessionValidityMs = 30LL * 24 * 3600 * 1000;

// Shared by login and loadPersistedAuth, so both send a session in the same field order; changing
// it changes both replies.
void putSession(platform::WireWriter& w, const SessionRow& session)
{
    w.putText(session.maskedPhone);
    w.putText(session.userId);
    w.putU64(static_cast<std::uint64_t>(session.expiresAt));
}

// The phone as the call log may show it.
std::string loggedPhone(const std::string& typed)
{
    // A rejected number is caught here, so the summary can be set first. The handlers then
    // normalize again outside this try, and that call reports the failure to the caller.
    try {
        return SmsService::maskPhone(SmsService::normalizePhone(typed));
    } catch (const CoreFailure&) {
        return "(invalid)";
    }
}

std::optional<Message> sendSms(CallContext& call)
{
    const std::string typed = wire::text(call.args);
    call.summary = "phone=" + loggedPhone(typed);
    const std::int64_t validity = SmsService::instance().send(SmsService::normalizePhone(typed));
    return reply::success([&](platform::WireWriter& w) {
        w.putBool(true);
        w.putU64(static_cast<std::uint64_t>(validity));
    });
}

std::optional<Message> login(CallContext& call)
{
    // Each read takes the next argument off the wire, so these four must stay in this order.
    const std::string typed = wire::text(call.args);
    const std::string code = wire::text(call.args);
    const std::string deviceId = wire::text(call.args);
    const std::string platform = wire::text(call.args);
    call.summary = "phone=" + loggedPhone(typed) + " platform=" + platform;
    const std::string phone = SmsService::normalizePhone(typed);
    // Tested before verify, so a call without a device id never gets as far as the code check.
    if (deviceId.empty()) {
        throw CoreFailure("BAD_REQUEST", "缺少设备标识");
    }
    // No result is used, so only an exception from verify stops the login here.
    SmsService::instance().verify(phone, code);

    SessionStore accounts(call.api->installation());
    // The prefix is part of the digested text; changing it would orphan every account already
    // stored.
    const std::string phoneDigest = digestHex("phone:" + phone);
    // An unknown phone gives an empty id, which goes through the same test as a stored id and is
    // replaced if it is not a version 4 UUID.
    std::string userId = accounts.userIdFor(phoneDigest).value_or("");
    if (!isUuidV4(userId)) {
        userId = newUuidV4();
    }
    const SessionRow session{SmsService::maskPhone(phone), userId,
                             SimClock::instance().epochMs() + kSessionValidityMs};
    // Written even for a known phone, which is harmless because the store updates the row. The
    // next login with this number then finds the same user id.
    accounts.rememberUser(phoneDigest, userId);
    // Capture stops while the API object still has its previous session; after signIn it would be
    // stopped under the new user.
    stopCapture(call.runtime, *call.api);
    call.api->signIn(session);
    CoreRuntime& runtime = call.runtime;
    // Queued so that the caller has its login reply before the stream reports the change. It
    // captures the runtime, not the call.
    call.afterReply.emplace_back([&runtime] { runtime.emit(kAuthStream, items::authState(true)); });
    return reply::success([&](platform::WireWriter& w) { putSession(w, session); });
}

std::optional<Message> loadPersistedAuth(CallContext& call)
{
    const auto& session = call.api->session();
    call.summary = std::string("-> ") + (session ? "session" : "none");
    return reply::success([&](platform::WireWriter& w) {
        // The flag comes first and tells the reader whether the three session fields follow.
        w.putBool(session.has_value());
        if (session) {
            putSession(w, *session);
        }
    });
}

std::optional<Message> clearAuth(CallContext& call)
{
    ApiObject& api = *call.api;
    CoreRuntime& runtime = call.runtime;
    // Stopped before signOut, for the same reason as in login.
    stopCapture(runtime, api);
    api.signOut();
    call.afterReply.emplace_back([&runtime] { runtime.emit(kAuthStream, items::authState(false)); });
    return reply::success();
}

std::optional<Message> authStateStream(CallContext& call)
{
    return openStream(call, kAuthStream);
}

std::optional<Message> checkUpdate(CallContext& call)
{
    // Read once, so the summary and the reply show the same values. No versions are compared here;
    // the caller gets both and decides.
    const sim_settings::UpdateSettings update = sim_settings::update();
    call.summary = "-> latest=" + update.latestVersion + " min=" + update.minVersion;
    return reply::success([&](platform::WireWriter& w) {
        w.putText(update.latestVersion);
        w.putText(update.minVersion);
        w.putText(update.notes);
        w.putText(update.downloadUrl);
    });
}

} // namespace

// Takes the same steps as clearAuth but emits at once, since there is no call whose reply has to
// go first.
void endSession(CoreRuntime& runtime, ApiObject& api)
{
    stopCapture(runtime, api);
    api.signOut();
    runtime.emit(kAuthStream, items::authState(false));
}

void addSessionFunctions(FunctionTable& table)
{
    // The handlers have internal linkage, so this table is the way the rest of the program reaches
    // them.
    addFunction(table, CoreFunctionId::login, "login", &login);
    addFunction(table, CoreFunctionId::sendSms, "sendSms", &sendSms);
    addFunction(table, CoreFunctionId::checkUpdate, "checkUpdate", &checkUpdate);
    addFunction(table, CoreFunctionId::clearAuth, "clearAuth", &clearAuth);
    addFunction(table, CoreFunctionId::loadPersistedAuth, "loadPersistedAuth", &loadPersistedAuth);
    addFunction(table, CoreFunctionId::authStateStream, "authStateStream", &authStateStream);
}

} // namespace norvale::qs_core
