/*
 * Checks the exported Word package byte by byte where the format is fixed, and by meaning
 * elsewhere. Most tests turn Markdown or a hand-built document into a zipped package, open it
 * again and compare its parts, their order and their XML; core properties are a separate, later
 * step that takes finished package bytes, which is why some tests stop before it. Several checks
 * rely on the order of the parts, document.xml at index 3 and numbering.xml last, so a change in
 * that order reaches beyond the test that pins it.
 */
#include "review/docx/docx_writer.h"
#include "review/docx/markdown_to_docx.h"
#include "shared/docx/docx_package.h"
#include "support/docx_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;
using namespace norvale::shared;

namespace {

// Sizes are in half points, as in the file format, so 24 stands for 12 pt.
const DocxWriterOptions kExportOptions{.fontName = QStringLiteral("Times New Roman"), .fontSize = 24};

// The whole export, core properties included, read back from the zipped bytes, so the checks see
// what a reader of the file would see.
DocxPackage exported(const QString& markdown, const QString& produceId)
{
    return openDocxPackage(addCoreProperties(buildDocx(kExportOptions, markdownToDocx(markdown)), produceId));
}

// Stops before the core properties are added. The last part is then numbering.xml if the document
// has lists, and styles.xml if not.
DocxPackage built(const DocxDocument& document)
{
    return openDocxPackage(buildDocx(kExportOptions, document));
}

// The lines of word/document.xml between <w:body> and <w:sectPr>.
QStringList bodyLines(const DocxPackage& package)
{
    const QStringList lines = partText(package, QStringLiteral("word/document.xml")).split(QLatin1Char('\n'));
    const qsizetype first = lines.indexOf(QStringLiteral("  <w:body>")) + 1;
    const qsizetype end = lines.indexOf(QStringLiteral("    <w:sectPr>"));
    return lines.mid(first, end - first);
}

// Collects the values in document order. Names are compared with their prefix, as in "w:gridCol",
// and an element without the attribute adds an empty string, so the length of the list is also the
// number of elements.
QStringList attributeValues(const QByteArray& xml, const QString& element, const QString& attribute)
{
    QStringList values;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.qualifiedName() == element) {
            values << reader.attributes().value(attribute).toString();
        }
    }
    return values;
}

} // namespace

TEST(DocxWriter, WritesTheGoldenPartsOfAFixtureCoveringEveryRule)
{
    const QString fixture =
        QString::fromUtf8(readSourceFile(QStringLiteral("tests/review/golden/fixture.md")));
    // An empty fixture would make a valid but pointless package, so the test stops here.
    ASSERT_FALSE(fixture.isEmpty());
    const DocxPackage package = exported(fixture, QStringLiteral("m-42-note"));

    // Pairs each part with the file it must equal. The golden core.xml depends on the id passed
    // above, so the two change together. Numbering is left out here and has its own test below.
    const struct {
        const char* part;
        const char* golden;
    } goldens[] = {
        {"[Content_Types].xml", "content_types.xml"},
        {"_rels/.rels", "package_rels.xml"},
        {"word/_rels/document.xml.rels", "document_rels.xml"},
        {"word/document.xml", "document.xml"},
        {"word/styles.xml", "styles.xml"},
        {"docProps/core.xml", "core.xml"},
    };
    for (const auto& golden : goldens) {
        SCOPED_TRACE(golden.part);
        const QByteArray expected = readSourceFile(QStringLiteral("tests/review/golden/") + golden.golden);
        ASSERT_FALSE(expected.isEmpty());
        const DocxPackagePart* part = findPackagePart(package, QString::fromUtf8(golden.part));
        // Stops before the pointer is used if the part is missing.
        ASSERT_NE(part, nullptr);
        // Compared as std::string, because gtest then prints a readable difference by lines
        // instead of raw bytes.
        EXPECT_EQ(part->bytes.toStdString(), expected.toStdString());
    }
}

