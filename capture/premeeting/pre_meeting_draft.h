#pragma once

// The pre-meeting form as typed, kept in memory for the signed-in user so that leaving the page and
// coming back keeps it. A sign-out or an account switch brings back the empty form.
//
//     auto& draft = providers().notifier(preMeetingDraftProvider);
//     draft.setTitle(QStringLiteral("周会"));

#include "core/records/capture_records.h"
#include "core/records/meeting_records.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale::capture {

struct PreMeetingDraft {
    QString title;
    QString agenda;
    QList<core::Participant> participants;
    QList<core::PreMeetingMaterialInput> materials;
    // The stored draft meeting this form was loaded from or saved as: it goes with the form, so a
    // page built again for the same form saves and starts that meeting, never a second one.
    std::optional<QString> draftMeetingId;

    bool operator==(const PreMeetingDraft&) const = default;
};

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
};

inline const platform::NotifierProvider<PreMeetingDraftController> preMeetingDraftProvider{
    QStringLiteral("preMeetingDraftProvider"),
    [](platform::Ref) { return std::make_unique<PreMeetingDraftController>(); },
    platform::ProviderScope::user};

} // namespace norvale::capture
