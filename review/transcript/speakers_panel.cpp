/*
 * Lists the speakers of one meeting and sends typed names to storage. A reload empties the shared
 * speakers state, awaits the speaker service and fills the state again; the panel watches that
 * state and rebuilds its rows from it. Saving and deleting both run through one detached coroutine
 * that stores first and updates the shared state after success, so the rows change through the
 * same watch. Name fields belong to the panel and outlive the rows that show them. Detached work
 * holds the panel through a guarded pointer, because it may finish after the panel is gone.
 */
#include "review/transcript/speakers_panel.h"

#include "core/log/logger.h"
#include "core/services/speaker_service.h"
#include "core/usage/usage_events.h"
#include "kit/app_theme.h"
#include "kit/tab_turn.h"
#include "platform/async/detach.h"
#include "platform/ffi/wire_enum.h"
#include "review/transcript/transcript_text.h"
#include "shared/speakers/speaker_label_editor.h"
#include "shared/speakers/speakers_list_header.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::review {

namespace {

const QString kSpeakerTag = QStringLiteral("speaker");
constexpr int kListMaxHeight = 176;

shared::SpeakersController& speakers()
{
    return platform::providers().notifier(shared::speakersProvider);
}

} // namespace

// Takes its arguments by value: the task is detached, so the caller's own variables can be gone by
// the time the read finishes.
QCoro::Task<> reloadMeetingSpeakers(QString meetingId, std::function<bool()> stillWanted)
{
    // Emptied before the first suspension, so that speakers of an earlier meeting do not stay on
    // screen while the read runs.
    speakers().setSpeakers({});
    auto service = platform::providers().read(core::speakerServiceProvider);
    QCoro::Task<core::Result<QList<core::SpeakerRecord>>> reading = service->get(meetingId);
    const core::Result<QList<core::SpeakerRecord>> result = co_await std::move(reading);
    // Asked before the error is looked at, so a reload nobody wants any more neither logs nor
    // touches the shared state.
    if (!stillWanted()) {
        co_return;
    }
    if (result.isErr()) {
        core::logWarn(kSpeakerTag,
                      QStringLiteral("postmeeting load speakers failed: ") +
                          platform::toText(result.error().code()),
                      result.error().toText());
        co_return;
    }
    QList<shared::SpeakerEntry> entries;
    for (const core::SpeakerRecord& record : result.value()) {
        entries << shared::toSpeakerEntry(record);
    }
    speakers().setSpeakers(std::move(entries));
}

namespace {

QCoro::Task<> runLabel(QPointer<SpeakersPanel> panel, QString meetingId, qint32 speakerId,
                       std::optional<QString> label, bool deleting)
{
    QCoro::Task<bool> storing = shared::storeSpeakerLabel(panel.data(), meetingId, speakerId, label);
    // On false the shared state and the field stay as they were, so the typed text is still there
    // for another try.
    if (!co_await std::move(storing)) {
        co_return;
    }
    speakers().updateSpeakerLabel(speakerId, label);
    if (deleting) {
        if (QLineEdit* field = panel->labelField(speakerId)) {
            // The field was kept while the speaker had a name and may still hold it; without this
            // the row would offer the deleted name again.
            field->clear();
        }
        co_return;
    }
    // A blank field saved through saveLabel arrives here without a label: the name is cleared, but
    // no event is sent.
    if (label) {
        const QList<shared::SpeakerEntry> all =
            shared::selectSpeakers(platform::providers().read(shared::speakersProvider));
        // Counted after the state took the new name, so that name is included. Blank labels do not
        // count: with "Ann", "Bo" and " " the result is 2, which is then sent as a bucket.
        const qsizetype labelled =
            std::count_if(all.begin(), all.end(), [](const shared::SpeakerEntry& entry) {
                return entry.label && !entry.label->trimmed().isEmpty();
            });
        core::trackEventProps(QStringLiteral("speaker_labeled"),
                              {{QStringLiteral("sp_cnt"), speakerCountBucket(labelled)}});
    }
}

} // namespace

