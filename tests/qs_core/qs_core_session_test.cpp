// Sign-in against the stand-in's simulated service, the stored session and the database switch.
#include "qs_core_client.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <thread>

using namespace norvale::test;
using norvale::core::AuthSession;
using norvale::core::AuthState;
using norvale::core::MeetingSummary;
using norvale::core::SmsResult;

namespace {

bool isUuidV4(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    return pattern.match(text).hasMatch();
}

class SessionTest : public StandInFixture {
protected:
    std::optional<AuthSession> storedSession()
    {
        return call<std::optional<AuthSession>>(CoreFunctionId::loadPersistedAuth);
    }
    int meetingCount() { return int(call<QList<MeetingSummary>>(CoreFunctionId::listMeetings).size()); }
    CoreError loginError(const QString& code, const QString& phone = QStringLiteral("13812345678"))
    {
        return callError(CoreFunctionId::login, phone, code, QStringLiteral("device-1"),
                         QStringLiteral("windows"));
    }
};

} // namespace

TEST_F(SessionTest, SignInSwitchesToTheUsersDatabaseAndARestartRestoresBoth)
{
    const std::int64_t auth = openStream(CoreFunctionId::authStateStream);
    EXPECT_EQ(storedSession(), std::nullopt);

    const auto sms = call<SmsResult>(CoreFunctionId::sendSms, QStringLiteral("138 1234 5678"));
    EXPECT_TRUE(sms.sent);
    EXPECT_EQ(sms.expiresIn, 300u);
    const auto session =
        call<AuthSession>(CoreFunctionId::login, QStringLiteral("138 1234 5678"), QStringLiteral("123456"),
                          QStringLiteral("device-1"), QStringLiteral("windows"));
    EXPECT_EQ(session.maskedPhone, QStringLiteral("138****5678"));
    EXPECT_TRUE(isUuidV4(session.userId)) << session.userId.toStdString();
    EXPECT_EQ(nextItem<AuthState>(auth), AuthState{true});
    EXPECT_EQ(storedSession(), session);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(userDatabase(session.userId))));

    // What the signed-in user stores goes to their database.
    ASSERT_EQ(host.control("seed count=2"), "ok 2");
    EXPECT_EQ(meetingCount(), 2);

    // The app's next start names either database path; both find the session and the meetings.
    for (const std::string& path : {signedOutDatabase(), userDatabase(session.userId)}) {
        restart(path);
        EXPECT_EQ(storedSession(), session) << path;
        EXPECT_EQ(meetingCount(), 2) << path;
    }

    // Sign-out: the stream says so, the session is gone, the meetings stay with the user.
    const std::int64_t auth2 = openStream(CoreFunctionId::authStateStream);
    call(CoreFunctionId::clearAuth);
    EXPECT_EQ(nextItem<AuthState>(auth2), AuthState{false});
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_EQ(meetingCount(), 0);
    restart(signedOutDatabase());
    EXPECT_EQ(storedSession(), std::nullopt);

    // The same phone signs in as the same user again and finds the meetings.
    letTimePass(61'000);
    EXPECT_EQ(signIn().userId, session.userId);
    EXPECT_EQ(meetingCount(), 2);
}

