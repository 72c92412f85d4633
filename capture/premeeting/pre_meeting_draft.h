#pragma once

// The pre-meeting form as typed, kept in memory for the signed-in user so that leaving the page and
// coming back keeps it. A sign-out or an account switch brings back the empty form, and so does
// deleting the draft meeting the form was saved as or read from.
//
//     auto& draft = providers().notifier(preMeetingDraftProvider);
//     draft.setTitle(QStringLiteral("周会"));

#include "core/records/capture_records.h"
#include "core/records/meeting_records.h"
#include "platform/state/provider_container.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shell/navigation/meeting_entry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace norvale::capture {

// The form as typed has the same five fields as the snapshot the start carries to the live page:
// one type under both names.
using PreMeetingDraft = shell::PreMeetingSnapshot;

// Every operation publishes a new draft; an index outside the list is ignored.
class PreMeetingDraftController final : public platform::StateNotifier<PreMeetingDraft> {
public:
    PreMeetingDraftController() : StateNotifier(PreMeetingDraft{}) {}

    void setTitle(const QString& text);
    void setAgenda(const QString& text);
    void setParticipantName(int index, const QString& text);
    void setParticipantRole(int index, const std::optional<QString>& role);
    void addParticipant();
    void removeParticipant(int index);
    void addMaterial(const core::PreMeetingMaterialInput& material);
    void removeMaterial(int index);
    void setDraft(const QString& title, const std::optional<QString>& agenda,
                  const QList<core::Participant>& participants,
                  const QList<core::PreMeetingMaterialInput>& materials);
    void setDraftMeetingId(const std::optional<QString>& id);
    void clear();

    // A new state of the shared meetings list: once a list that held the form's draft meeting comes
    // without it, the meeting was deleted and the form empties.
    void followMeetingsList(const shared::MeetingsListState& list);

private:
    // The ids of the list last seen with data.
    QSet<QString> m_listedIds;
    // The form's draft meeting, once a list held it.
    std::optional<QString> m_listedDraft;
};

// Created with the empty form, following the shared meetings list.
std::unique_ptr<PreMeetingDraftController> createPreMeetingDraftController(platform::Ref ref);

inline const platform::NotifierProvider<PreMeetingDraftController> preMeetingDraftProvider{
    QStringLiteral("preMeetingDraftProvider"), &createPreMeetingDraftController,
    platform::ProviderScope::user};

} // namespace norvale::capture