TEST(DocxWriter, OrdersTheEntriesWithAndWithoutNumbering)
{
    // In the first case a table cell starts with "- ". That is cell text and not a list item, so
    // no numbering part may appear. In the second a single numbered item is enough to need one.
    const struct {
        const char* name;
        QString markdown;
        QStringList entries;
    } cases[] = {
        {"without any list",
         QStringLiteral("# 标题\n正文\n|a|\n|-|\n|- 表格里的短横不算|"),
         {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels", "word/document.xml",
          "word/styles.xml"}},
        {"with a numbered item",
         QStringLiteral("正文\n1. 第一步"),
         {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels", "word/document.xml",
          "word/styles.xml", "word/numbering.xml"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const DocxPackage package = built(markdownToDocx(row.markdown));
        EXPECT_EQ(partNames(package), row.entries);
        // The part, its content type and its relationship have to come and go together: a
        // reference without the part, or a part that nothing refers to, makes an inconsistent
        // package.
        const bool numbering = row.entries.contains(QStringLiteral("word/numbering.xml"));
        EXPECT_EQ(
            partText(package, QStringLiteral("[Content_Types].xml")).contains(QStringLiteral("numbering")),
            numbering);
        EXPECT_EQ(partText(package, QStringLiteral("word/_rels/document.xml.rels"))
                      .contains(QStringLiteral("numbering")),
                  numbering);

        // Core properties are appended after whatever is there, so the order of the other entries
        // is the same with and without them.
        QStringList withCore = row.entries;
        withCore << QStringLiteral("docProps/core.xml");
        EXPECT_EQ(partNames(exported(row.markdown, QStringLiteral("m-1-note"))), withCore);
    }
}

TEST(DocxWriter, DividesTheTextWidthAmongTheColumns)
{
    // The text width is 9360 twentieths of a point, which is 6.5 inches. It is divided in whole
    // numbers: 9360 / 3 = 3120, while 9360 / 7 gives 1337 and the one unit left over is dropped.
    const struct {
        int columns;
        QString width;
    } cases[] = {{3, QStringLiteral("3120")}, {7, QStringLiteral("1337")}, {1, QStringLiteral("9360")}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.columns);
        QStringList header;
        QStringList separator;
        for (int column = 0; column < row.columns; ++column) {
            header << QStringLiteral("h%1").arg(column);
            separator << QStringLiteral("---");
        }
        // %1 stands in the pattern twice, so the same cells serve as the header and as one body
        // row. This makes two rows to count below.
        const QString markdown = QStringLiteral("|%1|\n|%2|\n|%1|")
                                     .arg(header.join(QLatin1Char('|')), separator.join(QLatin1Char('|')));
        // Index 3 is word/document.xml in the order pinned by the test above.
        const QByteArray document = built(markdownToDocx(markdown)).parts[3].bytes;
        // The grid has one entry a column and the cells one each in both rows. With 3 columns that
        // is 3 and 6 widths, all of them 3120.
        EXPECT_EQ(attributeValues(document, QStringLiteral("w:gridCol"), QStringLiteral("w:w")),
                  QStringList(row.columns, row.width));
        EXPECT_EQ(attributeValues(document, QStringLiteral("w:tcW"), QStringLiteral("w:w")),
                  QStringList(2 * row.columns, row.width));
    }
}

TEST(DocxWriter, WritesRunsParagraphsAndCellsOfHandBuiltDocuments)
{
    DocxTable noRows;
    DocxTable emptyCell;
    // One row with one cell that has no paragraphs. Word requires a paragraph in every cell, so
    // the writer has to supply an empty one.
    emptyCell.rows.append(DocxTableRow{.cells = {DocxTableCell{}}});
    // In the first case "a\n b\n\nc " is cut at its line feeds into "a", " b", an empty piece and
    // "c ". Three breaks stand between the four pieces, and the empty one still writes its own
    // text element. Only " b" and "c " ask for preserved space, since XML readers of Word files
    // may drop a space at either end of a text.
    const struct {
        const char* name;
        // Holds a paragraph or a table, so the same loop can check both kinds.
        DocxBlock block;
        QStringList lines;
    } cases[] = {
        {"line feeds become breaks, spaces at a line's ends are kept",
         normal({plain(QStringLiteral("a\n b\n\nc "))}),
         {"    <w:p>",
          R"(      <w:r><w:t>a</w:t><w:br/><w:t xml:space="preserve"> b</w:t><w:br/><w:t/><w:br/><w:t xml:space="preserve">c </w:t></w:r>)",
          "    </w:p>"}},
        {"a bold run with every escaped character",
         normal({bold(QStringLiteral("<&>\"'"))}),
         {"    <w:p>", "      <w:r><w:rPr><w:b/></w:rPr><w:t>&lt;&amp;&gt;&quot;&apos;</w:t></w:r>",
          "    </w:p>"}},
        {"a space elsewhere needs no preserve; a tab is not a space",
         normal({plain(QStringLiteral("a b\t"))}),
         {"    <w:p>", "      <w:r><w:t>a b\t</w:t></w:r>", "    </w:p>"}},
        {"a paragraph without runs", normal({}), {"    <w:p/>"}},
        {"a styled paragraph without runs",
         paragraph(DocxParagraphStyle::listDash, {}),
         {"    <w:p>", "      <w:pPr>", R"(        <w:pStyle w:val="ListDash"/>)", "      </w:pPr>",
          "    </w:p>"}},
        {"a table without rows has no grid",
         noRows,
         {"    <w:tbl>", "      <w:tblPr>", R"(        <w:tblW w:w="0" w:type="auto"/>)",
          "        <w:tblBorders>",
          R"(          <w:top w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:left w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:bottom w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:right w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:insideH w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:insideV w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          "        </w:tblBorders>", "      </w:tblPr>", "    </w:tbl>"}},
        {"a cell without paragraphs holds an empty one",
         emptyCell,
         {"    <w:tbl>",
          "      <w:tblPr>",
          R"(        <w:tblW w:w="0" w:type="auto"/>)",
          "        <w:tblBorders>",
          R"(          <w:top w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:left w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:bottom w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:right w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:insideH w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          R"(          <w:insideV w:val="single" w:sz="4" w:space="0" w:color="000000"/>)",
          "        </w:tblBorders>",
          "      </w:tblPr>",
          "      <w:tblGrid>",
          R"(        <w:gridCol w:w="9360"/>)",
          "      </w:tblGrid>",
          "      <w:tr>",
          "        <w:tc>",
          "          <w:tcPr>",
          R"(            <w:tcW w:w="9360" w:type="dxa"/>)",
          "          </w:tcPr>",
          "          <w:p/>",
          "        </w:tc>",
          "      </w:tr>",
          "    </w:tbl>"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each document has a single block, so the body lines are exactly the lines of that block,
        // indentation included.
        EXPECT_EQ(bodyLines(built(DocxDocument{.blocks = {row.block}})), row.lines);
    }
}

TEST(DocxWriter, NumberingHasFiveListsOfNineLevels)
{
    // One dash item is enough to bring in the whole numbering part. It is the last one because no
    // core properties were added.
    const QByteArray numbering = built(markdownToDocx(QStringLiteral("- a"))).parts.last().bytes;
    const QString text = QString::fromUtf8(numbering);
    // Only the first level is compared in full, which pins the order and indentation of its
    // elements. The reader loop further down checks the rest by value.
    ASSERT_TRUE(text.startsWith(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
        "  <w:abstractNum w:abstractNumId=\"0\">\n"
        "    <w:lvl w:ilvl=\"0\">\n"
        "      <w:start w:val=\"1\"/>\n"
        "      <w:numFmt w:val=\"bullet\"/>\n"
        "      <w:lvlText w:val=\"\u2022\"/>\n"
        "      <w:lvlJc w:val=\"left\"/>\n"
        "      <w:pPr>\n"
        "        <w:ind w:left=\"720\" w:hanging=\"360\"/>\n"
        "      </w:pPr>\n"
        "      <w:rPr>\n"
        "        <w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/>\n"
        "      </w:rPr>\n"
        "    </w:lvl>\n")))
        << text.left(800).toStdString();
    // Numbers that paragraphs refer to start at 1 while the definitions start at 0, so number n
    // points to definition n - 1.
    ASSERT_TRUE(text.endsWith(QStringLiteral("  </w:abstractNum>\n"
                                             "  <w:num w:numId=\"1\">\n"
                                             "    <w:abstractNumId w:val=\"0\"/>\n"
                                             "  </w:num>\n"
                                             "  <w:num w:numId=\"2\">\n"
                                             "    <w:abstractNumId w:val=\"1\"/>\n"
                                             "  </w:num>\n"
                                             "  <w:num w:numId=\"3\">\n"
                                             "    <w:abstractNumId w:val=\"2\"/>\n"
                                             "  </w:num>\n"
                                             "  <w:num w:numId=\"4\">\n"
                                             "    <w:abstractNumId w:val=\"3\"/>\n"
                                             "  </w:num>\n"
                                             "  <w:num w:numId=\"5\">\n"
                                             "    <w:abstractNumId w:val=\"4\"/>\n"
                                             "  </w:num>\n"
                                             "</w:numbering>\n")));

    // Each list's format, the level text of levels 0, 1 and 8, and the bullet font (or none).
    const struct {
        QString format;
        // Placeholders in a level text count from 1, so level 8 shows its own number with %9.
        QStringList levelTexts;
        // Empty where the list has no font of its own. A font element in such a list would fail
        // both the comparison and the count at the end.
        QString font;
    } lists[] = {
        {"bullet", {"\u2022", "\u2022", "\u2022"}, "Symbol"},
        {"decimal", {"%1.", "%2.", "%9."}, ""},
        {"bullet", {"-", "-", "-"}, "Courier New"},
        {"lowerLetter", {"%1)", "%2)", "%9)"}, ""},
        {"upperRoman", {"%1.", "%2.", "%9."}, ""},
    };
    // Walks the part once and keeps the position in two counters. They start at -1 because each
    // opening element moves its counter forward before anything is compared.
    QXmlStreamReader reader(numbering);
    int list = -1;
    int level = -1;
    int fonts = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto name = reader.qualifiedName();
        const QString val = reader.attributes().value(QStringLiteral("w:val")).toString();
        // The name is compared whole, so the w:abstractNumId elements at the end of the part are
        // not taken for further lists.
        if (name == u"w:abstractNum") {
            ++list;
            // Every list counts its levels from 0 again.
            level = -1;
            EXPECT_EQ(reader.attributes().value(QStringLiteral("w:abstractNumId")), QString::number(list));
        } else if (name == u"w:lvl") {
            ++level;
            EXPECT_EQ(reader.attributes().value(QStringLiteral("w:ilvl")), QString::number(level));
        } else if (name == u"w:numFmt") {
            EXPECT_EQ(val, lists[list].format) << list;
        } else if (name == u"w:lvlText") {
            if (level == 0 || level == 1 || level == 8) {
                // The table keeps three texts a list, for levels 0, 1 and 8, so level 8 is found
                // at index 2.
                EXPECT_EQ(val, lists[list].levelTexts[level == 8 ? 2 : level]) << list << " " << level;
            }
        } else if (name == u"w:ind") {
            // Each level is indented 360 further than the one before: level 0 at 720, level 1 at
            // 1080 and level 8 at 3600.
            EXPECT_EQ(reader.attributes().value(QStringLiteral("w:left")),
                      QString::number(720 + 360 * level));
        } else if (name == u"w:rFonts") {
            ++fonts;
            EXPECT_EQ(reader.attributes().value(QStringLiteral("w:ascii")), lists[list].font) << list;
        }
    }
    // The counters hold the last index and not a count, so 4 means five lists and 8 means that the
    // last list has nine levels.
    EXPECT_EQ(list, 4);
    EXPECT_EQ(level, 8);
    // Only the two bullet lists name a font, once on each of their nine levels, which makes 18.
    EXPECT_EQ(fonts, 2 * 9);
}

TEST(DocxWriter, StylesCarryTheGivenDefaults)
{
    // Font and size differ from kExportOptions on purpose, so a value fixed in the writer would be
    // noticed. An empty document will do, since the defaults do not depend on its content.
    const DocxPackage package = openDocxPackage(
        buildDocx(DocxWriterOptions{.fontName = QStringLiteral("SimSun"), .fontSize = 21}, DocxDocument{}));
    const QString styles = partText(package, QStringLiteral("word/styles.xml"));
    // The size is written twice because Word keeps a separate one for complex scripts. 21 half
    // points are 10.5 pt.
    EXPECT_TRUE(styles.contains(QStringLiteral("        <w:rFonts w:ascii=\"SimSun\" w:hAnsi=\"SimSun\"/>\n"
                                               "        <w:sz w:val=\"21\"/>\n"
                                               "        <w:szCs w:val=\"21\"/>\n")));
}

// Characters XML cannot hold in the text or the id would make the file unreadable; they are dropped
// from every part, and everything else arrives as written.
TEST(DocxWriter, EveryPartStaysReadableWhateverTheText)
{
    const QString emoji = QStringLiteral("\U0001F600");
    // Letters stand between the characters under test, so the expected "abcdefg\th" shows that
    // each one went without taking a neighbour along. The tab stays: it is one of the few control
    // characters that XML allows.
    const QString controls = QStringLiteral("a\u0001b\u000Bc\u000Cd\u001Fe\uFFFEf\uFFFFg\th");
    // A high and a low surrogate with a "y" between them. Side by side they would form a valid
    // pair, apart each is invalid, and "xyz" must remain.
    const QString lone =
        QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y") + QChar(0xDE00) + QStringLiteral("z");
    // Puts the difficult characters in every kind of place the converter knows here: a heading, a
    // list item, a plain line, a table header and a body cell.
    const QString markdown = QStringLiteral("# ") + controls + QStringLiteral("\n- &<>\"' ") + emoji +
                             QStringLiteral("\n全角\u3000空格\u3000中间\n") + lone +
                             QStringLiteral("\n| \u0001头 | b |\n|---|---|\n| \u0002 | ") + emoji +
                             QStringLiteral(" |");
    const QString produceId = QStringLiteral("m<&\"1\u000B\uFFFF-note");
    const DocxPackage package = exported(markdown, produceId);

    // Covers all the parts and not just the document, because the id ends up in core.xml.
    for (const DocxPackagePart& part : package.parts) {
        EXPECT_EQ(xmlProblem(part.bytes), QString()) << part.name.toStdString();
    }
    const QStringList texts = elementTexts(
        findPackagePart(package, QStringLiteral("word/document.xml"))->bytes, QStringLiteral("w:t"));
    // The cell that held only a control character still gives a text element, now empty, so the
    // row keeps its number of cells.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("abcdefg\th"), QStringLiteral("&<>\"' ") + emoji,
                                  QStringLiteral("全角\u3000空格\u3000中间"), QStringLiteral("xyz"),
                                  QStringLiteral("头"), QStringLiteral("b"), QString(), emoji}));

    const QStringList description =
        elementTexts(findPackagePart(package, QStringLiteral("docProps/core.xml"))->bytes,
                     QStringLiteral("dc:description"));
    // Stops here if the description is missing, because the checks below read its first entry.
    ASSERT_EQ(description.size(), 1);
    // The JSON writer turns the control character into an escape; U+FFFF has none and goes.
    EXPECT_EQ(description[0], contentLabelJson(QStringLiteral("m<&\"1\u000B-note")));
    // Reads the label as a consumer would, through XML and then JSON, to show that neither layer
    // of escaping damages the id.
    const QJsonObject label =
        QJsonDocument::fromJson(description[0].toUtf8()).object().value(QStringLiteral("AIGC")).toObject();
    EXPECT_EQ(label.value(QStringLiteral("ProduceID")).toString(), QStringLiteral("m<&\"1\u000B-note"));
}

