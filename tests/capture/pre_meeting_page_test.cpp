// The pre-meeting page over the fake port: what a draft save sends and where it leads, the fill
// events sent once per field, the start into the live page, loading a stored draft (refusals while
// its materials failed to read, a route change during the load, a meeting that is no draft), and a
// picture of each state.
#include "kit/app_theme.h"
#include "pre_meeting_test_support.h"
#include "shared/materials/material_providers.h"
#include "shared/meeting_form/participants_editor.h"
#include "shell/navigation/app_locations.h"
#include "support/drawn.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;

namespace {

class PreMeetingPageTest : public PreMeetingTest {
protected:
    // Adds a row and fills it. The row's number is read from the shared draft after the press, so
    // the first row gives 1 - 1 = 0 and its fields are found under keys with 0. The method returns
    // void because ASSERT_NE leaves it with a bare return.
    void addParticipant(const QString& name, const QString& role)
    {
        press(QStringLiteral("pre-meeting-participant-add"));
        const int row =
            static_cast<int>(providers->read(capture::preMeetingDraftProvider).participants.size()) - 1;
        auto* nameField = key<QLineEdit>(QStringLiteral("pre-meeting-participant-%1-name").arg(row));
        auto* roleField = key<QLineEdit>(QStringLiteral("pre-meeting-participant-%1-role").arg(row));
        ASSERT_NE(nameField, nullptr);
        nameField->setText(name);
        roleField->setText(role);
    }
    // The controller belongs to the providers, not to the page, so a test can fill the draft
    // before open() and must clear it itself when it reuses the fixture for another page.
    capture::PreMeetingDraftController& draft()
    {
        return providers->notifier(capture::preMeetingDraftProvider);
    }
};

// Shows what the save makes of untidy input. A title of spaces is sent as an empty string and an
// untouched agenda as no value. The name "a，b；c" is split at the full-width marks into three
// participants who share the role, and the row left empty is dropped.
TEST_F(PreMeetingPageTest, DraftSaveSendsTheNormalisedFormAndTheNextSaveItsId)
{
    fake->on(&ApiPort::meetingSaveDraft).reply(QStringLiteral("d-1"));
    open();
    title()->setText(QStringLiteral("   "));
    addParticipant(QStringLiteral("a，b；c"), QStringLiteral("评审"));
    addParticipant(QString(), QString());
    saveScreen(window.get(), QStringLiteral("pre-meeting-filled"));

    press(QStringLiteral("pre-meeting-save-draft"));
    ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); }));
    const auto& [draftId, sentTitle, sentAgenda, participants, materials] =
        fake->on(&ApiPort::meetingSaveDraft).lastCall();
    EXPECT_EQ(draftId, std::nullopt);
    EXPECT_EQ(sentTitle, QString());
    EXPECT_EQ(sentAgenda, std::nullopt);
    ASSERT_TRUE(participants.has_value());
    const QList<core::Participant> expected{{QStringLiteral("a"), QStringLiteral("评审")},
                                            {QStringLiteral("b"), QStringLiteral("评审")},
                                            {QStringLiteral("c"), QStringLiteral("评审")}};
    EXPECT_EQ(*participants, expected);
    EXPECT_TRUE(materials.isEmpty());
    EXPECT_EQ(navigations, QStringList({shell::locations::meetings}));
    EXPECT_EQ(snackBars(), QStringList({"已暂存，可在会议记录中找到"}));
    EXPECT_EQ(page->draftMeetingId(), QStringLiteral("d-1"));
    EXPECT_FALSE(page->isBusy());

    press(QStringLiteral("pre-meeting-save-draft"));
    // The list of navigations still holds the first save's entry, so the second save is over when
    // it reaches 2.
    ASSERT_TRUE(runUntil([&] { return navigations.size() == 2; }));
    // The id returned by the first save is sent with the second, so the same draft is updated and
    // no other is made.
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::meetingSaveDraft).lastCall()), QStringLiteral("d-1"));
}

