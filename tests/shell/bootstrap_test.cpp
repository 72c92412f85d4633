// The bootstrap: the gateway rule, the database path, init and the handle, usage events, failures
// and a retry that drops the older run's late result.
#include "app/root/start_screens.h"
#include "core/api/api_providers.h"
#include "shell/bootstrap/bootstrap.h"
#include "support/bootstrap_test_support.h"
#include "support/file_modes.h"
#include "support/harness.h"
#include "support/named_pipe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::app;
using norvale::test::FakeDirectCore;

namespace {

const QString kBadTail = QStringLiteral("（须 http(s):// 开头且非空）");

TEST(GatewayRule, AcceptsHttpAndHttpsAsWrittenAndRejectsTheRest)
{
    struct Case {
        const char* name;
        std::optional<QString> variable;
        std::optional<QString> accepted; // nothing: rejected
    };
    const Case cases[] = {
        {"unset gives the built-in gateway", std::nullopt, QString::fromLatin1(kDefaultGatewayUrl)},
        {"numeric host and port", QStringLiteral("http://10.0.0.5:8080"),
         QStringLiteral("http://10.0.0.5:8080")},
        {"any https address", QStringLiteral("https://gw.example.com/api/v1"),
         QStringLiteral("https://gw.example.com/api/v1")},
        {"empty", QString(), std::nullopt},
        {"ftp scheme", QStringLiteral("ftp://gw.example.com"), std::nullopt},
        {"httpx scheme", QStringLiteral("httpx://gw.example.com"), std::nullopt},
        {"a single slash", QStringLiteral("http:/gw.example.com"), std::nullopt},
        {"upper-case scheme", QStringLiteral("HTTPS://gw.example.com"), std::nullopt},
        {"leading blank", QStringLiteral(" https://gw.example.com"), std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.accepted) {
            EXPECT_EQ(gatewayUrlFrom(c.variable), *c.accepted) << c.name;
            continue;
        }
        try {
            gatewayUrlFrom(c.variable);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("QS_GATEWAY_URL 非法: \"") +
                                                           c.variable.value_or(QString()) +
                                                           QStringLiteral("\"") + kBadTail)
                << c.name;
        }
    }
}

TEST(GatewayRule, MasksTheUserInfoForLogs)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("https://bob:s3cret@gw.example.com/api/v1"),
         QStringLiteral("https://***@gw.example.com/api/v1")},
        {QStringLiteral("http://token@10.0.0.5:8080"), QStringLiteral("http://***@10.0.0.5:8080")},
        {QStringLiteral("https://a:b@c@gw.example.com"), QStringLiteral("https://***@gw.example.com")},
        {QStringLiteral("https://gw.example.com/api/v1"), QStringLiteral("https://gw.example.com/api/v1")},
        // A password may hold '/', '?' or '#' unencoded: all up to the last '@' is hidden.
        {QStringLiteral("https://bob:s3/cr#et@gw.example.com/api/v1"),
         QStringLiteral("https://***@gw.example.com/api/v1")},
        {QStringLiteral("http://bob:s3?cret@10.0.0.5:8080/a"), QStringLiteral("http://***@10.0.0.5:8080/a")},
        {QStringLiteral("https://gw.example.com/p@th?x=@"), QStringLiteral("https://***@")},
        {QStringLiteral("ftp://bob:s3cret@gw.example.com"), QStringLiteral("ftp://***@gw.example.com")},
        {QStringLiteral("bob:s3cret@gw.example.com"), QStringLiteral("***@gw.example.com")},
    };
    for (const auto& [url, masked] : cases) {
        EXPECT_EQ(maskUrlUserInfo(url), masked) << url.toStdString();
    }
}

