#pragma once

// The import page's state over the fake port, in virtual time, with a consent gate that answers as
// told and a router of stand-in pages, so navigation shows as the router's location.

#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "library/import/import_consent.h"
#include "library/import/import_page_state.h"
#include "platform/async/clock.h"
#include "platform/router/router_provider.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/stub_router.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace norvale::test {

inline QCoro::Task<library::ConsentOutcome> consentAnswer(library::ConsentOutcome outcome)
{
    co_return outcome;
}

// Routes /home, /importing, /postmeeting/<id> and /privacy to empty pages.
class ImportRoutes : public StubRouter {
public:
    ImportRoutes()
        : StubRouter({"/home", "/importing", "/postmeeting/:meetingId", "/privacy"},
                     QStringLiteral("/importing"))
    {
    }
};

// Writes a short, valid PCM WAV file of silence to `path` and gives the path.
inline QString writeSilentWav(const QString& path)
{
    const quint32 samples = 8000;
    QByteArray data;
    const auto u32 = [&](quint32 v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](quint16 v) { data.append(reinterpret_cast<const char*>(&v), 2); };
    data.append("RIFF");
    u32(36 + samples * 2);
    data.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    data.append("data");
    u32(samples * 2);
    data.append(QByteArray(int(samples * 2), '\0'));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(data);
    }
    return path;
}

class ImportRig {
public:
    ImportRig()
    {
        window = themedWindow(900, 640);
        setConsent(library::ConsentOutcome::granted);
        router = providers->read(platform::routerProvider);
        router->go(QStringLiteral("/importing"));
    }

    void setConsent(library::ConsentOutcome outcome)
    {
        providers->notifier(library::importConsentGateProvider)
            .set(std::make_shared<const library::ConsentGate>([this, outcome](QPointer<QWidget>) {
                ++consentAsked;
                return consentAnswer(outcome);
            }));
    }
    QString location() const { return router->location(); }

    ImportRoutes stubRouter;
    platform::ScopedFakeClock clock;
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
    std::unique_ptr<QWidget> window;
    std::shared_ptr<platform::Router> router;
    int consentAsked = 0;
};

// The import page's world over the real stand-in core: a user signed in, the core's clock at 50
// times real speed (or all but stopped, as the test says), and a consent gate that stores the
// consent in the core (which refuses an upload without it).
class ImportStandInRig {
public:
    ImportStandInRig()
    {
        providers->notifier(core::apiHolderProvider).set(standIn.open());
        port = providers->read(core::apiPortProvider);
        const QString phone = QStringLiteral("13812345678");
        awaitTask(port->sendSms(phone));
        awaitTask(port->login(phone, QStringLiteral("123456"), QStringLiteral("device-1"),
                              QStringLiteral("windows")));
        runTheClock();
        providers->notifier(library::importConsentGateProvider)
            .set(std::make_shared<const library::ConsentGate>(
                [core = port](QPointer<QWidget>) { return grantConsent(core); }));
        router = providers->read(platform::routerProvider);
    }
    ~ImportStandInRig()
    {
        // A terms step goes on after its page: what the pages started ends before the core goes.
        EXPECT_TRUE(settleStandIn()) << "calls kept coming to the stand-in core";
        standInCommand("time-scale factor=1");
    }

    // The core's clock all but stops (a simulated millisecond takes a quarter of an hour), so an
    // upload and a transcription, which run on it, wait for runTheClock; calls are answered as ever.
    void stopTheClock() { standInCommand("time-scale factor=0.000001"); }
    void runTheClock() { standInCommand("time-scale factor=50"); }
    ImportStandInRig(const ImportStandInRig&) = delete;
    ImportStandInRig& operator=(const ImportStandInRig&) = delete;

    ImportRoutes routes;
    StandInCore standIn;
    platform::ScopedProviders providers;
    std::shared_ptr<core::ApiPort> port;
    std::shared_ptr<platform::Router> router;

private:
    static QCoro::Task<library::ConsentOutcome> grantConsent(std::shared_ptr<core::ApiPort> core)
    {
        QCoro::Task<void> storing = core->grantSensitiveConsent(QStringLiteral("1.9"));
        co_await std::move(storing);
        co_return library::ConsentOutcome::granted;
    }
};

} // namespace norvale::test
