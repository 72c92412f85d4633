// The post-meeting page offscreen, by its keys: the bodies, the drawer beside or over the minutes,
// the shortcuts, the editor's two layouts and its preview, outside markup, and a picture of each
// state in the screens folder.
#include "kit/widgets/markdown_view.h"
#include "post_meeting_test_support.h"
#include "review/postmeeting/generate_minutes_button.h"
#include "review/postmeeting/note_editor.h"
#include "review/postmeeting/post_meeting_header.h"
#include "review/postmeeting/transcript_ready_card.h"
#include "review/qa/rag_qa_controller.h"
#include "review/qa/rag_qa_panel.h"
#include "shared/live/meeting_controller.h"
#include "shared/speakers/speakers_controller.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;
using core::ApiPort;
using core::MeetingStateStatus;
using core::MeetingStatus;

namespace post_meeting_page_test {

const QString kPageA = QStringLiteral("m-a");

// A missing widget and a hidden one both give false, and a widget counts as shown just when its
// ancestors are visible too. A negative check therefore also holds when the page did not build the
// part at all, or when the key is misspelt.
bool shownIn(QWidget* root, const QString& key)
{
    QWidget* widget = findByKey(root, key);
    return widget != nullptr && widget->isVisible();
}

// Draining first lets posted layout and state changes land, so that the picture shows the settled
// page. The name becomes part of the saved screen's name, so tests that run a shot in a loop put
// the case into it.
void shot(PostMeetingRig& rig, const QString& name)
{
    drainEvents();
    expectScreenSaved(rig.window.get(), QStringLiteral("postmeeting-") + name);
}

} // namespace post_meeting_page_test

using namespace post_meeting_page_test;

