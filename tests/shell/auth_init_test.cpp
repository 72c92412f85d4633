// The start-up read of the three sign-in flags: the stored session, then the onboarding and consent
// configuration, with its log lines.
#include "core/bridge_test_support.h"
#include "shell/bootstrap/bootstrap.h"
#include "shell/session/auth_flags.h"
#include "support/bootstrap_test_support.h"
#include "support/fake_api_port.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using core::ApiPort;

namespace {

// What the configuration answers for one key: a value, nothing stored, or a failed read.
struct Stored {
    std::optional<QString> value;
    // Takes precedence over value: {} means nothing is stored, while {std::nullopt, true} makes
    // the read throw.
    bool fails = false;
};

} // namespace

TEST(AuthInit, SetsTheThreeFlagsFromTheSessionAndTheConfiguration)
{
    const core::AuthSession session{QStringLiteral("138****0001"), QStringLiteral("u-1"), 0};
    struct Case {
        const char* name;
        std::optional<core::AuthSession> session;
        Stored onboarded;
        Stored consent;
        bool authed, isOnboarded, consentGiven;
    };
    // The flags need an exact match: "TRUE" and "1.9 " with a trailing blank both count as no, and
    // so does consent to 1.8. A failed configuration read gives false, not an error, and leaves
    // authed as the session decided it.
    const QList<Case> cases{
        {"all set", session, {"true"}, {"1.9"}, true, true, true},
        {"older consent", session, {"true"}, {"1.8"}, true, true, false},
        {"no session", std::nullopt, {"true"}, {"1.9"}, false, true, true},
        {"nothing stored", std::nullopt, {}, {}, false, false, false},
        {"not exactly true", session, {"TRUE"}, {"1.9 "}, true, false, false},
        {"reads fail", session, {std::nullopt, true}, {std::nullopt, true}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps cached flags, recorded calls and log lines from carrying
        // over.
        test::StartupRig rig;
        test::ScopedFakePort port(rig.providers.get());
        port->on(&ApiPort::loadPersistedAuth).reply(c.session);
        // Holds the case by reference, which is valid because the future is awaited within the
        // same loop pass. Any key other than "onboarded" gets the consent answer.
        port->on(&ApiPort::configGet).handle([&c](const QString& key) -> std::optional<QString> {
            const Stored& stored = key == QLatin1String("onboarded") ? c.onboarded : c.consent;
            if (stored.fails) {
                throw core::ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db locked"));
            }
            return stored.value;
        });
        const auto loaded = test::awaitTask(rig.providers->future(authInitProvider));
        EXPECT_EQ(loaded.has_value(), c.session.has_value());
        EXPECT_EQ(rig.providers->read(authedProvider), c.authed);
        EXPECT_EQ(rig.providers->read(onboardedProvider), c.isOnboarded);
        EXPECT_EQ(rig.providers->read(consentAcceptedProvider), c.consentGiven);
        // The session is read before the configuration, and the list is the same in the "reads
        // fail" case: an error on the first key does not stop the second read.
        EXPECT_EQ(port->callNames(), QStringList({"loadPersistedAuth", "configGet", "configGet"}));
        const QStringList lines = rig.log.lines().filter(QStringLiteral("authInit: "));
        EXPECT_EQ(
            lines,
            QStringList(
                {"authInit: bootstrap future 已完成，调 loadPersistedAuth",
                 QStringLiteral("authInit: loadPersistedAuth 返回 auth=%1").arg(c.session ? "true" : "false"),
                 "authInit: onboarded 已读，authInit 完成"}));
    }
}

TEST(AuthInit, AFailedSessionLoadLeavesTheFlagsUnknownAndARetriedBootstrapReadsAgain)
{
    test::StartupRig rig;
    test::ScopedFakePort port(rig.providers.get());
    // Applies to one call only, so the load after the retry goes through.
    port->on(&ApiPort::loadPersistedAuth)
        .failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("keychain"));
    EXPECT_THROW(test::awaitTask(rig.providers->future(authInitProvider)), core::ApiError);
    // Unknown is nullopt, which is not the same as false: a failed load must not pass for a
    // signed-out user.
    EXPECT_EQ(rig.providers->read(authedProvider), std::nullopt);
    EXPECT_EQ(rig.providers->read(onboardedProvider), std::nullopt);
    EXPECT_EQ(port->on(&ApiPort::configGet).callCount(), 0u);

    // Only the bootstrap is invalidated; the read of the flags runs again because it depends on
    // it.
    rig.providers->invalidate(bootstrapProvider);
    test::awaitTask(rig.providers->future(authInitProvider));
    EXPECT_EQ(rig.providers->read(authedProvider), false);
    EXPECT_EQ(rig.providers->read(onboardedProvider), false);
}
