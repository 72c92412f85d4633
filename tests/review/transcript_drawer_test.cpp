// The transcript drawer offscreen, driven by keys: its screens, the find bar and its live count,
// replace-all with its snack bar, undo, the editor row and switching editors, stars, the row
// buttons of both placements, the page keys, and scrolling to a key segment. A picture of each
// state goes to the screens folder.
#include "core/errors/error_messages.h"
#include "kit/app_theme.h"
#include "kit/painted_list.h"
#include "platform/desktop/motion_preference.h"
#include "review/transcript/transcript_row_delegate.h"
#include "review/transcript/transcript_rows_model.h"
#include "shared/speakers/speaker_label_editor.h"
#include "support/drawn.h"
#include "support/list_rows.h"
#include "transcript_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <limits>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;
using namespace norvale::test::transcript_support;

namespace transcript_drawer_test {

// The row, button and editor keys in the tests below end in these ids, as in "transcript-seg-s-1"
// or "transcript-edit-save-s-2". Changing an id here means changing those literals as well.
const QString kS1 = QStringLiteral("s-1");
const QString kS2 = QStringLiteral("s-2");

// Each call builds a new list, so a test may change its copy or take the original text from a
// second call. Several expectations rest on the exact data: 张三 occurs once, the two texts hold
// five spaces between them, and the starts 65'000 and 130'000 ms are read out as 00:01:05 and
// 00:02:10.
QList<core::SegmentRecord> twoSegments()
{
    return {segment(kS1, 65'000, QStringLiteral("张三 说 下周 发布"), 0),
            segment(kS2, 130'000, QStringLiteral("李四 负责 测试"), 1)};
}

using DrawerTest = TranscriptDrawerTest;

// One drawer goes through loading, error and empty in turn. It is constructed by hand, after the
// notifier is reset, so that it exists before the load is started and its loading screen can be
// seen.
TEST_F(DrawerTest, ScreensByState)
{
    // The hold has to be in place before load() runs, as it is what keeps the request open long
    // enough to look at the loading screen.
    segments().holdOnce();
    providers->notifier(postMeetingTranscriptProvider).reset();
    drawer = new TranscriptDrawer(QStringLiteral("m-1"), true, window.get());
    window->layout()->addWidget(drawer);
    // The load is started and not waited for: it cannot finish while its request is held. The
    // runUntil() below turns the event loop until the request has arrived.
    platform::detach(QStringLiteral("test"), providers->notifier(postMeetingTranscriptProvider).load("m-1"));
    ASSERT_TRUE(runUntil([&] { return segments().heldCount() == 1; }));
    drainEvents();
    EXPECT_TRUE(key(QStringLiteral("transcript-loading"))->isVisible());
    expectScreenSaved(window.get(), QStringLiteral("transcript-loading"));

    segments().releaseError(0, std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "offline")));
    ASSERT_TRUE(runUntil([&] { return state().error.has_value(); }));
    drainEvents();
    EXPECT_TRUE(key(QStringLiteral("transcript-retry"))->isVisible());
    // The label is compared with the error in the state, which ties the screen to its source
    // without fixing the wording here.
    EXPECT_EQ(key<QLabel>(QStringLiteral("transcript-error"))->text(), *state().error);
    expectScreenSaved(window.get(), QStringLiteral("transcript-error"));

    // The empty answer is queued before the click, so the retry finds it whenever its request goes
    // out.
    segments().replyOnce({});
    click(key(QStringLiteral("transcript-retry")));
    // Both conditions are needed. Before the retry has started, the old error is still in the
    // state, so a wait for the end of loading alone could stop too early.
    ASSERT_TRUE(runUntil([&] { return !state().loading && !state().error; }));
    drainEvents();
    EXPECT_TRUE(key<QLabel>(QStringLiteral("transcript-empty"))->isVisible());
    EXPECT_EQ(key<QLabel>(QStringLiteral("transcript-empty"))->text(), QStringLiteral("本场会议无转写记录"));
    expectScreenSaved(window.get(), QStringLiteral("transcript-empty"));
}

// A generated meeting of 30 segments shows every kind of row in one picture: a network gap, two
// starred rows and a hovered row without a star. The speaker names come from the speakers reply,
// not from the segments.
TEST_F(DrawerTest, TheTranscriptWithGapsKeyBarStarredAndHoveredRows)
{
    speakers().reply({core::SpeakerRecord{0, QStringLiteral("A"), QStringLiteral("王总")},
                      core::SpeakerRecord{1, QStringLiteral("B"), std::nullopt}});
    QList<core::SegmentRecord> rows;
    QList<core::NetworkGap> gapList;
    mixedMeeting(30, &rows, &gapList);
    build(rows, true, gapList, {star(rows[2]), star(rows[4])});
    // The speakers arrive by a request of their own. Waiting for the input of speaker 1 makes sure
    // the names are there before the rows are checked and the picture is taken.
    ASSERT_TRUE(runUntil([&] { return key(QStringLiteral("speaker-label-1-input")) != nullptr; }));
    drainEvents();
    hover(QStringLiteral("s-1"));
    EXPECT_EQ(drawer->hoveredSegmentId(), QStringLiteral("s-1"));
    EXPECT_EQ(key<QLabel>(QStringLiteral("postmeeting-key-segments-count"))->text(),
              QStringLiteral("重点 2"));
    EXPECT_NE(key(QStringLiteral("postmeeting-key-chip-s-2")), nullptr);
    // The gap is a row of the list model like the segments, found by a key that ends in 54000, so
    // it is looked up in the model and not among the widgets.
    EXPECT_TRUE(rowByKey(list(), QStringLiteral("postmeeting-network-gap-54000")).isValid());
    // The label saved in the speakers panel names the rows.
    EXPECT_EQ(list()->rowsModel()->speakerName(0), QStringLiteral("王总"));
    // Speaker 1 was sent with no label, so its name is made from the index plus one: index 1 gives
    // 发言人 2.
    EXPECT_EQ(list()->rowsModel()->speakerName(1), QStringLiteral("发言人 2"));
    expectScreenSaved(window.get(), QStringLiteral("transcript-rows"));
    // The mouse leaving the list clears the hover.
    hoverLeave(viewport());
    drainEvents();
    EXPECT_FALSE(drawer->hoveredSegmentId());
}

TEST_F(DrawerTest, ARightToLeftNameStaysBeforeItsText)
{
    // The name is drawn in the speaker's colour, the text in the text colour: the name's pixels
    // come first on the left, the text's after them, for either direction of name and text.
    for (const NameAndText& c : namesAndTextsEitherWay()) {
        SCOPED_TRACE(c.what);
        // Every case needs a drawer that has seen no other label or text. The old one goes first,
        // and build() makes the next.
        delete drawer;
        speakers().reply({core::SpeakerRecord{0, QStringLiteral("A"), c.label}});
        build({segment(kS1, 65'000, c.text, 0)});
        // The label must have reached the model before the grab, or the picture would show the
        // numbered name in place of the one under test.
        ASSERT_TRUE(runUntil([&] { return list()->rowsModel()->speakerName(0) == c.label; }));
        drainEvents();
        const QRect row = list()->keyRect(QStringLiteral("transcript-seg-s-1"));
        ASSERT_FALSE(row.isEmpty());
        // The delegate gives the rectangle it draws the text in for this row. The pixel check
        // works from that rectangle, so it follows the layout when margins or fonts change.
        const QRect text = list()->rowDelegate()->geometryFor(row).text;
        const QImage image = viewport()->grab().toImage();
        expectNameBeforeText(image, text, shared::speakerColor(0), kit::appColorsOf(list()).primaryText);
        if (std::string_view(c.what).starts_with("Arabic")) {
            expectScreenSaved(window.get(), QStringLiteral("transcript-rtl-speaker"));
        }
    }
}

// The star points at a segment id that is not in the list. The bar is still created but stays
// hidden, while the chip is not created at all, hence the visibility check for one and the null
// check for the other.
TEST_F(DrawerTest, OnlyVisibleKeySegmentsHaveChips)
{
    const core::KeySegment ghost{QStringLiteral("m-1"), QStringLiteral("gone"), 0, 0, QStringLiteral("旧")};
    build(twoSegments(), true, {}, {ghost});
    EXPECT_FALSE(key(QStringLiteral("postmeeting-key-segments-bar"))->isVisible());
    EXPECT_EQ(key(QStringLiteral("postmeeting-key-chip-gone")), nullptr);
}

TEST_F(DrawerTest, KeyChipsStayWholeAboveTheBarsScrollBar)
{
    // More chips than the row holds: the horizontal scroll bar shows, and every chip keeps its
    // full height inside the visible part of the row.
    QList<core::SegmentRecord> rows;
    QList<core::KeySegment> stars;
    for (int i = 0; i < 12; ++i) {
        rows << segment(QStringLiteral("s-%1").arg(i), i * 10'000LL,
                        QStringLiteral("一段足够长的重点发言内容"));
        stars << star(rows.last());
    }
    // Twelve starred segments with long texts make the chips wider than the window, which the
    // scroll bar check below confirms before any chip is measured.
    build(rows, true, {}, stars);
    auto* scroll = key<QScrollArea>(QStringLiteral("postmeeting-key-chips-scroll"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(scroll->horizontalScrollBar()->isVisible());
    for (int i = 0; i < 12; ++i) {
        QWidget* chip = key(QStringLiteral("postmeeting-key-chip-s-%1").arg(i));
        ASSERT_NE(chip, nullptr);
        // The chip's position is turned into viewport coordinates, where 0 is the top of the
        // visible part. Just top and bottom are compared, since chips further along are rightly
        // out of view sideways.
        const QRect inViewport(chip->mapTo(scroll->viewport(), QPoint(0, 0)), chip->size());
        EXPECT_GE(inViewport.top(), 0) << i;
        EXPECT_LE(inViewport.bottom(), scroll->viewport()->rect().bottom()) << i;
    }
    expectScreenSaved(key(QStringLiteral("postmeeting-key-segments-bar")),
                      QStringLiteral("transcript-key-chips"));
}

TEST_F(DrawerTest, RowButtonsByPlacementStarHoverAndReplacing)
{
    // The table follows two rules. The star shows on a starred row in both placements, and on a
    // hovered row when inline. The edit shows on an inline, hovered row while nothing is being
    // replaced. So the case inline, hovered and replacing keeps its star and loses its edit.
    const struct {
        bool inlineMode;
        bool starred;
        bool hovered;
        bool replacing;
        bool starShown;
        bool editShown;
    } cases[] = {
        {true, false, false, false, false, false},  {true, true, false, false, true, false},
        {true, false, true, false, true, true},     {true, false, true, true, true, false},
        {false, false, false, false, false, false}, {false, true, false, false, true, false},
        {false, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inlineMode << c.starred << c.hovered << c.replacing);
        delete drawer;
        QList<core::KeySegment> stars;
        if (c.starred) {
            stars << star(twoSegments()[0]);
        }
        build(twoSegments(), c.inlineMode, {}, stars);
        if (c.hovered) {
            hover(kS1);
        }
        // The flag is set on the list directly, so the buttons can be checked without a replace
        // request in progress.
        list()->setReplacing(c.replacing);
        EXPECT_EQ(list()->starShown(kS1), c.starShown);
        EXPECT_EQ(list()->editShown(kS1), c.editShown);
        // The edit's rectangle depends on the placement alone. An inline row keeps the place even
        // when the button is not shown, as in the first case, and a side panel row has none.
        EXPECT_EQ(list()->keyRect(QStringLiteral("transcript-edit-s-1")).isEmpty(), !c.inlineMode);
    }
}

TEST_F(DrawerTest, FindBarCountsAsTyped)
{
    build(twoSegments());
    EXPECT_FALSE(drawer->isFindBarOpen());
    click(key(QStringLiteral("transcript-replace-toggle")));
    ASSERT_TRUE(drawer->isFindBarOpen());
    auto* count = key<QLabel>(QStringLiteral("transcript-match-count"));
    auto* replaceAll = key<QPushButton>(QStringLiteral("transcript-replace-all"));
    // An empty find text counts as no match, not as a match at every position. A single space is
    // searched as it stands and not trimmed away: three in the first text and two in the second
    // make 5. The button is enabled exactly when the count is above zero.
    const struct {
        QString find;
        QString count;
        bool enabled;
    } cases[] = {
        {QString(), QStringLiteral("0 处匹配"), false},
        {QStringLiteral(" "), QStringLiteral("5 处匹配"), true},
        {QStringLiteral("张三"), QStringLiteral("1 处匹配"), true},
        {QStringLiteral("王五"), QStringLiteral("0 处匹配"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.find.toStdString());
        typeFind(c.find);
        EXPECT_EQ(count->text(), c.count);
        EXPECT_EQ(replaceAll->isEnabled(), c.enabled);
    }
    // The last case left 王五 in the field, so a text with a match is typed again for the picture
    // and for the check that closing keeps it.
    typeFind(QStringLiteral("张三"));
    expectScreenSaved(window.get(), QStringLiteral("transcript-find-bar"));
    // The toggle closes the bar; the texts stay.
    click(key(QStringLiteral("transcript-replace-toggle")));
    EXPECT_FALSE(drawer->isFindBarOpen());
    EXPECT_EQ(drawer->findField()->text(), QStringLiteral("张三"));
}

// The replacement has a space on each side to show where it is trimmed and where it is not: the
// replace and the undo tooltip keep the spaces, the hotword drops them.
TEST_F(DrawerTest, ReplaceAllOffersUndoAndTheHotword)
{
    build(twoSegments());
    drawer->openFindBar();
    typeFind(QStringLiteral("张三"));
    drawer->replaceField()->setText(QStringLiteral(" 王五 "));
    // The change in the reply carries the text from before the replace. That is what the undo
    // entry needs in order to put the segment back.
    replace().replyOnce(core::ReplaceAllResult{1, {core::SegmentTextChange{kS1, twoSegments()[0].text}}});
    QList<core::SegmentRecord> after = twoSegments();
    // " 王五 " takes the place of 张三 in front of the space that was already there, which is why two
    // spaces stand before 说.
    after[0].text = QStringLiteral(" 王五  说 下周 发布");
    // The transcript as it is after the replace must be ready before the click, so that reading
    // the segments again gives the new text.
    segments().reply(after);
    click(key(QStringLiteral("transcript-replace-all")));
    ASSERT_TRUE(runUntil([&] { return !drawer->isReplacing(); }));
    EXPECT_EQ(snackText(), QStringLiteral("已替换 1 处"));
    ASSERT_NE(snackButton(QStringLiteral("撤销")), nullptr);
    ASSERT_NE(snackButton(QStringLiteral("加入热词")), nullptr);
    EXPECT_EQ(key<QToolButton>(QStringLiteral("transcript-undo"))->toolTip(),
              QStringLiteral("撤销：替换 张三→ 王五 （1 处）"));

    // The hotword is the trimmed replacement.
    click(snackButton(QStringLiteral("加入热词")));
    // The replace message is still up at this point and begins with 已, so waiting for the opening
    // 「 tells the new message from the old one.
    ASSERT_TRUE(runUntil([&] { return snackText().startsWith(QStringLiteral("「")); }));
    EXPECT_EQ(snackText(), QStringLiteral("「王五」已加入热词，下场会议自动生效"));
    EXPECT_EQ(std::get<1>(fake->on(&core::ApiPort::addHotword).lastCall()), QStringLiteral("王五"));
}

// Errors fall into two groups. An ApiError shows the message belonging to its code and leaves no
// error line in the log; any other exception shows the general text of this action and writes one
// error line.
TEST_F(DrawerTest, AddingTheHotwordFails)
{
    const struct {
        const char* name;
        std::exception_ptr error;
        QString message;
        int errorLines;
    } cases[] = {
        {"core error", std::make_exception_ptr(core::ApiError("CLOUD_DISABLED", "off")),
         core::errorMessageFor(core::QsException::fromApiError(core::ApiError("CLOUD_DISABLED", "off"))), 0},
        {"other", std::make_exception_ptr(core::CorePanicError("boom")),
         QStringLiteral("加入热词失败，请重试"), 1},
    };
    build(twoSegments());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message and log of the previous case are cleared first. Otherwise the wait below
        // would end at once on the old text, and the error lines would add up over the cases.
        closeSnackBar();
        log.clear();
        fake->on(&core::ApiPort::addHotword).failOnce(c.error);
        drawer->addHotword(QStringLiteral("王五"));
        ASSERT_TRUE(runUntil([&] { return !snackText().isEmpty(); }));
        EXPECT_EQ(snackText(), c.message);
        EXPECT_EQ(log.messages({.tag = QStringLiteral("transcript_drawer"), .level = core::QsLogLevel::error})
                      .size(),
                  c.errorLines);
    }
}

// The history holds two entries by the end: the replace, then a correction of the other segment on
// top of it. The snack bar's button belongs to the first, so pressing it must not undo the second.
TEST_F(DrawerTest, TheReplaceSnackBarUndoTakesBackOnlyItsOwnReplace)
{
    build(twoSegments());
    drawer->openFindBar();
    typeFind(QStringLiteral("张三"));
    drawer->replaceField()->setText(QStringLiteral("王"));
    replace().replyOnce(core::ReplaceAllResult{1, {core::SegmentTextChange{kS1, twoSegments()[0].text}}});
    click(key(QStringLiteral("transcript-replace-all")));
    ASSERT_TRUE(runUntil([&] { return !drawer->isReplacing(); }));
    EXPECT_EQ(snackButton(QStringLiteral("加入热词")), nullptr); // one character
    // The button is fetched while the replace's snack bar is up and pressed after the correction,
    // so the click comes from that older offer.
    QAbstractButton* undoButton = snackButton(QStringLiteral("撤销"));
    ASSERT_NE(undoButton, nullptr);

    // A correction inside the snack bar's five seconds...
    update().replyOnce(1u);
    drawer->startEditing(state().segments[1]);
    ASSERT_NE(drawer->editor(), nullptr);
    drawer->editor()->field()->setPlainText(QStringLiteral("改过的"));
    click(key(QStringLiteral("transcript-edit-save-s-2")));
    ASSERT_TRUE(runUntil([&] { return !drawer->editingSegmentId(); }));
    // Both entries must be there before the click. With the replace alone in the history, the
    // check below would prove nothing.
    ASSERT_EQ(history().entries.size(), 2);
    // ...survives the replace's undo.
    click(undoButton);
    // Draining gives an undo that was started by mistake the time to reach the port, so the zero
    // count below means that none was sent.
    drainEvents();
    EXPECT_EQ(undoCall().callCount(), 0u);
    EXPECT_EQ(history().entries.size(), 2);
}

// A reply with no changes still reports its count in the snack bar, but adds no history entry, as
// there is no earlier text to go back to.
TEST_F(DrawerTest, AReplaceOfNothingOffersNoUndo)
{
    build(twoSegments());
    drawer->openFindBar();
    typeFind(QStringLiteral("张三"));
    replace().replyOnce(core::ReplaceAllResult{0, {}});
    click(key(QStringLiteral("transcript-replace-all")));
    ASSERT_TRUE(runUntil([&] { return !drawer->isReplacing(); }));
    EXPECT_EQ(snackText(), QStringLiteral("已替换 0 处"));
    EXPECT_EQ(snackButton(QStringLiteral("撤销")), nullptr);
    EXPECT_TRUE(history().entries.isEmpty());
}

// The failures split as they do for the hotword: a message by code without an error line, or the
// general text with one. In both cases the replacing state has to end, or the find bar would stay
// blocked.
TEST_F(DrawerTest, ReplaceAllFailures)
{
    const struct {
        const char* name;
        std::exception_ptr error;
        QString message;
        int errorLines;
    } cases[] = {
        {"core error", std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "x")),
         core::errorMessageFor(core::QsException::fromApiError(core::ApiError("NETWORK_ERROR", "x"))), 0},
        {"other", std::make_exception_ptr(core::CorePanicError("boom")), QStringLiteral("替换失败，请重试"),
         1},
    };
    build(twoSegments());
    drawer->openFindBar();
    typeFind(QStringLiteral("张三"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeSnackBar();
        log.clear();
        replace().failOnce(c.error);
        click(key(QStringLiteral("transcript-replace-all")));
        // The wait is on the replacing state and not on the message, so a failure that left the
        // drawer replacing would stop the test here.
        ASSERT_TRUE(runUntil([&] { return !drawer->isReplacing(); }));
        EXPECT_EQ(snackText(), c.message);
        EXPECT_EQ(log.messages({.tag = QStringLiteral("transcript_drawer"), .level = core::QsLogLevel::error})
                      .size(),
                  c.errorLines);
    }
}

// The answer comes back after the drawer is gone. Whatever continues the replace at that point
// must not touch the deleted drawer or put a snack bar on the window.
TEST_F(DrawerTest, ADrawerClosedDuringAHeldReplaceShowsNothing)
{
    build(twoSegments());
    drawer->openFindBar();
    typeFind(QStringLiteral("张三"));
    replace().holdOnce();
    click(key(QStringLiteral("transcript-replace-all")));
    ASSERT_TRUE(runUntil([&] { return replace().heldCount() == 1; }));
    EXPECT_TRUE(drawer->isReplacing());
    delete drawer;
    // The reply is a success with one change, the kind that shows a snack bar with an undo when
    // the drawer is still open.
    replace().release(0, core::ReplaceAllResult{1, {core::SegmentTextChange{kS1, QStringLiteral("x")}}});
    // Everything still running is finished first, since the missing snack bar means something only
    // once the late reply has been handled.
    ASSERT_TRUE(fake->settle());
    EXPECT_EQ(snackBar(), nullptr);
}

// The undo button follows the history: disabled with a fixed tooltip while it is empty, enabled
// and naming the latest entry after an edit. An entry leaves the history when its undo succeeds,
// not when it is pressed.
TEST_F(DrawerTest, UndoTooltipAndOutcomes)
{
    build(twoSegments());
    auto* undoButton = key<QToolButton>(QStringLiteral("transcript-undo"));
    EXPECT_EQ(undoButton->toolTip(), QStringLiteral("无可撤销操作"));
    EXPECT_FALSE(undoButton->isEnabled());

    update().replyOnce(1u);
    ASSERT_TRUE(clickKey(QStringLiteral("transcript-seg-s-1")));
    ASSERT_EQ(drawer->editingSegmentId(), kS1);
    drawer->editor()->field()->setPlainText(QStringLiteral("新的"));
    click(key(QStringLiteral("transcript-edit-save-s-1")));
    ASSERT_TRUE(runUntil([&] { return !drawer->editingSegmentId(); }));
    EXPECT_EQ(undoButton->toolTip(), QStringLiteral("撤销：编辑 1 段"));
    EXPECT_TRUE(undoButton->isEnabled());
    // The whole list is compared: exactly one event for the save, with empty parameters, so none
    // of the segment's text goes out with it.
    EXPECT_EQ(events(), QStringList{QStringLiteral("transcript_edited, []")});

    // A failing undo: its message, and the entry stays to be tried again.
    undoCall().failOnce(std::make_exception_ptr(core::CorePanicError("boom")));
    click(undoButton);
    ASSERT_TRUE(runUntil([&] { return snackText() == QStringLiteral("撤销失败，请重试"); }));
    EXPECT_EQ(history().entries.size(), 1);
    closeSnackBar();
    // The second press works on the same entry that the failed one left in the history.
    click(undoButton);
    ASSERT_TRUE(runUntil([&] { return snackText() == QStringLiteral("已撤销：编辑 1 段"); }));
    EXPECT_TRUE(history().entries.isEmpty());
    // The undo sends the text the segment had before the edit, not the edited one.
    EXPECT_EQ(std::get<1>(undoCall().lastCall()).value(0).previousText, twoSegments()[0].text);
}

// Asking for a second editor with a changed one open first settles the first. The second opens if
// the correction was saved or its segment has left the transcript. If the save changes no segment
// or fails, the first editor stays, with its typed text and a message.
TEST_F(DrawerTest, StartEditingWithAnEditorOpen)
{
    enum class Old { gone, saved, countZero, failure };
    const struct {
        const char* name;
        Old old;
        bool secondOpens;
        QString snack;
    } cases[] = {
        {"the open segment is gone", Old::gone, true, QString()},
        {"the open correction is saved first", Old::saved, true, QString()},
        {"the open segment no longer exists", Old::countZero, false,
         QStringLiteral("该段已不存在，请刷新后重试")},
        {"saving fails", Old::failure, false, QStringLiteral("保存失败，请重试")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete drawer;
        closeSnackBar();
        build(twoSegments());
        ASSERT_TRUE(clickKey(QStringLiteral("transcript-seg-s-1")));
        ASSERT_NE(drawer->editor(), nullptr);
        drawer->editor()->field()->setPlainText(QStringLiteral("已改"));
        // The record is copied before the refresh. In the first case the list shrinks to one
        // segment, so index 1 would no longer exist when startEditing() is called.
        const core::SegmentRecord second = state().segments[1];
        if (c.old == Old::gone) {
            segments().replyOnce({second});
            // The silent refresh brings a list without s-1 while its editor is open, which leaves
            // the correction with no segment to be saved to.
            platform::detach(QStringLiteral("test"),
                             providers->notifier(postMeetingTranscriptProvider).refreshSilent("m-1"));
            ASSERT_TRUE(runUntil([&] { return state().segments.size() == 1; }));
        } else if (c.old == Old::saved) {
            update().replyOnce(1u);
        } else if (c.old == Old::countZero) {
            update().replyOnce(0u);
        } else {
            update().failOnce(std::make_exception_ptr(core::CorePanicError("boom")));
        }
        drawer->startEditing(second);
        // startEditing() returns before the save has been answered. Which editor is open can be
        // told only once the switch has ended.
        ASSERT_TRUE(runUntil([&] { return !drawer->isSwitching(); }));
        drainEvents();
        EXPECT_EQ(drawer->editingSegmentId(), c.secondOpens ? kS2 : kS1);
        if (!c.secondOpens) {
            ASSERT_NE(drawer->editor(), nullptr);
            // The typed text must still be there after a failed save, so that the user can try
            // again without writing it anew.
            EXPECT_EQ(drawer->editor()->text(), QStringLiteral("已改"));
        }
        // The two cases that open the second editor expect no message. This relies on the snack
        // bar having been closed at the start of the case.
        EXPECT_EQ(snackText(), c.snack);
    }
}

TEST_F(DrawerTest, EditorRowSavesOnlyChangesAndGrowsWithItsText)
{
    build(twoSegments());
    ASSERT_TRUE(clickKey(QStringLiteral("transcript-seg-s-2")));
    // The editor is a real widget, unlike the painted rows around it, so it is found by its key
    // and can hold the focus.
    auto* field = key<QPlainTextEdit>(QStringLiteral("transcript-edit-field-s-2"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasFocus());
    expectScreenSaved(window.get(), QStringLiteral("transcript-editor-row"));
    // Unchanged: closed without a call.
    click(key(QStringLiteral("transcript-edit-save-s-2")));
    drainEvents();
    EXPECT_FALSE(drawer->editingSegmentId());
    EXPECT_EQ(update().callCount(), 0u);

    ASSERT_TRUE(clickKey(QStringLiteral("transcript-seg-s-2")));
    // The row was opened a second time, so the field is looked up again; the earlier pointer
    // belongs to the editor that was closed.
    field = key<QPlainTextEdit>(QStringLiteral("transcript-edit-field-s-2"));
    // The height is taken with the one-line text in place, then compared after four lines are set.
    // Draining in between lets the layout follow the new text.
    const int before = field->height();
    field->setPlainText(QStringLiteral("一\n二\n三\n四"));
    drainEvents();
    EXPECT_GT(field->height(), before);
    // Escape in the field closes the editor without saving.
    pressKey(field, Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(drawer->editingSegmentId());
    // An empty text is sent as it is.
    ASSERT_TRUE(clickKey(QStringLiteral("transcript-seg-s-2")));
    drawer->editor()->field()->clear();
    update().replyOnce(1u);
    click(key(QStringLiteral("transcript-edit-save-s-2")));
    // This is the first save to be sent in the test: the unchanged save and the Escape before it
    // made no call, so a count of 1 is the empty text.
    ASSERT_TRUE(runUntil([&] { return update().callCount() == 1; }));
    EXPECT_EQ(std::get<2>(update().lastCall()), QString());
}

// The star is set by one click and then a second click tries to remove it. When that request
// fails, the star must remain, so the count is 1 at both checks.
TEST_F(DrawerTest, StarsAndTheirFailure)
{
    build(twoSegments());
    hover(kS1);
    keyed().replyOnce();
    ASSERT_TRUE(clickKey(QStringLiteral("transcript-key-s-1")));
    ASSERT_TRUE(runUntil([&] { return keyed().callCount() == 1; }));
    drainEvents();
    EXPECT_FALSE(drawer->editingSegmentId()); // the star is not a click on the row
    EXPECT_EQ(state().keySegments.size(), 1);
    // Marking a key segment reports one event with no parameters.
    EXPECT_EQ(events(), QStringList{QStringLiteral("transcript_starred, []")});

    keyed().failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    ASSERT_TRUE(clickKey(QStringLiteral("transcript-key-s-1")));
    ASSERT_TRUE(runUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("标记保存失败，请重试"));
    EXPECT_EQ(state().keySegments.size(), 1);
}

// The side placement has no way to change the text: its replace and undo buttons are not created,
// opening the find bar has no effect, and a click on a row opens no editor. The stars that are
// already set can still be removed.
TEST_F(DrawerTest, TheSidePanelOnlyReads)
{
    build(twoSegments(), false, {}, {star(twoSegments()[1])});
    EXPECT_EQ(key(QStringLiteral("transcript-replace-toggle")), nullptr);
    EXPECT_EQ(key(QStringLiteral("transcript-undo")), nullptr);
    drawer->openFindBar();
    EXPECT_FALSE(drawer->isFindBarOpen());
    // False is the answer when there was no open bar to close.
    EXPECT_FALSE(drawer->closeFindBar());
    ASSERT_TRUE(clickKey(QStringLiteral("transcript-seg-s-1")));
    EXPECT_FALSE(drawer->editingSegmentId());
    EXPECT_TRUE(list()->keyRect(QStringLiteral("transcript-edit-s-1")).isEmpty());
    // s-1 has no star, and its row offers none here. The star of s-2 is shown because that segment
    // is marked, and it is the one clicked below.
    EXPECT_FALSE(list()->starShown(kS1));
    expectScreenSaved(window.get(), QStringLiteral("transcript-side"));
    // The star of a starred segment removes it.
    keyed().replyOnce();
    ASSERT_TRUE(clickKey(QStringLiteral("transcript-key-s-2")));
    ASSERT_TRUE(runUntil([&] { return state().keySegments.isEmpty(); }));
}

// While the replace is held, its outcome for each text is not known, so no editor may open and no
// undo may start. Stars do not touch the text and stay available.
TEST_F(DrawerTest, ClicksOpenNothingWhileAReplaceRuns)
{
    build(twoSegments());
    drawer->openFindBar();
    typeFind(QStringLiteral("张三"));
    replace().holdOnce();
    click(key(QStringLiteral("transcript-replace-all")));
    ASSERT_TRUE(runUntil([&] { return replace().heldCount() == 1; }));
    hover(kS2);
    EXPECT_TRUE(list()->starShown(kS2));
    EXPECT_FALSE(list()->editShown(kS2));
    ASSERT_TRUE(clickKey(QStringLiteral("transcript-seg-s-2")));
    EXPECT_FALSE(drawer->editingSegmentId());
    EXPECT_FALSE(key<QToolButton>(QStringLiteral("transcript-undo"))->isEnabled());
    // The held request is answered at the end so that the replace is finished before the test is
    // torn down.
    replace().release(0, core::ReplaceAllResult{0, {}});
    ASSERT_TRUE(runUntil([&] { return !drawer->isReplacing(); }));
}

TEST_F(DrawerTest, TheUndoShortcutWaitsWhileATextFieldHasTheFocus)
{
    build(twoSegments());
    // The entry is pushed straight into the history, which gives the shortcut something to undo
    // without going through an editor and its focus changes.
    providers->notifier(transcriptEditProvider)
        .push(TranscriptEdit{{core::SegmentTextChange{kS1, QStringLiteral("旧")}},
                             QStringLiteral("编辑 1 段"),
                             QStringLiteral("m-1")});
    drawer->openFindBar();
    drainEvents();
    ASSERT_TRUE(drawer->findField()->hasFocus());
    // With the focus in the find field the shortcut must leave the transcript's history alone.
    drawer->undoFromShortcut();
    drainEvents();
    EXPECT_EQ(undoCall().callCount(), 0u);
    // Closing the bar takes the focus out of its field. The same call then goes through, which
    // shows that the focus was what held it back and not an empty history.
    drawer->closeFindBar();
    drawer->undoFromShortcut();
    ASSERT_TRUE(runUntil([&] { return undoCall().callCount() == 1; }));
}

// A jump puts the top of the row three tenths of the way down the view: in a view 600 pixels high,
// at 180. Rows near either end cannot reach that line, because the scroll bar stops at 0 or at its
// maximum.
TEST_F(DrawerTest, ScrollToSegmentEndsAtThreeTenthsOrTheClamp)
{
    QList<core::SegmentRecord> list500;
    QList<core::NetworkGap> gapList;
    mixedMeeting(500, &list500, &gapList);
    build(list500, true, gapList);
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int viewportHeight = viewport()->height();
    // The order matters for the check after the loop: s-0 comes last, so the bar must end at 0.
    for (const QString& id : {QStringLiteral("s-250"), QStringLiteral("s-499"), QStringLiteral("s-0")}) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(list()->scrollToSegment(id));
        ASSERT_TRUE(runUntil([&] { return !list()->isScrolling(); }, 3000));
        drainEvents();
        const QRect row = list()->keyRect(QStringLiteral("transcript-seg-") + id);
        const int wanted = static_cast<int>(0.3 * viewportHeight);
        if (bar->value() == bar->maximum() || bar->value() == 0) {
            // At the top of the list the row may sit above the line but not below it. At the
            // bottom its place is left open, since the last rows lie lower than the line when the
            // list can go no further.
            EXPECT_TRUE(row.top() <= wanted + 1 || bar->value() == bar->maximum());
        } else {
            // Two pixels of tolerance cover the rounding of the row positions and of the three
            // tenths.
            EXPECT_NEAR(row.top(), wanted, 2);
        }
    }
    EXPECT_EQ(bar->value(), 0); // s-0 clamps at the top
    EXPECT_FALSE(list()->scrollToSegment(QStringLiteral("nobody")));
}

TEST_F(DrawerTest, AJumpAfterScrollingAndAReplaceAllLaysOutOnlyTheRowsAboutItsTarget)
{
    // What a jump costs is counted in rows whose text is looked at, not timed: a long list laid out
    // again row by row on every step of the jump is what froze the window.
    constexpr int kRows = 3000;
    QList<core::SegmentRecord> rows;
    QList<core::NetworkGap> gapList;
    mixedMeeting(kRows, &rows, &gapList);
    build(rows, true, gapList);
    QScrollBar* bar = list()->verticalScrollBar();
    // Ten pages are scrolled and painted first, so that the list has already laid out rows when
    // the replace changes their texts.
    for (int page = 0; page < 10; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        viewport()->repaint();
        drainEvents();
    }
    drawer->openFindBar();
    typeFind(QStringLiteral("前端"));
    drawer->replaceField()->setText(QStringLiteral("客户端"));
    QList<core::SegmentTextChange> changes;
    QList<core::SegmentRecord> after = rows;
    for (core::SegmentRecord& segment : after) {
        if (segment.text.contains(QStringLiteral("前端"))) {
            // The old text has to be recorded before the next line overwrites it, because a change
            // carries the text from before the replace.
            changes << core::SegmentTextChange{segment.segmentId, segment.text};
            segment.text.replace(QStringLiteral("前端"), QStringLiteral("客户端"));
        }
    }
    // Without a segment containing 前端 the replace would change nothing, and the counts below would
    // be measured on an untouched list.
    ASSERT_FALSE(changes.isEmpty());
    replace().replyOnce(core::ReplaceAllResult{static_cast<quint32>(changes.size()), changes});
    segments().reply(after);
    click(key(QStringLiteral("transcript-replace-all")));
    ASSERT_TRUE(runUntil([&] { return !drawer->isReplacing(); }));
    drainEvents();

    // With reduced motion in force until the end of the test, the jump is made without animation,
    // so the loop below does not wait for isScrolling() as the other scrolling test does.
    platform::ScopedReduceMotion still(true);
    for (const QString& id : {QStringLiteral("s-2900"), QStringLiteral("s-40"), QStringLiteral("s-1500")}) {
        SCOPED_TRACE(id.toStdString());
        // The counter runs on over the delegate's whole life, so each jump is judged by the
        // difference.
        const qint64 before = list()->rowDelegate()->textWork();
        ASSERT_TRUE(list()->scrollToSegment(id));
        viewport()->repaint();
        drainEvents();
        // A second paint after draining also counts the layout work that the first one left in the
        // event queue.
        viewport()->repaint();
        drainEvents();
        // The limit is 3000 / 5 = 600 rows. Laying out the whole list once would already cost 3000
        // and fail.
        EXPECT_LT(list()->rowDelegate()->textWork() - before, kRows / 5)
            << "rows about the target and on screen, never the whole list again";
        const QRect row = list()->keyRect(QStringLiteral("transcript-seg-") + id);
        ASSERT_FALSE(row.isEmpty());
        // Just the top left corner is checked, since the rest of a tall row may reach past the
        // edge of the view.
        EXPECT_TRUE(viewport()->rect().contains(row.topLeft())) << "the row is in view";
    }
}

// Two rows fit without scrolling, so the call returns false although the segment exists. False
// therefore means that no scroll was started, as it also does for an unknown id.
TEST_F(DrawerTest, ScrollToSegmentInAListThatFitsDoesNothing)
{
    build(twoSegments());
    EXPECT_FALSE(list()->scrollToSegment(kS2));
    EXPECT_EQ(list()->verticalScrollBar()->value(), 0);
}

// 全部替换 is off while it replaces: the focus does not go on to the next control (where Enter does
// something else); it is back on the button when there is more to replace, and in the find field
// when nothing is left.
TEST_F(DrawerTest, TheFocusStaysWithTheFindBarThroughAReplace)
{
    build(twoSegments());
    drawer->openFindBar();
    typeFind(QStringLiteral("张三"));
    drawer->replaceField()->setText(QStringLiteral("王五"));
    auto* replaceAll = key<QPushButton>(QStringLiteral("transcript-replace-all"));
    // The reply is held so that the focus can be looked at while the button is disabled. Enter is
    // pressed on the button itself, which therefore has the focus at the moment it is switched
    // off.
    replace().hold();
    replaceAll->setFocus(Qt::TabFocusReason);
    pressKey(replaceAll, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(runUntil([&] { return drawer->isReplacing(); }));
    QWidget* waiting = QApplication::focusWidget();
    // Either no widget has the focus or one that contains the button does; a neighbouring control
    // would fail. The message reads the widget's name only on failure, when the pointer is not
    // null.
    EXPECT_TRUE(waiting == nullptr || waiting->isAncestorOf(replaceAll))
        << "the focus went to " << waiting->objectName().toStdString();
    QList<core::SegmentRecord> after = twoSegments();
    // The new text no longer contains 张三, so the count falls to 0 and the button stays disabled
    // after the replace. That is the case in which the focus belongs in the find field.
    after[0].text = QStringLiteral("王五 说 下周 发布");
    segments().reply(after);
    replace().release(0, core::ReplaceAllResult{1, {core::SegmentTextChange{kS1, twoSegments()[0].text}}});
    ASSERT_TRUE(runUntil([&] { return !drawer->isReplacing(); }));
    drainEvents();
    ASSERT_FALSE(replaceAll->isEnabled()) << "nothing left to replace";
    EXPECT_EQ(QApplication::focusWidget(), drawer->findField());
}

TEST_F(DrawerTest, ThePageWithTheFocusKeepsItAsTheTranscriptComesIn)
{
    // The page that opened holds the focus while its transcript loads; the find bar is closed.
    window->setFocusPolicy(Qt::StrongFocus);
    window->setFocus(Qt::OtherFocusReason);
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), window.get());
    // The transcript is built with the focus already on the window. None of the widgets created or
    // filled here may take it.
    build(twoSegments());
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, window.get()) << "the focus went to "
                                     << (focused != nullptr ? focused->objectName().toStdString()
                                                            : "nothing");
}

// By keys alone: Tab reaches the rows (one stop), the arrows go over them, Right reaches a row's
// star and then its edit, Enter presses them; Esc in the editor gives the focus back to the row.
TEST_F(DrawerTest, RowsAreStarredAndEditedByKeys)
{
    build(twoSegments());
    drawer->setFocus(Qt::OtherFocusReason);
    QWidget* rows = list();
    rows->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), rows);
    EXPECT_TRUE(rows->focusPolicy() & Qt::TabFocus) << "a Tab stop";
    // The keyboard handling belongs to the painted list attached to the widget. It keeps the
    // current row, which starts at 0 when Tab brings the focus in.
    kit::PaintedList* keys = kit::PaintedList::of(rows);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->keyboardRow(), 0);
    EXPECT_TRUE(list()->starShown(kS1)) << "the keys' row shows its star";
    EXPECT_TRUE(list()->editShown(kS1)) << "and its edit";
    pressKey(rows, Qt::Key_Down);
    drainEvents();
    EXPECT_EQ(keys->keyboardRow(), 1);
    // The star was shown for the keyboard's row and not for a hover, so it disappears when the
    // keys move on.
    EXPECT_FALSE(list()->starShown(kS1));

    // Right: the star; Enter marks the key segment.
    pressKey(rows, Qt::Key_Right);
    keyed().replyOnce();
    pressKey(rows, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(runUntil([&] { return keyed().callCount() == 1; }));
    drainEvents();
    // Enter went to the star of the second row: one key segment is added, no editor opens, and the
    // focus stays on the list so that the next Right can go on from there.
    EXPECT_EQ(state().keySegments.size(), 1);
    EXPECT_FALSE(drawer->editingSegmentId()) << "the star is not the row";
    EXPECT_EQ(QApplication::focusWidget(), rows);

    // Right again: the edit; Enter opens the editor with the focus in its field.
    pressKey(rows, Qt::Key_Right);
    pressKey(rows, Qt::Key_Return, QStringLiteral("\r"));
    drainEvents();
    ASSERT_EQ(drawer->editingSegmentId(), kS2);
    ASSERT_NE(drawer->editor(), nullptr);
    EXPECT_TRUE(drawer->editor()->field()->hasFocus());
    pressKey(drawer->editor()->field(), Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(drawer->editingSegmentId());
    EXPECT_EQ(QApplication::focusWidget(), rows) << "back on the row";
    // The keyboard's row is kept while the editor is open, so after Escape the arrows go on from
    // the edited row and not from the first.
    EXPECT_EQ(keys->keyboardRow(), 1);

    // Enter on the row itself opens its editor too, as a click on it does.
    pressKey(rows, Qt::Key_Up);
    pressKey(rows, Qt::Key_Return, QStringLiteral("\r"));
    drainEvents();
    EXPECT_EQ(drawer->editingSegmentId(), kS1);
}

// A screen reader hears each row (time, speaker, sentence, key segment or not) and its two actions.
TEST_F(DrawerTest, AScreenReaderReadsEachRowAndItsTwoActions)
{
    build(twoSegments(), true, {}, {star(twoSegments()[1])});
    // The rows are painted and are not widgets, so a screen reader knows them only through the
    // children this interface reports: one per segment, each with its actions below it.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::List);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("会议转写"));
    ASSERT_EQ(face->childCount(), 2);
    QAccessibleInterface* first = face->child(0);
    QAccessibleInterface* second = face->child(1);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    // The name is put together from the start time, the speaker and the text. 65'000 ms are 65
    // seconds, read as 00:01:05, and speaker index 0 becomes 发言人 1.
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("00:01:05 发言人 1：张三 说 下周 发布"));
    EXPECT_EQ(second->text(QAccessible::Name),
              QStringLiteral("00:02:10 发言人 2：李四 负责 测试（会议重点）"));
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(first->child(0)->text(QAccessible::Name), QStringLiteral("标记为会议重点"));
    EXPECT_EQ(first->child(1)->text(QAccessible::Name), QStringLiteral("编辑该段（或直接点击段落）"));
    // The star button is named after what a press would do, so a marked segment offers to remove
    // the mark. On both rows it is child 0, and the edit is child 1.
    EXPECT_EQ(second->child(0)->text(QAccessible::Name), QStringLiteral("取消重点标记"));

    // A reader's press of the edit opens the editor, as the keys do.
    first->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    drainEvents();
    EXPECT_EQ(drawer->editingSegmentId(), kS1);
    // The editor is read in its row: its field named, with the focus.
    ASSERT_NE(drawer->editor(), nullptr);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(drawer->editor()->field());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("编辑该段文字"));
    // The row is asked for again now that its editor is open. The editor is expected as its last
    // child, whatever number of children comes before it.
    QAccessibleInterface* row = face->child(0);
    ASSERT_GT(row->childCount(), 0);
    QAccessibleInterface* open = row->child(row->childCount() - 1);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->object(), drawer->editor()) << "the editor is in its row";
}

} // namespace transcript_drawer_test
