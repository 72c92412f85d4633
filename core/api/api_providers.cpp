#include "core/api/api_providers.h"

#include "core/api/core_api_port.h"

namespace norvale::core {

namespace {

ApiPortFactory& factorySlot()
{
    static ApiPortFactory factory;
    return factory;
}

std::optional<QuastelApi>& handleSlot()
{
    // Never destroyed: the handle's release must not run in static destruction after the core's
    // library is gone.
    static auto* handle = new std::optional<QuastelApi>;
    return *handle;
}

} // namespace

std::shared_ptr<ApiPort> makeApiPort(const QuastelApi& api)
{
    if (const ApiPortFactory& factory = factorySlot()) {
        return factory(api);
    }
    return std::make_shared<CoreApiPort>(api);
}

ApiPortFactory setApiPortFactory(ApiPortFactory factory)
{
    return std::exchange(factorySlot(), std::move(factory));
}

std::optional<QuastelApi> coreApiHandle()
{
    return handleSlot();
}

void setCoreApiHandle(std::optional<QuastelApi> handle)
{
    handleSlot() = std::move(handle);
}

} // namespace norvale::core