TEST(PostMeetingPage, EachBodyByItsKeys)
{
    {
        PostMeetingRig rig;
        // The held answer keeps the first load from ending, which is the one way to look at the
        // loading body. It also rules out settling in open(), because that would wait for a load
        // that cannot finish.
        rig.fake->on(&ApiPort::exportNote).hold();
        rig.open(kPageA, false);
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-loading")));
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-meetings")));
        shot(rig, QStringLiteral("loading"));
        // Answers the held call and runs the load to its end while the rig is still alive, so that
        // no load is under way when the page is destroyed.
        rig.fake->on(&ApiPort::exportNote).release(0, QString());
        rig.settleLoad();
    }
    {
        PostMeetingRig rig;
        rig.fake->on(&ApiPort::exportNote)
            .fail(postMeetingApiError(QStringLiteral("NOT_FOUND"), QStringLiteral("x")));
        // Settling works for a failed load as well: loading() turns false on an error just as on
        // an answer.
        rig.open(kPageA);
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-retry")));
        shot(rig, QStringLiteral("load-error"));
        // The failure set above applies to more than one call, so the good answer has to replace
        // it before the click makes the page ask again.
        rig.fake->on(&ApiPort::exportNote).reply(QStringLiteral("# 好了"));
        click(rig.key(QStringLiteral("postmeeting-retry")));
        rig.settleLoad();
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-note-editor")));
    }
    {
        PostMeetingRig rig;
        // The rig's default answers still say that this meeting has minutes, yet the importing
        // body shows: the status in the meeting list outranks the note.
        rig.fake->on(&ApiPort::listMeetings).reply({postMeetingListed(kPageA, MeetingStatus::importing)});
        rig.open(kPageA);
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-importing")));
        shot(rig, QStringLiteral("importing"));
    }
    {
        PostMeetingRig rig;
        rig.segmentCount = 12;
        // Speaker 0 has no name and speaker 1 has one; both count, which gives the 2 speakers
        // expected in the line below, while the 12 comes from segmentCount.
        rig.providers->notifier(shared::speakersProvider).setSpeakers({{0, {}}, {1, QStringLiteral("王总")}});
        rig.fake->on(&ApiPort::hasNote).reply(false);
        // Text made of blanks and line breaks counts as empty. Together with hasNote answering
        // false it leads to the card, whereas the non-blank text in the next block leads to the
        // inline transcript.
        rig.fake->on(&ApiPort::exportNote).reply(QStringLiteral("  \n"));
        rig.open(kPageA);
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-generate-empty")));
        EXPECT_EQ(rig.key<QLabel>(QStringLiteral("postmeeting-transcript-ready-line"))->text(),
                  QStringLiteral("共 12 段转写 · 2 位说话人"));
        EXPECT_FALSE(rig.state().drawerOpen());
        shot(rig, QStringLiteral("ready-card"));
        click(rig.key(QStringLiteral("postmeeting-view-transcript")));
        drainEvents();
        EXPECT_TRUE(rig.state().drawerOpen());
        // The card's "view the transcript" shows the transcript: nothing else on the page does.
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("test-drawer-transcript")));
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-drawer-tab")));
        // Also after the questions tab was chosen.
        click(rig.key(QStringLiteral("postmeeting-drawer-tab-qa")));
        drainEvents();
        rig.state().closeDrawer();
        drainEvents();
        click(rig.key(QStringLiteral("postmeeting-view-transcript")));
        drainEvents();
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("test-drawer-transcript")));
    }
    {
        PostMeetingRig rig;
        rig.fake->on(&ApiPort::hasNote).reply(false);
        // Exported text alone does not make minutes: with hasNote answering false, the page shows
        // the transcript inline under the generate button even though this text is not blank.
        rig.fake->on(&ApiPort::exportNote).reply(QStringLiteral("会议要点：发布时间待定"));
        rig.open(kPageA);
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-generate")));
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("test-inline-transcript")));
        EXPECT_EQ(rig.key<GenerateMinutesButton>(QStringLiteral("postmeeting-generate"))->label(),
                  QStringLiteral("生成智能纪要"));
        rig.state().openDrawer();
        drainEvents();
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("rag-input")))
            << "with the transcript inline, the drawer holds questions only";
        EXPECT_FALSE(shownIn(rig.window.get(), QStringLiteral("postmeeting-drawer-tab")));
        rig.state().closeDrawer();
        drainEvents();
        // The button is not clicked here. The state event by itself changes the label and disables
        // the button, so a generation that was started elsewhere also blocks a second one.
        rig.emitState(postMeetingEvent(kPageA, MeetingStateStatus::generating));
        EXPECT_EQ(rig.key<GenerateMinutesButton>(QStringLiteral("postmeeting-generate"))->label(),
                  QStringLiteral("正在生成智能纪要"));
        EXPECT_FALSE(rig.key(QStringLiteral("postmeeting-generate"))->isEnabled());
        shot(rig, QStringLiteral("generate-inline-transcript"));
    }
}

TEST(PostMeetingPage, TheGapBannerShowsTheRoundedTotal)
{
    PostMeetingRig rig;
    // Each gap lasts 3400 ms, 6800 ms together, and the banner is expected to say 6 seconds.
    // Rounding the sum to the nearest second would give 7 and fail the test.
    rig.fake->on(&ApiPort::getNetworkGaps)
        .reply({core::NetworkGap{QStringLiteral("g1"), 0, 3400},
                core::NetworkGap{QStringLiteral("g2"), 60000, 63400}});
    rig.open(kPageA);
    ASSERT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-network-gap-hint")));
    bool found = false;
    for (QLabel* label : rig.key(QStringLiteral("postmeeting-network-gap-hint"))->findChildren<QLabel*>()) {
        found = found || label->text().contains(QStringLiteral("6 秒"));
    }
    EXPECT_TRUE(found);
    shot(rig, QStringLiteral("gap-banner"));

    PostMeetingRig none;
    // A single gap of exactly 3000 ms is too short for the banner, so the limit itself lies on the
    // hidden side.
    none.fake->on(&ApiPort::getNetworkGaps).reply({core::NetworkGap{QStringLiteral("g"), 0, 3000}});
    none.open(kPageA);
    EXPECT_FALSE(shownIn(none.window.get(), QStringLiteral("postmeeting-network-gap-hint")));
}

