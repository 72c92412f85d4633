// The writer's files opened by real readers: LibreOffice converts them to text, python-docx reads
// their styles, runs, tables and core properties. Each test skips, saying why, when its reader is
// not installed (scripts/deps.sh installs both).
#include "review/docx/docx_writer.h"
#include "review/docx/markdown_to_docx.h"
#include "support/docx_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;

namespace {

// A fixed path and not a search: a distribution's python3-docx package serves the system
// interpreter, and another python3 found first on the PATH might not see the module.
const QString kPython = QStringLiteral("/usr/bin/python3");

// One document to export and what LibreOffice should make of it. The name also becomes the file
// name, so it must be unique and fit for a path.
struct Fixture {
    QString name;
    QString markdown;
    QString produceId;
    // The lines LibreOffice makes of the document, trimmed, blank ones left out: list items with
    // their bullets and numbers, every table cell on a line of its own.
    QStringList lines;
};

// The order matters: the python-docx test takes entry 0 for the minutes and entry 1 for the
// awkward text. The list is built anew on each call, so its content must not vary.
std::vector<Fixture> fixtures()
{
    // The emoji is a complete surrogate pair and has to survive the export. The value after it is
    // a high surrogate on its own, which is no character, so the line built around it is expected
    // as "孤字".
    const QString emoji = QStringLiteral("\U0001F600");
    const QString lone = QString(QChar(0xD83D));
    // "2.5 是小数" stands between two numbered items without being one, and the numbering goes on
    // past it: 1, then 2 and 3. In the awkward text the control characters vanish without a gap,
    // so the heading is read as "标题一".
    return {
        {QStringLiteral("minutes"),
         QString::fromUtf8(readSourceFile(QStringLiteral("tests/review/golden/fixture.md"))),
         QStringLiteral("m-42-note"),
         {"会议纪要",    "议题",
          "要点",        "#### 四级",
          "#无空格",     "决定采用方案 A",
          "前文 粗体",   "• 重点 事项",
          "• 第二项",    "1. 第一步",
          "2.5 是小数",  "2. 第二步",
          "3. 全角空格", "项目",
          "负责人",      "预算 | 成本",
          "张三",        "只有一格",
          "a",           "b",
          "|不是表格",   "A & B < C > D \"E\" 'F'",
          "|最后一行"}},
        {QStringLiteral("awkward"),
         QStringLiteral("# 标题\u000B一\n控制\u0001字\u001F符\uFFFE\n- &<>\"' ") + emoji +
             QStringLiteral("\n全角\u3000空格\n孤") + lone +
             QStringLiteral("字\n| 列\u000C一 | 列二 |\n|---|---|\n| ") + emoji + QStringLiteral(" | & |"),
         QStringLiteral("m<&1\u000B-note"),
         {"标题一", "控制字符", QStringLiteral("• &<>\"' ") + emoji, "全角\u3000空格", "孤字", "列一", "列二",
          emoji, "&"}},
        {QStringLiteral("transcript"),
         QStringLiteral("[00:00:01] 说话人1：大家好\n\n[00:00:05] "
                        "说话人2：开始吧\n\n本记录由机器转写生成，可能存在误差，请以录音为准。\n"),
         QStringLiteral("m-42-transcript"),
         {"[00:00:01] 说话人1：大家好", "[00:00:05] 说话人2：开始吧",
          "本记录由机器转写生成，可能存在误差，请以录音为准。"}},
    };
}

// Writes every fixture as <name>.docx into `folder`.
void writeFixtures(const QString& folder)
{
    // Goes through the same steps as an export, core properties included, because the python-docx
    // test reads the title and the label from these files too.
    for (const Fixture& fixture : fixtures()) {
        const QByteArray bytes = addCoreProperties(
            buildDocx(DocxWriterOptions{.fontName = QStringLiteral("Times New Roman"), .fontSize = 24},
                      markdownToDocx(fixture.markdown)),
            fixture.produceId);
        QFile file(folder + QLatin1Char('/') + fixture.name + QStringLiteral(".docx"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A short write would leave a cut-off package that the readers reject for the wrong
        // reason. The file is closed at the end of each turn, so all the bytes are out before a
        // reader starts.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
}

// Tries the import itself, because an interpreter without the module is as useless here as none at
// all. Running over a minute also counts as not available.
bool pythonDocxAvailable()
{
    if (!QFile::exists(kPython)) {
        return false;
    }
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import docx")});
    // The exit status is asked first, since an exit code means nothing after a crash.
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

QStringList nonEmptyLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            lines << line.trimmed();
        }
    }
    return lines;
}

// Prints one JSON object a file: the paragraphs with their style names and runs (text, bold), the
// tables' cell texts, and the core properties' title and comments.
const char* kReadScript = R"(
import json, sys
import docx
for path in sys.argv[1:]:
    d = docx.Document(path)
    print(json.dumps({
        "paragraphs": [{"style": p.style.name, "runs": [[r.text, bool(r.bold)] for r in p.runs]}
                       for p in d.paragraphs],
        "tables": [[[c.text for c in row.cells] for row in t.rows] for t in d.tables],
        "title": d.core_properties.title,
        "comments": d.core_properties.comments,
    }))
)";

} // namespace

