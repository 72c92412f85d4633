// Opening web links: the https and host checks before any process starts, the handler's argument
// list, and a handler that is missing.
#include "core/log/logger.h"
#include "core/utils/external_link.h"
#include "logger_test_files.h"
#include "support/harness.h"
#include "support/log_capture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace norvale;
using namespace norvale::core;
using norvale::test::readText;
using norvale::test::runUntil;

namespace {

// The warnings of the link opener.
QStringList linkWarnings(const test::LogCapture& log)
{
    return log.messages({.tag = QStringLiteral("external"), .level = QsLogLevel::warn});
}

struct Started {
    QString program;
    QStringList arguments;
};

// Stands in for the process start: records each start and answers as told.
class FakeRunner {
public:
    FakeRunner()
    {
        // The lambda captures this, so the runner must stay installed only while the object lives.
        // The destructor puts the previous runner back, which lets tests and loop rounds each
        // install their own.
        m_previous = setUrlHandlerRunner([this](QString program, QStringList arguments) {
            started.push_back({program, arguments});
            return answer(failure, exitCode);
        });
    }
    ~FakeRunner() { setUrlHandlerRunner(m_previous); }

    std::vector<Started> started;
    std::optional<QString> failure;
    int exitCode = 0;

private:
    // Both values are taken by copy into the coroutine's frame, so a later change to the fields
    // does not alter an answer already under way.
    static QCoro::Task<int> answer(std::optional<QString> failure, int exitCode)
    {
        // Thrown inside the coroutine, the failure is stored in the task and comes out where the
        // caller awaits it, not at the call that made the task.
        if (failure) {
            throw std::runtime_error(failure->toStdString());
        }
        co_return exitCode;
    }
    ProcessRunner m_previous;
};

// Runs `task` to its end on the event loop (never a nested loop inside the code under test).
template <typename T> std::optional<T> finish(QCoro::Task<T> task)
{
    // Stays empty if the task does not end in time, so a comparison with optional(false) tells
    // "refused" from "did not finish".
    std::optional<T> result;
    // The lambda captures nothing and takes its state as parameters: these live in the coroutine's
    // frame, while captures would live only in the lambda object.
    auto store = [](QCoro::Task<T> inner, std::optional<T>* out) -> QCoro::Task<> {
        *out = co_await std::move(inner);
    };
    auto outer = store(std::move(task), &result);
    runUntil([&] { return result.has_value(); });
    return result;
}

TEST(IsHttpsUrl, NeedsTheHttpsSchemeAndAHost)
{
    const std::vector<std::pair<QString, bool>> cases{
        {"https://example.com", true},
        {"HTTPS://EXAMPLE.COM/Download?v=1.7.0", true},
        {"https://user@example.com:8443/a#b", true},
        {"http://example.com", false},
        {"https://", false},
        {"https:///path-only", false},
        {"ftp://example.com", false},
        {"example.com", false},
        {"", false},
        {"https://exa mple.com", false},
        {"javascript:alert(1)", false},
        // Browsers read a backslash as a slash: this would open evil.example.
        {"https://evil.example\\@download.norvale.cn/", false},
    };
    for (const auto& [text, ok] : cases) {
        EXPECT_EQ(isHttpsUrl(text), ok) << text.toStdString();
    }
}

TEST(OpenExternalLink, ChecksSchemeAndHostBeforeAnyProcessStarts)
{
    struct Case {
        QString url;
        // With nullopt any host may be opened. An empty set is a list that holds no host, so it
        // refuses evil.example just as the downloads list does.
        std::optional<QSet<QString>> allowed;
        bool opened;
        QString warning; // empty: none
    };
    const QSet<QString> downloads{"download.norvale.cn"};
    // The second case shows that the host is compared without regard to case: DOWNLOAD.NORVALE.CN
    // passes a list that holds only the lower-case name. A wrong scheme is reported as such even
    // when the host is on the list.
    const std::vector<Case> cases{
        {"https://download.norvale.cn/app.exe", std::nullopt, true, {}},
        {"HTTPS://DOWNLOAD.NORVALE.CN/app.exe", downloads, true, {}},
        {"http://download.norvale.cn/app.exe", downloads, false, "拒绝打开非 https 外链（scheme 白名单）"},
        {"https://", std::nullopt, false, "拒绝打开非 https 外链（scheme 白名单）"},
        {"https://evil.example/app.exe", downloads, false, "拒绝打开白名单外 host 外链 host: evil.example"},
        {"https://evil.example/app.exe", QSet<QString>{}, false,
         "拒绝打开白名单外 host 外链 host: evil.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        test::LogCapture log;
        // Made anew for each case, so the count of starts begins at zero and a start in one case
        // cannot hide in the next.
        FakeRunner runner;

        EXPECT_EQ(finish(openExternalLink(c.url, c.allowed)), std::optional<bool>(c.opened));

        // A refused link must leave no recorded start at all; the false result alone would not
        // show that the check came first.
        EXPECT_EQ(runner.started.size(), c.opened ? 1u : 0u);
        EXPECT_EQ(linkWarnings(log), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
}

TEST(OpenExternalLink, StartsTheHandlerWithTheUrlAsOneArgument)
{
    FakeRunner runner;
    runner.exitCode = 1; // the handler's exit code is not examined
    // The characters &, $( ) and ; would split the command or run another one if a shell read this
    // text. They must arrive as part of one argument.
    const QString url = QStringLiteral("https://example.com/a?b=1&c=$(touch%20x);d");

    EXPECT_EQ(finish(openExternalLink(url)), std::optional<bool>(true));

    ASSERT_EQ(runner.started.size(), 1u);
#ifdef Q_OS_WIN
    // The system folder's own, never one the working folder holds.
    const QFileInfo program(runner.started[0].program);
    EXPECT_TRUE(program.isAbsolute()) << program.filePath().toStdString();
    EXPECT_EQ(program.fileName().toLower(), QStringLiteral("rundll32.exe"));
    EXPECT_EQ(runner.started[0].arguments, QStringList({"url.dll,FileProtocolHandler", url}));
#else
    EXPECT_EQ(runner.started[0].program, QStringLiteral("xdg-open"));
    EXPECT_EQ(runner.started[0].arguments, QStringList{url});
#endif
}

TEST(OpenExternalLink, TheHandlerGetsTheCheckedUrlReEncoded)
{
    struct Case {
        QString given;
        QString opened;
    };
    // The handler gets the parsed URL written out again, not the caller's text. The two characters
    // of 下载 become their six UTF-8 bytes in percent form, the host 例子 becomes its ASCII form, and
    // scheme and host turn to lower case.
    const Case cases[] = {
        {QStringLiteral("https://example.com/下载"),
         QStringLiteral("https://example.com/%E4%B8%8B%E8%BD%BD")},
        {QStringLiteral("https://例子.com/a"), QStringLiteral("https://xn--fsqu00a.com/a")},
        {QStringLiteral("HTTPS://EXAMPLE.COM/x"), QStringLiteral("https://example.com/x")},
    };
    for (const Case& c : cases) {
        FakeRunner runner;
        EXPECT_EQ(finish(openExternalLink(c.given)), std::optional<bool>(true));
        ASSERT_EQ(runner.started.size(), 1u);
        // The URL is the last argument on each platform: on Windows another one stands before it,
        // elsewhere it is alone.
        EXPECT_EQ(runner.started[0].arguments.last(), c.opened);
    }
}

TEST(OpenExternalLink, AHandlerThatCannotStartGivesFalseAndAWarning)
{
    test::LogCapture log;
    FakeRunner runner;
    runner.failure = QStringLiteral("No such file or directory");

    // The runner's exception must end inside openExternalLink: it becomes the result false, and
    // its text is appended to the warning.
    EXPECT_EQ(finish(openExternalLink(QStringLiteral("https://example.com"))), std::optional<bool>(false));
    EXPECT_EQ(linkWarnings(log), QStringList{"外链拉起失败: No such file or directory"});
}

#ifndef Q_OS_WIN
// The real process start, with PATH pointed at a folder of our own.
class RealHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bin.isValid());
        m_previousPath = qgetenv("PATH");
        // The lookup of xdg-open now sees only this folder, so a handler installed on the machine
        // cannot be started by the tests.
        qputenv("PATH", QFile::encodeName(m_bin.path()));
        // An empty runner selects the real process start. The call hands back the one it replaces,
        // which is kept for TearDown.
        m_previousRunner = setUrlHandlerRunner({});
    }
    void TearDown() override
    {
        qputenv("PATH", m_previousPath);
        setUrlHandlerRunner(m_previousRunner);
    }

    QString binDir() const { return m_bin.path(); }

private:
    QTemporaryDir m_bin;
    QByteArray m_previousPath;
    ProcessRunner m_previousRunner;
};

TEST_F(RealHandler, MissingXdgOpenFailsCleanly)
{
    test::LogCapture log;

    EXPECT_EQ(finish(openExternalLink(QStringLiteral("https://example.com"))), std::optional<bool>(false));

    const QStringList warnings = linkWarnings(log);
    ASSERT_EQ(warnings.size(), 1);
    // Only the prefix is compared, because the rest is the text of the real start failure and not
    // fixed by the test.
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("外链拉起失败: "))) << warnings[0].toStdString();
}

TEST_F(RealHandler, TheUrlReachesTheHandlerUntouchedByAnyShell)
{
    const QString record = binDir() + QStringLiteral("/args.txt");
    const QString script = binDir() + QStringLiteral("/xdg-open");
    // The script records the number of arguments and then the first one, each on its own line. It
    // ends with 4 to show that a handler's failing exit code still counts as opened.
    norvale::test::writeText(
        script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '%1'\nexit 4\n").arg(record));
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString url = QStringLiteral("https://example.com/a?b=1&c=$(touch%20pwned);d");

    EXPECT_EQ(finish(openExternalLink(url)), std::optional<bool>(true));

    // Read without waiting, so this relies on the task ending only after the script has written
    // its record. The leading 1 proves that the URL was not split.
    EXPECT_EQ(readText(record), QStringLiteral("1\n") + url + QLatin1Char('\n'));
    EXPECT_FALSE(QFile::exists(binDir() + QStringLiteral("/pwned")));
}
#endif

} // namespace