TEST(PostMeetingPage, AMeetingWhoseAudioCouldNotAllBeWrittenSaysItsRecordingHasAGap)
{
    const QString kNotice = QStringLiteral("本次会议的录音有缺口：录制期间有一段音频未能写入磁盘");
    const QString kPageB = QStringLiteral("m-b");
    PostMeetingRig rig;
    // Meeting A could not store part of its audio while it was live; meeting B stored all of it.
    shared::MeetingController& live = rig.providers->notifier(shared::meetingControllerProvider);
    live.markStarted(kPageA);
    // Built by hand because postMeetingEvent() sets both flags to false. The ended event that
    // follows for the same meeting carries false again, and the notice is still expected, so what
    // was reported during recording has to survive both the end of the meeting and the start of
    // the next one.
    rig.emitState(core::MeetingStateEvent{kPageA, MeetingStateStatus::recording, true, std::nullopt, true});
    rig.emitState(postMeetingEvent(kPageA, MeetingStateStatus::ended));
    live.markStarted(kPageB);
    rig.emitState(postMeetingEvent(kPageB, MeetingStateStatus::recording));
    rig.emitState(postMeetingEvent(kPageB, MeetingStateStatus::ended));

    rig.open(kPageA);
    ASSERT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-recording-gap-hint")));
    // The texts are collected first so that a failure prints what the hint really said. The list
    // check compares whole strings, so a label that merely contains the notice would not do.
    QStringList texts;
    for (QLabel* label : rig.key(QStringLiteral("postmeeting-recording-gap-hint"))->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(kNotice)) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shownIn(rig.window.get(), QStringLiteral("postmeeting-network-gap-hint")));
    shot(rig, QStringLiteral("recording-gap"));

    // The same page object is routed to the other meeting and back. The notice has to follow the
    // meeting on show: gone for B, and there again for A, so showing it once does not use it up.
    rig.goTo(kPageB);
    EXPECT_FALSE(shownIn(rig.window.get(), QStringLiteral("postmeeting-recording-gap-hint")));
    rig.goTo(kPageA);
    EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-recording-gap-hint")));
}

TEST(PostMeetingPage, TheDrawerBesideTheMinutesOrOverThem)
{
    {
        PostMeetingRig rig(1600, 900);
        rig.open(kPageA);
        // With minutes and a window this wide the drawer is open without a click; at 1200 pixels,
        // in the toggle test below, it starts closed.
        ASSERT_TRUE(rig.state().drawerOpen());
        // Both pointers are used across the resize and after the drawer is closed, so the page has
        // to move and hide this one widget. Rebuilding it would leave the pointers dangling.
        QWidget* drawer = rig.key(QStringLiteral("postmeeting-drawer"));
        QWidget* body = rig.key(QStringLiteral("postmeeting-body"));
        EXPECT_EQ(drawer->width(), PostMeetingPage::drawerWidthFor(body->width()));
        // QRect::right() is the left edge plus the width minus one, so a drawer flush with the
        // right side of the body ends at the body's width minus one.
        EXPECT_EQ(drawer->geometry().right(), body->width() - 1);
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-drawer-divider")));
        EXPECT_FALSE(shownIn(rig.window.get(), QStringLiteral("postmeeting-drawer-bar")));
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("test-drawer-transcript")));
        shot(rig, QStringLiteral("drawer-wide"));

        click(rig.key(QStringLiteral("postmeeting-drawer-tab-qa")));
        drainEvents();
        // drawerTab() is true for the questions and false for the transcript.
        EXPECT_TRUE(rig.state().drawerTab());
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("rag-input")));
        auto* header = rig.window->findChild<PostMeetingHeader*>();
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->drawerOpen() && header->drawerTab()) << "the header shows the questions selected";

        rig.window->resize(1200, 900);
        drainEvents();
        EXPECT_TRUE(rig.state().drawerOpen()) << "a resize moves the drawer, it does not close it";
        // Over the minutes the drawer fills the body completely instead of taking
        // drawerWidthFor(), and the bar with the title and the close button appears, which the
        // wide layout leaves out.
        EXPECT_EQ(drawer->geometry(), body->rect()) << "narrow: over the minutes";
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-drawer-bar")));
        EXPECT_EQ(rig.key<QLabel>(QStringLiteral("postmeeting-drawer-title"))->text(),
                  QStringLiteral("智能问答"));
        click(rig.key(QStringLiteral("postmeeting-drawer-tab-transcript")));
        drainEvents();
        EXPECT_EQ(rig.key<QLabel>(QStringLiteral("postmeeting-drawer-title"))->text(),
                  QStringLiteral("转写原文"));
        shot(rig, QStringLiteral("drawer-narrow"));
        click(rig.key(QStringLiteral("postmeeting-transcript-close")));
        drainEvents();
        EXPECT_FALSE(rig.state().drawerOpen());
        EXPECT_FALSE(drawer->isVisible());
    }
    // The three values fit a third of the body held between 360 and 600: 900 / 3 = 300 is raised
    // to 360, 1500 / 3 = 500 stays, and 2400 / 3 = 800 is cut to 600.
    EXPECT_EQ(PostMeetingPage::drawerWidthFor(900), 360);
    EXPECT_EQ(PostMeetingPage::drawerWidthFor(1500), 500);
    EXPECT_EQ(PostMeetingPage::drawerWidthFor(2400), 600);
}