// The title and the agenda write in the page's font. The title's one line of Chinese, names and
// Latin is drawn whole inside its field at every display scale: not cut at the top, nor drawn small.
TEST_F(PreMeetingPageTest, TheTitleIsDrawnWholeInThePageFontAtEveryScale)
{
    open();
    // The text mixes letters that reach below the line, such as g, y and p, with an accented
    // capital that reaches high, so a cut at either edge would show.
    const QString text = QStringLiteral("第二场 季度规划评审会 欧阳娜娜·阿卜杜拉·热合曼 gyp Ág 144DPI");
    title()->setText(text);
    // setText() leaves the cursor at the end, which can scroll a long title sideways. Position 0
    // brings the start of the line back into view.
    title()->setCursorPosition(0);
    agenda()->setPlainText(QStringLiteral("一、进度\n二、风险"));
    addParticipant(QStringLiteral("欧阳娜娜"), QStringLiteral("主持"));
    drainEvents();
    const kit::AppTheme& theme = kit::appThemeOf(page);
    const QFont pageFont = theme.font(theme.bodyPixelSize);
    for (QWidget* editor : {static_cast<QWidget*>(title()), static_cast<QWidget*>(agenda())}) {
        SCOPED_TRACE(editor->objectName().toStdString());
        // Only the size and the families are compared, so the editors may differ from the page
        // font in other attributes.
        EXPECT_EQ(editor->font().pixelSize(), pageFont.pixelSize());
        EXPECT_EQ(editor->font().families(), pageFont.families());
    }
    expectLineDrawnWhole(*window, *title(), pageFont, text);
}

// The agenda grows with its text up to three lines and, up to there, shows every line whole with
// the caret at the end: the first line is not scrolled away. A fourth line scrolls.
TEST_F(PreMeetingPageTest, TheAgendaShowsUpToThreeLinesWholeAndScrollsOnlyBeyond)
{
    open();
    // Two and a half lines of the agenda's width, in the agenda's font: wrapped to three.
    const QString words = QStringLiteral("议程要点");
    // The division rounds down to whole words per line. At 10 words a line the wrapped case has 10
    // * 5 / 2 = 25 words, which fill two lines and half of a third.
    const int perLine =
        agenda()->viewport()->width() / QFontMetrics(agenda()->font()).horizontalAdvance(words);
    // With a single word per line the wrapped case would have 1 * 5 / 2 = 2 words and so two
    // lines, not the three it stands for.
    ASSERT_GT(perLine, 1);
    const struct {
        const char* what;
        QString text;
        bool scrolls;
    } cases[] = {
        {"one line", QStringLiteral("一、进度"), false},
        {"two lines", QStringLiteral("一、进度\n二、风险"), false},
        {"three lines", QStringLiteral("一、进度\n二、风险\n三、计划"), false},
        {"three lines wrapped", words.repeated(perLine * 5 / 2), false},
        {"four lines", QStringLiteral("一、进度\n二、风险\n三、计划\n四、其他"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        agenda()->setFocus();
        agenda()->setPlainText(c.text);
        agenda()->moveCursor(QTextCursor::End);
        drainEvents();
        // The caret is brought into view only after the events have run, so that the field has
        // taken the height for its new text. The second round of events lets the scrolling take
        // effect.
        agenda()->ensureCursorVisible();
        drainEvents();
        // Counts the laid-out lines of each paragraph. Counting paragraphs would give 1 for the
        // wrapped case, which has no line break.
        const int lines = [&] {
            int n = 0;
            for (QTextBlock b = agenda()->document()->begin(); b.isValid(); b = b.next()) {
                n += b.layout()->lineCount();
            }
            return n;
        }();
        if (!c.scrolls) {
            // Checks the premise of the row: text that took a fourth line would scroll rightly,
            // and the failure would then point at the wrong place.
            ASSERT_LE(lines, 3);
        }
        // A scroll bar whose maximum is above 0 has text outside the view, whether or not the bar
        // itself is drawn.
        EXPECT_EQ(agenda()->verticalScrollBar()->maximum() > 0, c.scrolls);
        const QRect viewport = agenda()->viewport()->rect();
        const QRect caret = agenda()->cursorRect();
        EXPECT_TRUE(viewport.contains(caret)) << "caret at the end in view";
        if (!c.scrolls) {
            // A cursor made from the document stands at position 0 and is separate from the
            // editor's own, so the first line is measured without moving the caret from the end.
            QTextCursor first(agenda()->document());
            EXPECT_TRUE(viewport.contains(agenda()->cursorRect(first))) << "the first line in view";
        }
    }
    saveScreen(window.get(), QStringLiteral("pre-meeting-agenda-lines"));
}

// The title is trimmed, while the agenda keeps its outer spaces and its line break. A form without
// participants sends no value, which is not the same as an empty list.
TEST_F(PreMeetingPageTest, ASaveWithoutParticipantsSendsNoneAndTheAgendaAsTyped)
{
    open();
    title()->setText(QStringLiteral("  周会  "));
    agenda()->setPlainText(QStringLiteral(" 议程\n第二行 "));
    press(QStringLiteral("pre-meeting-save-draft"));
    ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); }));
    const auto& call = fake->on(&ApiPort::meetingSaveDraft).lastCall();
    EXPECT_EQ(std::get<1>(call), QStringLiteral("周会"));
    EXPECT_EQ(std::get<2>(call), QStringLiteral(" 议程\n第二行 "));
    EXPECT_EQ(std::get<3>(call), std::nullopt);
}

