// The feedback upload of the stand-in core: what it refuses, its stages on the simulated clock, and
// the outbox copy that stands for the upload.
#include "qs_core_data_care.h"

#include <QRegularExpression>

using namespace norvale::test;
using norvale::core::FeedbackProgress;

namespace {

// Runs uploads on a fast clock and gives the tests two ways in: startUpload leaves the stream
// unread, upload reads it to its end.
class FeedbackTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        ASSERT_EQ(host.control("time-scale factor=1000"), "ok 1000");
    }
    // Undoes SetUp in reverse order: the clock goes back to normal speed, whatever factor the test
    // left, before the base fixture is taken down.
    void TearDown() override
    {
        host.control("time-scale factor=1");
        StandInFixture::TearDown();
    }

    // Returns the sink undrained, so a test can look at single frames or change the clock while
    // the upload is under way.
    std::int64_t startUpload(const QString& category, const QString& content, OptText contact,
                             OptText package, const QStringList& screenshots)
    {
        const std::int64_t sink = host.openSink();
        call(CoreFunctionId::uploadFeedback, category, content, contact, package, screenshots,
             QString::number(sink));
        return sink;
    }
    Collected<FeedbackProgress> upload(const QString& category, const QString& content,
                                       OptText contact = std::nullopt, OptText package = std::nullopt,
                                       const QStringList& screenshots = {})
    {
        return collectStream<FeedbackProgress>(host,
                                               startUpload(category, content, contact, package, screenshots));
    }
    // Uses EXPECT because a function that returns a value cannot hold an ASSERT. A second file of
    // the same name replaces the first.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }
    // Only builds the path. Listing it before the folder exists gives an empty list, the same as
    // an empty folder.
    QString outbox() const { return dir.filePath(QStringLiteral("feedback-outbox")); }
};

// The 4 signature bytes and 18 zero bytes make up the 22-byte end record, the smallest file that
// is still a zip.
const QByteArray kZip = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'); // an empty archive

} // namespace

TEST_F(FeedbackTest, AFormThatCannotBeSentIsRefusedOnTheStream)
{
    const QString png = file(QStringLiteral("shot.png"), "png bytes");
    const QString upper = file(QStringLiteral("SHOT.JPEG"), "jpeg bytes");
    const QString gif = file(QStringLiteral("shot.gif"), "gif bytes");
    // 5 MiB is 5,242,880 bytes. This file has exactly that many and is accepted; the next has
    // 5,242,881 and is refused, so the limit is inclusive.
    const QString exact = file(QStringLiteral("exact.webp"), QByteArray(5 * 1024 * 1024, 'w'));
    const QString tooBig = file(QStringLiteral("big.png"), QByteArray(5 * 1024 * 1024 + 1, 'p'));
    // The name ends in .zip but the content does not fit, while real.zip has both right. The pair
    // shows that the name alone is not enough.
    const QString notZip = file(QStringLiteral("diag.zip"), "not an archive");
    const QString zip = file(QStringLiteral("real.zip"), kZip);
    // The emoji takes two UTF-16 units, so size() is 2001 although the text has 2000 code points.
    // A limit measured with size() would wrongly refuse it.
    const QString longest = QString(1999, QChar(u'字')) + QStringLiteral("😀"); // 2000 code points
    // One form and its expected outcome; `accepted` picks which group of checks the loop below
    // applies.
    struct Case {
        const char* name;
        QString category;
        QString content;
        OptText contact;
        OptText package;
        QStringList screenshots;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"an unknown category", QStringLiteral("spam"), QStringLiteral("坏了"), {}, {}, {}, false},
        {"no content", QStringLiteral("bug"), QString(), {}, {}, {}, false},
        {"2000 code points", QStringLiteral("ux"), longest, {}, {}, {}, true},
        {"2001 code points", QStringLiteral("ux"), longest + QStringLiteral("多"), {}, {}, {}, false},
        {"a contact of 254 code points",
         QStringLiteral("other"),
         QStringLiteral("x"),
         QString(254, QChar(u'邮')),
         {},
         {},
         true},
        {"a contact of 255 code points",
         QStringLiteral("other"),
         QStringLiteral("x"),
         QString(255, QChar(u'邮')),
         {},
         {},
         false},
        {"png, an upper-case JPEG and webp",
         QStringLiteral("bug"),
         QStringLiteral("x"),
         {},
         {},
         {png, upper, exact},
         true},
        {"a missing screenshot",
         QStringLiteral("bug"),
         QStringLiteral("x"),
         {},
         {},
         {dir.filePath(QStringLiteral("gone.png"))},
         false},
        {"a folder as a screenshot",
         QStringLiteral("bug"),
         QStringLiteral("x"),
         {},
         {},
         {dir.path() + QStringLiteral("/data")},
         false},
        {"a gif", QStringLiteral("bug"), QStringLiteral("x"), {}, {}, {gif}, false},
        {"one byte over 5 MiB", QStringLiteral("bug"), QStringLiteral("x"), {}, {}, {tooBig}, false},
        {"five screenshots",
         QStringLiteral("bug"),
         QStringLiteral("x"),
         {},
         {},
         {png, png, png, png, png},
         false},
        {"a package that is no zip", QStringLiteral("feature"), QStringLiteral("x"), {}, notZip, {}, false},
        {"a package that is missing",
         QStringLiteral("feature"),
         QStringLiteral("x"),
         {},
         dir.filePath(QStringLiteral("gone.zip")),
         {},
         false},
        {"a zip package", QStringLiteral("feature"), QStringLiteral("x"), {}, zip, {}, true},
    };
    for (const Case& c : cases) {
        const auto stream = upload(c.category, c.content, c.contact, c.package, c.screenshots);
        // The end marker is due after a refusal too, so a reader of the stream is not left
        // waiting.
        EXPECT_TRUE(stream.ended) << c.name;
        if (c.accepted) {
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(stream.errors.empty()) << c.name << ": " << stream.errors.front();
            EXPECT_EQ(stream.items.back().stage, QStringLiteral("completed")) << c.name;
        } else {
            // Has to be an ASSERT, since the next check reads errors[0].
            ASSERT_EQ(stream.errors.size(), 1u) << c.name;
            // Asks for at least one Chinese character rather than fixed wording: the message is
            // meant for the user, and its phrasing may change.
            EXPECT_TRUE(QString::fromStdString(stream.errors[0])
                            .contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
                << c.name << ": " << stream.errors[0];
            EXPECT_TRUE(stream.items.empty()) << c.name;
        }
    }
    // The four are the 2000-code-point text, the 254-code-point contact, the three images and the
    // zip package. A refused form must leave no folder behind.
    EXPECT_EQ(entriesOf(outbox()).size(), 4) << "one outbox folder per accepted form";
}