TEST_F(SessionTest, WrongExpiredAndRepeatedCodesAreRefusedAsTheLoginPageExpects)
{
    ScopedEnv code("QS_CORE_SMS_CODE", "654321");

    EXPECT_EQ(loginError(QStringLiteral("654321")).code, "CODE_EXPIRED") << "no code was sent";
    EXPECT_EQ(callError(CoreFunctionId::sendSms, QStringLiteral("12345")).code, "PHONE_INVALID");

    call<SmsResult>(CoreFunctionId::sendSms, QStringLiteral("13812345678"));
    // A second request within the minute names the wait as the login page reads it.
    const CoreError limited = callError(CoreFunctionId::sendSms, QStringLiteral("13812345678"));
    EXPECT_EQ(limited.code, "RATE_LIMITED");
    const auto wait = QRegularExpression(QStringLiteral("请 (\\d+) 秒后再试"))
                          .match(QString::fromStdString(limited.message));
    ASSERT_TRUE(wait.hasMatch()) << limited.message;
    EXPECT_GE(wait.captured(1).toInt(), 1);
    EXPECT_LE(wait.captured(1).toInt(), 60);

    EXPECT_EQ(loginError(QStringLiteral("123456")).code, "CODE_INVALID") << "the default is not accepted";
    EXPECT_NO_THROW(login(QStringLiteral("13812345678"), QStringLiteral("654321")));

    // A code is used up by the sign-in, and one left for longer than it is valid expires.
    EXPECT_EQ(loginError(QStringLiteral("654321")).code, "CODE_EXPIRED");
    letTimePass(61'000);
    call<SmsResult>(CoreFunctionId::sendSms, QStringLiteral("13812345678"));
    letTimePass(301'000);
    EXPECT_EQ(loginError(QStringLiteral("654321")).code, "CODE_EXPIRED");

    // Five wrong codes lock the phone for a quarter of an hour.
    letTimePass(61'000);
    call<SmsResult>(CoreFunctionId::sendSms, QStringLiteral("13812345678"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(loginError(QStringLiteral("000000")).code, "CODE_INVALID") << i;
    }
    EXPECT_EQ(loginError(QStringLiteral("000000")).code, "LOGIN_LOCKED");
    EXPECT_EQ(loginError(QStringLiteral("654321")).code, "LOGIN_LOCKED");
    EXPECT_EQ(callError(CoreFunctionId::sendSms, QStringLiteral("13812345678")).code, "LOGIN_LOCKED");
    letTimePass(15 * 60'000 + 1000);
    EXPECT_NO_THROW(signIn(QStringLiteral("13812345678"), QStringLiteral("654321")));

    // The call log shows the masked phone, never a code.
    const std::string log = host.control("log");
    EXPECT_NE(log.find("1 login phone=138****5678 platform=windows"), std::string::npos) << log;
    EXPECT_EQ(log.find("654321"), std::string::npos) << log;
    EXPECT_EQ(log.find("13812345678"), std::string::npos) << log;
}

TEST_F(SessionTest, TheServiceEndingTheSessionSignsOutLikeClearAuth)
{
    const std::int64_t auth = openStream(CoreFunctionId::authStateStream);
    signIn();
    EXPECT_EQ(nextItem<AuthState>(auth), AuthState{true});
    EXPECT_EQ(host.control("end-session"), "ok");
    EXPECT_EQ(nextItem<AuthState>(auth), AuthState{false});
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_EQ(host.control("end-session"), "ok (nobody was signed in)");
}

TEST_F(SessionTest, UpdateCheckAnswersTheConfiguredVersions)
{
    EXPECT_EQ(
        call<norvale::core::UpdateInfo>(CoreFunctionId::checkUpdate),
        (norvale::core::UpdateInfo{QStringLiteral("1.6.3"), QStringLiteral("1.0.0"), QString(),
                                   QStringLiteral("https://download.norvale.example/Norvale-setup.exe")}));
    ScopedEnv latest("QS_CORE_UPDATE_LATEST", "1.7.0");
    EXPECT_EQ(call<norvale::core::UpdateInfo>(CoreFunctionId::checkUpdate).latestVersion,
              QStringLiteral("1.7.0"));
}

// The gateway reaches the call log as its origin only: a password holding an unencoded "/" or "#"
// never shows, whichever character ends it.
TEST_F(SessionTest, TheGatewaysUserInformationNeverReachesTheCallLog)
{
    const std::string gateways[] = {
        "https://user:se/cret@gw.example.com/api/v1",
        "https://user:se#cret@gw.example.com/api/v1",
        "http://user:se?cret@gw.example.com:8080",
    };
    for (const std::string& gateway : gateways) {
        restart(signedOutDatabase(), gateway);
        const std::string log = host.control("log");
        EXPECT_EQ(log.find("cret"), std::string::npos) << gateway << "\n" << log;
        EXPECT_EQ(log.find("user"), std::string::npos) << gateway << "\n" << log;
        EXPECT_NE(log.find("gateway=http"), std::string::npos) << gateway << "\n" << log;
    }
}