TEST(PostMeetingPage, TheBarTogglesRunTheDrawerOperations)
{
    PostMeetingRig rig(1200, 800);
    rig.open(kPageA);
    // The lookup finds the page's state from a widget inside the page. The window encloses the
    // page and is not part of it, so the same lookup there gives null.
    EXPECT_EQ(postMeetingPageStateOf(rig.key(QStringLiteral("postmeeting-meetings"))), &rig.state());
    EXPECT_EQ(postMeetingPageStateOf(rig.window.get()), nullptr);
    ASSERT_FALSE(rig.state().drawerOpen());
    click(rig.key(QStringLiteral("postmeeting-transcript-toggle")));
    drainEvents();
    EXPECT_TRUE(rig.state().drawerOpen());
    auto* header = rig.window->findChild<PostMeetingHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->drawerOpen() && !header->drawerTab()) << "the header shows the transcript selected";
    // A toggle for the tab that is not showing switches to it and keeps the drawer open; the
    // second click, now on the tab that is showing, closes the drawer.
    click(rig.key(QStringLiteral("postmeeting-qa-toggle")));
    drainEvents();
    EXPECT_TRUE(rig.state().drawerTab());
    click(rig.key(QStringLiteral("postmeeting-qa-toggle")));
    drainEvents();
    EXPECT_FALSE(rig.state().drawerOpen());
    EXPECT_FALSE(header->drawerOpen());
}