// Reads the stream by hand instead of through collectStream, because the outbox has to be listed
// at the moment the completed frame is taken.
TEST_F(FeedbackTest, StagesComeInOrderAndTheOutboxHoldsTheFormAtCompletion)
{
    // 307,200 bytes against 10: the two sizes lie far apart, yet each screenshot is expected to
    // report in four frames.
    const QByteArray first(300 * 1024, 'a');
    const QByteArray second(10, 'b');
    // The second name has an upper-case extension, which the copy in the outbox is expected to
    // carry in lower case.
    const QString shots[] = {file(QStringLiteral("a.png"), first), file(QStringLiteral("b.JPG"), second)};
    const QString package = file(QStringLiteral("diag.zip"), kZip);
    const QString content = QStringLiteral("导出按钮没反应\n\n[v1.6.3 / Linux]");
    const std::int64_t sink = startUpload(QStringLiteral("bug"), content, QStringLiteral("me@example.com"),
                                          package, {shots[0], shots[1]});

    std::vector<FeedbackProgress> frames;
    QStringList atCompletion;
    while (auto posted = host.next(sink)) {
        // The first byte tells the kind of message: 0 an item, 1 an error, 2 the end. Both 1 and 2
        // stop the loop, but only 2 is expected.
        if (posted->bytes.at(0) != 0) {
            EXPECT_EQ(posted->bytes.at(0), 2) << "an error item";
            break;
        }
        frames.push_back(decodeReply<FeedbackProgress>(posted->bytes));
        if (frames.back().stage == QLatin1String("completed")) {
            atCompletion = entriesOf(outbox()); // already there when the frame arrives
        }
    }
    ASSERT_FALSE(frames.empty());
    QStringList stages;
    for (const FeedbackProgress& f : frames) {
        stages << f.stage;
    }
    const QString uploading = QStringLiteral("uploading");
    // Eleven frames: signing at index 0, four uploading frames for the first screenshot at 1 to 4,
    // four for the second at 5 to 8, then submitting and completed.
    EXPECT_EQ(stages, (QStringList{QStringLiteral("signing"), uploading, uploading, uploading, uploading,
                                   uploading, uploading, uploading, uploading, QStringLiteral("submitting"),
                                   QStringLiteral("completed")}));
    for (std::size_t i = 1; i <= 8; ++i) {
        const FeedbackProgress& f = frames[i];
        // Frame 4 still belongs to screenshot 0 and frame 5 is the first of screenshot 1, so
        // shotIndex counts from 0.
        const std::uint32_t shot = i <= 4 ? 0 : 1;
        EXPECT_EQ(f.shotIndex, shot) << i;
        EXPECT_EQ(f.shotCount, 2u);
        EXPECT_EQ(f.totalBytes, quint64(shot == 0 ? first.size() : second.size()));
        EXPECT_LE(f.sentBytes, f.totalBytes);
        EXPECT_EQ(f.feedbackId, std::nullopt);
    }
    // Frame 4 is the last one for the first screenshot, so it must report all 307,200 bytes as
    // sent.
    EXPECT_EQ(frames[4].sentBytes, quint64(first.size()));
    ASSERT_TRUE(frames.back().feedbackId.has_value());
    const QString id = *frames.back().feedbackId;
    // The anchored pattern covers the whole id: "FB20", six digits and six capitals or digits, 16
    // characters in all. The id also serves as the folder name below.
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("FB20[0-9]{6}[A-Z0-9]{6}")))
            .match(id)
            .hasMatch())
        << id.toStdString();

    EXPECT_EQ(atCompletion, QStringList{id});
    const QString folder = outbox() + QLatin1Char('/') + id;
    // Files are renamed by role and position, not by their own names: a.png becomes
    // screenshot-1.png, b.JPG becomes screenshot-2.jpg and diag.zip becomes diagnostics.zip.
    EXPECT_EQ(entriesOf(folder),
              (QStringList{QStringLiteral("diagnostics.zip"), QStringLiteral("form.json"),
                           QStringLiteral("screenshot-1.png"), QStringLiteral("screenshot-2.jpg")}));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/screenshot-1.png")), first);
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/screenshot-2.jpg")), second);
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/diagnostics.zip")), kZip);
    const QByteArray form = fileBytes(folder + QStringLiteral("/form.json"));
    // Comparing the start of the text fixes the order of the keys and the escaping: line breaks
    // are written as \n, Chinese text stays as plain UTF-8.
    EXPECT_TRUE(form.startsWith("{\"feedbackId\":\"" + id.toUtf8() +
                                "\",\"category\":\"bug\",\"content\":\"导出按钮没反应\\n\\n[v1.6.3 / "
                                "Linux]\",\"contact\":\"me@example.com\""))
        << form.toStdString();
}

