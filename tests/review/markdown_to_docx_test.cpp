/*
 * Runs the markdown converter over a table of inputs and compares each whole document with one
 * built by hand. Every case also states the info lines the conversion has to log, so a surplus or
 * missing table fallback fails it as well. A replaced logger catches those lines while the
 * conversion runs, and a text rendering of both documents goes into the failure message. Further
 * tests look at what a converted table carries besides its text, at how a single table line is
 * split, and at the text forms of the enum values.
 */
#include "core/log/logger.h"
#include "review/docx/markdown_to_docx.h"
#include "support/docx_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;

namespace {

using Style = DocxParagraphStyle;

// Collects the info lines that reach the console while it lives.
struct InfoLines {
    InfoLines()
    {
        // The sink holds a pointer to this object, so the object has to exist before the
        // conversion starts and must stay where it was built.
        core::resetLogger(core::defaultLogFileOps(), [this](const core::ConsoleRecord& record) {
            // Records of another level are passed over, so a warning logged during a conversion
            // does not show up in a case's list.
            if (record.level == 700) {
                lines << record.tag + QStringLiteral(": ") + record.message;
            }
        });
    }
    // A destructor's body runs before the members are destroyed, so the logger is reset while the
    // list that the sink writes to still exists.
    ~InfoLines() { core::resetLogger(); }
    QStringList lines;
};

// One input with everything it has to produce. The initialisers below are positional, so the order
// of these fields matters.
struct ConverterCase {
    const char* name;
    QString text;
    QList<DocxBlock> blocks;
    // Left out, this means that no info line may be logged, not that logging is ignored: the test
    // compares the whole list.
    QStringList logged = {};
};

QString fallbackAt(int line)
{
    return QStringLiteral("note: markdown table fallback to paragraphs at line %1").arg(line);
}

// The header fixes the width of a table. Under |a|b|c| the row |1| becomes "1", "", "", the row
// |1|2|3|4| loses its 4, and a lone bar becomes three empty cells. The separator line yields no
// row of its own.
const std::vector<ConverterCase>& converterCases()
{
    static const std::vector<ConverterCase> cases = {
        {"plain lines, blank ones giving nothing",
         QStringLiteral("第一行\n\n   \n第二行\n"),
         {normal({plain("第一行")}), normal({plain("第二行")})}},
        {"carriage returns and ideographic spaces trimmed",
         QStringLiteral("# 标题\r\n\u3000\u3000正文\u3000\r\n"),
         {paragraph(Style::heading1, {plain("标题")}), normal({plain("正文")})}},
        {"four hash signs stay a normal paragraph",
         QStringLiteral("#### 四级"),
         {normal({plain("#### 四级")})}},
        {"a hash sign without a space stays a normal paragraph",
         QStringLiteral("#无空格"),
         {normal({plain("#无空格")})}},
        {"three headings, text as typed with bold markers literal",
         QStringLiteral("# **一**\n## 二\n### 三"),
         {paragraph(Style::heading1, {plain("**一**")}), paragraph(Style::heading2, {plain("二")}),
          paragraph(Style::heading3, {plain("三")})}},
        {"a third-level heading after two spaces keeps one",
         QStringLiteral("###  要点"),
         {paragraph(Style::heading3, {plain(" 要点")})}},
        {"a leading bold span is a bold run and a plain run, not a bullet",
         QStringLiteral("**决定**采用方案"),
         {normal({bold("决定"), plain("采用方案")})}},
        {"the same after a dash is one plain bullet run",
         QStringLiteral("- **决定**采用方案"),
         {paragraph(Style::listBullet, {plain("决定采用方案")})}},
        {"an asterisk and a space is a bullet, an asterisk alone is not",
         QStringLiteral("* 第一\n*第二"),
         {paragraph(Style::listBullet, {plain("第一")}), normal({plain("*第二")})}},
        {"spans between plain text, left to right",
         QStringLiteral("前 **甲** 中 **乙**"),
         {normal({plain("前 "), bold("甲"), plain(" 中 "), bold("乙")})}},
        {"empty bold markers stay literal", QStringLiteral("a ****"), {normal({plain("a ****")})}},
        {"a decimal number is a normal paragraph",
         QStringLiteral("2.5 是小数"),
         {normal({plain("2.5 是小数")})}},
        {"digits, a dot and a space give a numbered item holding only the text",
         QStringLiteral("12. **第十二**项"),
         {paragraph(Style::listNumber, {plain("第十二项")})}},
        {"an ideographic space after the dot counts as the space",
         QStringLiteral("1.\u3000x"),
         {paragraph(Style::listNumber, {plain("x")})}},
        {"only the first space after the dot is taken",
         QStringLiteral("1.  x"),
         {paragraph(Style::listNumber, {plain(" x")})}},
        {"full-width digits and a bare number are no items",
         QStringLiteral("\uFF11. x\n1."),
         {normal({plain("\uFF11. x")}), normal({plain("1.")})}},
        {"two numbered lists around a paragraph, indented items at level 0",
         QStringLiteral("1. 甲\n  - 子项\n中间\n    2. 乙"),
         {paragraph(Style::listNumber, {plain("甲")}), paragraph(Style::listBullet, {plain("子项")}),
          normal({plain("中间")}), paragraph(Style::listNumber, {plain("乙")})}},
        {"a header, a separator with colons and two data rows",
         QStringLiteral("| 项目 | **负责人** |\n| :--- | ---: |\n| 预算 | 张三 |\n| 进度 | 李四 |\n后文"),
         {table({{"项目", "负责人"}, {"预算", "张三"}, {"进度", "李四"}}), normal({plain("后文")})}},
        {"a short row is padded, a long one cut",
         QStringLiteral("|a|b|c|\n|-|:-:|-|\n|1|\n|1|2|3|4|\n|"),
         {table({{"a", "b", "c"}, {"1", "", ""}, {"1", "2", "3"}, {"", "", ""}})}},
        {"an escaped bar stays in its cell",
         QStringLiteral("| 预算 \\| 成本 | 说明 |\n|---|---|"),
         {table({{"预算 | 成本", "说明"}})}},
        {"a separator line need not start with a bar",
         QStringLiteral("| a | b |\n--- | ---\n| 1 | 2 |"),
         {table({{"a", "b"}, {"1", "2"}})}},
        {"a blank line ends the table",
         QStringLiteral("|a|\n|-|\n|1|\n\n|2|"),
         {table({{"a"}, {"1"}}), normal({plain("|2|")})},
         {fallbackAt(4)}},
        {"a bar line without a separator is kept as typed",
         QStringLiteral("| 不是 | **表格** |\n普通行"),
         {normal({plain("| 不是 | "), bold("表格"), plain(" |")}), normal({plain("普通行")})},
         {fallbackAt(0)}},
        {"a bar line as the last line is kept as typed",
         QStringLiteral("前文\n\n|最后一行"),
         {normal({plain("前文")}), normal({plain("|最后一行")})},
         {fallbackAt(2)}},
        {"a header of empty cells reads no table",
         QStringLiteral("| | |\n|---|---|"),
         {normal({plain("| | |")}), normal({plain("|---|---|")})},
         {fallbackAt(0), fallbackAt(1)}},
        {"a separator cell with other characters reads no table",
         QStringLiteral("|a|b|\n|---|x|\n"),
         {normal({plain("|a|b|")}), normal({plain("|---|x|")})},
         {fallbackAt(0), fallbackAt(1)}},
    };
    return cases;
}

// Serves the failure message only. It shows the first run of the first paragraph of a cell and
// leaves out borders, shading and spans, so two documents that differ just there print the same
// text.
QString describe(const DocxDocument& document)
{
    QStringList blocks;
    for (const DocxBlock& block : document.blocks) {
        // get_if gives null for a block that holds no paragraph. The other branch takes it for a
        // table, and std::get would throw if the block held anything else.
        if (const auto* paragraph = std::get_if<DocxParagraph>(&block)) {
            QStringList runs;
            for (const DocxRun& run : paragraph->runs) {
                // The brackets make spaces at the ends of a run visible: the heading that keeps
                // one space prints as [ 要点], and a bold run as **[甲]**.
                runs << (run.bold ? QStringLiteral("**[%1]**") : QStringLiteral("[%1]")).arg(run.text);
            }
            blocks << docxStyleId(paragraph->style) + QLatin1Char(' ') + runs.join(QLatin1Char(' '));
        } else {
            QStringList rows;
            for (const DocxTableRow& row : std::get<DocxTable>(block).rows) {
                QStringList cells;
                for (const DocxTableCell& cell : row.cells) {
                    // A cell may hold no paragraph, or a paragraph without runs. Both are tested
                    // before indexing, in this order, because element 0 of an empty list must not
                    // be read.
                    cells << (cell.paragraphs.isEmpty() || cell.paragraphs[0].runs.isEmpty()
                                  ? QString()
                                  : cell.paragraphs[0].runs[0].text);
                }
                rows << cells.join(QLatin1Char('|'));
            }
            blocks << QStringLiteral("table ") + rows.join(QStringLiteral(" / "));
        }
    }
    return blocks.join(QLatin1Char('\n'));
}

} // namespace

