#pragma once

// The state of the import page: one media file turned into a meeting. The user picks the file, may
// add a title and an agenda, passes the consent gate and starts; the core uploads the file and has it
// transcribed while the terms step prepares the meeting's hotwords beside it. The page follows the
// upload on its progress stream, learns the end of the transcription from the meeting-state stream,
// guards the wait with a three-hour watchdog and opens the post-meeting page at the end. Opened with
// the id of a meeting that is still importing, it shows that meeting's wait again.
//
// The state lives as long as its page; every await checks that it is still there. Native calls go
// through the port directly (each failure handled and logged here under `importing`), except the
// common terms, which are read through the configuration service.

#include "core/records/meeting_records.h"
#include "core/records/native_records.h"
#include "library/import/media_files.h"
#include "platform/async/clock.h"
#include "platform/async/stream.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class QWidget;

namespace norvale::library {

enum class ImportPhase { idle, selected, uploading, transcribing, failed };

// The watchdog's period, and how long after its start an importing meeting counts as timed out.
inline constexpr qint64 kTranscribeWatchdogMs = 300'000;
inline constexpr qint64 kTranscribeTimeoutMs = 10'800'000;

class ImportPageState : public QObject {
    Q_OBJECT
public:
    // `page` is the context of dialogs and snack bars; `resumeMeetingId` the route's argument.
    ImportPageState(QWidget* page, std::optional<QString> resumeMeetingId);
    ~ImportPageState() override;

    ImportPhase phase() const { return m_phase; }
    double progress() const { return m_progress; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    bool termsBuilding() const { return m_termsBuilding; }
    const std::optional<QString>& fileName() const { return m_fileName; }
    const std::optional<qint64>& fileSize() const { return m_fileSize; }
    const std::optional<QString>& filePath() const { return m_filePath; }
    const QString& title() const { return m_title; }
    const QString& agenda() const { return m_agenda; }
    const QList<core::PreMeetingMaterialInput>& materials() const { return m_materials; }
    const QList<core::Participant>& participantRows() const { return m_participantRows; }
    bool materialsBusy() const { return m_materialsBusy; }
    bool extractable() const { return m_extractable; }
    bool termsSkipped() const { return m_termsSkipped; }
    const QString& termsHint() const { return m_termsHint; }
    bool uploadCompleted() const { return m_uploadCompleted; }
    const std::optional<QString>& meetingId() const { return m_meetingId; }
    bool timedOut() const { return m_timedOut; }
    bool starting() const { return m_starting; }
    bool watchdogRunning() const { return static_cast<bool>(m_watchdog); }
    bool dragHovering() const { return m_dragHovering; }
    // Something the user would lose by abandoning: a title, an agenda, a participant's name or a
    // material.
    bool formFilled() const;
    // The meeting whose state events count: the import's own, else the one the page was opened for.
    std::optional<QString> listenedMeetingId() const;

    // The form (the page's fields write here as the user types).
    void setTitle(const QString& title) { m_title = title; }
    void setAgenda(const QString& agenda) { m_agenda = agenda; }
    void setMaterials(QList<core::PreMeetingMaterialInput> materials);
    void setParticipantRows(QList<core::Participant> rows) { m_participantRows = std::move(rows); }

    // Choosing the file.
    void selectFile(const QString& name, const QString& path, qint64 size);
    QCoro::Task<void> pickMediaFile();

    // Files dragged over the page, and dropped: local paths in drop order. A media file dropped on
    // the idle page is chosen; on the selected page other files are added as materials first and a
    // media file then replaces the chosen one.
    void setDragHovering(bool hovering);
    QCoro::Task<void> onDrop(QStringList paths);
    void selectDroppedMedia(const QString& path, int otherMedia, int ignoredMaterials = 0);
    // Converts the files one at a time, in order, and adds each that converts as a material.
    QCoro::Task<void> addDroppedMaterials(QStringList paths);

    // What the materials card and the participants editor report.
    void addMaterial(const core::PreMeetingMaterialInput& material);
    void removeMaterial(int index);
    void setMaterialsBusy(bool busy);
    void addParticipant();
    void removeParticipant(int index);
    void setParticipantName(int index, const QString& name);
    void setParticipantRole(int index, const QString& role);

    // Back to idle with the form emptied; asks first when something was filled in.
    QCoro::Task<void> abandonImport();

    // Starting: the consent gate, a meeting id, the upload and the terms step.
    QCoro::Task<void> confirmAndStart();
    QList<core::Participant> collectImportParticipants() const;

    void onImportProgress(const core::ImportProgress& event);
    void onImportStreamError(std::exception_ptr error);
    void onMeetingStateForImport(const core::MeetingStateEvent& event);

    // What the terms step reports while the page is there.
    void markTermsSkipped();
    void onTermsStepEnded();

    void startTranscribeWatchdog(const QString& meetingId);
    QCoro::Task<void> staleCheck(QString meetingId);
    QCoro::Task<void> resumeImportingMeeting(QString meetingId);
    // Back to idle after a failure; the form stays for the next attempt.
    void resetImport();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> startImport(QString agenda, QList<core::PreMeetingMaterialInput> materials,
                                  QString fileName, QList<core::Participant> participants, QString filePath,
                                  qint64 fileSize, QString title);
    void reportStartFailure(std::exception_ptr error, const QString& operation);
    void fail(const QString& errorText);
    void failTimedOut();
    void cancelWatchdog() { m_watchdog.reset(); }
    void listenToMeetingStates();
    void openPostMeeting(const QString& meetingId);
    void rebuild() { Q_EMIT changed(); }

    QPointer<QWidget> m_page;
    std::optional<QString> m_resumeMeetingId;

    ImportPhase m_phase = ImportPhase::idle;
    double m_progress = 0;
    std::optional<QString> m_errorText;
    bool m_termsBuilding = false;
    std::optional<QString> m_fileName;
    std::optional<qint64> m_fileSize;
    std::optional<QString> m_filePath;
    QString m_title;
    QString m_agenda;
    QList<core::PreMeetingMaterialInput> m_materials;
    QList<core::Participant> m_participantRows;
    bool m_materialsBusy = false;
    bool m_extractable = false;
    bool m_termsSkipped = false;
    QString m_termsHint;
    platform::Subscription m_uploadSubscription;
    bool m_uploadCompleted = false;
    std::optional<QString> m_meetingId;
    bool m_timedOut = false;
    std::unique_ptr<platform::AppTimer> m_watchdog;
    bool m_starting = false;
    bool m_dragHovering = false;

    platform::Subscription m_meetingStates;
};

} // namespace norvale::library