// Tests both sides of the two limits: 49 and 50, then 200 and 201. The emoji makes the way of
// counting visible, since 49 of them are 98 UTF-16 units and would land in the middle bucket if
// units were counted.
TEST_F(PreMeetingPageTest, AgendaDepthCountsCodePoints)
{
    const std::vector<std::pair<int, QString>> cases{
        {49, "lt_50"}, {50, "50_200"}, {200, "50_200"}, {201, "gt_200"}};
    open();
    for (const auto& [length, bucket] : cases) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text += QString::fromUcs4(U"😀", 1); // one code point, two UTF-16 units
        }
        // The form is handed over directly, so a single field is filled and the two agenda events
        // are the only ones expected.
        page->reportFilledFields({QString(), text, {}, {}, std::nullopt});
        EXPECT_EQ(events(), QStringList({"premeeting_field_filled, [field=agenda]",
                                         "premeeting_agenda_depth, [len=" + bucket + "]"}))
            << length;
        // Without this the agenda would count as already reported from the second length on, and
        // no events would come.
        page->setDraftMeetingId(QStringLiteral("other-%1").arg(length)); // empties the reported set
        page->setDraftMeetingId(std::nullopt);
        drainEvents();
    }
    // An agenda of spaces counts as not filled, so neither the field event nor the depth event is
    // sent.
    page->reportFilledFields({QString(), QStringLiteral("   "), {}, {}, std::nullopt});
    EXPECT_TRUE(events().isEmpty());
}

// Follows the events through four presses. The failed save sends the five fill events, and the
// start after it sends none because the fields were already reported. The save that succeeds sends
// the five again, followed by the saved event, and the start after that sends the five once more.
TEST_F(PreMeetingPageTest, FillEventsGoOncePerFieldUntilASuccessfulSave)
{
    // failOnce answers the first save only. The reply set on the next line answers the saves after
    // it.
    fake->on(&ApiPort::meetingSaveDraft).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    fake->on(&ApiPort::meetingSaveDraft).reply(QStringLiteral("d-9"));
    open();
    title()->setText(QStringLiteral("周会"));
    // One row with two names counts as two participants, since the name is split at the mark; this
    // is where cnt=2 comes from.
    addParticipant(QStringLiteral("张三、李四"), QString());
    draft().addMaterial(
        {QStringLiteral("k"), QStringLiteral("a.txt"), core::FileType::txt, QStringLiteral("x")});
    const QStringList filled{
        "premeeting_field_filled, [field=title]", "premeeting_field_filled, [field=participants]",
        "premeeting_participant_count, [cnt=2]", "premeeting_field_filled, [field=materials]",
        "premeeting_material_count, [cnt=1]"};

    press(QStringLiteral("pre-meeting-save-draft"));
    // A failed save leads nowhere, so the test waits for the page to stop being busy, not for a
    // navigation.
    ASSERT_TRUE(runUntil([&] { return !page->isBusy(); }));
    // Reading events() also empties it, so each later check sees only what the press before it
    // caused.
    EXPECT_EQ(events(), filled);
    EXPECT_EQ(snackBars(), QStringList({"网络连接失败，请检查网络后重试"}));

    press(QStringLiteral("pre-meeting-start-btn"));
    ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); }));
    EXPECT_TRUE(events().isEmpty());

    press(QStringLiteral("pre-meeting-save-draft"));
    ASSERT_TRUE(runUntil([&] { return navigations.size() == 2; }));
    QStringList again = filled;
    again.append("premeeting_draft_saved, []");
    EXPECT_EQ(events(), QStringList(again));
    press(QStringLiteral("pre-meeting-start-btn"));
    ASSERT_TRUE(runUntil([&] { return navigations.size() == 3; }));
    EXPECT_EQ(events(), filled);
}