TEST(PostMeetingPage, Shortcuts)
{
    // Where the keyboard focus sits when the key arrives: on the page's own scope widget, in a
    // line edit that takes typing, or in one that is read-only. A read-only field has no typing to
    // undo, so it behaves like the scope.
    enum Focus { scope, editable, readOnly };
    // Each row runs on a fresh rig with the drawer open. For Escape the order matters: the find
    // bar is asked to close first, if there is an inline transcript, and the drawer closes just
    // when no bar was open and the focus is not in an editable field.
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        Focus focus;
        bool inlineShown;
        // What the recorded closeFindBar answers: true means that a bar was open and has taken the
        // Escape, so the drawer stays.
        bool findBarOpen;
        // The expected return value, which is separate from whether anything ran. Ctrl+Z without
        // the inline transcript is taken and does nothing, while Ctrl+F with minutes is passed on.
        bool handled;
        QStringList calls;
        bool drawerOpenAfter;
    } cases[] = {
        {"Ctrl+Z with the inline transcript",
         Qt::Key_Z,
         Qt::ControlModifier,
         scope,
         true,
         false,
         true,
         {"undo"},
         true},
        {"Meta+Z with the inline transcript",
         Qt::Key_Z,
         Qt::MetaModifier,
         scope,
         true,
         false,
         true,
         {"undo"},
         true},
        {"Ctrl+Z in a field undoes the typing",
         Qt::Key_Z,
         Qt::ControlModifier,
         editable,
         true,
         false,
         false,
         {},
         true},
        {"Ctrl+Z in a read-only field",
         Qt::Key_Z,
         Qt::ControlModifier,
         readOnly,
         true,
         false,
         true,
         {"undo"},
         true},
        {"Ctrl+Z without the inline transcript",
         Qt::Key_Z,
         Qt::ControlModifier,
         scope,
         false,
         false,
         true,
         {},
         true},
        {"Ctrl+F with the inline transcript",
         Qt::Key_F,
         Qt::ControlModifier,
         scope,
         true,
         false,
         true,
         {"find"},
         true},
        {"Ctrl+F in a field with the inline transcript",
         Qt::Key_F,
         Qt::ControlModifier,
         editable,
         true,
         false,
         true,
         {"find"},
         true},
        {"Ctrl+F with minutes", Qt::Key_F, Qt::ControlModifier, scope, false, false, false, {}, true},
        {"Esc closes the find bar first", Qt::Key_Escape, {}, scope, true, true, true, {"closeFind"}, true},
        {"Esc closes the drawer", Qt::Key_Escape, {}, scope, true, false, true, {"closeFind"}, false},
        {"Esc in a field leaves the drawer",
         Qt::Key_Escape,
         {},
         editable,
         true,
         false,
         false,
         {"closeFind"},
         true},
        {"Esc with minutes closes the drawer", Qt::Key_Escape, {}, scope, false, false, true, {}, false},
        {"Esc while typing the minutes", Qt::Key_Escape, {}, editable, false, false, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostMeetingRig rig(1600, 900);
        // The text below is not blank, so this answer alone picks the body: true gives minutes,
        // false gives the inline transcript.
        rig.fake->on(&ApiPort::hasNote).reply(!c.inlineShown);
        rig.fake->on(&ApiPort::exportNote).reply(QStringLiteral("会议文字"));
        rig.closeFindAnswer = c.findBarOpen;
        rig.open(kPageA);
        // Not every body opens the drawer by itself, so it is opened here to give all rows the
        // same start; otherwise drawerOpenAfter could not tell a kept drawer from one that was
        // never open.
        rig.state().openDrawer();
        drainEvents();
        ASSERT_EQ(rig.page->inlineTranscript() != nullptr, c.inlineShown);
        QWidget* scopeWidget = rig.key(QStringLiteral("postmeeting-page-scope"));
        QWidget* target = scopeWidget;
        // The field goes inside the inline transcript when there is one and straight into the
        // scope otherwise, so the page sees the focus within its own tree. Its parent owns it. It
        // exists in the scope rows too, but does not get the focus there.
        auto* line = new QLineEdit(rig.page->inlineTranscript() ? rig.page->inlineTranscript() : scopeWidget);
        line->setReadOnly(c.focus == readOnly);
        // A child added to a parent that is already visible stays hidden until it is shown, and a
        // hidden widget cannot hold the focus.
        line->show();
        if (c.focus != scope) {
            line->setFocus();
            target = line;
        } else {
            scopeWidget->setFocus();
        }
        drainEvents();
        // Opening the page already made calls on the transcript recorders; dropping them leaves
        // just what the key causes.
        rig.transcriptCalls.clear();
        // The last argument marks the press as an auto-repeat, so the table describes a key that
        // is being held down. The handler is called directly, and the focus set above reaches it
        // through the application, not through the event; delivery by way of the scope has its own
        // test below.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), true);
        EXPECT_EQ(rig.page->onPostMeetingKey(&press), c.handled);
        EXPECT_EQ(rig.transcriptCalls, c.calls);
        EXPECT_EQ(rig.state().drawerOpen(), c.drawerOpenAfter);
        (void)target;
    }
}

TEST(PostMeetingPage, KeysReachTheShortcutsThroughTheScope)
{
    PostMeetingRig rig(1600, 900);
    rig.open(kPageA);
    ASSERT_TRUE(rig.state().drawerOpen());
    QWidget* scope = rig.key(QStringLiteral("postmeeting-page-scope"));
    // Without this initial focus a shortcut pressed before the first click would have no widget on
    // the page to arrive at.
    EXPECT_EQ(QApplication::focusWidget(), scope) << "the scope takes the focus when the page opens";
    pressKey(scope, Qt::Key_Escape);
    EXPECT_FALSE(rig.state().drawerOpen());

    rig.state().openDrawer();
    click(rig.key(QStringLiteral("postmeeting-edit")));
    auto* field = rig.key<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
    // The focus is set explicitly, so the check does not depend on where clicking the edit button
    // leaves it.
    field->setFocus();
    pressKey(field, Qt::Key_Escape);
    EXPECT_TRUE(rig.state().drawerOpen()) << "Escape while typing the minutes leaves the drawer open";
}