TEST(DocxWriter, LabelsTheContentInOneLineOfCompactJson)
{
    // The whole string is compared, so the order of the keys, the empty fields and the lack of
    // spaces are all fixed.
    EXPECT_EQ(
        contentLabelJson(QStringLiteral("m-7-note")),
        QStringLiteral(R"({"AIGC":{"Label":"1","ContentProducer":"Papyrel","ProduceID":"m-7-note",)"
                       R"("ReservedCode1":"","ContentPropagator":"","PropagateID":"","ReservedCode2":""}})"));
    // A quote, a backslash and a line feed would each break a string put together without
    // escaping. Parsing it and getting the same id back shows that they are escaped.
    const QString odd = QStringLiteral("a\"b\\c\n");
    const QJsonObject label = QJsonDocument::fromJson(contentLabelJson(odd).toUtf8())
                                  .object()
                                  .value(QStringLiteral("AIGC"))
                                  .toObject();
    EXPECT_EQ(label.value(QStringLiteral("ProduceID")).toString(), odd);
}

TEST(DocxWriter, CorePropertiesAreAddedOnceAndFoundThroughTheRelationships)
{
    const QByteArray first = addCoreProperties(
        buildDocx(kExportOptions, markdownToDocx(QStringLiteral("正文"))), QStringLiteral("m-1-transcript"));
    const DocxPackage once = openDocxPackage(first);
    // The second call works on the finished output of the first, with another id, as when a
    // package that already has core properties is labelled again.
    const DocxPackage twice = openDocxPackage(addCoreProperties(first, QStringLiteral("m-2-transcript")));

    // Same names, same content types and same relationships: the second call replaces the part and
    // registers nothing again.
    EXPECT_EQ(partNames(twice), partNames(once));
    EXPECT_EQ(partText(twice, QStringLiteral("[Content_Types].xml")),
              partText(once, QStringLiteral("[Content_Types].xml")));
    EXPECT_EQ(partText(twice, QStringLiteral("_rels/.rels")), partText(once, QStringLiteral("_rels/.rels")));
    EXPECT_EQ(
        partText(once, QStringLiteral("[Content_Types].xml")).count(QStringLiteral("/docProps/core.xml")), 1);
    // The later id wins, so the existing part was rewritten and not kept.
    EXPECT_TRUE(
        partText(twice, QStringLiteral("docProps/core.xml")).contains(QStringLiteral("m-2-transcript")));

    // Readers find the core properties through this relationship, not by the part's name. It comes
    // after the one for the document.
    const QStringList targets = attributeValues(findPackagePart(once, QStringLiteral("_rels/.rels"))->bytes,
                                                QStringLiteral("Relationship"), QStringLiteral("Target"));
    EXPECT_EQ(targets,
              (QStringList{QStringLiteral("word/document.xml"), QStringLiteral("docProps/core.xml")}));
}

