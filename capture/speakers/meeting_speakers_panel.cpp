/*
 * Shows the current meeting's speakers as rows in which each can be labelled, or a short text when
 * there is no meeting or no speaker yet. A change in shared::speakersProvider reaches rebuild,
 * which picks the visible part and hands the list to m_rows; the rows themselves come from
 * createRow. Saving or deleting in a row runs saveLabel, which stores the label first and then
 * updates that same provider. m_labelFields keeps one text field per speaker id independently of
 * the rows, so typed text does not depend on a row's lifetime.
 */
#include "capture/speakers/meeting_speakers_panel.h"

#include "kit/app_theme.h"
#include "platform/async/detach.h"
#include "shared/speakers/speaker_label_editor.h"
#include "shared/speakers/speakers_list_header.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace norvale::capture {

namespace {

// Takes its arguments by value: they live in the coroutine's frame and must outlast the suspension
// at co_await.
QCoro::Task<void> saveLabel(QPointer<MeetingSpeakersPanel> panel, QString meetingId, qint32 speakerId,
                            std::optional<QString> label, bool deleting)
{
    QCoro::Task<bool> storing = shared::storeSpeakerLabel(panel.data(), meetingId, speakerId, label);
    // When storing reports false, provider and field stay as they were, so the typed text is still
    // there.
    if (!co_await std::move(storing)) {
        co_return;
    }
    if (deleting) {
        panel->clearSpeakerLabel(speakerId);
    } else {
        platform::providers().notifier(shared::speakersProvider).updateSpeakerLabel(speakerId, label);
    }
}

} // namespace

