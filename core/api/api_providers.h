#pragma once

// Where features get the port: apiHolderProvider holds the handle of the native API object (set by
// the bootstrap after each successful init), apiPortProvider makes the port over it, and
// coreApiHandle keeps a process-wide copy for the code that works without the state container
// (usage events, the hard exit, the reset of the anonymous statistics id).
//
//     std::shared_ptr<ApiPort> port = providers().read(apiPortProvider); // throws before the bootstrap
//
// Before the bootstrap, apiPortProvider and every provider built on it fail with
// kApiPortNotReadyText. The holder, the port and the services over it are not user-scoped: one
// native API object serves every account.

#include "core/api/api_port.h"
#include "core/bridge/core_errors.h"
#include "core/bridge/quastel_api.h"
#include "platform/state/provider_container.h"

#include <functional>
#include <memory>
#include <optional>

namespace norvale::core {

inline constexpr auto kApiPortNotReadyText = "apiPortProvider: bootstrap 未完成（apiHolderProvider=null）";

// What apiPortProvider builds over a handle: a CoreApiPort, unless a test installed its own factory.
std::shared_ptr<ApiPort> makeApiPort(const QuastelApi& api);

using ApiPortFactory = std::function<std::shared_ptr<ApiPort>(const QuastelApi&)>;
// Replaces the factory (an empty one restores CoreApiPort) and returns the previous one. For tests,
// which put a fake port behind apiPortProvider this way; see tests/support/fake_api_port.h.
ApiPortFactory setApiPortFactory(ApiPortFactory factory);

// The handle of the native API object, or nothing before the bootstrap. Only the bootstrap sets it.
inline const platform::StateProvider<std::optional<QuastelApi>> apiHolderProvider =
    platform::stateProvider<std::optional<QuastelApi>>(QStringLiteral("apiHolderProvider"), std::nullopt);

// The port over the held handle; a new port whenever the holder changes. Fails with a
// CoreStateError carrying kApiPortNotReadyText while the holder is empty.
inline const platform::Provider<std::shared_ptr<ApiPort>> apiPortProvider{
    QStringLiteral("apiPortProvider"), [](platform::Ref ref) -> std::shared_ptr<ApiPort> {
        const std::optional<QuastelApi> held = ref.watch(apiHolderProvider);
        if (!held) {
            throw CoreStateError(kApiPortNotReadyText);
        }
        return makeApiPort(*held);
    }};

// The process-wide copy of the handle; empty until the bootstrap has stored one. The bootstrap sets
// it beside apiHolderProvider and replaces it with a repeated bootstrap; the app never clears it
// (tests may, with nothing).
std::optional<QuastelApi> coreApiHandle();
void setCoreApiHandle(std::optional<QuastelApi> handle);

} // namespace norvale::core

namespace norvale::core {

// The body of a service provider: a new Service over the current port, rebuilt when the port changes.
template <typename Service> std::shared_ptr<Service> serviceOverPort(platform::Ref ref)
{
    return std::make_shared<Service>(ref.watch(apiPortProvider));
}

} // namespace norvale::core
