// The speakers panel of a finished meeting offscreen: reading the speakers, saving and deleting
// names with the labelled-speakers bucket of the usage event, failures, and the name fields kept
// per speaker across reloads.
#include "kit/widgets/elided_label.h"
#include "review/postmeeting/post_meeting_hosted.h"
#include "review/transcript/speakers_panel.h"
#include "support/decorated_inputs.h"
#include "transcript_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;
using namespace norvale::test::transcript_support;

namespace speakers_panel_test {

// Leaving out the label gives a speaker with no name. That differs from passing QString(), which
// gives an optional that has a value, an empty one; the avatar test below relies on the
// difference.
core::SpeakerRecord speaker(qint32 index, std::optional<QString> label = std::nullopt)
{
    return core::SpeakerRecord{index, QStringLiteral("voice"), std::move(label)};
}

// Tests queue the answer of the speakers read first, then create the panel inside the fixture's
// window, then look widgets up by key and the shared list through the provider. The provider can
// also be set directly, which stands in for a reload without a request.
class SpeakersPanelTest : public TranscriptDrawerTest {
protected:
    void TearDown() override
    {
        // The panel goes before the base fixture takes down what it was built on. The QPointer is
        // null when a test made no panel or when the window has already destroyed it, and deleting
        // null does nothing.
        delete panel;
        TranscriptDrawerTest::TearDown();
    }
    void open(QList<core::SpeakerRecord> records)
    {
        // The reply has to be queued before the panel exists, because creating the panel is what
        // starts the read.
        speakers().replyOnce(std::move(records));
        panel = new SpeakersPanel(QStringLiteral("m-1"), window.get());
        window->layout()->addWidget(panel);
        ASSERT_TRUE(runUntil([&] { return speakers().callCount() >= 1; }));
        ASSERT_TRUE(fake->settle());
    }
    auto& label() { return fake->on(&core::ApiPort::labelSpeaker); }
    QList<shared::SpeakerEntry> shown() { return providers->read(shared::speakersProvider).speakers; }
    // Types into the field and presses its save button, so the text takes the same way as a
    // user's. The wait accepts any labelSpeaker call made so far, so a test that saves several
    // times must also wait for its own call count.
    void save(qint32 id, const QString& typed)
    {
        panel->labelField(id)->setText(typed);
        click(key(QStringLiteral("speaker-label-%1-save").arg(id)));
        ASSERT_TRUE(runUntil([&] { return label().callCount() > 0 && !fake->calls().empty(); }));
        ASSERT_TRUE(fake->settle());
    }

