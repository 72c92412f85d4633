/*
 * Holds the pre-meeting form as one draft value: an edit copies the state, changes the copy and
 * puts it back through setState. Next to the draft it remembers the ids in the last loaded
 * meetings list and whether the saved draft was seen among them. The factory feeds it the current
 * list and later changes, and a saved draft that disappears from the list empties the form.
 */
#include "capture/premeeting/pre_meeting_draft.h"

namespace norvale::capture {

void PreMeetingDraftController::setTitle(const QString& text)
{
    PreMeetingDraft next = state();
    next.title = text;
    setState(std::move(next));
}

void PreMeetingDraftController::setAgenda(const QString& text)
{
    PreMeetingDraft next = state();
    next.agenda = text;
    setState(std::move(next));
}

void PreMeetingDraftController::setParticipantName(int index, const QString& text)
{
    // An index outside the list, such as one from a row already removed, is ignored and the state
    // stays untouched.
    if (index < 0 || index >= state().participants.size()) {
        return;
    }
    PreMeetingDraft next = state();
    next.participants[index].name = text;
    setState(std::move(next));
}

void PreMeetingDraftController::setParticipantRole(int index, const std::optional<QString>& role)
{
    if (index < 0 || index >= state().participants.size()) {
        return;
    }
    PreMeetingDraft next = state();
    next.participants[index].role = role;
    setState(std::move(next));
}

void PreMeetingDraftController::addParticipant()
{
    PreMeetingDraft next = state();
    next.participants.append(core::Participant{});
    setState(std::move(next));
}

void PreMeetingDraftController::removeParticipant(int index)
{
    if (index < 0 || index >= state().participants.size()) {
        return;
    }
    PreMeetingDraft next = state();
    next.participants.removeAt(index);
    setState(std::move(next));
}

void PreMeetingDraftController::addMaterial(const core::PreMeetingMaterialInput& material)
{
    PreMeetingDraft next = state();
    next.materials.append(material);
    setState(std::move(next));
}

void PreMeetingDraftController::removeMaterial(int index)
{
    if (index < 0 || index >= state().materials.size()) {
        return;
    }
    PreMeetingDraft next = state();
    next.materials.removeAt(index);
    setState(std::move(next));
}

void PreMeetingDraftController::setDraft(const QString& title, const std::optional<QString>& agenda,
                                         const QList<core::Participant>& participants,
                                         const QList<core::PreMeetingMaterialInput>& materials)
{
    // The draftMeetingId is carried over, so refilling the form does not detach it from its saved
    // meeting.
    setState(
        PreMeetingDraft{title, agenda.value_or(QString()), participants, materials, state().draftMeetingId});
}

void PreMeetingDraftController::setDraftMeetingId(const std::optional<QString>& id)
{
    PreMeetingDraft next = state();
    next.draftMeetingId = id;
    setState(std::move(next));
    // The list may have loaded before the id was set, so the last known ids are checked at once.
    // Otherwise a later removal could go unnoticed.
    m_listedDraft = id && m_listedIds.contains(*id) ? id : std::nullopt;
}

void PreMeetingDraftController::clear()
{
    setState(PreMeetingDraft{});
    m_listedDraft.reset();
}

void PreMeetingDraftController::followMeetingsList(const shared::MeetingsListState& list)
{
    // A list without a value proves nothing about deletions, so the known ids stay as they are.
    if (!list.hasValue()) {
        return;
    }
    m_listedIds.clear();
    for (const core::MeetingSummary& meeting : list.meetings) {
        m_listedIds.insert(meeting.id);
    }
    const std::optional<QString> draft = state().draftMeetingId;
    if (!draft) {
        return;
    }
    // For draft d, lists [a], [a, d], [a] in turn mean: keep the form, remember d as listed, clear
    // the form.
    if (m_listedIds.contains(*draft)) {
        m_listedDraft = draft;
    } else if (m_listedDraft == draft) {
        // Only a list that held it before: one asked for before the draft was saved never did.
        clear();
    }
}

std::unique_ptr<PreMeetingDraftController> createPreMeetingDraftController(platform::Ref ref)
{
    auto controller = std::make_unique<PreMeetingDraftController>();
    PreMeetingDraftController* self = controller.get();
    try {
        self->followMeetingsList(ref.read(shared::meetingsListProvider));
        // The callback captures a raw pointer, so it may run only while the controller lives.
        ref.own(ref.container().watch(
            shared::meetingsListProvider,
            [self](const shared::MeetingsListState& list) { self->followMeetingsList(list); }));
    } catch (const std::exception&) {
        // No list without the core (before the bootstrap, in a test without one): nothing to follow.
    }
    return controller;
}

} // namespace norvale::capture
