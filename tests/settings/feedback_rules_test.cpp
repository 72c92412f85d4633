// The feedback form's rules: the contact check, the submitted text and its limit, screenshot
// extensions, the stage text, and the package file that is never written through a link.
#include "core/utils/code_points.h"
#include "settings/feedback/feedback_rules.h"
#include "support/file_modes.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace norvale;
using namespace norvale::settings;
using namespace norvale::test;

namespace feedback_rules_test {

// Checks the functions behind the feedback form without a window. validateContact answers with
// nothing when the contact is fine and with the message to show when it is not. feedbackContent
// appends the context and version to the description, and feedbackDescriptionLimit gives what
// those leave of 2000 code points, so the two must stay in step. The other tests cover the
// screenshot extension, the stage text and the package file, the one part here that touches the
// disk.
TEST(FeedbackContact, AcceptsAnAddressOrSixToTwentyDigitsAndNothingElse)
{
    const QString refused = QStringLiteral("请填写正确的邮箱或手机号");
    // Spaces, brackets, hyphens and one leading plus are not counted as digits: "(010) 8888-6666"
    // has eleven. Length is counted in code points with 254 as the most: "@b.com" after 248
    // letters gives 254. The emoji with "@b.c" is 5 code points but 6 UTF-16 units, so 249 more
    // letters still fit although the QString's size is 255.
    const struct {
        QString contact;
        bool valid;
    } cases[] = {
        {QString(), true},
        {QStringLiteral("   "), true},
        {QStringLiteral("a@b.c"), true},
        {QStringLiteral(" name@example.com "), true},
        {QStringLiteral("a@b"), false},
        {QStringLiteral("@b.c"), false},
        {QStringLiteral("a@"), false},
        {QStringLiteral("138 0013 8000"), true},
        {QStringLiteral("(010) 8888-6666"), true},
        {QStringLiteral("+8613800138000"), true},
        {QStringLiteral("12345"), false},
        {QStringLiteral("123456"), true},
        {QStringLiteral("123456789012345678901"), false},
        {QStringLiteral("++123456"), false},
        {QStringLiteral("１３８００１３８０００"), false}, // full-width digits
        {QStringLiteral("13800138000x"), false},
        {QStringLiteral("a@b.c") + QString(250, QLatin1Char('x')), false}, // 255 code points
        {QString(248, QLatin1Char('x')) + QStringLiteral("@b.com"), true}, // 254
        {QStringLiteral("😀@b.c") + QString(249, QLatin1Char('x')), true},  // 254 with an emoji
        {QStringLiteral("😀@b.c") + QString(250, QLatin1Char('x')), false}, // 255
    };
    for (const auto& c : cases) {
        const std::optional<QString> result = validateContact(c.contact);
        // No result means accepted, hence the negation; an empty or blank contact passes because
        // the field is optional.
        EXPECT_EQ(!result.has_value(), c.valid) << c.contact.toStdString();
        if (result) {
            EXPECT_EQ(*result, refused);
        }
    }
}

TEST(FeedbackContent, EndsWithTheContextAndVersionAndTheLimitShrinksByThem)
{
    // A fixed name keeps the expected texts independent of the machine the test runs on.
    const QString os = QStringLiteral("Debian 12");
    EXPECT_EQ(feedbackContent(QStringLiteral("  录音中断 \n"), std::nullopt, std::nullopt, os),
              QStringLiteral("录音中断\n\n[v1.6.3 / Debian 12]"));
    EXPECT_EQ(
        feedbackContent(QStringLiteral("x"), QStringLiteral("NETWORK_ERROR"), QStringLiteral("m-1"), os),
        QStringLiteral("x\n\n[上下文] 错误码：NETWORK_ERROR；会议：m-1\n\n[v1.6.3 / Debian 12]"));
    // An empty error code counts as none, so neither its label nor the separator appears.
    EXPECT_EQ(feedbackContent(QStringLiteral("x"), QString(), QStringLiteral("m-1"), os),
              QStringLiteral("x\n\n[上下文] 会议：m-1\n\n[v1.6.3 / Debian 12]"));
    // Without context the suffix is two line breaks, "[v1.6.3", " / ", the system name and "]".
    // That is 13 characters besides the name, and 2000 - 13 = 1987; for "Debian 12" the limit is
    // 1978.
    EXPECT_EQ(feedbackDescriptionLimit(std::nullopt, std::nullopt, os), 1987 - os.size());
    const int withContext =
        feedbackDescriptionLimit(QStringLiteral("NETWORK_ERROR"), QStringLiteral("m-1"), os);
    // With an empty description the content is the suffix alone, so its length is exactly what the
    // limit has to give up.
    EXPECT_EQ(withContext,
              2000 - core::codePointCount(feedbackContent(QString(), QStringLiteral("NETWORK_ERROR"),
                                                          QStringLiteral("m-1"), os)));
    // A description at the limit, its last character an emoji, keeps the whole text within 2000.
    const QString description = QString(withContext - 1, QLatin1Char('a')) + QStringLiteral("😀");
    // The emoji is two UTF-16 units but one code point, so counting with QString::size() would
    // give 2001 here.
    EXPECT_EQ(core::codePointCount(
                  feedbackContent(description, QStringLiteral("NETWORK_ERROR"), QStringLiteral("m-1"), os)),
              2000);
    // A very long context leaves no room, never a negative limit.
    EXPECT_EQ(feedbackDescriptionLimit(std::nullopt, QString(3000, QLatin1Char('m')), os), 0);
}

TEST(FeedbackScreenshots, ExtensionsAreComparedInLowerCase)
{
    for (const char* path : {"a.png", "a.PNG", "b.jpg", "c.JPEG", "d.webp", "/x/y.Jpg"}) {
        EXPECT_TRUE(isAllowedScreenshotExtension(QString::fromLatin1(path))) << path;
    }
    // The last suffix decides, so a.png.exe is refused, and "png" without a dot is a name and not
    // an extension.
    for (const char* path : {"a.bmp", "a.gif", "a", "a.png.exe", "png", "a.tiff"}) {
        EXPECT_FALSE(isAllowedScreenshotExtension(QString::fromLatin1(path))) << path;
    }
}

TEST(FeedbackStage, TextByTheLastFrame)
{
    using core::FeedbackProgress;
    EXPECT_EQ(feedbackStageText(std::nullopt), QStringLiteral("正在准备上传…"));
    EXPECT_EQ(feedbackStageText(FeedbackProgress{.stage = QStringLiteral("signing")}),
              QStringLiteral("正在准备上传…"));
    // shotIndex starts at zero, so 1 of 3 reads as the second. Sizes use steps of 1024: 2048 bytes
    // are 2.0 KB and 3 * 1048576 are 3.0 MB.
    EXPECT_EQ(feedbackStageText(FeedbackProgress{.stage = QStringLiteral("uploading"),
                                                 .shotIndex = 1,
                                                 .shotCount = 3,
                                                 .sentBytes = 2048,
                                                 .totalBytes = 3 * 1048576}),
              QStringLiteral("上传中（第 2/3 张，2.0 KB/3.0 MB）"));
    EXPECT_EQ(feedbackStageText(FeedbackProgress{.stage = QStringLiteral("submitting")}),
              QStringLiteral("正在提交…"));
    EXPECT_EQ(feedbackStageText(FeedbackProgress{.stage = QStringLiteral("completed")}),
              QStringLiteral("提交完成"));
    // A stage the form does not know falls back to a general uploading text instead of showing the
    // raw name.
    EXPECT_EQ(feedbackStageText(FeedbackProgress{.stage = QStringLiteral("queued")}),
              QStringLiteral("正在上传…"));
}

TEST(FeedbackPackage, IsANewOwnerOnlyFileAndAPlantedLinkIsNotFollowed)
{
    QTemporaryDir temp;
    // The number goes into the file name as it stands, which is how the link further down can be
    // given the next package's name in advance.
    const QString path = writeFeedbackPackage(temp.path(), 1700000000123, QByteArray("zip bytes"));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("quastel_feedback_1700000000123.zip"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(temp.path()).absolutePath());
    EXPECT_EQ(readBytes(path), QByteArray("zip bytes"));
    // Read and write for the owner and nothing for others, since the package holds diagnostics and
    // the folder may be shared.
    EXPECT_EQ(fileMode(path), 0600);

    const QString victim = temp.path() + QStringLiteral("/victim.txt");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    // Closed so that the text is on disk before the file is read back at the end.
    file.close();
    // The link has the very name the next call builds from 5, so the write finds it already there.
    ASSERT_TRUE(QFile::link(victim, temp.path() + QStringLiteral("/quastel_feedback_5.zip")));
    EXPECT_THROW(writeFeedbackPackage(temp.path(), 5, QByteArray("evil")), std::runtime_error);
    // The throw alone would not show this: the target could have been emptied on opening before
    // the failure.
    EXPECT_EQ(readBytes(victim), QByteArray("keep me"));
}

} // namespace feedback_rules_test