// Awaits the bootstrap; returns its error, or null when it completed.
std::exception_ptr awaitBootstrap(platform::ProviderContainer& container)
{
    std::exception_ptr error;
    bool done = false;
    auto run = [](platform::ProviderContainer* c, std::exception_ptr* e, bool* d) -> QCoro::Task<void> {
        try {
            co_await c->future(bootstrapProvider);
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    };
    platform::detach(QStringLiteral("test"), run(&container, &error, &done));
    EXPECT_TRUE(test::runUntil([&] { return done; }));
    return error;
}

TEST(Bootstrap, CreatesTheCoreWithTheUnauthDatabaseAndStartsUsageEvents)
{
    test::StartupRig rig;
    EXPECT_EQ(awaitBootstrap(rig.providers.get()), nullptr);

    EXPECT_EQ(rig.core.calls,
              QStringList({"init(https://gateway.norvale.cn/api/v1, " + rig.unauthDatabase() + ")",
                           "telemetryInit(api#1, 1.6.3)", "telemetryTrack(api#1, app_started, [], 1)",
                           "telemetryFlush(api#1, false)"}));
    EXPECT_TRUE(QFileInfo(QFileInfo(rig.unauthDatabase()).path()).isDir());
    ASSERT_TRUE(rig.providers->read(core::apiHolderProvider).has_value());
    EXPECT_EQ(*rig.providers->read(core::apiHolderProvider), rig.core.handles.at(0));
    EXPECT_EQ(core::coreApiHandle(), rig.core.handles.at(0));
    EXPECT_TRUE(rig.log.lines().contains("bootstrap: dbPath 决策 dbPath=" + rig.unauthDatabase() +
                                         " current=(null) accounts_n=0"));
    EXPECT_TRUE(rig.log.lines().contains(
        "bootstrap: QuastelApi.init 成功，holder 已设 gateway=https://gateway.norvale.cn/api/v1"));
}

TEST(Bootstrap, NorvalesFoldersOnTheWayToTheDatabaseAreOwnerOnlyWhateverTheUmask)
{
    test::StartupRig rig;
    const QString norvale = rig.base() + QStringLiteral("/Norvale");
    ASSERT_TRUE(QDir().mkpath(norvale));
    ASSERT_EQ(::chmod(QFile::encodeName(norvale).constData(), 0755), 0); // as an older run left it
    test::ScopedUmask umask(0);

    EXPECT_EQ(awaitBootstrap(rig.providers.get()), nullptr);

    for (const QString& folder :
         {norvale, norvale + QStringLiteral("/data"), norvale + QStringLiteral("/data/_unauth")}) {
        EXPECT_EQ(test::fileMode(folder), 0700) << folder.toStdString();
    }
}

TEST(Bootstrap, ALinkPlantedForOneOfNorvalesFoldersFailsWithItsPathAndIsLeftAsItIs)
{
    const QString user = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    struct Case {
        QString planted;
        bool signedIn;
    };
    const std::vector<Case> cases{
        {QStringLiteral("Norvale/logs"), false},
        {QStringLiteral("Norvale/data"), false},
        {QStringLiteral("Norvale/data/_unauth"), false},
        {QStringLiteral("Norvale"), false},
        {QStringLiteral("Norvale/data/_unauth/recordings"), false},
        // Signed in, the signed-out folder and the recordings are ours as much as the database's.
        {QStringLiteral("Norvale/data/_unauth"), true},
        {QStringLiteral("Norvale/data/") + user, true},
        {QStringLiteral("Norvale/data/") + user + QStringLiteral("/recordings"), true},
    };
    for (const auto& [planted, signedIn] : cases) {
        SCOPED_TRACE(planted.toStdString() + (signedIn ? " signed in" : " signed out"));
        test::StartupRig rig;
        if (signedIn) {
            ASSERT_TRUE(QDir().mkpath(rig.base() + "/Norvale"));
            QFile accounts(rig.base() + "/Norvale/accounts.json");
            ASSERT_TRUE(accounts.open(QIODevice::WriteOnly));
            accounts.write(("{\"current\":\"" + user + "\",\"accounts\":[{\"userId\":\"" + user +
                            "\",\"phoneMasked\":\"138****5678\"}]}")
                               .toUtf8());
        }
        QTemporaryDir foreign;
        ASSERT_EQ(::chmod(QFile::encodeName(foreign.path()).constData(), 0755), 0);
        const QString link = rig.base() + QLatin1Char('/') + planted;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(foreign.path(), link));

        const std::exception_ptr error = awaitBootstrap(rig.providers.get());
        ASSERT_NE(error, nullptr);
        const QString shown = app::startupFailureText(error);
        EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(link))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("是一个链接"))) << shown.toStdString();
        EXPECT_TRUE(rig.core.calls.isEmpty()) << "the core is never started on it";
        EXPECT_TRUE(rig.log.lines().join('\n').contains(QStringLiteral("启动准备失败")));
        EXPECT_EQ(test::fileMode(foreign.path()), 0755);
        EXPECT_TRUE(QDir(foreign.path()).isEmpty()) << "nothing is made through the link";
    }
}

