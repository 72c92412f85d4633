#pragma once

// The minutes of the post-meeting page as viewed and edited, one immutable value held by
// postMeetingViewProvider:
//
//     auto& view = providers().notifier(postMeetingViewProvider);
//     view.edit(field->toPlainText());
//     const PostMeetingViewState& shown = providers().read(postMeetingViewProvider);
//
// User-scoped, so no minutes of one account outlive a sign-out; the page also resets it whenever it
// opens a meeting.

#include "platform/state/provider_container.h"

#include <QString>

#include <optional>

namespace norvale::review {

struct PostMeetingViewState {
    // A minutes text has been received.
    bool loaded = false;
    // The text shown, or being edited.
    QString content;
    // Edited since it was last loaded, saved or reverted.
    bool dirty = false;
    // The text last loaded or saved.
    std::optional<QString> savedContent;

    bool operator==(const PostMeetingViewState&) const = default;
    // "PostMeetingViewState(loaded: true, content: ..., dirty: false, savedContent: ...)".
    QString toText() const;
};

class PostMeetingViewNotifier final : public platform::StateNotifier<PostMeetingViewState> {
public:
    PostMeetingViewNotifier() : StateNotifier(PostMeetingViewState{}) {}

    // Loaded, content and saved text = `text`, clean.
    void onLoaded(const QString& text);
    // A load that arrives while the user edits: only the saved text follows, so what was typed stays
    // on screen, still dirty, and can still be saved or discarded.
    void onLoadedBehindEdits(const QString& text);
    // content = `text`, dirty.
    void edit(const QString& text);
    // Clean, saved text = `text`; the content stays.
    void markSaved(const QString& text);
    // content = the saved text (empty when there is none), clean.
    void discardEdits();
    void reset() { setState(PostMeetingViewState{}); }
};

inline const platform::NotifierProvider<PostMeetingViewNotifier> postMeetingViewProvider{
    QStringLiteral("postMeetingViewProvider"),
    [](platform::Ref) { return std::make_unique<PostMeetingViewNotifier>(); }, platform::ProviderScope::user};

} // namespace norvale::review
