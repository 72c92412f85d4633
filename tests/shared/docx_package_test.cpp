/*
 * Checks that a docx package, an ordered list of named byte parts, survives being zipped and
 * reopened, and that its parts can be replaced, added and looked up. Most tests start from one
 * sample package whose parts cover compressible, empty and binary content. Part order counts as
 * data here: equality and the name lists depend on it. Archives that cannot be read must end in a
 * DocxPackageError, whose text a helper turns into a string for comparison.
 */
#include "shared/docx/docx_package.h"
#include "support/docx_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;
using namespace norvale::shared;

namespace {

DocxPackage samplePackage()
{
    DocxPackage package;
    putPackagePart(package, QStringLiteral("[Content_Types].xml"), QByteArrayLiteral("<Types/>"));
    // U+4F1A takes three bytes in UTF-8, so 20000 of them make the 60000 bytes that the size check
    // on the zipped result relies on.
    putPackagePart(package, QStringLiteral("word/document.xml"), QString(20000, QChar(0x4F1A)).toUtf8());
    putPackagePart(package, QStringLiteral("empty"), QByteArray());
    // The length is passed explicitly because the first byte is zero, and a plain C string would
    // end there and give an empty part.
    putPackagePart(package, QStringLiteral("binary"), QByteArray("\x00\x01\xff\x7f", 4));
    return package;
}

// An empty result means that the archive opened without an error. It then fails the prefix check
// in the caller, so an archive wrongly accepted is reported as well.
QString errorOf(const QByteArray& bytes)
{
    try {
        (void)openDocxPackage(bytes);
    } catch (const DocxPackageError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

TEST(DocxPackage, ZipsAndReopensEveryPartInItsOrder)
{
    const DocxPackage package = samplePackage();
    const QByteArray zipped = zipDocxPackage(package);
    EXPECT_TRUE(zipped.startsWith("PK\x03\x04"));
    EXPECT_LT(zipped.size(), 20000); // deflated: 60000 bytes of one repeated character
    EXPECT_EQ(openDocxPackage(zipped), package);
}

TEST(DocxPackage, PutReplacesInPlaceOrAppends)
{
    DocxPackage package = samplePackage();
    putPackagePart(package, QStringLiteral("word/document.xml"), QByteArrayLiteral("new"));
    putPackagePart(package, QStringLiteral("docProps/core.xml"), QByteArrayLiteral("core"));
    // The replaced document keeps index 1, while the unknown name goes to the end at index 4.
    EXPECT_EQ(partNames(package), (QStringList{"[Content_Types].xml", "word/document.xml", "empty", "binary",
                                               "docProps/core.xml"}));
    EXPECT_EQ(package.parts[1].bytes, QByteArrayLiteral("new"));
    EXPECT_EQ(package.parts[4].bytes, QByteArrayLiteral("core"));
}

TEST(DocxPackage, FindsTheContentTypesPartOrNone)
{
    const DocxPackage package = samplePackage();
    const DocxPackagePart* found = findContentTypesPart(package);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->bytes, QByteArrayLiteral("<Types/>"));

    DocxPackage without = package;
    // The content types part is the first one in the sample, so removing the first entry leaves a
    // package without it.
    without.parts.removeFirst();
    EXPECT_EQ(findContentTypesPart(without), nullptr);
    // Names are matched exactly.
    putPackagePart(without, QStringLiteral("[content_types].xml"), QByteArrayLiteral("<Types/>"));
    EXPECT_EQ(findContentTypesPart(without), nullptr);
}

TEST(DocxPackage, ReportsArchivesItCannotRead)
{
    QByteArray damaged = zipDocxPackage(samplePackage());
    // The first entry's compressed data starts after its 30-byte local header and its name.
    const int dataStart = 30 + static_cast<int>(std::strlen("[Content_Types].xml"));
    // The name has 19 characters, so the data starts at offset 49 and the byte at 51 is changed.
    // XOR with a nonzero value is certain to alter it, whatever the compressor wrote.
    damaged[dataStart + 2] = static_cast<char>(damaged[dataStart + 2] ^ 0x55);
    QByteArray truncated = zipDocxPackage(samplePackage());
    // A zip ends with a directory record of at least 22 bytes, so losing the last 10 leaves that
    // record incomplete and the archive fails on opening.
    truncated.chop(10);

    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"not a zip", QByteArrayLiteral("plain text, not an archive"), "zip open failed: "},
        {"cut short", truncated, "zip open failed: "},
        {"a damaged entry", damaged, "zip "},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString error = errorOf(row.bytes);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(row.error))) << error.toStdString();
        // The text must be longer than the bare prefix, so an error without any detail after it
        // fails.
        EXPECT_GT(error.size(), qsizetype(std::strlen(row.error))) << "the library's message is named";
    }
}