TEST(Bootstrap, AFolderOnTheWayToTheDatabaseThatCannotBeWrittenIsNamedAndTheCoreIsNotStarted)
{
    struct Case {
        const char* name;
        QString made;       // under the base
        QString unwritable; // under the base: the folder named
    };
    const Case cases[] = {
        {"the signed-out folder", QStringLiteral("Norvale/data/_unauth"),
         QStringLiteral("Norvale/data/_unauth")},
        {"its recordings", QStringLiteral("Norvale/data/_unauth/recordings"),
         QStringLiteral("Norvale/data/_unauth/recordings")},
        {"the data folder, the signed-out one not made yet", QStringLiteral("Norvale/data"),
         QStringLiteral("Norvale/data")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StartupRig rig;
        ASSERT_TRUE(QDir().mkpath(rig.base() + QLatin1Char('/') + c.made));
        const QString folder = rig.base() + QLatin1Char('/') + c.unwritable;
        test::ScopedUnwritableFolder unwritable(folder);
        if (!unwritable.made()) {
            GTEST_SKIP() << "no folder can be made unwritable here (the immutable flag needs the superuser)";
        }

        const std::exception_ptr error = awaitBootstrap(rig.providers.get());
        if (error == nullptr) {
            ADD_FAILURE() << "the start went on";
            continue;
        }
        const QString shown = app::startupFailureText(error);
        EXPECT_TRUE(
            shown.contains(QStringLiteral("无法写入文件夹「%1」").arg(QDir::toNativeSeparators(folder))))
            << shown.toStdString();
        EXPECT_TRUE(rig.core.calls.isEmpty()) << "the core is never started on it";
        EXPECT_TRUE(QDir(folder)
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .filter(QStringLiteral("write-check"))
                        .isEmpty());
    }
}

TEST(Bootstrap, ANamedPipeAsTheAccountsFileDoesNotHoldUpTheStart)
{
    test::StartupRig rig;
    ASSERT_TRUE(QDir().mkpath(rig.base() + "/Norvale"));
    test::NamedPipe pipe(rig.base() + "/Norvale/accounts.json", std::chrono::seconds(5));
    ASSERT_TRUE(pipe.made());
    QElapsedTimer took;
    took.start();

    EXPECT_EQ(awaitBootstrap(rig.providers.get()), nullptr);

    EXPECT_LT(took.elapsed(), 3000);
    pipe.stop();
    EXPECT_FALSE(pipe.writerCame()) << "the start waited for a writer of the pipe";
    EXPECT_TRUE(rig.core.calls.value(0).endsWith(rig.unauthDatabase() + ")"))
        << rig.core.calls.value(0).toStdString();
    EXPECT_TRUE(rig.log.lines().contains("bootstrap: dbPath 决策 dbPath=" + rig.unauthDatabase() +
                                         " current=(null) accounts_n=0"));
    EXPECT_FALSE(QFileInfo::exists(rig.base() + "/Norvale/accounts.json")) << "set aside";
}

TEST(Bootstrap, AnUpperCaseV4UserIdNamesTheDatabaseFolder)
{
    test::StartupRig rig;
    const QString user = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    QDir().mkpath(rig.base() + "/Norvale");
    QFile file(rig.base() + "/Norvale/accounts.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("{\"current\":\"" + user + "\",\"accounts\":[{\"userId\":\"" + user +
                "\",\"phoneMasked\":\"138****5678\"}]}")
                   .toUtf8());
    file.close();

    EXPECT_EQ(awaitBootstrap(rig.providers.get()), nullptr);
    const QString database = rig.base() + "/Norvale/data/" + user + "/quastel.db";
    EXPECT_TRUE(rig.core.calls.value(0).endsWith(database + ")")) << rig.core.calls.value(0).toStdString();
    EXPECT_TRUE(rig.log.lines().contains("bootstrap: dbPath 决策 dbPath=" + database + " current=" + user +
                                         " accounts_n=1"));
}

TEST(Bootstrap, AnInvalidGatewayFailsBeforeInit)
{
    test::StartupRig rig(QStringLiteral("ftp://gw.example.com"));
    const std::exception_ptr error = awaitBootstrap(rig.providers.get());
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), std::invalid_argument);
    EXPECT_TRUE(rig.core.calls.isEmpty());
    EXPECT_FALSE(core::coreApiHandle().has_value());
    EXPECT_TRUE(rig.log.lines().contains(QStringLiteral("bootstrap: 启动准备失败 | QS_GATEWAY_URL 非法: "
                                                        "\"ftp://gw.example.com\"") +
                                         kBadTail))
        << rig.log.lines().join('\n').toStdString();
}