SpeakersPanel::SpeakersPanel(QString meetingId, QWidget* parent)
    : QWidget(parent), m_meetingId(std::move(meetingId))
{
    setObjectName(QStringLiteral("speakers-panel"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_speakers =
        platform::providers().watch(shared::speakersProvider, [this](const shared::SpeakersViewState& state) {
            rebuild(shared::selectSpeakers(state));
        });
    rebuild(shared::selectSpeakers(platform::providers().read(shared::speakersProvider)));
    // Put off to the next turn of the event loop, so the reload does not empty the shared state
    // while the panel and its owner are still being built. A panel destroyed before then cancels
    // the call.
    QTimer::singleShot(0, this, [this] { reloadSpeakers(); });
}

SpeakersPanel::~SpeakersPanel() = default;

void SpeakersPanel::reloadSpeakers()
{
    QPointer<SpeakersPanel> panel(this);
    platform::detach(QStringLiteral("speaker"),
                     reloadMeetingSpeakers(m_meetingId, [panel] { return !panel.isNull(); }));
}

void SpeakersPanel::saveLabel(qint32 speakerId)
{
    QLineEdit* field = m_labelFields.value(speakerId);
    if (field == nullptr) {
        return;
    }
    const QString trimmed = field->text().trimmed();
    // "  Ann " is stored as "Ann"; three spaces become no label, which clears the stored name.
    const std::optional<QString> label = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    platform::detach(QStringLiteral("speaker"),
                     runLabel(QPointer<SpeakersPanel>(this), m_meetingId, speakerId, label, false));
}

void SpeakersPanel::deleteLabel(qint32 speakerId)
{
    platform::detach(QStringLiteral("speaker"),
                     runLabel(QPointer<SpeakersPanel>(this), m_meetingId, speakerId, std::nullopt, true));
}

// A field that exists is returned untouched, even when the stored label has changed since, so text
// being typed is not overwritten. The label fills a field just once, when it is made.
QLineEdit* SpeakersPanel::fieldFor(const shared::SpeakerEntry& speaker)
{
    if (QLineEdit* field = m_labelFields.value(speaker.speakerId)) {
        return field;
    }
    auto* field = new QLineEdit(speaker.label.value_or(QString()), this);
    // As a child of the panel it would otherwise show up at the panel's corner whenever no row
    // holds it.
    field->hide();
    m_labelFields.insert(speaker.speakerId, field);
    return field;
}

// Runs once, from the first rebuild, and relies on the vertical layout the constructor installed.
void SpeakersPanel::build()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    m_empty = kit::createPlainLabel(QStringLiteral("暂无说话人"), theme.font(13), colors.secondaryText, this);
    m_empty->setObjectName(QStringLiteral("speakers-panel-empty"));
    m_empty->setContentsMargins(16, 10, 16, 10);
    column->addWidget(m_empty);

    m_list = new QWidget(this);
    auto* listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    shared::addSpeakersListHeader(listColumn, m_list,
                                  {.title = QStringLiteral("说话人标注"),
                                   .titleSize = 14,
                                   .titleWeight = QFont::Medium,
                                   .margins = QMargins(16, 10, 16, 8),
                                   .spacing = 2});
    m_scroll = new QScrollArea(m_list);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(m_scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 2, 0, 2);
    rowsLayout->setSpacing(0);
    // Must come before the first show: createRow takes the parent of new rows from this layout.
    m_rows.attach(rowsLayout);
    m_scroll->setWidget(rows);
    kit::applySlimScrollBar(m_scroll);
    listColumn->addWidget(m_scroll);
    column->addWidget(m_list);
    column->addStretch(1);
}

shared::SpeakerLabelEditor* SpeakersPanel::createRow(const shared::SpeakerEntry& speaker)
{
    const qint32 id = speaker.speakerId;
    QPointer<SpeakersPanel> self(this);
    QLineEdit* field = fieldFor(speaker); // kept while labelled, for when the label goes
    // The callbacks carry the speaker's index and not the entry, so saving reads whatever the
    // field holds at that moment.
    return new shared::SpeakerLabelEditor(
        speaker, speaker.isLabelled() ? nullptr : field,
        [self, id] {
            if (self) {
                self->saveLabel(id);
            }
        },
        [self, id] {
            if (self) {
                self->deleteLabel(id);
            }
        },
        m_rows.layout()->parentWidget());
}

void SpeakersPanel::rebuild(const QList<shared::SpeakerEntry>& speakers)
{
    // Stored first because the deferred cleanup below reads it when it runs, and so works from the
    // newest list instead of the one that queued it.
    m_shown = speakers;
    const auto listed = [&](qint32 id) {
        return std::any_of(speakers.begin(), speakers.end(),
                           [&](const shared::SpeakerEntry& entry) { return entry.speakerId == id; });
    };
    // True when a field's speaker is no longer listed: fields for 0, 1 and 2 against a list of 0
    // and 2 queue a cleanup because of 1. Without fields nothing is queued.
    if (!std::all_of(m_labelFields.keyBegin(), m_labelFields.keyEnd(), listed)) {
        QTimer::singleShot(0, this, [this] { shared::dropStaleLabelFields(m_labelFields, m_shown, this); });
    }
    if (m_empty == nullptr) {
        build();
    }
    m_empty->setVisible(speakers.isEmpty());
    m_list->setVisible(!speakers.isEmpty());

    m_rows.show(speakers);
    // The area is as tall as its rows up to the cap: a hint of 100 gives 102, a hint of 300 gives
    // 176 and the rows scroll.
    m_scroll->setFixedHeight(std::min(kListMaxHeight, m_rows.layout()->sizeHint().height() + 2));
    // The name fields come with the speakers, after the rows below them were made: Tab reaches them
    // first, above the rows.
    kit::takeTurnWhereHeld(this);
}

} // namespace norvale::review
