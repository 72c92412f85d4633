#pragma once

// The page where a meeting is prepared: title, agenda, participants and materials, kept in the
// in-memory draft; "暂存" stores it as a planned meeting, "开始会议" opens the live page with it.
// Opened for a planned meeting, it loads that meeting's stored draft and materials.

#include "core/records/capture_records.h"
#include "platform/router/route_extra.h"
#include "platform/state/provider_container.h"
#include "shared/materials/material_card.h"
#include "shell/navigation/meeting_entry.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace norvale::shared {
class ParticipantsEditor;
class PasteShortcut;
} // namespace norvale::shared

namespace norvale::capture {

class PreMeetingPage : public QWidget {
    Q_OBJECT
public:
    // Replaces the current location; the router's go unless a test installs another.
    using Navigate = std::function<void(const QString& location, platform::RouteExtra extra)>;

    explicit PreMeetingPage(std::optional<QString> draftMeetingId, QWidget* parent = nullptr);
    ~PreMeetingPage() override;

    // The page was given another route argument; an equal one changes nothing.
    void setDraftMeetingId(std::optional<QString> draftMeetingId);
    void setNavigate(Navigate navigate) { m_navigate = std::move(navigate); }

    // Pushes the text fields into the draft and reads it as the snapshot the live page starts from.
    shell::PreMeetingSnapshot buildSnapshot();
    void reportFilledFields(const shell::PreMeetingSnapshot& form);
    void reportMaterialCount();
    void startMeeting();
    void saveDraft();
    void loadDraft(const QString& id);

    const std::optional<QString>& draftMeetingId() const { return m_draftMeetingId; }
    bool isBusy() const { return m_busy; }
    bool isLoadingDraft() const { return m_loadingDraft; }
    bool materialsLoadFailed() const { return m_materialsLoadFailed; }
    bool materialsConverting() const { return m_materialsConverting; }
    shared::MaterialCard* materialCard() const { return m_materialCard; }

private:
    friend struct PreMeetingFlows;
    void buildScreen();
    void showHelp();
    void refreshButtons();
    // Gives the text fields and the participant rows the draft's texts.
    void fillFromDraft();
    void fillParticipants();
    void clearForm();
    void navigate(const QString& location, platform::RouteExtra extra = {});

    std::optional<QString> m_draftMeetingId;
    bool m_loadingDraft = false;
    bool m_busy = false;
    bool m_materialsLoadFailed = false;
    bool m_materialsConverting = false;
    QSet<QString> m_reportedFields;
    Navigate m_navigate;

    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_agenda = nullptr;
    shared::ParticipantsEditor* m_participants = nullptr;
    QPointer<shared::MaterialCard> m_materialCard;
    QPushButton* m_save = nullptr;
    QPushButton* m_start = nullptr;
    shared::PasteShortcut* m_paste = nullptr;
    // Declared last, so it goes first.
    platform::Subscription m_draftWatch;
};

} // namespace norvale::capture