TEST(Bootstrap, AlreadyRunningLeavesTheHolderEmptyAndFailsWithTheApiError)
{
    test::StartupRig rig;
    rig.core.failWith(QStringLiteral("init"), QStringLiteral("ALREADY_RUNNING"),
                      QStringLiteral("another instance"));
    const std::exception_ptr error = awaitBootstrap(rig.providers.get());
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiError& apiError) {
        EXPECT_EQ(apiError.code(), QStringLiteral("ALREADY_RUNNING"));
    } catch (...) {
        ADD_FAILURE() << "not an ApiError";
    }
    EXPECT_FALSE(rig.providers->read(core::apiHolderProvider).has_value());
    EXPECT_FALSE(core::coreApiHandle().has_value());
    EXPECT_TRUE(rig.log.lines().contains(
        "bootstrap: QuastelApi.init 失败 dbPath=" + rig.unauthDatabase() +
        " gateway=https://gateway.norvale.cn/api/v1 | ALREADY_RUNNING: another instance"));
}

TEST(Bootstrap, AGatewayPasswordReachesNeitherTheLogNorTheFailureScreen)
{
    struct Case {
        const char* name;
        QString gateway;
        bool initFails;
        QString shownAs;
    };
    const Case cases[] = {
        {"init succeeds", "https://bob:s3cret@gw.example.com/api/v1", false,
         "https://***@gw.example.com/api/v1"},
        {"init fails", "https://bob:s3cret@gw.example.com/api/v1", true, "https://***@gw.example.com/api/v1"},
        {"a slash in the password", "https://bob:s3/cret@gw.example.com/v1", true,
         "https://***@gw.example.com/v1"},
        {"a hash in the password", "http://bob:s3#cret@10.0.0.5:8080", true, "http://***@10.0.0.5:8080"},
        {"a rejected scheme", "ftp://bob:s3/cret@gw.example.com", false, "ftp://***@gw.example.com"},
        {"a single slash", "http:/bob:s3cret@gw.example.com", false, "***@gw.example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StartupRig rig(c.gateway);
        if (c.initFails) {
            rig.core.failWith(QStringLiteral("init"), QStringLiteral("NETWORK_ERROR"),
                              QStringLiteral("down"));
        }
        const std::exception_ptr error = awaitBootstrap(rig.providers.get());
        const QString log = rig.log.lines().join('\n');
        EXPECT_FALSE(log.contains(QStringLiteral("s3"))) << log.toStdString();
        EXPECT_TRUE(log.contains(c.shownAs)) << log.toStdString();
        if (error) {
            // Every failure reaches the log, and the screen shows the address masked.
            EXPECT_FALSE(rig.log.lines()
                             .filter(QStringLiteral("bootstrap: "))
                             .filter(QStringLiteral("失败"))
                             .isEmpty());
            const QString shown = startupFailureText(error);
            EXPECT_FALSE(shown.contains(QStringLiteral("s3"))) << shown.toStdString();
        }
        if (!rig.core.calls.isEmpty()) {
            // The core itself gets the address as it was given.
            EXPECT_EQ(rig.core.calls.value(0), "init(" + c.gateway + ", " + rig.unauthDatabase() + ")");
        }
    }
}

TEST(Bootstrap, AFailingUsageStartStillCompletes)
{
    test::StartupRig rig;
    rig.core.failWith(QStringLiteral("telemetryInit"), QStringLiteral("NETWORK_ERROR"),
                      QStringLiteral("offline"));
    EXPECT_EQ(awaitBootstrap(rig.providers.get()), nullptr);
    EXPECT_TRUE(core::coreApiHandle().has_value());
    EXPECT_EQ(rig.log.lines().filter(QStringLiteral("遥测初始化失败")).size(), 1);
    EXPECT_EQ(rig.core.count(QStringLiteral("telemetryTrack")), 0);
}

TEST(Bootstrap, ARetryWhileRunningDropsTheOlderRunsLateResult)
{
    test::StartupRig rig;
    rig.core.script(QStringLiteral("init")).answer = FakeDirectCore::Answer::hold;
    (void)rig.providers->read(bootstrapProvider); // first run, waiting for init
    rig.providers->invalidate(bootstrapProvider);
    (void)rig.providers->read(bootstrapProvider); // second run
    ASSERT_EQ(rig.core.heldCount(QStringLiteral("init")), 2);

    rig.core.release(QStringLiteral("init")); // the older run's late answer
    test::drainEvents();
    EXPECT_FALSE(rig.providers->read(core::apiHolderProvider).has_value());
    EXPECT_FALSE(core::coreApiHandle().has_value());
    EXPECT_TRUE(rig.providers->read(bootstrapProvider).isLoading());

    rig.core.release(QStringLiteral("init"));
    EXPECT_EQ(awaitBootstrap(rig.providers.get()), nullptr);
    EXPECT_EQ(*rig.providers->read(core::apiHolderProvider), rig.core.handles.at(1));
    EXPECT_EQ(core::coreApiHandle(), rig.core.handles.at(1));
    EXPECT_EQ(rig.core.count(QStringLiteral("telemetryInit")), 1);
}

} // namespace
