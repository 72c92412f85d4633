/*
 * Drives one import as a phase machine in which callbacks and coroutines write the member fields
 * and then emit the change signal for the views. A file arrives from the picker or a drop,
 * confirmAndStart hands the form to startImport, and from there the upload events and the terms
 * step advance the phase, in whichever order they finish. The end comes from meeting-state events
 * matched by id, or from a stale check on the meeting list. m_starting is the shared lock for the
 * picker, the drop and the start. After an await, code must test its QPointer before touching a
 * member.
 */
#include "library/import/import_page_state.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "core/services/config_service.h"
#include "core/services/live_stream_service.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "library/import/import_consent.h"
#include "library/import/import_terms_job.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/meeting_form/hotword_pipeline.h"
#include "shell/navigation/app_locations.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace norvale::library {

namespace {

const QString kTag = QStringLiteral("importing");
const QString kUploadFailedText = QStringLiteral("上传失败，请重试");
// The text names the limit that kTranscribeTimeoutMs sets: 10,800,000 ms is 3 hours. Change both
// together.
const QString kTimeoutText =
    QStringLiteral("转写已超过 3 小时未完成，可能是网络中断或服务异常，可重新导入该文件");
const QString kUntitledImport = QStringLiteral("导入音视频");

using core::attempt;
using core::Attempt;

// The user's message for an ApiError, else the upload's own.
QString startFailureText(std::exception_ptr error)
{
    return core::apiErrorMessage(std::move(error)).value_or(kUploadFailedText);
}

std::shared_ptr<core::ApiPort> apiPort()
{
    return platform::providers().read(core::apiPortProvider);
}

// Milliseconds since the epoch, so that a meeting's startedAt can be subtracted directly. It goes
// through the application clock rather than the system's, so code that replaces that clock also
// moves the timeout checks.
qint64 wallClockMs()
{
    return platform::appClock().now().toMSecsSinceEpoch();
}

} // namespace

ImportPageState::ImportPageState(QWidget* page, std::optional<QString> resumeMeetingId)
    : QObject(nullptr), m_page(page), m_resumeMeetingId(std::move(resumeMeetingId))
{
    listenToMeetingStates();
    // An empty id counts as no id. The timer has this object as its context, so if the page goes
    // away before the event loop runs, the resume is dropped.
    if (m_resumeMeetingId && !m_resumeMeetingId->isEmpty()) {
        // After the page's first frame.
        QTimer::singleShot(0, this,
                           [this] { platform::detach(kTag, resumeImportingMeeting(*m_resumeMeetingId)); });
    }
}

ImportPageState::~ImportPageState() = default;

// The fallback matters while a resumed page still waits for the meeting list: m_meetingId is unset
// then, but an ended or aborted event for the route's meeting must already count.
std::optional<QString> ImportPageState::listenedMeetingId() const
{
    return m_meetingId ? m_meetingId : m_resumeMeetingId;
}

void ImportPageState::setMaterials(QList<core::PreMeetingMaterialInput> materials)
{
    m_materials = std::move(materials);
    rebuild();
}

// Runs in the constructor, before any import or resume, so events that arrive early are seen. If
// subscribing throws, the exception is logged and swallowed, and the page still opens.
void ImportPageState::listenToMeetingStates()
{
    try {
        m_meetingStates = core::listenToSharedStream<core::MeetingStateEvent>(
            platform::providers(), core::meetingStateStreamProvider,
            [this](const core::MeetingStateEvent& event) { onMeetingStateForImport(event); },
            [](std::exception_ptr) {});
    } catch (...) {
        core::logError(kTag, QStringLiteral("meeting state stream unavailable: ") +
                                 core::describeError(std::current_exception()));
    }
}

