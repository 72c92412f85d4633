// The minutes as viewed and edited: each operation of the notifier over the four fields, in
// sequences as the page runs them, and the choice of what the page's body shows.
#include "platform/state/provider_container.h"
#include "review/postmeeting/post_meeting_page_state.h"
#include "review/postmeeting/post_meeting_view_state.h"

#include <gtest/gtest.h>

#include <functional>

using namespace norvale;
using namespace norvale::review;

namespace post_meeting_view_state_test {

using Step = std::function<void(PostMeetingViewNotifier&)>;

// The text is converted at once and the closure owns the copy, so the step can be stored in the
// table and run later against any notifier.
Step loaded(const char* text)
{
    return [t = QString::fromUtf8(text)](PostMeetingViewNotifier& n) { n.onLoaded(t); };
}
// Stands for a reload that arrives while there are edits: it replaces the saved text and leaves
// the content and the dirty flag.
Step loadedBehind(const char* text)
{
    return [t = QString::fromUtf8(text)](PostMeetingViewNotifier& n) { n.onLoadedBehindEdits(t); };
}
Step edited(const char* text)
{
    return [t = QString::fromUtf8(text)](PostMeetingViewNotifier& n) { n.edit(t); };
}
Step saved(const char* text)
{
    return [t = QString::fromUtf8(text)](PostMeetingViewNotifier& n) { n.markSaved(t); };
}
const Step discarded = [](PostMeetingViewNotifier& n) { n.discardEdits(); };
const Step reset = [](PostMeetingViewNotifier& n) { n.reset(); };

// The optional keeps "nothing saved yet" apart from an empty text that was saved. Passing
// std::nullopt gives no saved text, while "" would give an empty one.
PostMeetingViewState value(bool loaded, const char* content, bool dirty, std::optional<const char*> saved)
{
    return {loaded, QString::fromUtf8(content), dirty,
            saved ? std::optional<QString>(QString::fromUtf8(*saved)) : std::nullopt};
}

} // namespace post_meeting_view_state_test