    QPointer<SpeakersPanel> panel;
};

TEST_F(SpeakersPanelTest, NoSpeakersAndAFailedRead)
{
    // Queued ahead of the panel, so that its first read is the one that fails.
    speakers().failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    // Speakers of another meeting are not shown meanwhile.
    providers->notifier(shared::speakersProvider).setSpeakers({{3, QStringLiteral("旧")}});
    panel = new SpeakersPanel(QStringLiteral("m-1"), window.get());
    window->layout()->addWidget(panel);
    ASSERT_TRUE(runUntil([&] { return speakers().callCount() == 1; }));
    ASSERT_TRUE(fake->settle());
    // The list set above held speaker 3. It must be gone although the read brought nothing to
    // replace it.
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(key<QLabel>(QStringLiteral("speakers-panel-empty"))->text(), QStringLiteral("暂无说话人"));
    const QStringList warnings =
        log.messages({.tag = QStringLiteral("speaker"), .level = core::QsLogLevel::warn});
    // Has to stop the test here, since constLast() on an empty list is not allowed.
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(warnings.constLast(),
              QStringLiteral("postmeeting load speakers failed: QsErrorCode.networkError"));
}

TEST_F(SpeakersPanelTest, SavingNamesSendsTheLabelledBucket)
{
    // Seven speakers for six names: the count of labelled ones can pass five while one speaker
    // still has none.
    QList<core::SpeakerRecord> records;
    for (int i = 0; i < 7; ++i) {
        records << speaker(i);
    }
    open(records);
    expectScreenSaved(window.get(), QStringLiteral("transcript-speakers-unlabelled"));
    // The steps build on each other, as saved names stay. The event counts the labelled speakers
    // after the save: one and two are sent as they are, three to five as "3_5", and the sixth name
    // gives "gt_5". The spaces of the first step leave speaker 0 unnamed, so the second step still
    // counts 1.
    const struct {
        qint32 id;
        QString typed;
        QStringList events;
    } steps[] = {
        {0, QStringLiteral("  "), {}}, // only spaces: cleared, no event
        {0, QStringLiteral(" 王总 "), {QStringLiteral("speaker_labeled, [sp_cnt=1]")}},
        {1, QStringLiteral("李四"), {QStringLiteral("speaker_labeled, [sp_cnt=2]")}},
        {2, QStringLiteral("张三"), {QStringLiteral("speaker_labeled, [sp_cnt=3_5]")}},
        {3, QStringLiteral("赵"), {QStringLiteral("speaker_labeled, [sp_cnt=3_5]")}},
        {4, QStringLiteral("钱"), {QStringLiteral("speaker_labeled, [sp_cnt=3_5]")}},
        {5, QStringLiteral("孙"), {QStringLiteral("speaker_labeled, [sp_cnt=gt_5]")}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        // The result is dropped on purpose. The comparison at the end of the step expects this
        // step's event alone, so those of earlier steps must be taken out first.
        events();
        const std::size_t before = label().callCount();
        save(step.id, step.typed);
        // The call count runs on over the steps, so the wait is for exactly one call more than
        // before this save.
        ASSERT_TRUE(runUntil([&] { return label().callCount() == before + 1; }));
        ASSERT_TRUE(fake->settle());
        const QString trimmed = step.typed.trimmed();
        // The third argument of the request is the name. " 王总 " must arrive as "王总", and "  " as
        // no value at all, not as an empty string.
        EXPECT_EQ(std::get<2>(label().lastCall()),
                  trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        EXPECT_EQ(events(), step.events);
    }
    EXPECT_EQ(shown()[0].label, QStringLiteral("王总"));
    expectScreenSaved(window.get(), QStringLiteral("transcript-speakers-labelled"));
}

TEST_F(SpeakersPanelTest, DeletingANameEmptiesItsField)
{
    open({speaker(0, QStringLiteral("王总")), speaker(1)});
    ASSERT_NE(key(QStringLiteral("speaker-label-0-delete")), nullptr);
    click(key(QStringLiteral("speaker-label-0-delete")));
    // The row swaps its delete button for a name field once the deletion has gone through, so the
    // field's appearance marks the end of the wait.
    ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("speaker-label-0-input")) != nullptr; }));
    EXPECT_EQ(key<QLineEdit>(QStringLiteral("speaker-label-0-input"))->text(), QString());
    EXPECT_FALSE(shown()[0].label.has_value());
    // Collects the texts of the whole row, so the check does not depend on which label holds the
    // fallback name. Speaker 0 is shown as 发言人 1, because ids start at zero and the shown numbers
    // at one.
    QStringList texts;
    for (auto* text : key(QStringLiteral("speaker-label-0"))->findChildren<QLabel*>()) {
        texts << text->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("发言人 1")));
}

TEST_F(SpeakersPanelTest, TheLabelFieldsWearTheKitsFieldAcrossRebuilds)
{
    open({speaker(0), speaker(1)});
    EXPECT_EQ(undecoratedInputs(window.get()), QStringList());
    EXPECT_EQ(key<QLineEdit>(QStringLiteral("speaker-label-0-input"))->placeholderText(),
              QStringLiteral("输入姓名"));
    key<QLineEdit>(QStringLiteral("speaker-label-0-input"))->setText(QStringLiteral("王"));
    click(key(QStringLiteral("speaker-label-0-save")));
    ASSERT_TRUE(fake->settle());
    // Saving a name rebuilds the rows, and a field made in the rebuild must get the same look as
    // one made at the start.
    EXPECT_EQ(undecoratedInputs(window.get()), QStringList()) << "after the panel rebuilt";
    expectScreenSaved(window.get(), QStringLiteral("transcript-speakers-fields"));
}

// A screen reader tells the name fields apart: each is named by its speaker, and so is its 保存.
TEST_F(SpeakersPanelTest, EachNameFieldAndItsSaveAreNamedByTheirSpeaker)
{
    open({speaker(0), speaker(1), speaker(2)});
    for (const int id : {0, 1, 2}) {
        SCOPED_TRACE(id);
        QWidget* field = key(QStringLiteral("speaker-label-%1-input").arg(id));
        QWidget* saveButton = key(QStringLiteral("speaker-label-%1-save").arg(id));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(saveButton, nullptr);
        // The spoken number is the id plus one: id 2 reads as "发言人 3 的姓名", and its button as
        // "保存发言人 3 的姓名".
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
                  QStringLiteral("发言人 %1 的姓名").arg(id + 1));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(saveButton)->text(QAccessible::Name),
                  QStringLiteral("保存发言人 %1 的姓名").arg(id + 1));
    }
}