MeetingSpeakersPanel::MeetingSpeakersPanel(std::optional<QString> meetingId, QWidget* parent)
    : QWidget(parent), m_meetingId(std::move(meetingId))
{
    setObjectName(QStringLiteral("meeting-speakers-panel"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kit::appColorsOf(parent).sidePanelBackground);
    setPalette(palette);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Must precede rebuild, which sets the visibility of the widgets made here and needs m_rows
    // attached to its layout.
    build();
    m_speakers =
        platform::providers().watch(shared::speakersProvider, [this](const shared::SpeakersViewState& state) {
            rebuild(shared::selectSpeakers(state));
        });
    // Fills the panel from the state as it stands, without waiting for the next change.
    rebuild(shared::selectSpeakers(platform::providers().read(shared::speakersProvider)));
}

MeetingSpeakersPanel::~MeetingSpeakersPanel() = default;

void MeetingSpeakersPanel::setMeetingId(std::optional<QString> meetingId)
{
    if (meetingId == m_meetingId) {
        return;
    }
    m_meetingId = std::move(meetingId);
    // Speaker ids are plain numbers that can recur in another meeting. If the fields were kept,
    // text typed for speaker 1 would turn up beside the new meeting's speaker 1.
    m_rows.clear();
    for (QLineEdit* field : std::as_const(m_labelFields)) {
        field->deleteLater();
        // Takes the field out of the panel and hides it at once; the deletion itself waits for the
        // event loop.
        field->setParent(nullptr);
    }
    m_labelFields.clear();
    rebuild(shared::selectSpeakers(platform::providers().read(shared::speakersProvider)));
}

void MeetingSpeakersPanel::clearSpeakerLabel(qint32 speakerId)
{
    platform::providers().notifier(shared::speakersProvider).updateSpeakerLabel(speakerId, std::nullopt);
    // The kept field may still hold the deleted label, which would otherwise reappear as typed
    // text in the unlabelled row.
    if (QLineEdit* field = m_labelFields.value(speakerId)) {
        field->clear();
    }
}

QLineEdit* MeetingSpeakersPanel::fieldFor(const shared::SpeakerEntry& speaker)
{
    // A known field is returned untouched, even if the speaker's label has changed since, so a
    // reload cannot overwrite typing.
    if (QLineEdit* field = m_labelFields.value(speaker.speakerId)) {
        return field;
    }
    auto* field = new QLineEdit(speaker.label.value_or(QString()), this);
    field->hide();
    m_labelFields.insert(speaker.speakerId, field);
    return field;
}

void MeetingSpeakersPanel::build()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    m_placeholder = kit::createPlainLabel(QStringLiteral("开始会议后显示说话人"), theme.font(13),
                                          colors.secondaryText, m_content);
    m_placeholder->setObjectName(QStringLiteral("meeting-sidebar-placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    // Placeholder, empty text and list all sit in this layout with the same stretch; rebuild shows
    // exactly one of them, which then fills the panel.
    m_layout->addWidget(m_placeholder, 1);

    m_empty = new QWidget(m_content);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto* emptyText = kit::createPlainLabel(QStringLiteral("检测到说话人后将出现在这里"), theme.font(13),
                                            colors.secondaryText, m_empty);
    emptyText->setObjectName(QStringLiteral("meeting-sidebar-empty"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_layout->addWidget(m_empty, 1);

    m_list = new QWidget(m_content);
    auto* listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_hint = shared::addSpeakersListHeader(listColumn, m_list,
                                           {.title = QStringLiteral("说话人"),
                                            .titleSize = 16,
                                            .titleWeight = QFont::DemiBold,
                                            .margins = QMargins(16, 14, 16, 10),
                                            .spacing = 4});
    m_hint->setObjectName(QStringLiteral("meeting-speakers-hint"));
    auto* scroll = new QScrollArea(m_list);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::applySlimScrollBar(scroll);
    scroll->setWidgetResizable(true);
    // A row is as wide as the column: a long name is cut in its row, never scrolled sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 4, 0, 4);
    rowsLayout->setSpacing(0);
    // Takes up the spare height, so a short list is not spread over the whole column.
    rowsLayout->addStretch(1);
    m_rows.attach(rowsLayout);
    scroll->setWidget(rows);
    listColumn->addWidget(scroll, 1);
    m_layout->addWidget(m_list, 1);
}

shared::SpeakerLabelEditor* MeetingSpeakersPanel::createRow(const shared::SpeakerEntry& speaker)
{
    const qint32 id = speaker.speakerId;
    QPointer<MeetingSpeakersPanel> self(this);
    auto onSave = [self, id] {
        // Meeting and field are looked up when saving, not captured with the row, because both can
        // change while the row exists.
        if (!self || !self->m_meetingId) {
            return;
        }
        QLineEdit* field = self->m_labelFields.value(id);
        if (!field) {
            return;
        }
        const QString trimmed = field->text().trimmed();
        // " 小明 " is stored as "小明"; blank text becomes no label, not an empty one.
        const std::optional<QString> label =
            trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        platform::detach(QStringLiteral("speaker_label"),
                         saveLabel(self, *self->m_meetingId, id, label, false));
    };
    auto onDelete = [self, id] {
        if (!self || !self->m_meetingId) {
            return;
        }
        platform::detach(QStringLiteral("speaker_label"),
                         saveLabel(self, *self->m_meetingId, id, std::nullopt, true));
    };
    QLineEdit* field = fieldFor(speaker); // kept while labelled, for when the label goes
    return new shared::SpeakerLabelEditor(speaker, speaker.isLabelled() ? nullptr : field, onSave, onDelete,
                                          m_rows.layout()->parentWidget());
}

void MeetingSpeakersPanel::rebuild(const QList<shared::SpeakerEntry>& speakers)
{
    // Stored before anything else because the delayed cleanup compares against the newest list,
    // not the one that scheduled it.
    m_shown = speakers;
    bool stale = false;
    for (auto it = m_labelFields.cbegin(); it != m_labelFields.cend(); ++it) {
        // With fields for 1, 2 and 3 and speakers 1 and 3, field 2 is stale.
        stale = stale ||
                std::none_of(speakers.begin(), speakers.end(),
                             [&](const shared::SpeakerEntry& entry) { return entry.speakerId == it.key(); });
    }
    if (stale) {
        // Runs from the event loop, after this call has updated the rows; with the panel as
        // context, it is dropped if the panel is destroyed first.
        QTimer::singleShot(0, this, [this] { shared::dropStaleLabelFields(m_labelFields, m_shown, this); });
    }
    m_placeholder->setVisible(!m_meetingId);
    m_empty->setVisible(m_meetingId && speakers.isEmpty());
    m_list->setVisible(m_meetingId && !speakers.isEmpty());
    // A single speaker gets no hint; it appears from two upwards.
    m_hint->setVisible(speakers.size() >= 2);
    if (!m_meetingId) {
        return;
    }

    m_rows.show(speakers);
}

} // namespace norvale::capture