TEST(DocxReaders, LibreOfficeConvertsEveryFixtureToItsText)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        GTEST_SKIP() << "soffice is not installed (libreoffice-writer-nogui), so no LibreOffice check";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files are written and closed first. Both readers get them by path, built from the same
    // folder and fixture names.
    writeFixtures(dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));

    // One call for all files; a home and a profile of its own, so no other LibreOffice takes it.
    QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + dir.path() +
                              QStringLiteral("/home/profile"),
                          QStringLiteral("--headless"),
                          QStringLiteral("--norestore"),
                          QStringLiteral("--convert-to"),
                          QStringLiteral("txt:Text (encoded):UTF8"),
                          QStringLiteral("--outdir"),
                          dir.path() + QStringLiteral("/out")};
    for (const Fixture& fixture : fixtures()) {
        arguments << dir.path() + QLatin1Char('/') + fixture.name + QStringLiteral(".docx");
    }
    QProcess office;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LibreOffice and its libraries look for their settings under HOME, and XDG_CONFIG_HOME would
    // win over it if it were set. Moving one and removing the other keeps the run inside the
    // temporary folder.
    environment.insert(QStringLiteral("HOME"), dir.path() + QStringLiteral("/home"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    office.setProcessEnvironment(environment);
    // Error output is joined to normal output so that one string can explain any of the failures
    // below.
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start(soffice, arguments);
    // Five minutes leave room for a slow first start, in which the new profile is created.
    ASSERT_TRUE(office.waitForFinished(300000)) << "soffice did not finish";
    const QString output = QString::fromUtf8(office.readAll());
    ASSERT_EQ(office.exitCode(), 0) << output.toStdString();

    // soffice exits 0 even for a file it could not load: what counts is the text it wrote.
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name.toStdString());
        QFile converted(dir.path() + QStringLiteral("/out/") + fixture.name + QStringLiteral(".txt"));
        // A document that could not be loaded leaves no text file, so this is where such a failure
        // shows, together with what soffice printed.
        ASSERT_TRUE(converted.open(QIODevice::ReadOnly)) << output.toStdString();
        QString text = QString::fromUtf8(converted.readAll());
        // A byte order mark at the start is not white space, so trimming would leave it on the
        // first line and spoil the comparison.
        text.remove(QChar(0xFEFF));
        EXPECT_EQ(nonEmptyLines(text), fixture.lines) << text.toStdString();
    }
}