// Qt moves the focus elsewhere when the focused widget is hidden, and the page's keys arrive
// through the scope. The page therefore has to give the focus back to the scope when the drawer
// goes, or shortcuts would stop until the next click.
TEST(PostMeetingPage, ClosingTheDrawerWithTheFocusInItLeavesTheFocusOnThePage)
{
    const struct {
        const char* name;
        int width;
        QString closer; // the control clicked; none: Escape on the drawer's tab
    } cases[] = {
        {"the header's toggle, beside the minutes", 1600, QStringLiteral("postmeeting-transcript-toggle")},
        {"the drawer's close button, over the minutes", 1200, QStringLiteral("postmeeting-transcript-close")},
        {"Escape", 1600, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostMeetingRig rig(c.width, 900);
        rig.open(kPageA);
        // At 1200 pixels the drawer does not open by itself; at 1600 this changes nothing.
        rig.state().openDrawer();
        drainEvents();
        QWidget* tab = rig.key(QStringLiteral("postmeeting-drawer-tab-transcript"));
        ASSERT_TRUE(tab->isVisible());
        tab->setFocus(Qt::TabFocusReason);
        // Without this guard the final check could pass although the focus had never been in the
        // drawer.
        ASSERT_EQ(QApplication::focusWidget(), tab);
        if (c.closer.isEmpty()) {
            pressKey(tab, Qt::Key_Escape);
        } else {
            click(rig.key(c.closer));
        }
        drainEvents();
        ASSERT_FALSE(rig.key(QStringLiteral("postmeeting-drawer"))->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), rig.key(QStringLiteral("postmeeting-page-scope")))
            << "the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "nothing");
    }
}

TEST(PostMeetingPage, TheEditorSideBySideFrom1440Pixels)
{
    // The limit is inclusive: 1440 gives both panes, and one pixel less gives tabs with the text
    // in front.
    for (const int width : {1440, 1439}) {
        SCOPED_TRACE(width);
        PostMeetingRig rig(1800, 900);
        rig.open(kPageA);
        // On a window this wide the drawer is open beside the minutes and would take part of the
        // width that the editor is measured by.
        rig.state().closeDrawer();
        auto* editor = rig.page->findChild<NoteEditor*>();
        click(rig.key(QStringLiteral("postmeeting-edit")));
        // The body is the editor's width; find the window width that gives it exactly.
        drainEvents();
        // The difference is what surrounds the editor's stack, and it stays the same when the
        // window is resized. If the stack were 40 pixels narrower than the window, a window of
        // 1480 would give it 1440. The editor has to be open and laid out before this is measured.
        const int extra = rig.window->width() - editor->findChild<QStackedWidget*>()->width();
        rig.window->resize(width + extra, 900);
        drainEvents();
        ASSERT_EQ(editor->findChild<QStackedWidget*>()->width(), width);
        EXPECT_EQ(editor->sideBySide(), width >= 1440);
        EXPECT_EQ(shownIn(rig.window.get(), QStringLiteral("postmeeting-editor-tab")), width < 1440);
        EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-content")));
        EXPECT_EQ(shownIn(rig.window.get(), QStringLiteral("postmeeting-preview")), width >= 1440);
        shot(rig, width >= 1440 ? QStringLiteral("edit-wide") : QStringLiteral("edit-narrow"));
        if (width < 1440) {
            click(rig.key(QStringLiteral("postmeeting-editor-tab-preview")));
            drainEvents();
            EXPECT_TRUE(editor->showPreview());
            EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-preview")));
            EXPECT_FALSE(shownIn(rig.window.get(), QStringLiteral("postmeeting-content")));
        }
    }
}