TEST_F(FeedbackTest, AnUploadEndingEarlyOrFailingToCopyIsNeverCompleted)
{
    ASSERT_EQ(host.control("feedback-incomplete"), "ok");
    const auto early = upload(QStringLiteral("ux"), QStringLiteral("卡顿"));
    // The stream ends properly and without an error, yet the form was not sent. The end marker
    // alone is therefore no sign of success; only a completed frame is.
    EXPECT_TRUE(early.ended);
    EXPECT_TRUE(early.errors.empty());
    EXPECT_EQ(early.items.back().stage, QStringLiteral("submitting"));

    ASSERT_EQ(host.control("feedback-copy-fail"), "ok");
    const auto failed = upload(QStringLiteral("ux"), QStringLiteral("卡顿"));
    EXPECT_TRUE(failed.ended);
    EXPECT_EQ(failed.errors.size(), 1u);
    EXPECT_EQ(failed.items.back().stage, QStringLiteral("submitting"));
    // Covers both uploads so far, so the one that ended early must have left nothing in the outbox
    // either.
    EXPECT_TRUE(entriesOf(outbox()).isEmpty()) << "no half-copied folder is left";

    EXPECT_EQ(upload(QStringLiteral("ux"), QStringLiteral("卡顿")).items.back().stage,
              QStringLiteral("completed"))
        << "the controls hold for one upload";
}

TEST_F(FeedbackTest, TheStagesArePacedOnTheSimulatedClock)
{
    // A thousandth of real speed: the 0.4 s of signing last 400 real seconds, so nothing else can
    // come while the test looks, however slow the machine.
    ASSERT_EQ(host.control("time-scale factor=0.001"), "ok 0.001");
    const std::int64_t sink = startUpload(QStringLiteral("other"), QStringLiteral("慢一点"), {}, {}, {});
    const std::optional<FeedbackProgress> first = nextItem<FeedbackProgress>(sink);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->stage, QStringLiteral("signing"));
    ASSERT_EQ(host.control("sync"), "ok");
    // The signing frame has already been taken, so any frame counted here would have come before
    // its time.
    EXPECT_EQ(host.pending(sink), 0u) << "only signing, 0.4 s before anything else";
    // The speed changes while the upload is running. At the old factor the next frame would be
    // minutes away, and collectStream gives up after 5 s of silence.
    ASSERT_EQ(host.control("time-scale factor=1000"), "ok 1000");
    const auto rest = collectStream<FeedbackProgress>(host, sink);
    EXPECT_EQ(rest.items.back().stage, QStringLiteral("completed"));
}