// Sets path, name and size together, because confirmAndStart refuses to run unless all three are
// present. Title, agenda, materials and participants are left alone, so replacing the chosen file
// keeps what was typed.
void ImportPageState::selectFile(const QString& name, const QString& path, qint64 size)
{
    m_phase = ImportPhase::selected;
    m_filePath = path;
    m_fileName = name;
    m_fileSize = size;
    m_errorText.reset();
    m_timedOut = false;
    rebuild();
}

// Holds m_starting while the dialog is open, so a second picker, a drop or a start returns early
// instead of competing for the file. Each path on which the state survives has to release it, or
// the page would stay locked. Cancelling gives an empty result and leaves the earlier choice as it
// was.
QCoro::Task<void> ImportPageState::pickMediaFile()
{
    if (m_starting) {
        co_return;
    }
    m_starting = true;
    const QPointer<ImportPageState> self(this);
    // Taken before the await and held weakly, so the message has a target that can be tested even
    // if the page is gone by the time the dialog closes.
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(m_page);
    std::optional<PickedMediaFile> picked;
    try {
        const std::shared_ptr<const MediaFilePicker> picker =
            platform::providers().read(mediaFilePickerProvider);
        // A picker supplied through the provider replaces the dialog. Both the pointer and the
        // function it holds are checked, since either may be empty.
        QCoro::Task<std::optional<PickedMediaFile>> picking =
            picker && *picker ? (*picker)() : pickMediaFileWithDialog();
        picked = co_await std::move(picking);
    } catch (...) {
        if (self) {
            core::logError(kTag, QStringLiteral("media file picker failed: ") +
                                     core::describeError(std::current_exception()));
            kit::showAppErrorOn(messenger, QStringLiteral("文件选择失败，请重试"));
            m_starting = false;
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    m_starting = false;
    if (!picked) {
        co_return;
    }
    // A file can be picked without a local path. The upload needs one, so this is reported as a
    // failed selection and the earlier choice stays.
    if (!picked->path) {
        core::logError(kTag, QStringLiteral("picked file path is null: ") + picked->name);
        kit::showAppErrorOn(messenger, QStringLiteral("文件选择失败，请重试"));
        co_return;
    }
    selectFile(picked->name, *picked->path, picked->size);
}

// Signals only on a real change, so repeated reports of the same hover state during a drag do not
// redraw the page.
void ImportPageState::setDragHovering(bool hovering)
{
    if (m_dragHovering != hovering) {
        m_dragHovering = hovering;
        rebuild();
    }
}

// Splits the drop into media files and the rest, then acts by phase. With 3 media files and 2
// documents, the idle page takes the first media file and reports 2 media files and 2 materials as
// ignored; the selected page adds the 2 documents as materials, then switches to the first media
// file and reports 2 ignored.
QCoro::Task<void> ImportPageState::onDrop(QStringList paths)
{
    // The highlight is cleared before the checks, so a drop that is refused in another phase, or
    // while m_starting is held, still ends the hover.
    m_dragHovering = false;
    rebuild();
    if ((m_phase != ImportPhase::idle && m_phase != ImportPhase::selected) || m_starting || paths.isEmpty()) {
        co_return;
    }
    const QPointer<ImportPageState> self(this);
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(m_page);
    try {
        QStringList media;
        QStringList materialPaths;
        for (const QString& path : paths) {
            (isDroppedMediaFile(path) ? media : materialPaths).append(path);
        }
        // This is -1 when no media file was dropped; the value is passed on only inside branches
        // where media is not empty.
        const int otherMedia = static_cast<int>(media.size()) - 1;
        // Converting materials can take a while, and the user may start or abandon in the
        // meantime. That is why selectDroppedMedia checks m_starting and the phase again instead
        // of relying on the test at the top.
        if (m_phase == ImportPhase::selected) {
            if (!materialPaths.isEmpty()) {
                QCoro::Task<void> adding = addDroppedMaterials(materialPaths);
                co_await std::move(adding);
                if (!self) {
                    co_return;
                }
            }
            if (!media.isEmpty()) {
                selectDroppedMedia(media.front(), otherMedia);
            }
            co_return;
        }
        if (media.isEmpty()) {
            kit::showAppErrorOn(messenger, QStringLiteral("仅支持音视频文件，请检查文件格式"));
            co_return;
        }
        selectDroppedMedia(media.front(), otherMedia, static_cast<int>(materialPaths.size()));
    } catch (const std::logic_error&) {
        // Logic errors signal a programming mistake, so they are passed on rather than turned into
        // a message for the user.
        throw;
    } catch (...) {
        if (self) {
            core::logError(kTag, QStringLiteral("onDrop unexpected: ") +
                                     core::describeApiError(std::current_exception()));
            kit::showAppErrorOn(messenger, QStringLiteral("文件处理失败，请重试"));
        }
    }
}

void ImportPageState::selectDroppedMedia(const QString& path, int otherMedia, int ignoredMaterials)
{
    // A dialog or a start under way, or an import that began meanwhile, keeps its file.
    if (m_starting || (m_phase != ImportPhase::idle && m_phase != ImportPhase::selected)) {
        return;
    }
    m_starting = true;
    const QString name = droppedFileName(path);
    // The hint has two shapes. With no ignored materials it gives one count, so 3 dropped media
    // files read as 2 others ignored. With ignored materials it mentions other media files only if
    // there are some, then says that the materials can be dropped again once a media file is
    // chosen.
    if (otherMedia > 0 || ignoredMaterials > 0) {
        QString hint;
        if (ignoredMaterials == 0) {
            hint = QStringLiteral("一次仅支持导入一个音视频文件，已选择 %1，忽略其余 %2 个文件")
                       .arg(name)
                       .arg(otherMedia);
        } else {
            hint = QStringLiteral("一次仅支持导入一个音视频文件，已选择 %1").arg(name);
            if (otherMedia >= 1) {
                hint += QStringLiteral("，忽略其余 %1 个音视频文件").arg(otherMedia);
            }
            hint += QStringLiteral("；%1 个材料文件可在选定音视频后再拖入添加").arg(ignoredMaterials);
        }
        kit::showAppSnackBar(m_page, hint);
    }
    QString error;
    // The lock is released before the result is tested, so a read failure does not block the next
    // try. On failure selectFile is not reached and the previous choice remains.
    const std::optional<qint64> size = readDroppedFileSize(path, &error);
    m_starting = false;
    if (!size) {
        core::logError(kTag, QStringLiteral("read dropped file size failed: %1: %2").arg(path, error));
        kit::showAppError(m_page, QStringLiteral("文件读取失败，请重试"));
        return;
    }
    selectFile(name, path, *size);
}

// The path list is taken by value so that it lives in the coroutine across the awaits. A file that
// fails is reported by name and the loop goes on, so one bad file does not cost the others.
QCoro::Task<void> ImportPageState::addDroppedMaterials(QStringList paths)
{
    if (m_materialsBusy) {
        kit::showAppSnackBar(m_page, QStringLiteral("材料正在处理中，请稍后再试"));
        co_return;
    }
    // While this is set, a second batch and abandonImport are both refused. Without it, materials
    // finishing late would be appended to a form that had just been emptied.
    m_materialsBusy = true;
    rebuild();
    const QPointer<ImportPageState> self(this);
    int added = 0;
    int failed = 0;
    for (const QString& path : paths) {
        const QString baseName = materialBaseName(path);
        QCoro::Task<Attempt<core::MaterialInfo>> probing =
            attempt<core::MaterialInfo>([path] { return apiPort()->materialInfo(path); });
        const Attempt<core::MaterialInfo> probed = co_await std::move(probing);
        if (!self) {
            co_return;
        }
        if (probed.ok()) {
            const core::MaterialInfo& info = *probed.value;
            m_materials.append({info.materialKey, baseName, info.fileType, info.text});
            ++added;
            // Signals after each success, so materials appear one by one instead of all at the
            // end.
            rebuild();
            continue;
        }
        ++failed;
        try {
            std::rethrow_exception(probed.error);
        } catch (const core::ApiError& error) {
            core::logError(kTag, QStringLiteral("material convert failed: code=%1, message=%2")
                                     .arg(error.code(), error.message()));
            kit::showAppError(m_page, baseName + QStringLiteral("：") +
                                          core::errorMessageFor(core::QsException::fromApiError(error)));
        } catch (...) {
            core::logError(kTag, QStringLiteral("material convert failed: ") +
                                     core::describeError(std::current_exception()));
            kit::showAppError(m_page, baseName + QStringLiteral(": 材料转换失败"));
        }
    }
    m_materialsBusy = false;
    rebuild();
    // For 3 files with 1 failure the summary says 2 added and 1 failed, as a plain notice; with no
    // failure it is a success notice. If all fail there is no summary, because each failure has
    // already shown its own message.
    if (added > 0) {
        QString summary = QStringLiteral("已添加 %1 个材料").arg(added);
        if (failed > 0) {
            summary += QStringLiteral("（%1 个失败）").arg(failed);
            kit::showAppSnackBar(m_page, summary);
        } else {
            kit::showAppSuccess(m_page, summary);
        }
    }
}

void ImportPageState::addMaterial(const core::PreMeetingMaterialInput& material)
{
    m_materials.append(material);
    rebuild();
}

void ImportPageState::removeMaterial(int index)
{
    if (index >= 0 && index < m_materials.size()) {
        m_materials.removeAt(index);
        rebuild();
    }
}

void ImportPageState::setMaterialsBusy(bool busy)
{
    m_materialsBusy = busy;
    rebuild();
}

void ImportPageState::addParticipant()
{
    m_participantRows.append(core::Participant{});
    rebuild();
}

void ImportPageState::removeParticipant(int index)
{
    if (index >= 0 && index < m_participantRows.size()) {
        m_participantRows.removeAt(index);
        rebuild();
    }
}

// Unlike adding or removing a row, editing a name or a role stores the value without a change
// signal. Indexes outside the list are ignored.
void ImportPageState::setParticipantName(int index, const QString& name)
{
    if (index >= 0 && index < m_participantRows.size()) {
        m_participantRows[index].name = name;
    }
}

void ImportPageState::setParticipantRole(int index, const QString& role)
{
    if (index >= 0 && index < m_participantRows.size()) {
        // An empty role is stored as no role, so later code has one form of "not given" to handle.
        m_participantRows[index].role = role.isEmpty() ? std::nullopt : std::optional<QString>(role);
    }
}

// Text of blanks counts as empty, and a participant row counts only through its name: a row with
// just a role can be discarded without a question.
bool ImportPageState::formFilled() const
{
    if (!m_title.trimmed().isEmpty() || !m_agenda.trimmed().isEmpty() || !m_materials.isEmpty()) {
        return true;
    }
    return std::any_of(m_participantRows.cbegin(), m_participantRows.cend(),
                       [](const core::Participant& row) { return !row.name.trimmed().isEmpty(); });
}

QCoro::Task<void> ImportPageState::abandonImport()
{
    if (m_materialsBusy) {
        kit::showAppSnackBar(m_page, QStringLiteral("材料正在处理中，请稍后再试"));
        co_return;
    }
    if (formFilled()) {
        const QPointer<ImportPageState> self(this);
        kit::ConfirmDialogOptions options;
        options.confirmKey = QStringLiteral("import-cancel-confirm");
        options.cancelLabel = QStringLiteral("取消");
        QCoro::Task<std::optional<bool>> asking =
            kit::showConfirmDialog(m_page, QStringLiteral("清空并返回"),
                                   QStringLiteral("已填写的标题、议程、参会人与已添加的材料将一并清空。"),
                                   QStringLiteral("放弃本次导入？"), std::move(options));
        const std::optional<bool> answer = co_await std::move(asking);
        // Dismissing the dialog gives no value and declining gives false; both differ from true,
        // so both keep the form.
        if (!self || answer != true) {
            co_return;
        }
    }
    m_phase = ImportPhase::idle;
    m_filePath.reset();
    m_fileName.reset();
    m_fileSize.reset();
    m_materials.clear();
    m_participantRows.clear();
    m_title.clear();
    m_agenda.clear();
    rebuild();
}

QList<core::Participant> ImportPageState::collectImportParticipants() const
{
    QList<core::Participant> rows;
    for (const core::Participant& row : m_participantRows) {
        rows.append({row.name, row.role});
    }
    return shared::normalizeParticipants(rows);
}

// Copies the form into the arguments before anything is awaited, so later typing does not alter a
// running start. The id request and the upload start report their own failures inside startImport;
// what is caught here is the remainder, such as an exception from the consent step.
QCoro::Task<void> ImportPageState::confirmAndStart()
{
    if (m_starting || !m_filePath || !m_fileName || !m_fileSize) {
        co_return;
    }
    m_starting = true;
    const QPointer<ImportPageState> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> starting =
            startImport(m_agenda.trimmed(), m_materials, *m_fileName, collectImportParticipants(),
                        *m_filePath, *m_fileSize, m_title.trimmed());
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        reportStartFailure(failure, QStringLiteral("confirmAndStart"));
    }
    // Released on success, refusal and failure alike. After a refusal the phase and the file are
    // unchanged, so the user can press start again.
    m_starting = false;
}

QCoro::Task<void> ImportPageState::startImport(QString agenda, QList<core::PreMeetingMaterialInput> materials,
                                               QString fileName, QList<core::Participant> participants,
                                               QString filePath, qint64 fileSize, QString title)
{
    const QPointer<ImportPageState> self(this);
    const std::shared_ptr<const ConsentGate> gate = platform::providers().read(importConsentGateProvider);
    QCoro::Task<ConsentOutcome> asking = gate && *gate ? (*gate)(m_page) : askSensitiveConsent(m_page);
    const ConsentOutcome consent = co_await std::move(asking);
    // Nothing has been changed up to here, so anything but a granted consent leaves the form as it
    // stood.
    if (!self || consent != ConsentOutcome::granted) {
        co_return;
    }

    const QString materialsText = shared::joinMaterialTexts(materials);
    const qsizetype contextLength = shared::extractableLength(title, agenda, materialsText);
    m_fileName = fileName;
    m_fileSize = fileSize;
    // The upload uses the local copy of the path. With the member cleared, confirmAndStart does
    // nothing until a file is chosen again.
    m_filePath.reset();
    m_phase = ImportPhase::uploading;
    m_progress = 0;
    m_errorText.reset();
    // Must be set before the upload begins: an upload that completes first reads it to decide
    // whether to wait for the terms step.
    m_termsBuilding = true;
    m_uploadCompleted = false;
    m_meetingId.reset();
    m_timedOut = false;
    m_extractable = contextLength >= kMinExtractableLength;
    m_termsSkipped = false;
    // The richest source decides the hint: materials, then the agenda, else the title. The agenda
    // arrives trimmed, so blanks alone do not count as one.
    m_termsHint = !materials.isEmpty() ? QStringLiteral("已结合会议材料，本场人名和术语会识别得更准")
                  : !agenda.isEmpty() ? QStringLiteral("已结合会议议程，本场人名和术语会识别得更准")
                                      : QStringLiteral("已结合会议标题，本场人名和术语会识别得更准");
    rebuild();

    std::shared_ptr<core::ApiPort> port;
    QString meetingId;
    try {
        port = apiPort();
        QCoro::Task<QString> generating = port->generateMeetingId();
        meetingId = co_await std::move(generating);
    } catch (...) {
        if (self) {
            reportStartFailure(std::current_exception(), QStringLiteral("generateMeetingId"));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Stored before the upload is started, because the completion event hands this id to the
    // watchdog and meeting-state events are matched against it.
    m_meetingId = meetingId;

    // Drops the subscription of an earlier import, so that its events do not move the phase of
    // this one.
    m_uploadSubscription.cancel();
    try {
        platform::Stream<core::ImportProgress> progress =
            port->importAudioUpload(filePath, meetingId, title, agenda, participants, materials);
        m_uploadSubscription =
            progress.listen([this](const core::ImportProgress& event) { onImportProgress(event); },
                            [this](std::exception_ptr error) { onImportStreamError(error); });
    } catch (...) {
        reportStartFailure(std::current_exception(), QStringLiteral("importAudioUpload start"));
        co_return;
    }

    // The job gets its own copies of the form and a shared hold on the port, since it runs
    // detached and may outlast the page. The weak pointer is its way back to this state.
    ImportTermsJob job{port,          platform::providers().read(core::configServiceProvider),
                       title,         agenda,
                       materialsText, participants,
                       meetingId,     contextLength};
    platform::detach(kTag, runImportTerms(std::move(job), QPointer<ImportPageState>(this)));
}

void ImportPageState::reportStartFailure(std::exception_ptr error, const QString& operation)
{
    core::logError(kTag, QStringLiteral("%1 failed: %2").arg(operation, core::describeApiError(error)));
    fail(startFailureText(error));
}

void ImportPageState::fail(const QString& errorText)
{
    m_phase = ImportPhase::failed;
    m_errorText = errorText;
    rebuild();
}

void ImportPageState::failTimedOut()
{
    cancelWatchdog();
    m_phase = ImportPhase::failed;
    m_timedOut = true;
    m_errorText = kTimeoutText;
    rebuild();
}

// Uploading and completion move the phase, a failure ends the import, and the material events only
// show a notice when their count is above zero.
void ImportPageState::onImportProgress(const core::ImportProgress& event)
{
    if (const auto* uploading = event.as<core::ImportProgress::Uploading>()) {
        // For example, 3 of 4 bytes give 0.75 and 5 of 4 give 1.0. Zero is tested first because
        // 0.0 / 0.0 is NaN, which clamping does not repair.
        m_phase = ImportPhase::uploading;
        // A count past its total (or a total of zero) never shows outside 0..100 %.
        m_progress = uploading->total == 0
                         ? 0.0
                         : std::clamp(double(uploading->uploaded) / double(uploading->total), 0.0, 1.0);
        rebuild();
    } else if (event.as<core::ImportProgress::UploadCompleted>()) {
        m_uploadCompleted = true;
        // If the terms step is still running, the phase stays at uploading and onTermsStepEnded
        // makes the move; otherwise it happens here. Whichever finishes second starts the
        // transcribing phase.
        if (!m_termsBuilding) {
            m_phase = ImportPhase::transcribing;
        }
        rebuild();
        startTranscribeWatchdog(m_meetingId.value_or(QString()));
    } else if (const auto* failed = event.as<core::ImportProgress::Failed>()) {
        core::logError(kTag, QStringLiteral("upload failed: ") + failed->error);
        cancelWatchdog();
        fail(failed->error.isEmpty() ? kUploadFailedText : failed->error);
    } else if (const auto* skipped = event.as<core::ImportProgress::MaterialsDedupSkipped>()) {
        if (skipped->count > 0) {
            kit::showAppSnackBar(m_page,
                                 QStringLiteral("%1 个材料与已添加内容相同，已跳过").arg(skipped->count));
        }
    } else if (const auto* lost = event.as<core::ImportProgress::MaterialsPersistFailed>()) {
        if (lost->count > 0) {
            kit::showAppError(m_page,
                              QStringLiteral("%1 个材料保存失败，纪要可能缺少相关背景").arg(lost->count));
        }
    } else if (const auto* updated = event.as<core::ImportProgress::MaterialsUpdated>()) {
        if (updated->count > 0) {
            kit::showAppSnackBar(
                m_page,
                QStringLiteral("%1 个材料与已有文件同名但内容不同，已保存最新版本").arg(updated->count));
        }
    }
    // transcribing and completed: the end is taken from the meeting-state stream.
}

void ImportPageState::onImportStreamError(std::exception_ptr error)
{
    if (!core::apiErrorOf(error)) {
        core::logError(kTag, QStringLiteral("upload stream error: ") + core::describeError(error));
    }
    fail(startFailureText(error));
}

void ImportPageState::markTermsSkipped()
{
    m_termsSkipped = true;
    rebuild();
}

// The counterpart of the upload's completion event. If the upload is still running, this clears
// the flag and leaves the phase to that event. If it is done, the watchdog is started afresh,
// replacing the one set at completion.
void ImportPageState::onTermsStepEnded()
{
    m_termsBuilding = false;
    if (m_uploadCompleted) {
        m_phase = ImportPhase::transcribing;
    }
    rebuild();
    if (m_uploadCompleted) {
        startTranscribeWatchdog(m_meetingId.value_or(QString()));
    }
}

// Replaces any earlier watchdog, so one timer exists at a time. The id is captured by value
// because the callback runs long after this call returns. Outside the transcribing phase a timeout
// does nothing, which makes it harmless to start the timer while the terms step is still running.
void ImportPageState::startTranscribeWatchdog(const QString& meetingId)
{
    cancelWatchdog();
    m_watchdog = std::make_unique<platform::AppTimer>();
    QObject::connect(m_watchdog.get(), &platform::AppTimer::timeout, this, [this, meetingId] {
        if (m_phase == ImportPhase::transcribing) {
            platform::detach(kTag, staleCheck(meetingId));
        }
    });
    m_watchdog->start(kTranscribeWatchdogMs, true);
}

QCoro::Task<void> ImportPageState::staleCheck(QString meetingId)
{
    const QPointer<ImportPageState> self(this);
    QCoro::Task<Attempt<QList<core::MeetingSummary>>> listing =
        attempt<QList<core::MeetingSummary>>([] { return apiPort()->listMeetings(); });
    const Attempt<QList<core::MeetingSummary>> listedMeetings = co_await std::move(listing);
    // A failed listing proves nothing about the meeting, so it is logged and the page goes on
    // waiting.
    if (!listedMeetings.ok()) {
        if (self) {
            core::logError(kTag, QStringLiteral("stale check listMeetings failed: ") +
                                     core::describeApiError(listedMeetings.error));
        }
        co_return;
    }
    // The phase is tested again because an ended, aborted or failed import may have been reported
    // while the list was loading.
    if (!self || m_phase != ImportPhase::transcribing) {
        co_return;
    }
    const QList<core::MeetingSummary>& meetings = *listedMeetings.value;
    const auto listed =
        std::find_if(meetings.cbegin(), meetings.cend(),
                     [&](const core::MeetingSummary& meeting) { return meeting.id == meetingId; });
    // A meeting that is missing or no longer importing is not a timeout; its end is left to the
    // meeting-state stream.
    if (listed == meetings.cend() || listed->status != core::MeetingStatus::importing) {
        co_return;
    }
    // Measured from the meeting's recorded start, not from when the page opened, so reopening the
    // page does not extend the wait. Exactly 10,800,000 ms still passes; one more fails.
    if (wallClockMs() - listed->startedAt > kTranscribeTimeoutMs) {
        failTimedOut();
    }
}

// Matches by id and not by phase, so an end is acted on even if it arrives before the resume has
// loaded its list. An aborted event without text gets a general message.
void ImportPageState::onMeetingStateForImport(const core::MeetingStateEvent& event)
{
    const std::optional<QString> listened = listenedMeetingId();
    if (!listened || listened->isEmpty() || event.meetingId != listened) {
        return;
    }
    if (event.status == core::MeetingStateStatus::ended) {
        openPostMeeting(*listened);
    } else if (event.status == core::MeetingStateStatus::aborted) {
        const QString message = event.message.value_or(QString());
        core::logError(kTag, QStringLiteral("transcribe aborted: ") + message);
        cancelWatchdog();
        m_timedOut = false;
        fail(message.isEmpty() ? QStringLiteral("转写失败，请重试") : message);
    }
}

// The location is worked out now and captured alone, so the delayed call reads nothing from a
// state that the navigation is about to replace.
void ImportPageState::openPostMeeting(const QString& meetingId)
{
    const QString location = shell::postMeetingLocation(meetingId);
    // Not from inside the stream's delivery: going replaces the page that owns this state.
    QTimer::singleShot(0, this,
                       [location] { platform::providers().read(platform::routerProvider)->go(location); });
}

// Turns the listed status into a phase: ended opens the result, importing resumes the wait or
// times out, aborted shows a failure. Any other status, a missing meeting or a failed listing
// leaves the page idle.
QCoro::Task<void> ImportPageState::resumeImportingMeeting(QString meetingId)
{
    const QPointer<ImportPageState> self(this);
    QCoro::Task<Attempt<QList<core::MeetingSummary>>> listing =
        attempt<QList<core::MeetingSummary>>([] { return apiPort()->listMeetings(); });
    const Attempt<QList<core::MeetingSummary>> listedMeetings = co_await std::move(listing);
    if (!listedMeetings.ok()) {
        if (self) {
            core::logError(kTag, QStringLiteral("resume listMeetings failed: ") +
                                     core::describeApiError(listedMeetings.error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    const QList<core::MeetingSummary>& meetings = *listedMeetings.value;
    const auto listed =
        std::find_if(meetings.cbegin(), meetings.cend(),
                     [&](const core::MeetingSummary& meeting) { return meeting.id == meetingId; });
    if (listed == meetings.cend()) {
        core::logError(kTag, QStringLiteral("resume meeting not found: ") + meetingId);
        co_return;
    }
    const QString name = listed->title.isEmpty() ? kUntitledImport : listed->title;
    switch (listed->status) {
    case core::MeetingStatus::ended:
        openPostMeeting(meetingId);
        break;
    case core::MeetingStatus::importing:
        m_fileName = name;
        m_meetingId = meetingId;
        // Applies the limit at once rather than waiting for the first watchdog tick: a meeting
        // started 4 hours ago (14,400,000 ms) fails here, while one started 1 hour ago goes on to
        // wait.
        if (wallClockMs() - listed->startedAt > kTranscribeTimeoutMs) {
            m_phase = ImportPhase::failed;
            m_timedOut = true;
            m_errorText = kTimeoutText;
            rebuild();
        } else {
            m_phase = ImportPhase::transcribing;
            // No upload events will arrive for a resumed meeting, so the flag is set by hand to
            // match the transcribing phase.
            m_uploadCompleted = true;
            rebuild();
            startTranscribeWatchdog(meetingId);
        }
        break;
    case core::MeetingStatus::aborted:
        fail(QStringLiteral("转写失败"));
        break;
    default:
        break;
    }
}

// Unlike abandonImport, this keeps title, agenda, materials and participants. The file is
// forgotten, so it has to be chosen again before the next start. The upload subscription is
// cancelled first, so a late event does not pull the page out of idle.
void ImportPageState::resetImport()
{
    m_uploadSubscription.cancel();
    m_phase = ImportPhase::idle;
    m_fileName.reset();
    m_fileSize.reset();
    m_filePath.reset();
    m_progress = 0;
    m_errorText.reset();
    m_termsBuilding = false;
    m_uploadCompleted = false;
    m_meetingId.reset();
    m_timedOut = false;
    rebuild();
}

} // namespace norvale::library
