#include "review/transcript/speakers_panel.h"

#include "core/log/logger.h"
#include "core/services/speaker_service.h"
#include "core/usage/usage_events.h"
#include "kit/app_theme.h"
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

QCoro::Task<> reloadMeetingSpeakers(QString meetingId, std::function<bool()> stillWanted)
{
    speakers().setSpeakers({});
    auto service = platform::providers().read(core::speakerServiceProvider);
    QCoro::Task<core::Result<QList<core::SpeakerRecord>>> reading = service->get(meetingId);
    const core::Result<QList<core::SpeakerRecord>> result = co_await std::move(reading);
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
    if (!co_await std::move(storing)) {
        co_return;
    }
    speakers().updateSpeakerLabel(speakerId, label);
    if (deleting) {
        if (QLineEdit* field = panel->labelField(speakerId)) {
            field->clear();
        }
        co_return;
    }
    if (label) {
        const QList<shared::SpeakerEntry> all =
            shared::selectSpeakers(platform::providers().read(shared::speakersProvider));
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
    const std::optional<QString> label = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    platform::detach(QStringLiteral("speaker"),
                     runLabel(QPointer<SpeakersPanel>(this), m_meetingId, speakerId, label, false));
}

void SpeakersPanel::deleteLabel(qint32 speakerId)
{
    platform::detach(QStringLiteral("speaker"),
                     runLabel(QPointer<SpeakersPanel>(this), m_meetingId, speakerId, std::nullopt, true));
}

QLineEdit* SpeakersPanel::fieldFor(const shared::SpeakerEntry& speaker)
{
    if (QLineEdit* field = m_labelFields.value(speaker.speakerId)) {
        return field;
    }
    auto* field = new QLineEdit(speaker.label.value_or(QString()), this);
    field->hide();
    m_labelFields.insert(speaker.speakerId, field);
    return field;
}

void SpeakersPanel::rebuild(const QList<shared::SpeakerEntry>& speakers)
{
    m_shown = speakers;
    // The fields are ours: take them back before the rows that hold them go.
    for (QLineEdit* field : std::as_const(m_labelFields)) {
        field->hide();
        field->setParent(this);
    }
    delete m_content;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const bool stale = std::any_of(m_labelFields.keyBegin(), m_labelFields.keyEnd(), [&](qint32 id) {
        return std::none_of(speakers.begin(), speakers.end(),
                            [&](const shared::SpeakerEntry& entry) { return entry.speakerId == id; });
    });
    if (stale) {
        QTimer::singleShot(0, this, [this] { shared::dropStaleLabelFields(m_labelFields, m_shown, this); });
    }

    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    if (speakers.isEmpty()) {
        auto* text = kit::createPlainLabel(QStringLiteral("暂无说话人"), theme.font(13), colors.secondaryText,
                                           m_content);
        text->setObjectName(QStringLiteral("speakers-panel-empty"));
        text->setContentsMargins(16, 10, 16, 10);
        column->addWidget(text);
        column->addStretch(1);
        return;
    }
    shared::addSpeakersListHeader(column, m_content,
                                  {.title = QStringLiteral("说话人标注"),
                                   .titleSize = 14,
                                   .titleWeight = QFont::Medium,
                                   .margins = QMargins(16, 10, 16, 8),
                                   .spacing = 2});

    auto* scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 2, 0, 2);
    rowsLayout->setSpacing(0);
    for (const shared::SpeakerEntry& speaker : speakers) {
        const qint32 id = speaker.speakerId;
        QPointer<SpeakersPanel> self(this);
        QLineEdit* field = fieldFor(speaker);
        rowsLayout->addWidget(new shared::SpeakerLabelEditor(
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
            rows));
    }
    scroll->setWidget(rows);
    scroll->setFixedHeight(std::min(kListMaxHeight, rows->sizeHint().height() + 2));
    kit::applySlimScrollBar(scroll);
    column->addWidget(scroll);
    column->addStretch(1);
}

} // namespace norvale::review
