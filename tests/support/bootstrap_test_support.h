#pragma once

// A start-up rig: a fresh provider container, scripted direct native calls, APPDATA pointed at a
// temporary folder (QS_GATEWAY_URL as given) and every console record of the logger.

#include "core/api/api_providers.h"
#include "core/usage_fake_core.h"
#include "platform/state/provider_container.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

#include <QTemporaryDir>

#include <optional>

namespace norvale::test {

// The core's process-wide handle, which a bootstrap that succeeds sets: none while a rig stands,
// whatever an earlier test of the process left.
struct NoCoreApiHandle {
    NoCoreApiHandle() { core::setCoreApiHandle(std::nullopt); }
    ~NoCoreApiHandle() { core::setCoreApiHandle(std::nullopt); }
    NoCoreApiHandle(const NoCoreApiHandle&) = delete;
    NoCoreApiHandle& operator=(const NoCoreApiHandle&) = delete;
};

class StartupRig {
public:
    explicit StartupRig(std::optional<QString> gateway = std::nullopt)
        : m_appData("APPDATA", m_dir.path()), m_gateway("QS_GATEWAY_URL", std::move(gateway))
    {
    }

    QString base() const { return m_dir.path(); }
    QString unauthDatabase() const
    {
        return m_dir.path() + QStringLiteral("/Norvale/data/_unauth/quastel.db");
    }

private:
    NoCoreApiHandle m_noHandle;
    QTemporaryDir m_dir;
    ScopedEnv m_appData;
    ScopedEnv m_gateway;

public:
    LogCapture log;
    platform::ScopedProviders providers;
    FakeDirectCore core;
};

} // namespace norvale::test