TEST(DocxWriter, CorePropertiesLeaveForeignPackagesWhole)
{
    // Has neither content types nor relationships, so there is nowhere to register the new part.
    // The other two packages start as copies of it.
    DocxPackage bare;
    putPackagePart(bare, QStringLiteral("word/document.xml"), QByteArrayLiteral("<x/>"));
    DocxPackage relsTaken = bare;
    putPackagePart(
        relsTaken, QStringLiteral("_rels/.rels"),
        QByteArrayLiteral("<Relationships>\n  <Relationship Id=\"rId2\" Target=\"a\"/>\n</Relationships>\n"));
    DocxPackage noClosingTag = bare;
    // A self-closing element has no closing tag in front of which an entry could be inserted.
    putPackagePart(noClosingTag, QStringLiteral("[Content_Types].xml"), QByteArrayLiteral("<Types/>"));

    const struct {
        const char* name;
        DocxPackage package;
        // The existing parts that may differ afterwards. The added core.xml is not listed, because
        // it is expected in every case.
        QStringList changedParts;
    } cases[] = {
        {"no content types and no relationships", bare, {}},
        {"the relationship takes the first free id", relsTaken, {"_rels/.rels"}},
        {"content types without a closing tag stay as they are", noClosingTag, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const DocxPackage result =
            openDocxPackage(addCoreProperties(zipDocxPackage(row.package), QStringLiteral("m-note")));
        // The new part comes last even when it could not be registered. With the names equal, the
        // loop below can match both packages by index.
        QStringList expectedNames = partNames(row.package);
        expectedNames << QStringLiteral("docProps/core.xml");
        ASSERT_EQ(partNames(result), expectedNames);
        for (qsizetype at = 0; at < row.package.parts.size(); ++at) {
            // Works both ways: a listed part must have changed, and one that is not listed must be
            // the same to the byte.
            EXPECT_EQ(result.parts[at] != row.package.parts[at],
                      row.changedParts.contains(result.parts[at].name))
                << result.parts[at].name.toStdString();
        }
    }
    // The relationships are compared in full here, because the loop only shows that they changed.
    // rId2 is taken and the new entry gets rId3, though rId1 is unused, so the search does not
    // begin at 1. The entry goes in before the closing tag and the existing one stays as it was.
    const DocxPackage result =
        openDocxPackage(addCoreProperties(zipDocxPackage(relsTaken), QStringLiteral("m")));
    EXPECT_EQ(partText(result, QStringLiteral("_rels/.rels")),
              QStringLiteral(
                  "<Relationships>\n  <Relationship Id=\"rId2\" Target=\"a\"/>\n  <Relationship Id=\"rId3\" "
                  "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                  "core-properties\" Target=\"docProps/core.xml\"/>\n</Relationships>\n"));
}

TEST(DocxWriter, ContentTypesThatAreNotUtf8AreAnError)
{
    DocxPackage package;
    // The bytes FF and FE cannot occur anywhere in UTF-8, so decoding has to fail whatever stands
    // around them.
    putPackagePart(package, QStringLiteral("[Content_Types].xml"), QByteArray("<Types>\xff\xfe</Types>"));
    // Caught by hand and not with EXPECT_THROW, because the message is checked too: it has to name
    // the part at fault.
    try {
        (void)addCoreProperties(zipDocxPackage(package), QStringLiteral("m-note"));
        FAIL() << "no error";
    } catch (const DocxPackageError& error) {
        EXPECT_STREQ(error.what(), "[Content_Types].xml is not valid UTF-8");
    }
}