TEST(PostMeetingPage, ThePreviewFollowsTypingAfterAPause)
{
    PostMeetingRig rig(1800, 900);
    rig.open(kPageA);
    rig.state().closeDrawer();
    auto* editor = rig.page->findChild<NoteEditor*>();
    click(rig.key(QStringLiteral("postmeeting-edit")));
    drainEvents();
    auto* field = rig.key<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
    // Two edits 100 ms apart in virtual time, then another 100 ms. The preview still holds the
    // rig's default note, so kPreviewDelayMs has to be above 100 for this test to hold. Advancing
    // by the whole delay afterwards brings in the latest text.
    field->setPlainText(QStringLiteral("# 一"));
    rig.clock->advance(100);
    field->setPlainText(QStringLiteral("# 一二"));
    rig.clock->advance(100);
    EXPECT_EQ(editor->previewText(), QStringLiteral("# 纪要\n\n- 决定发布")) << "not at every key";
    EXPECT_EQ(rig.view().content, QStringLiteral("# 一二")) << "the view state follows every key";
    rig.clock->advance(NoteEditor::kPreviewDelayMs);
    EXPECT_EQ(editor->previewText(), QStringLiteral("# 一二"));

    // Blank text gets the placeholder instead of an empty preview. A loaded note this blank could
    // lead to the generate card, so the last check makes sure that clearing the field does not
    // take the editor away from someone who is typing.
    field->setPlainText(QStringLiteral("  \n \n"));
    rig.clock->advance(NoteEditor::kPreviewDelayMs);
    drainEvents();
    EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-preview-placeholder")));
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("postmeeting-preview-placeholder"))->text(),
              QStringLiteral("预览区"));
    EXPECT_EQ(rig.state().body(), PostMeetingBody::editor) << "a blank text being edited keeps the editor";
}

TEST(PostMeetingPage, MinutesWithAnImageAndHtmlLoadNothing)
{
    PostMeetingRig rig;
    rig.fake->on(&ApiPort::exportNote)
        .reply(QStringLiteral(
            "# 纪要\n\n![图](file:///etc/passwd)\n\n<img src=\"http://x/y.png\"><b>粗</b>\n\n结尾"));
    rig.open(kPageA);
    auto* view = rig.key<kit::MarkdownView>(QStringLiteral("postmeeting-markdown"));
    ASSERT_NE(view, nullptr);
    // Tags read as HTML would be missing from the plain text, so finding them here proves that
    // they were kept as characters. The closing word comes after the tags and shows that they did
    // not take the following paragraph with them.
    const QString plain = view->document()->toPlainText();
    EXPECT_TRUE(plain.contains(QStringLiteral("<b>粗</b>"))) << "raw HTML shows as text";
    EXPECT_TRUE(plain.contains(QStringLiteral("结尾"))) << "nothing swallowed the rest";
    EXPECT_FALSE(view->document()->toHtml().contains(QStringLiteral("<b>")));
}

TEST(PostMeetingPage, TheErrorStripAndTheDirtyDialog)
{
    PostMeetingRig rig(1300, 860);
    rig.open(kPageA);
    click(rig.key(QStringLiteral("postmeeting-edit")));
    rig.key<QPlainTextEdit>(QStringLiteral("postmeeting-content"))->insertPlainText(QStringLiteral("改"));
    // Just the first save fails. The edit therefore stays unsaved, which is what makes
    // confirmUnsavedEdits() below have something to ask about.
    rig.fake->on(&ApiPort::saveNote).failOnce(postMeetingApiError());
    click(rig.key(QStringLiteral("postmeeting-edit-done")));
    rig.settleLoad();
    EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-error-strip")));
    shot(rig, QStringLiteral("error-strip"));
    // The question stays open until a dialog button is clicked, so the call is watched instead of
    // waited for; waiting here would block the click that ends it.
    auto asking = watch(rig.state().confirmUnsavedEdits(QStringLiteral("导出")));
    drainEvents();
    EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-dirty-save")));
    shot(rig, QStringLiteral("dirty-dialog"));
    click(rig.key(QStringLiteral("postmeeting-dirty-cancel")));
    ASSERT_TRUE(runUntil([&] { return asking->done; }));
    // Cancel ends the question with false, which tells the caller not to go on with its action.
    EXPECT_FALSE(*asking->value);
}