TEST_F(SpeakersPanelTest, TheAvatarShowsTheFirstCharacterWholeAndAnEmptyLabelCountsAsNone)
{
    // The emoji takes two UTF-16 units, so cutting the name after one QChar would leave half a
    // character. The second label is present but empty: its avatar falls back to the number 2, and
    // the row offers a name field.
    open({speaker(0, QStringLiteral("👍小明")), speaker(1, QString())});
    EXPECT_EQ(key(QStringLiteral("speaker-label-0-avatar"))->accessibleName(), QStringLiteral("👍"));
    EXPECT_EQ(key(QStringLiteral("speaker-label-1-avatar"))->accessibleName(), QStringLiteral("2"));
    EXPECT_NE(key(QStringLiteral("speaker-label-1-input")), nullptr);
}

TEST_F(SpeakersPanelTest, ARightToLeftNameStartsNextToItsAvatar)
{
    // A right-to-left name of its own would be aligned as a right-to-left paragraph: to the far
    // edge of the row, away from the avatar it belongs to.
    open({speaker(0, QStringLiteral("محمد!")), speaker(1, QStringLiteral("王总"))});
    for (const qint32 id : {0, 1}) {
        SCOPED_TRACE(id);
        auto* name = key<kit::ElidedLabel>(QStringLiteral("speaker-label-%1-name").arg(id));
        ASSERT_NE(name, nullptr);
        // Without spare width the check below would prove nothing, as text aligned to the right
        // would also begin near the left edge. With a 40 pixel name in a 100 pixel label, it would
        // begin at about 60.
        ASSERT_GT(name->width(), name->fontMetrics().horizontalAdvance(name->text()) * 2) << "room to spare";
        const QImage image = name->grab().toImage();
        // Starts at the full width, so a label that painted no dark pixel fails the check instead
        // of passing it.
        int leftmostInk = image.width();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Counts dark, nearly opaque pixels as ink and passes over the background and the
                // faint edges of smoothed glyphs.
                if (qAlpha(pixel) > 200 && qGray(pixel) < 128) {
                    leftmostInk = std::min(leftmostInk, x);
                }
            }
        }
        EXPECT_LT(leftmostInk, 4);
    }
    test::expectScreenSaved(panel.data(), QStringLiteral("speakers-panel-rtl-name"));
}

TEST_F(SpeakersPanelTest, AFailedSaveKeepsTheTypedText)
{
    open({speaker(0)});
    label().failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    panel->labelField(0)->setText(QStringLiteral("王总"));
    click(key(QStringLiteral("speaker-label-0-save")));
    // The snack bar shows that the failure has been handled, so the two checks after it see the
    // final state.
    ASSERT_TRUE(runUntil([&] { return snackBar() != nullptr; }));
    EXPECT_FALSE(shown()[0].label.has_value());
    EXPECT_EQ(panel->labelField(0)->text(), QStringLiteral("王总"));
}

TEST_F(SpeakersPanelTest, ADepartedSpeakerLosesItsFieldAfterTheFrame)
{
    open({speaker(0), speaker(1)});
    // Text typed but not saved, to show below that it does not come back with the speaker.
    panel->labelField(1)->setText(QStringLiteral("半截"));
    auto& controller = providers->notifier(shared::speakersProvider);
    controller.setSpeakers({{0, std::nullopt}});
    EXPECT_NE(panel->labelField(1), nullptr); // kept through the frame
    drainEvents();
    EXPECT_EQ(panel->labelField(1), nullptr);
    // The returning speaker's field must hold the name from the list, 李四, and not the abandoned
    // 半截.
    controller.setSpeakers({{0, std::nullopt}, {1, QStringLiteral("李四")}});
    drainEvents();
    ASSERT_NE(panel->labelField(1), nullptr);
    EXPECT_EQ(panel->labelField(1)->text(), QStringLiteral("李四"));
}