TEST(MarkdownToDocx, ConvertsEachLineByTheFirstRuleThatApplies)
{
    for (const ConverterCase& row : converterCases()) {
        SCOPED_TRACE(row.name);
        // A new collector for each case keeps the lines of one case out of the next. It has to
        // stand before the conversion, or the messages would go past it.
        InfoLines info;
        const DocxDocument converted = markdownToDocx(row.text);
        const DocxDocument expected{.blocks = row.blocks};
        EXPECT_EQ(converted, expected) << describe(converted).toStdString() << "\n--- expected ---\n"
                                       << describe(expected).toStdString();
        // Order and number count here as well as the wording, so a message logged twice fails.
        EXPECT_EQ(info.lines, row.logged);
    }
}

TEST(MarkdownToDocx, TablesCarrySixSingleBordersAndPlainCells)
{
    const DocxDocument converted = markdownToDocx(QStringLiteral("|a|\n|-|\n|1|"));
    // Stops the test here if the count is wrong, since the next line reads block 0.
    ASSERT_EQ(converted.blocks.size(), 1);
    const DocxTable& read = std::get<DocxTable>(converted.blocks[0]);
    const DocxBorder single{.color = QStringLiteral("000000"), .width = 4, .style = DocxBorderStyle::single};
    // The four outer edges and the two inner lines are all set, even though this table has one
    // column and so no inner vertical line to draw.
    for (const DocxBorder& border :
         {read.borders.top, read.borders.left, read.borders.bottom, read.borders.right,
          read.borders.insideHorizontal, read.borders.insideVertical}) {
        EXPECT_EQ(border, single);
    }
    // Row 0 is the header, set apart by its shading alone: its run is not bold. Row 1 is already
    // the data row.
    const DocxTableCell& header = read.rows[0].cells[0];
    EXPECT_EQ(header.shading, QStringLiteral("E0E0E0"));
    EXPECT_FALSE(header.paragraphs[0].runs[0].bold);
    const DocxTableCell& data = read.rows[1].cells[0];
    EXPECT_EQ(data.shading, std::nullopt);
    EXPECT_EQ(data.columnSpan, 1);
    EXPECT_EQ(data.rowSpan, 1);
    EXPECT_EQ(data.verticalAlignment, DocxVerticalAlignment::top);
}