TEST_F(PreMeetingPageTest, StartOpensTheLivePageWithTheSnapshot)
{
    fake->on(&ApiPort::configGet).reply(std::optional<QString>(QStringLiteral("false")));
    open();
    title()->setText(QStringLiteral(" 评审会 "));
    agenda()->setPlainText(QStringLiteral("一、进度"));
    press(QStringLiteral("pre-meeting-start-btn"));
    ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); }));
    EXPECT_EQ(navigations, QStringList({shell::locations::meeting}));
    const std::optional<shell::MeetingEntry> entry = shell::meetingEntryOf(lastExtra);
    // The kind of entry is checked before std::get, which throws when the variant holds another
    // one.
    ASSERT_TRUE(entry && std::holds_alternative<shell::AutoStartEntry>(*entry));
    const shell::PreMeetingSnapshot& snapshot = std::get<shell::AutoStartEntry>(*entry).snapshot;
    // The snapshot is compared whole, so a stray participant, material or draft id would fail as
    // well. The title arrives trimmed.
    EXPECT_EQ(snapshot, (shell::PreMeetingSnapshot{
                            QStringLiteral("评审会"), QStringLiteral("一、进度"), {}, {}, std::nullopt}));
}

// A draft whose materials could not be read would look as if it had none, and saving that form
// could overwrite what is stored. Both buttons therefore refuse until a new load succeeds, while
// the title, agenda and participants are already shown.
TEST_F(PreMeetingPageTest, ADraftWhoseMaterialsFailRefusesBothButtonsUntilARetryReadsThem)
{
    core::MeetingSummary planned =
        summary(QStringLiteral("d-1"), core::MeetingStatus::planned, QStringLiteral("草稿会"));
    planned.agenda = QStringLiteral("议程");
    planned.participants =
        core::NativeList<core::Participant>{{QStringLiteral("王五"), QStringLiteral("主持")}};
    fake->on(&ApiPort::listMeetings).reply({planned});
    // The first read fails and the reply set below answers the second, which is the retry at the
    // end of the test.
    fake->on(&ApiPort::listMaterials).failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db"));
    core::MaterialRecord stored;
    stored.id = QStringLiteral("mat-1");
    stored.fileName = QStringLiteral("议程.docx");
    stored.text = QStringLiteral("正文");
    fake->on(&ApiPort::listMaterials).reply({stored});
    open(QStringLiteral("d-1"));
    ASSERT_TRUE(runUntil([&] { return page->materialsLoadFailed(); }));
    EXPECT_EQ(title()->text(), QStringLiteral("草稿会"));
    EXPECT_EQ(agenda()->toPlainText(), QStringLiteral("议程"));
    EXPECT_EQ(key<QLineEdit>(QStringLiteral("pre-meeting-participant-0-role"))->text(),
              QStringLiteral("主持"));
    auto* messenger = kit::SnackBarMessenger::of(window.get());
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->message(), QStringLiteral("草稿材料读取失败，已阻止保存以防覆盖"));
    saveScreen(window.get(), QStringLiteral("pre-meeting-load-failed"));
    QPushButton* retry = nullptr;
    for (QPushButton* button : messenger->current()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("重试")) {
            retry = button;
        }
    }
    ASSERT_NE(retry, nullptr);

    // The button stays enabled during the refusal. The press is answered with a message, so the
    // user learns why nothing happens.
    EXPECT_TRUE(key<QPushButton>(QStringLiteral("pre-meeting-start-btn"))->isEnabled());
    // The failure bar is dismissed before the presses, and the check after them expects the two
    // refusals and nothing else.
    messenger->hideCurrent();
    press(QStringLiteral("pre-meeting-start-btn"));
    press(QStringLiteral("pre-meeting-save-draft"));
    EXPECT_EQ(snackBars(), QStringList({"材料读取失败，请重试加载成功后再开始会议（防覆盖已有材料）",
                                        "材料读取失败，请重试加载成功后再保存（防覆盖已有材料）"}));
    EXPECT_TRUE(navigations.isEmpty());
    EXPECT_EQ(fake->on(&ApiPort::meetingSaveDraft).callCount(), 0u);

    page->loadDraft(QStringLiteral("d-1")); // what the snack bar's "重试" runs
    ASSERT_TRUE(runUntil([&] { return !page->materialsLoadFailed() && !page->isLoadingDraft(); }));
    EXPECT_EQ(snackBars(), QStringList({"已加载暂存的会前信息"}));
    ASSERT_EQ(draft().state().materials.size(), 1);
    // The stored record's id becomes the material's key. A later start compares these keys with
    // the stored ids to tell kept materials from new ones.
    EXPECT_EQ(draft().state().materials.first(),
              (core::PreMeetingMaterialInput{QStringLiteral("mat-1"), QStringLiteral("议程.docx"),
                                             stored.fileType, QStringLiteral("正文")}));
}