TEST(DocxReaders, PythonDocxReadsStylesRunsTablesAndTheLabel)
{
    if (!pythonDocxAvailable()) {
        GTEST_SKIP() << kPython.toStdString()
                     << " cannot import docx (python3-docx), so no python-docx check";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFixtures(dir.path());

    // With -c, Python puts the arguments that follow the script in sys.argv from index 1 on, where
    // the script's loop picks up the paths.
    QStringList arguments{QStringLiteral("-c"), QString::fromUtf8(kReadScript)};
    for (const Fixture& fixture : fixtures()) {
        arguments << dir.path() + QLatin1Char('/') + fixture.name + QStringLiteral(".docx");
    }
    QProcess python;
    python.start(kPython, arguments);
    ASSERT_TRUE(python.waitForFinished(120000));
    // Errors are read apart from the output: a warning mixed into the replies would not parse as
    // JSON.
    const QString errors = QString::fromUtf8(python.readAllStandardError());
    ASSERT_EQ(python.exitCode(), 0) << errors.toStdString();
    // JSON escapes line breaks inside strings, so each reply takes exactly one line. Without the
    // trim the last line feed would add an empty entry and the count below would be off by one.
    const QList<QByteArray> replies = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(replies.size(), qsizetype(fixtures().size())) << errors.toStdString();

    std::vector<QJsonObject> read;
    for (const QByteArray& reply : replies) {
        read.push_back(QJsonDocument::fromJson(reply).object());
    }
    // The script prints in the order of its arguments, so reply and fixture share an index.
    for (std::size_t at = 0; at < read.size(); ++at) {
        SCOPED_TRACE(fixtures()[at].name.toStdString());
        EXPECT_EQ(read[at].value(QStringLiteral("title")).toString(), QStringLiteral("Norvale 会议纪要"));
        // The label is expected to be exactly what contentLabelJson makes of the id, even for the
        // awkward id with its markup and control character.
        EXPECT_EQ(read[at].value(QStringLiteral("comments")).toString(),
                  contentLabelJson(fixtures()[at].produceId));
    }

    // The minutes: style names, bold runs and the table as written.
    const QJsonArray paragraphs = read[0].value(QStringLiteral("paragraphs")).toArray();
    // python-docx lists only paragraphs outside tables here, so the cells of the table add nothing
    // to the styles.
    QStringList styles;
    for (const QJsonValue& paragraph : paragraphs) {
        styles << paragraph.toObject().value(QStringLiteral("style")).toString();
    }
    // Sixteen paragraphs: thirteen before the table and three after it. The fourth and fifth,
    // "#### 四级" and "#无空格", are Normal because four hashes, or a hash without a space after it,
    // make no heading.
    EXPECT_EQ(styles, (QStringList{"Heading 1", "Heading 2", "Heading 3", "Normal", "Normal", "Normal",
                                   "Normal", "List Bullet", "List Bullet", "List Number", "Normal",
                                   "List Number", "List Number", "Normal", "Normal", "Normal"}));
    EXPECT_EQ(paragraphs[5].toObject().value(QStringLiteral("runs")).toArray(),
              (QJsonArray{QJsonArray{"决定", true}, QJsonArray{"采用方案 A", false}}));
    // The heading keeps its leading space. The LibreOffice check trims its lines and cannot see
    // this.
    EXPECT_EQ(paragraphs[2].toObject().value(QStringLiteral("runs")).toArray(),
              (QJsonArray{QJsonArray{" 要点", false}}));
    // Each row comes back with as many cells as the header: "只有一格" is filled up with an empty one.
    // A pipe inside a cell stays part of its text.
    EXPECT_EQ(read[0].value(QStringLiteral("tables")).toArray(),
              (QJsonArray{QJsonArray{QJsonArray{"项目", "负责人"}, QJsonArray{"预算 | 成本", "张三"},
                                     QJsonArray{"只有一格", ""}, QJsonArray{"a", "b"}}}));

    // The awkward text arrives without the characters XML cannot hold, and nothing else is lost.
    QStringList awkward;
    // The runs are joined first, so the check does not depend on how a paragraph is split. Element
    // 0 of a run is its text, element 1 whether it is bold.
    for (const QJsonValue& paragraph : read[1].value(QStringLiteral("paragraphs")).toArray()) {
        QString text;
        for (const QJsonValue& run : paragraph.toObject().value(QStringLiteral("runs")).toArray()) {
            text += run.toArray()[0].toString();
        }
        awkward << text;
    }
    // The list item has no bullet here, although LibreOffice shows one: the bullet comes from the
    // numbering definition and is not in the paragraph's text.
    EXPECT_EQ(awkward, (QStringList{"标题一", "控制字符", QStringLiteral("&<>\"' \U0001F600"),
                                    "全角\u3000空格", "孤字"}));
    EXPECT_EQ(
        read[1].value(QStringLiteral("tables")).toArray(),
        (QJsonArray{QJsonArray{QJsonArray{"列一", "列二"}, QJsonArray{QStringLiteral("\U0001F600"), "&"}}}));
}