// The bars at the two ends are optional and open no cell, while an empty cell between two bars is
// kept: |a||b| gives a, "", b. An escaped bar is text even at the end of the line, so "| a \|"
// gives the one cell "a |".
TEST(MarkdownToDocx, SplitsTableRows)
{
    // The last two rows mark the border case: || holds nothing between its bars and gives no cell,
    // but | | holds a space and gives one cell, trimmed to empty.
    const struct {
        QString line;
        QStringList cells;
    } rows[] = {
        {QStringLiteral("| a | b |"), {"a", "b"}},
        {QStringLiteral("  a | b  "), {"a", "b"}},
        {QStringLiteral("|a||b|"), {"a", "", "b"}},
        {QStringLiteral("| **粗** \\| 细 |"), {"粗 | 细"}},
        {QStringLiteral("| a \\|"), {"a |"}},
        {QStringLiteral("|"), {}},
        {QStringLiteral("||"), {}},
        {QStringLiteral("| |"), {""}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(splitTableRow(row.line), row.cells) << row.line.toStdString();
    }
}

// The type name is part of the text, so equally named values of two enums still read differently.
TEST(DocxEnums, TextFormsAreTypeDotValue)
{
    EXPECT_EQ(docxEnumText(DocxAlignment::left), QStringLiteral("DocxAlignment.left"));
    EXPECT_EQ(docxEnumText(DocxVerticalAlignment::top), QStringLiteral("DocxVerticalAlignment.top"));
    EXPECT_EQ(docxEnumText(DocxScript::baseline), QStringLiteral("DocxScript.baseline"));
    EXPECT_EQ(docxEnumText(DocxBorderStyle::single), QStringLiteral("DocxBorderStyle.single"));
}