// A reply that belongs to a draft the page has left must not touch the form. The list is held
// while the page moves from d-1 to d-2, and d-1 is then delivered late.
TEST_F(PreMeetingPageTest, ARouteChangeDuringTheListLeavesTheFormAlone)
{
    fake->on(&ApiPort::listMeetings).holdOnce();
    // The title is set before the page opens, so the form has something that the late draft could
    // overwrite.
    draft().setTitle(QStringLiteral("手上的"));
    open(QStringLiteral("d-1"));
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::listMeetings).heldCount() == 1; }));
    page->setDraftMeetingId(QStringLiteral("d-2"));
    fake->on(&ApiPort::listMeetings)
        .release(0, {summary(QStringLiteral("d-1"), core::MeetingStatus::planned, QStringLiteral("旧草稿"))});
    ASSERT_TRUE(fake->settle());
    EXPECT_EQ(title()->text(), QStringLiteral("手上的"));
    // The load stops at the list and does not go on to read materials for the draft it was started
    // for.
    EXPECT_EQ(fake->on(&ApiPort::listMaterials).callCount(), 0u);
}

// Only a planned meeting is a draft. An ended, recording or archived one leaves the form empty and
// its materials unread, and an id missing from the list is treated as a draft that no longer
// exists.
TEST_F(PreMeetingPageTest, OnlyAPlannedMeetingIsLoaded)
{
    const std::vector<core::MeetingStatus> others{core::MeetingStatus::ended, core::MeetingStatus::recording,
                                                  core::MeetingStatus::archived};
    for (core::MeetingStatus status : others) {
        fake->on(&ApiPort::listMeetings)
            .reply({summary(QStringLiteral("m-1"), status, QStringLiteral("已结束的会"))});
        open(QStringLiteral("m-1"));
        // isLoadingDraft() is also false before a load begins, so the message is awaited too as a
        // sign that the load has run.
        ASSERT_TRUE(runUntil([&] { return !page->isLoadingDraft() && !snackBars().isEmpty(); }));
        EXPECT_EQ(title()->text(), QString());
        EXPECT_EQ(fake->on(&ApiPort::listMaterials).callCount(), 0u);
        // open() makes a page for each status, so the old one is deleted first and the pointer
        // cleared.
        delete page;
        page = nullptr;
    }
    fake->on(&ApiPort::listMeetings).reply({});
    open(QStringLiteral("gone"));
    // Reading snackBars() uses up its messages. The wait leaves them alone here because the next
    // line checks the text.
    ASSERT_TRUE(runUntil([&] { return !page->isLoadingDraft(); }));
    EXPECT_EQ(snackBars(), QStringList({"草稿不存在或已失效"}));
    EXPECT_EQ(page->draftMeetingId(), std::nullopt) << "the form falls back to a new draft";
}

