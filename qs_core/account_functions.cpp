// The account and privacy switches and the account's deletion: setCloudFeaturesEnabled (82),
// setStatsEnabled (85), resetAnonId (93) and deleteAccount (22).
#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/capture.h"
#include "qs_core/config_store.h"
#include "qs_core/core_runtime.h"
#include "qs_core/data_care_functions.h"
#include "qs_core/function_table.h"
#include "qs_core/ids.h"
#include "qs_core/sql_statement.h"
#include "qs_core/stream_items.h"

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

// The installation's anonymous statistics id.
constexpr const char* kAnonId = "anon_id";

std::optional<Message> setSwitch(CallContext& call, const char* name)
{
    const bool on = call.args.getBool();
    call.summary = std::string("enabled=") + (on ? "true" : "false");
    ConfigStore(call.api->storage()).setFlag(name, on);
    return reply::success();
}

std::optional<Message> setCloudFeaturesEnabled(CallContext& call)
{
    return setSwitch(call, core_value::cloudFeatures);
}

std::optional<Message> setStatsEnabled(CallContext& call)
{
    return setSwitch(call, core_value::stats);
}

std::optional<Message> resetAnonId(CallContext& call)
{
    ConfigStore(call.api->installation()).setTextValue(kAnonId, newUuidV4());
    return reply::success();
}

// The simulated service deletes the account: it forgets which user id the phone signs in as, so the
// phone gets a new one (and a new, empty store) at its next sign-in. The meetings and recordings on
// this computer are not the service's: they stay in the old user's folder, as the deletion page
// tells the user. The session ends as with clearAuth.
std::optional<Message> deleteAccount(CallContext& call)
{
    ApiObject& api = *call.api;
    if (!api.signedIn()) {
        throw CoreFailure("UNAUTHORIZED", "未登录，无法注销账号");
    }
    const std::string userId = api.session()->userId;
    SqlStatement(api.installation(), "DELETE FROM accounts WHERE user_id = ?1").with(userId).run();
    CoreRuntime& runtime = call.runtime;
    stopCapture(runtime, api);
    api.signOut();
    call.afterReply.emplace_back(
        [&runtime] { runtime.emit(std::int32_t(CoreFunctionId::authStateStream), items::authState(false)); });
    return reply::success();
}

} // namespace

// The installation's anonymous statistics id, if one was ever made.
std::optional<std::string> anonymousId(ApiObject& api)
{
    return ConfigStore(api.installation()).textValue(kAnonId);
}

void addAccountFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::setCloudFeaturesEnabled, "setCloudFeaturesEnabled",
                &setCloudFeaturesEnabled);
    addFunction(table, CoreFunctionId::setStatsEnabled, "setStatsEnabled", &setStatsEnabled);
    addFunction(table, CoreFunctionId::resetAnonId, "resetAnonId", &resetAnonId);
    addFunction(table, CoreFunctionId::deleteAccount, "deleteAccount", &deleteAccount);
}

} // namespace norvale::qs_core
