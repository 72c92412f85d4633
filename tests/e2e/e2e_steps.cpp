#include "e2e/e2e_steps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace norvale::e2e {

// The transcript the simulated speech service hears, line by line.
const QStringList kLines = {
    QStringLiteral("大家好，我们来对一下发布计划"),
    QStringLiteral("测试环境下周一准备好"),
    QStringLiteral("那就定在周三发布"),
    QStringLiteral("我来跟进回归测试"),
    QStringLiteral("文档周二之前更新完"),
    QStringLiteral("好的，今天就到这里"),
};

void writeScript(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text;
    for (int i = 0; i < kLines.size(); ++i) {
        text += QStringLiteral("%1: %2\n").arg(i % 2).arg(kLines[i]);
    }
    file.write(text.toUtf8());
}

QString writeMaterial(const E2eHome& home)
{
    const QString path = home.root.filePath(QStringLiteral("发布计划.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QStringLiteral("发布计划\n周三发布 v2.1，回归测试由测试组负责。\n").toUtf8());
    return path;
}

// Every file under a folder whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            found << file.fileName();
        }
    }
    return found;
}

// Onboarding of a first start: consent, sign-in with the sentinel code, one common term.
void onboard(E2eRun& run)
{
    ASSERT_TRUE(run.wait(QStringLiteral("onboarding-consent-checkbox")));
    run.screen(QStringLiteral("01-onboarding"));
    ASSERT_TRUE(run.click(QStringLiteral("onboarding-consent-checkbox")));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("onboarding-intro-next")));
    ASSERT_TRUE(run.click(QStringLiteral("onboarding-intro-next")));

    ASSERT_TRUE(run.wait(QStringLiteral("login-phone")));
    ASSERT_TRUE(run.type(QStringLiteral("login-phone"), QStringLiteral("13800138000")));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("login-send-sms")));
    ASSERT_TRUE(run.click(QStringLiteral("login-send-sms")));
    ASSERT_TRUE(run.wait(QStringLiteral("login-expire-hint")));
    ASSERT_TRUE(run.type(QStringLiteral("login-code"), QString::fromLatin1(norvale::e2e::kSmsCode)));
    run.screen(QStringLiteral("01-sign-in"));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("login-submit")));
    ASSERT_TRUE(run.click(QStringLiteral("login-submit")));

    ASSERT_TRUE(run.wait(QStringLiteral("bg-terms")));
    ASSERT_TRUE(run.type(QStringLiteral("bg-terms"), QStringLiteral("回归测试")));
    ASSERT_TRUE(run.key(QStringLiteral("bg-terms"), QStringLiteral("Return")));
    ASSERT_TRUE(run.wait(QStringLiteral("terms-chip-回归测试")));
    run.screen(QStringLiteral("01-common-terms"));
    ASSERT_TRUE(run.click(QStringLiteral("bg-submit")));
    ASSERT_TRUE(run.wait(QStringLiteral("app-shell")));
    run.screen(QStringLiteral("01-home"));
}

// Starts the prepared meeting, agreeing to the sensitive-information notice the first meeting shows.
void startMeeting(E2eRun& run)
{
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("pre-meeting-start-btn")));
    ASSERT_TRUE(run.click(QStringLiteral("pre-meeting-start-btn")));
    ASSERT_TRUE(run.wait(QStringLiteral("sensitive-consent-confirm")));
    run.screen(QStringLiteral("03-sensitive-consent"));
    ASSERT_TRUE(run.click(QStringLiteral("sensitive-consent-confirm")));
    ASSERT_TRUE(run.wait(QStringLiteral("meeting-pause-btn")));
}

} // namespace norvale::e2e