// Tracks how the content and the saved text part and meet again. For example, loading A, editing
// to AB and reloading C behind the edits gives content AB with C saved; discarding then shows C,
// not A.
TEST(PostMeetingViewNotifier, OperationSequencesOverTheFourFields)
{
    using namespace post_meeting_view_state_test;
    // Each expected value gives all four fields in the order loaded, content, dirty, saved. An
    // edit before any load sets dirty but leaves loaded false, and discarding it empties the
    // content, as there is no saved text to return to.
    const struct {
        const char* name;
        std::vector<Step> steps;
        PostMeetingViewState expected;
    } cases[] = {
        {"initial", {}, value(false, "", false, std::nullopt)},
        {"loaded", {loaded("A")}, value(true, "A", false, "A")},
        {"edit keeps loaded and saved text", {loaded("A"), edited("AB")}, value(true, "AB", true, "A")},
        {"edit before any load", {edited("x")}, value(false, "x", true, std::nullopt)},
        {"save keeps the content", {loaded("A"), edited("AB"), saved("AB")}, value(true, "AB", false, "AB")},
        {"discard goes back to the saved text",
         {loaded("A"), edited("AB"), discarded},
         value(true, "A", false, "A")},
        {"discard after a save",
         {loaded("A"), edited("AB"), saved("AB"), edited("ABC"), discarded},
         value(true, "AB", false, "AB")},
        {"discard with nothing saved empties",
         {edited("x"), discarded},
         value(false, "", false, std::nullopt)},
        {"a plain reload replaces the edits",
         {loaded("A"), edited("AB"), loaded("C")},
         value(true, "C", false, "C")},
        {"a reload behind edits keeps them",
         {loaded("A"), edited("AB"), loadedBehind("C")},
         value(true, "AB", true, "C")},
        {"discard after a reload behind edits shows the reloaded text",
         {loaded("A"), edited("AB"), loadedBehind("C"), discarded},
         value(true, "C", false, "C")},
        {"reset", {loaded("A"), edited("AB"), reset}, value(false, "", false, std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new notifier for each case, built without a container, so no sequence starts from the
        // result of another.
        PostMeetingViewNotifier notifier;
        for (const Step& step : c.steps) {
            step(notifier);
        }
        EXPECT_EQ(notifier.state(), c.expected) << notifier.state().toText().toStdString();
    }
}

// The content and the saved text differ on purpose, so a text form that mixed up the two fields
// would not match.
TEST(PostMeetingViewNotifier, ItsTextFormNamesEveryField)
{
    PostMeetingViewNotifier notifier;
    notifier.onLoaded(QStringLiteral("纪要"));
    notifier.edit(QStringLiteral("纪要2"));
    EXPECT_EQ(notifier.state().toText(),
              QStringLiteral(
                  "PostMeetingViewState(loaded: true, content: 纪要2, dirty: true, savedContent: 纪要)"));
}

// The notifier is used through the container here, because it is the container's invalidation of
// the user scope that has to bring back the default state.
TEST(PostMeetingViewNotifier, ASignOutForgetsTheMinutes)
{
    platform::ScopedProviders providers;
    providers->notifier(postMeetingViewProvider).onLoaded(QStringLiteral("秘密纪要"));
    providers->invalidateUserScope();
    EXPECT_EQ(providers->read(postMeetingViewProvider), PostMeetingViewState{});
}

// The rows follow the order of precedence: importing first, then whether the minutes are loaded,
// then whether there is a note, and last whether the text is blank. Loading matters only before
// the first load, and editing only when there is a note.
TEST(PostMeetingBodyChoice, FollowsTheStateAlone)
{
    // Fields left out of a row keep their defaults. The text " \n\t" counts as blank, so white
    // space alone leads to the ready card just as an empty text does.
    const struct {
        const char* name;
        PostMeetingBodyInput input;
        PostMeetingBody body;
    } cases[] = {
        {"importing wins",
         {.importing = true, .loaded = true, .loading = false, .content = "x"},
         PostMeetingBody::importing},
        {"not loaded, loading", {.loaded = false, .loading = true}, PostMeetingBody::loading},
        {"not loaded, done", {.loaded = false, .loading = false}, PostMeetingBody::loadError},
        {"minutes",
         {.loaded = true, .loading = false, .hasNote = true, .content = "# 纪要"},
         PostMeetingBody::editor},
        {"reloading keeps the minutes",
         {.loaded = true, .loading = true, .hasNote = true, .content = "# 纪要"},
         PostMeetingBody::editor},
        {"no minutes but a text",
         {.loaded = true, .loading = false, .hasNote = false, .content = "转写摘要"},
         PostMeetingBody::inlineTranscript},
        {"no minutes and a blank text",
         {.loaded = true, .loading = false, .hasNote = false, .content = " \n\t"},
         PostMeetingBody::readyCard},
        {"minutes but blank",
         {.loaded = true, .loading = false, .hasNote = true, .content = ""},
         PostMeetingBody::readyCard},
        {"blank while editing keeps the editor",
         {.loaded = true, .loading = false, .hasNote = true, .editing = true, .content = ""},
         PostMeetingBody::editor},
        {"no minutes, text, editing: still the transcript",
         {.loaded = true, .loading = false, .hasNote = false, .editing = true, .content = "x"},
         PostMeetingBody::inlineTranscript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choosePostMeetingBody(c.input), c.body);
    }
    // These helpers look at the chosen body alone. The ready card has the drawer but not this
    // generate button, so the two answers cannot be derived from each other.
    EXPECT_TRUE(showsGenerateButton(PostMeetingBody::inlineTranscript));
    EXPECT_FALSE(showsGenerateButton(PostMeetingBody::readyCard));
    EXPECT_FALSE(bodyHasDrawer(PostMeetingBody::importing));
    EXPECT_FALSE(bodyHasDrawer(PostMeetingBody::loadError));
    EXPECT_TRUE(bodyHasDrawer(PostMeetingBody::readyCard));
}

// The limit is inclusive: 1300 is the first wide width and 1299 the last narrow one.
TEST(PostMeetingBodyChoice, AWindowOf1300PixelsIsWide)
{
    EXPECT_FALSE(isWidePage(1299));
    EXPECT_TRUE(isWidePage(1300));
}
