// Names of saved files: device names Windows keeps for itself, trailing dots and blanks, and the
// file system's length limit with Chinese and emoji.
#include "core/utils/file_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace norvale::core;

namespace {

// Counts pieces, not characters or units: an emoji repeated 80 times is 160 UTF-16 units and 320
// UTF-8 bytes.
QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

} // namespace

// Stem and ending are passed apart, but the device name is judged on the joined name up to its
// first dot.
TEST(PortableFileName, DeviceNamesAndTrailingDotsOnEveryPlatform)
{
    struct Case {
        QString stem;
        QString ending;
        QString expected;
    };
    // The underscore goes right behind the device name, so "con.v2" becomes "con_.v2.md", and case
    // does not matter. "CON" with the ending "_转写.docx" is left alone, since the part before the
    // dot is no longer just CON. COM10, LPT and CONSOLE only resemble device names. Trailing dots
    // and blanks of the stem go first, which is why "CON " is still caught and ". ." leaves an
    // empty result without even the ending.
    const std::vector<Case> cases{
        {QStringLiteral("CON"), QStringLiteral(".docx"), QStringLiteral("CON_.docx")},
        {QStringLiteral("NUL"), QStringLiteral(".wav"), QStringLiteral("NUL_.wav")},
        {QStringLiteral("com1"), QStringLiteral(".md"), QStringLiteral("com1_.md")},
        {QStringLiteral("Lpt1"), QStringLiteral(".wav"), QStringLiteral("Lpt1_.wav")},
        {QStringLiteral("prn"), QStringLiteral(".md"), QStringLiteral("prn_.md")},
        {QStringLiteral("AUX"), QStringLiteral(".md"), QStringLiteral("AUX_.md")},
        {QStringLiteral("COM\u00B9"), QStringLiteral(".md"), QStringLiteral("COM\u00B9_.md")},
        {QStringLiteral("con.v2"), QStringLiteral(".md"), QStringLiteral("con_.v2.md")},
        {QStringLiteral("CON "), QStringLiteral(".md"), QStringLiteral("CON_.md")},
        {QStringLiteral("CON"), QStringLiteral("_转写.docx"), QStringLiteral("CON_转写.docx")},
        {QStringLiteral("CONSOLE"), QStringLiteral(".md"), QStringLiteral("CONSOLE.md")},
        {QStringLiteral("COM10"), QStringLiteral(".md"), QStringLiteral("COM10.md")},
        {QStringLiteral("LPT"), QStringLiteral(".md"), QStringLiteral("LPT.md")},
        {QStringLiteral("abc."), QStringLiteral(".wav"), QStringLiteral("abc.wav")},
        {QStringLiteral("abc. . "), QStringLiteral(".md"), QStringLiteral("abc.md")},
        {QStringLiteral("a.b"), QStringLiteral(".md"), QStringLiteral("a.b.md")},
        {QStringLiteral("周会"), QStringLiteral(".docx"), QStringLiteral("周会.docx")},
        {QStringLiteral(". ."), QStringLiteral(".md"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem.toStdString());
        EXPECT_EQ(portableFileName(c.stem, c.ending), c.expected);
    }
}

// The stem is cut and the ending kept whole. On Windows the length counts UTF-16 units: 250
// characters and ".docx" make 255, while "a", 125 emoji and ".md" make 254, as one more emoji
// would give 256.
TEST(PortableFileName, LongNamesFitTheFileSystemAndCanBeCreated)
{
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString stem;
        QString ending;
        QString expected;
    };
    // UTF-8: a Chinese character takes 3 bytes, an emoji 4; UTF-16: 1 and 2 units.
#ifdef Q_OS_WIN
    const std::vector<Case> cases{
        {"Chinese", repeated(QStringLiteral("会"), 300), QStringLiteral(".docx"),
         repeated(QStringLiteral("会"), 250) + QStringLiteral(".docx")},
        {"emoji never split", QStringLiteral("a") + repeated(emoji, 200), QStringLiteral(".md"),
         QStringLiteral("a") + repeated(emoji, 125) + QStringLiteral(".md")},
    };
#else
    // Here the length counts bytes, up to 255. The ending "_转写.docx" takes 12 and leaves 243: 34
    // pairs of 7 bytes are 238, one more "会" makes 241, and the next emoji no longer fits. "a"
    // with 62 emoji and ".md" is 252, and another emoji would give 256. In the dot case 83
    // characters and the dot are 250 bytes, the next character does not fit, and the dot now at
    // the end is dropped. 84 characters and ".md" are exactly 255.
    const std::vector<Case> cases{
        {"Chinese and emoji", repeated(QStringLiteral("会") + emoji, 40), QStringLiteral("_转写.docx"),
         repeated(QStringLiteral("会") + emoji, 34) + QStringLiteral("会_转写.docx")},
        {"emoji never split", QStringLiteral("a") + repeated(emoji, 80), QStringLiteral(".md"),
         QStringLiteral("a") + repeated(emoji, 62) + QStringLiteral(".md")},
        {"a cut that ends in a dot drops it", repeated(QStringLiteral("会"), 83) + QStringLiteral(".会会"),
         QStringLiteral(".md"), repeated(QStringLiteral("会"), 83) + QStringLiteral(".md")},
        {"exactly at the limit", repeated(QStringLiteral("会"), 84), QStringLiteral(".md"),
         repeated(QStringLiteral("会"), 84) + QStringLiteral(".md")},
    };
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = portableFileName(c.stem, c.ending);
        EXPECT_EQ(name, c.expected);
        // Checked apart from the expected text, so that the two helpers and the constant are known
        // to agree on the unit.
        EXPECT_LE(fileNameLength(name), kMaxFileNameLength);
        // Creating the file lets the real file system confirm the limit.
        QFile file(QDir(dir.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    }
}