// A draft deleted elsewhere (named by the route, or kept by the form in memory) no longer stands
// behind the form: "暂存" stores a new draft and "开始会议" records a new meeting, never under the
// dead id, and the form remembers the new one.
TEST_F(PreMeetingPageTest, ADeletedDraftFallsBackToANewOne)
{
    // route passes the dead id to open(), so the load finds that it is missing from the list.
    // memory puts it in the shared draft and opens the page without an id.
    enum class From { route, memory };
    enum class Press { save, start };
    const struct {
        const char* name;
        From from;
        Press press;
    } cases[] = {
        {"named by the route, saved", From::route, Press::save},
        {"named by the route, started", From::route, Press::start},
        {"kept in memory, saved", From::memory, Press::save},
        {"kept in memory, started", From::memory, Press::start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture. A navigation left over from the row before would end the
        // waits below at once.
        fake->clearCalls();
        navigations.clear();
        fake->on(&ApiPort::listMeetings)
            .reply({summary(QStringLiteral("other"), core::MeetingStatus::planned)});
        fake->on(&ApiPort::configGet).reply(std::optional<QString>(QStringLiteral("false")));
        // The core no longer knows the dead id; a new draft gets its own.
        fake->on(&ApiPort::meetingSaveDraft).reply(QStringLiteral("d-new"));
        if (c.from == From::memory) {
            draft().setDraftMeetingId(QStringLiteral("dead"));
            // The save with the dead id is refused once, and the reply set above then answers the
            // second try. That try carries no id, which is why the last recorded call is expected
            // to have none.
            fake->on(&ApiPort::meetingSaveDraft)
                .failOnce(QStringLiteral("DRAFT_NOT_FOUND"), QStringLiteral("x"));
            open();
        } else {
            open(QStringLiteral("dead"));
            ASSERT_TRUE(runUntil([&] { return !page->isLoadingDraft() && !snackBars().isEmpty(); }));
        }
        title()->setText(QStringLiteral("新的会"));
        if (c.press == Press::save) {
            press(QStringLiteral("pre-meeting-save-draft"));
            ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); })) << "the save goes through";
            EXPECT_EQ(navigations, QStringList({shell::locations::meetings}));
            EXPECT_EQ(snackBars(), QStringList({"已暂存，可在会议记录中找到"}));
            EXPECT_EQ(std::get<0>(fake->on(&ApiPort::meetingSaveDraft).lastCall()), std::nullopt);
            EXPECT_EQ(page->draftMeetingId(), QStringLiteral("d-new"));
            // The new id must be in the shared draft as well as on the page, because the draft
            // outlives the page.
            EXPECT_EQ(draft().state().draftMeetingId, QStringLiteral("d-new"));
        } else {
            press(QStringLiteral("pre-meeting-start-btn"));
            ASSERT_TRUE(runUntil([&] { return !navigations.isEmpty(); }));
            EXPECT_EQ(navigations, QStringList({shell::locations::meeting}));
            const std::optional<shell::MeetingEntry> entry = shell::meetingEntryOf(lastExtra);
            ASSERT_TRUE(entry && std::holds_alternative<shell::AutoStartEntry>(*entry));
            const shell::PreMeetingSnapshot& snapshot = std::get<shell::AutoStartEntry>(*entry).snapshot;
            EXPECT_EQ(snapshot.title, QStringLiteral("新的会"));
            EXPECT_EQ(snapshot.draftMeetingId, std::nullopt) << "never recorded under the dead id";
            EXPECT_EQ(draft().state().draftMeetingId, std::nullopt);
        }
        // Uses up the messages of this row, so that the next row's wait for a message cannot be
        // met by an old one.
        snackBars();
        delete page;
        page = nullptr;
        // Deleting the page leaves the shared draft as it was, so the title and the id would carry
        // over into the next row without this.
        draft().clear();
    }
}

