/*
 * Forwards the native calls that bypass the API port to CoreBindings, or to a replacement when one
 * is installed. Callers go through directCoreCalls, which looks at the replacement slot on each
 * call, so a change takes effect from the next lookup; a reference obtained earlier still points
 * to the previous object.
 */
#include "core/usage/direct_core_calls.h"

#include "core/bridge/core_bindings.h"

#include <utility>

namespace norvale::core {

namespace {

class BindingsDirectCalls final : public DirectCoreCalls {
public:
    QCoro::Task<QuastelApi> init(const QString& gatewayBaseUrl, const QString& databasePath) override
    {
        return CoreBindings::instance().init(gatewayBaseUrl, databasePath);
    }
    QCoro::Task<void> telemetryInit(const QuastelApi& api, const QString& appVersion) override
    {
        return CoreBindings::instance().telemetryInit(api, appVersion);
    }
    QCoro::Task<void> telemetryTrack(const QuastelApi& api, const QString& name,
                                     const QList<EventProp>& props, qint32 constant) override
    {
        return CoreBindings::instance().telemetryTrack(api, name, props, constant);
    }
    QCoro::Task<void> telemetryFlush(const QuastelApi& api, bool flag) override
    {
        return CoreBindings::instance().telemetryFlush(api, flag);
    }
    QCoro::Task<void> hardExit(const QString& reason) override
    {
        return CoreBindings::instance().hardExit(reason);
    }
};

// Returns a reference to the pointer itself, so that setDirectCoreCalls can overwrite the same
// slot directCoreCalls reads.
DirectCoreCalls*& replacementSlot()
{
    static DirectCoreCalls* replacement = nullptr;
    return replacement;
}

} // namespace

DirectCoreCalls& directCoreCalls()
{
    static BindingsDirectCalls bindings;
    DirectCoreCalls* replacement = replacementSlot();
    return replacement != nullptr ? *replacement : bindings;
}

DirectCoreCalls* setDirectCoreCalls(DirectCoreCalls* replacement)
{
    // Hands back the former pointer, so a caller can reinstall it afterwards. The slot does not
    // own the object, which must outlive its use here.
    return std::exchange(replacementSlot(), replacement);
}

} // namespace norvale::core
