// The account and privacy switches, the anonymous statistics id and the deletion of the account in
// the stand-in core.
#include "qs_core_data_care.h"

#include <QRegularExpression>

using namespace norvale::test;
using norvale::core::AuthSession;
using norvale::core::AuthState;
using norvale::core::MeetingStateEvent;
using norvale::core::MeetingStateStatus;
using norvale::core::MeetingSummary;
using norvale::core::RecordingFile;

namespace {

class AccountTest : public StandInFixture {
protected:
    QString anonId()
    {
        const std::string reply = host.control("anon-id");
        // rfind with position 0 is a prefix test. The expectation does not stop the helper, so the
        // text after the three characters of "ok " is returned even when the prefix is wrong; "ok
        // none" gives "none".
        EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
        return QString::fromStdString(reply.substr(3));
    }
    qsizetype meetingCount() { return call<QList<MeetingSummary>>(CoreFunctionId::listMeetings).size(); }
};

// Accepts a lower-case version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a
// or b. The anchored pattern rejects extra text on either side.
bool isUuid(const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral(
                                  "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        .match(text)
        .hasMatch();
}

} // namespace

TEST_F(AccountTest, TheSwitchesAreStoredForTheUserAndTheAnonymousIdIsReplaced)
{
    signIn();
    struct Case {
        CoreFunctionId set;
        CoreFunctionId read;
        bool value;
    };
    // The order matters: the statistics switch ends on false, the opposite of what a new user
    // starts with, so the read after the restart can tell a stored value from a default.
    const std::vector<Case> cases = {
        {CoreFunctionId::setCloudFeaturesEnabled, CoreFunctionId::cloudFeaturesEnabled, false},
        {CoreFunctionId::setCloudFeaturesEnabled, CoreFunctionId::cloudFeaturesEnabled, true},
        {CoreFunctionId::setStatsEnabled, CoreFunctionId::statsEnabled, false},
        {CoreFunctionId::setStatsEnabled, CoreFunctionId::statsEnabled, true},
        {CoreFunctionId::setStatsEnabled, CoreFunctionId::statsEnabled, false},
    };
    for (const Case& c : cases) {
        call(c.set, c.value);
        EXPECT_EQ(call<bool>(c.read), c.value) << int(c.set) << " " << c.value;
    }
    restart(signedOutDatabase());
    EXPECT_FALSE(call<bool>(CoreFunctionId::statsEnabled)) << "kept across a restart";

    // The switches belong to the user; another one starts with both on.
    call(CoreFunctionId::clearAuth);
    letTimePass(61'000);
    signIn(QStringLiteral("13900003333"));
    EXPECT_TRUE(call<bool>(CoreFunctionId::statsEnabled));
    EXPECT_TRUE(call<bool>(CoreFunctionId::cloudFeaturesEnabled));

    // No id exists until the first reset creates one.
    EXPECT_EQ(anonId(), QStringLiteral("none"));
    call(CoreFunctionId::resetAnonId);
    const QString first = anonId();
    EXPECT_TRUE(isUuid(first)) << first.toStdString();
    call(CoreFunctionId::resetAnonId);
    const QString second = anonId();
    EXPECT_TRUE(isUuid(second));
    EXPECT_NE(first, second);
    // The restart shows that the replacement id was stored, not just held in memory.
    restart(signedOutDatabase());
    EXPECT_EQ(anonId(), second);
}

TEST_F(AccountTest, DeletingTheAccountEndsTheSessionAndTheSamePhoneStartsAfresh)
{
    EXPECT_EQ(callError(CoreFunctionId::deleteAccount).code, "UNAUTHORIZED");

    // Opened before signing in, so that the sign-in itself is the first item read from it.
    const std::int64_t auth = openStream(CoreFunctionId::authStateStream);
    const QString deleted = signIn().userId;
    EXPECT_EQ(nextItem<AuthState>(auth), AuthState{true});
    // Gives the account two meetings, a recording and a meeting under way, so the empty lists and
    // the aborted event checked later mean something.
    ASSERT_EQ(host.control("seed count=2"), "ok 2");
    ASSERT_EQ(host.control("seed-recordings count=1 bytes=1044"), "ok 1");
    call(CoreFunctionId::grantSensitiveConsent, QStringLiteral("1.9"));
    const std::int64_t states = openStream(CoreFunctionId::meetingStateStream);
    const QString live = call<QString>(CoreFunctionId::generateMeetingId);
    call<QString>(CoreFunctionId::meetingStart, live, OptText(), OptText(), OptParticipants(), OptText(),
                  OptHotwords());

    call(CoreFunctionId::deleteAccount);
    EXPECT_EQ(nextItem<AuthState>(auth), AuthState{false}) << "the app leaves the signed-in pages";
    // Reads past earlier events, such as those of the meeting's start, until the live meeting
    // reports aborted.
    const auto ended = itemsUntil<MeetingStateEvent>(states, [&](const MeetingStateEvent& e) {
        return e.meetingId == live && e.status == MeetingStateStatus::aborted;
    });
    EXPECT_EQ(ended.back().status, MeetingStateStatus::aborted) << "a meeting under way ends as at sign-out";
    EXPECT_EQ(call<std::optional<AuthSession>>(CoreFunctionId::loadPersistedAuth), std::nullopt);
    EXPECT_FALSE(call<bool>(CoreFunctionId::isDriverAlive));
    // Deletion ended the session, so a second request is refused just like the one made before
    // signing in.
    EXPECT_EQ(callError(CoreFunctionId::deleteAccount).code, "UNAUTHORIZED");
    restart(signedOutDatabase());
    EXPECT_EQ(call<std::optional<AuthSession>>(CoreFunctionId::loadPersistedAuth), std::nullopt);

    // The service no longer knows the phone: it signs in as a new user with an empty store.
    letTimePass(61'000);
    // Same phone as the first sign-in, yet a different user id, which is why the seeded meetings
    // and recording are not found.
    const QString fresh = signIn().userId;
    EXPECT_NE(fresh, deleted);
    EXPECT_EQ(meetingCount(), 0);
    EXPECT_TRUE(call<QList<RecordingFile>>(CoreFunctionId::listRecordings).isEmpty());

    // What was on this computer stays where it was, as the deletion page says.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(userDatabase(deleted))));
}