TEST(PostMeetingPage, TheViewModeScreen)
{
    PostMeetingRig rig(1200, 800);
    rig.open(kPageA);
    EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-ai-badge")));
    // The same key names the text field in edit mode and the content in view mode, so it cannot
    // tell the two modes apart.
    EXPECT_TRUE(shownIn(rig.window.get(), QStringLiteral("postmeeting-content")));
    shot(rig, QStringLiteral("view"));
}

// With minutes the drawer opens on the transcript, and the questions panel loads its conversation
// while hidden. Shown, its bubbles take the drawer's width (answers wrap at it, a question shows all
// its lines, "重试" its whole label) and the conversation opens at its latest message.
TEST(PostMeetingPage, TheQuestionsOfAMeetingWithMinutesOpenFullWidthAtTheirEnd)
{
    const QString longAnswer =
        QStringLiteral("会议决定下周发布新版本，由产品组跟进客户反馈，并在周五前确认上线清单。").repeated(12);
    QList<core::QaHistoryTurn> turns;
    // Three rounds give six messages: questions at the even indexes 0, 2 and 4, answers at 1, 3
    // and 5. The last answer carries the failure text, which is why the retry button is looked up
    // as number 5.
    for (int i = 0; i < 3; ++i) {
        turns << core::QaHistoryTurn{.role = QStringLiteral("user"),
                                     .text = QStringLiteral("第 %1 个问题\n第二行\n第三行").arg(i + 1),
                                     .createdAt = 0,
                                     .citations = {}};
        turns << core::QaHistoryTurn{.role = QStringLiteral("assistant"),
                                     .text = i < 2 ? longAnswer : QStringLiteral("[FAILED: timeout]"),
                                     .createdAt = 0,
                                     .citations = {}};
    }
    for (const QSize size : {QSize(1024, 600), QSize(1440, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        PostMeetingRig rig(size.width(), size.height());
        // Has to be set before the page opens, because the panel asks for its history while it is
        // still hidden.
        rig.fake->on(&ApiPort::chatHistoryLoad).reply(turns);
        rig.open(kPageA);
        rig.state().openDrawer();
        drainEvents();
        auto* panel = rig.window->findChild<RagQaPanel*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(
            runUntil([&] { return rig.providers->read(ragQaControllerProvider).messages.size() == 6; }));
        drainEvents();
        ASSERT_FALSE(panel->isVisible()) << "the drawer shows the transcript";

        click(rig.key(QStringLiteral("postmeeting-drawer-tab-qa")));
        drainEvents();
        ASSERT_TRUE(panel->isVisible());
        QWidget* viewport = panel->messageList()->viewport();
        // A full-width bubble is as wide as the smaller of two limits, one taken from the list's
        // viewport and one from the window. Which of them applies depends on the size under test,
        // so the expected value is worked out anew for each.
        const int widest = std::min(viewport->width() - 32,
                                    static_cast<int>(rig.window->width() * RagQaPanel::kBubbleWidthShare));
        // Guards the width comparison: in a collapsed viewport the bubbles could match a tiny
        // width and still pass.
        ASSERT_GT(widest, 200);
        for (int i = 0; i < 6; ++i) {
            auto* bubble = rig.key(QStringLiteral("rag-msg-%1").arg(i));
            ASSERT_NE(bubble, nullptr);
            if (i % 2 == 0) {
                auto* question = bubble->findChild<QLabel*>();
                ASSERT_NE(question, nullptr);
                EXPECT_GE(question->height(), 3 * question->fontMetrics().lineSpacing()) << "all three lines";
            } else {
                // This includes the failed answer, whose short text would not fill the width by
                // itself.
                EXPECT_EQ(bubble->width(), widest) << i;
            }
        }
        auto* retry = rig.key<QPushButton>(QStringLiteral("rag-retry-5"));
        ASSERT_NE(retry, nullptr);
        EXPECT_GE(retry->width(), retry->sizeHint().width()) << "the whole label";
        QScrollBar* bar = panel->messageList()->verticalScrollBar();
        // With nothing to scroll, value and maximum would both be 0 and the next check would pass
        // without proving anything.
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum()) << "the conversation opens at its latest message";
        shot(rig, QStringLiteral("questions-after-transcript-%1").arg(size.width()));
    }
}
