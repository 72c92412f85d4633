#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The host program must say clearly why it cannot start, and exit non-zero, when the app library
// is missing from the data folder beside it.
TEST(Runner, MissingAppLibraryGivesAClearMessageAndNonZeroExit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Norvale"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALE_BUNDLE_DIR "/Norvale"), program));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("cannot load the app library"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("/data/libapp.so"))) << err.toStdString();
}