TEST_F(SpeakersPanelTest, AChangeOfTheListLeavesTheFieldBeingTypedInAsItWas)
{
    open({speaker(0), speaker(1)});
    // The field can take the keyboard focus only in a window that is shown and active.
    window->show();
    window->activateWindow();
    auto* field = key<QLineEdit>(QStringLiteral("speaker-label-1-input"));
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // What the user types goes wherever the keyboard focus is.
    const auto type = [](const QString& text) {
        // Typing follows the focus and not the field pointer, so a field that lost the focus would
        // miss the text and fail the test.
        if (QWidget* focused = QApplication::focusWidget()) {
            pressKey(focused, Qt::Key_A, text);
        }
    };
    type(QStringLiteral("王"));
    type(QStringLiteral("总"));
    // Puts the cursor between the two characters. Setting the text again would move it to the end,
    // so the position reveals a field that was refilled even if its text looks the same.
    field->setCursorPosition(1);

    auto& controller = providers->notifier(shared::speakersProvider);
    // Each list replaces the one before it, and speaker 1 stays in all of them without a label, so
    // its field has no reason to change.
    const struct {
        const char* what;
        QList<shared::SpeakerEntry> speakers;
    } changes[] = {
        {"a new speaker", {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}}},
        {"another one labelled", {{0, QStringLiteral("李总")}, {1, std::nullopt}, {2, std::nullopt}}},
        {"the same list read again", {{0, QStringLiteral("李总")}, {1, std::nullopt}, {2, std::nullopt}}},
        {"a new order", {{2, std::nullopt}, {1, std::nullopt}, {0, QStringLiteral("李总")}}},
        {"one gone", {{1, std::nullopt}, {0, QStringLiteral("李总")}}},
    };
    for (const auto& change : changes) {
        controller.setSpeakers(change.speakers);
        drainEvents();
        // Compares pointers: a new field with the same text would not do, since it would lose the
        // focus and the cursor.
        EXPECT_EQ(key<QLineEdit>(QStringLiteral("speaker-label-1-input")), field) << change.what;
        EXPECT_EQ(QApplication::focusWidget(), field) << change.what;
        EXPECT_EQ(field->text(), QStringLiteral("王总")) << change.what;
        EXPECT_EQ(field->cursorPosition(), 1) << change.what;
    }
    type(QStringLiteral("经理"));
    // The cursor was still after 王, so 经理 lands in the middle and not at the end.
    EXPECT_EQ(field->text(), QStringLiteral("王经理总"));
    // The rows on screen follow the list, in its order.
    EXPECT_TRUE(key(QStringLiteral("speaker-label-0-delete"))->isVisible());
    EXPECT_EQ(key(QStringLiteral("speaker-label-2")), nullptr);
    // The last list was speaker 1, then speaker 0, so row 1 must lie above row 0.
    EXPECT_LT(key(QStringLiteral("speaker-label-1"))->y(), key(QStringLiteral("speaker-label-0"))->y());
    // A list that empties shows that there is no one, and one that fills again shows its rows.
    controller.setSpeakers({});
    drainEvents();
    EXPECT_TRUE(key(QStringLiteral("speakers-panel-empty"))->isVisible());
    controller.setSpeakers({{3, std::nullopt}});
    drainEvents();
    EXPECT_FALSE(key(QStringLiteral("speakers-panel-empty"))->isVisible());
    EXPECT_TRUE(key(QStringLiteral("speaker-label-3-input"))->isVisible());
}

// The page counts the speakers of its meeting (its "N 位说话人") before any panel has shown them:
// loading a meeting's transcript brings its speakers, and an answer for a meeting no longer loaded
// changes nothing.
TEST_F(SpeakersPanelTest, LoadingAMeetingsTranscriptBringsItsOwnSpeakers)
{
    providers->notifier(shared::speakersProvider).setSpeakers({{3, QStringLiteral("别的会议")}});
    // Keeps the answers back until the test releases them, so it can look at the state in between
    // and choose the order in which they arrive.
    speakers().hold();
    const PostMeetingHosted hosted = defaultPostMeetingHosted();
    hosted.loadTranscript(QStringLiteral("m-1"));
    ASSERT_TRUE(runUntil([&] { return speakers().callCount() == 1; }));
    EXPECT_TRUE(shown().isEmpty()) << "another meeting's speakers are not counted meanwhile";
    speakers().release(0, QList<core::SpeakerRecord>{speaker(0), speaker(1, QStringLiteral("王总"))});
    ASSERT_TRUE(fake->settle());
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown().at(1).label, QStringLiteral("王总"));

    hosted.loadTranscript(QStringLiteral("m-1"));
    ASSERT_TRUE(runUntil([&] { return speakers().callCount() == 2; }));
    // Leaves m-1 while its second read is still waiting for an answer.
    hosted.resetTranscript();
    hosted.loadTranscript(QStringLiteral("m-2"));
    ASSERT_TRUE(runUntil([&] { return speakers().callCount() == 3; }));
    // The number picks among the answers still held, oldest first: 1 is the read for m-2, and 0 is
    // then the late one for m-1.
    speakers().release(1, QList<core::SpeakerRecord>{speaker(7)});
    speakers().release(0, QList<core::SpeakerRecord>{speaker(0), speaker(1), speaker(2)});
    ASSERT_TRUE(fake->settle());
    // Had the late answer been taken, the list would hold the three speakers of m-1 instead of
    // speaker 7.
    ASSERT_EQ(shown().size(), 1) << "the answer for m-1 came after m-2 was loaded";
    EXPECT_EQ(shown().at(0).speakerId, 7);
}

} // namespace speakers_panel_test