// This refusal has a text of its own, and the form stays open: the page stops being busy without
// leading anywhere.
TEST_F(PreMeetingPageTest, ARefusedOverwriteShowsItsOwnText)
{
    fake->on(&ApiPort::meetingSaveDraft)
        .fail(QStringLiteral("DRAFT_OVERWRITE_REJECTED"), QStringLiteral("x"));
    open();
    press(QStringLiteral("pre-meeting-save-draft"));
    ASSERT_TRUE(runUntil([&] { return !page->isBusy(); }));
    EXPECT_EQ(snackBars(), QStringList({"仅未开始会议可暂存覆盖"}));
    EXPECT_TRUE(navigations.isEmpty());
}

// Kept outside the test because the reader is a free function and has no object of its own to
// count in.
int clipboardReads = 0;

// Reports that there is no image, so a paste goes through the reader without adding a material.
// The count is the trace that the page asked for a screenshot.
QCoro::Task<std::optional<QByteArray>> countedEmptyClipboard()
{
    ++clipboardReads;
    co_return std::nullopt;
}

// The page opens with the focus in the title: Ctrl+V there, or in the agenda, with an image on the
// clipboard and no text adds the screenshot, as anywhere else on the page; with text it pastes the
// text.
TEST_F(PreMeetingPageTest, CtrlVWithAnImageInTheTitleOrAgendaAddsTheScreenshot)
{
    clipboardReads = 0;
    const shared::ClipboardImageReader previous = shared::installClipboardImageReader(&countedEmptyClipboard);
    open();
    title()->setFocus(Qt::OtherFocusReason); // as the router opens the page
    // The clipboard holds an image and no text, so the text fields have nothing of their own to
    // paste.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    for (QWidget* field : {static_cast<QWidget*>(title()), static_cast<QWidget*>(agenda())}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // The counter runs on from field to field, so each paste is measured against its value
        // just before. Exactly one more read is expected.
        const int before = clipboardReads;
        field->setFocus(Qt::TabFocusReason);
        pressShortcut(field, QKeySequence::Paste);
        EXPECT_TRUE(runUntil([&] { return clipboardReads == before + 1; })) << "the screenshot is read";
        ASSERT_TRUE(fake->settle());
        // The card takes the next paste once this one is over.
        ASSERT_TRUE(runUntil([&] { return snackBars().isEmpty(); }));
        drainEvents(5);
    }
    EXPECT_TRUE(title()->text().isEmpty());

    // Setting text replaces the image on the clipboard, so the same shortcut must now fill the
    // title.
    QGuiApplication::clipboard()->setText(QStringLiteral("周会"));
    const int before = clipboardReads;
    title()->setFocus(Qt::TabFocusReason);
    pressShortcut(title(), QKeySequence::Paste);
    drainEvents();
    EXPECT_EQ(title()->text(), QStringLiteral("周会")) << "text is the field's";
    // The events have been run by now, so an unchanged count means that the text paste did not set
    // off a screenshot as well.
    EXPECT_EQ(clipboardReads, before);
    QGuiApplication::clipboard()->clear();
    // The reader and the clipboard are shared beyond this test, so both are put back for the tests
    // that follow.
    shared::installClipboardImageReader(previous);
}

TEST_F(PreMeetingPageTest, ScreensOfTheEmptyFormAndTheHelp)
{
    open();
    saveScreen(window.get(), QStringLiteral("pre-meeting-empty"));
    press(QStringLiteral("pre-meeting-help"));
    ASSERT_NE(key(QStringLiteral("pre-meeting-help-dialog")), nullptr);
    saveScreen(window.get(), QStringLiteral("pre-meeting-help"));
    press(QStringLiteral("pre-meeting-help-ok"));
    // The events are run before the dialog is looked up again, so that its closing can finish.
    drainEvents();
    EXPECT_EQ(key(QStringLiteral("pre-meeting-help-dialog")), nullptr);
}

} // namespace
