#include "capture/speakers/meeting_speakers_panel.h"

#include "capture/speakers/speaker_label_editor.h"
#include "kit/app_theme.h"
#include "platform/async/detach.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace norvale::capture {

namespace {

QCoro::Task<void> saveLabel(QPointer<MeetingSpeakersPanel> panel, QString meetingId, qint32 speakerId,
                            std::optional<QString> label, bool deleting)
{
    QCoro::Task<bool> storing = storeSpeakerLabel(panel.data(), meetingId, speakerId, label);
    if (!co_await std::move(storing)) {
        co_return;
    }
    if (deleting) {
        panel->clearSpeakerLabel(speakerId);
    } else {
        platform::providers().notifier(speakersProvider).updateSpeakerLabel(speakerId, label);
    }
}

} // namespace

MeetingSpeakersPanel::MeetingSpeakersPanel(std::optional<QString> meetingId, QWidget* parent)
    : QWidget(parent), m_meetingId(std::move(meetingId))
{
    setObjectName(QStringLiteral("meeting-speakers-panel"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, shell::appColorsOf(parent).sidePanelBackground);
    setPalette(palette);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_speakers = platform::providers().watch(
        speakersProvider, [this](const SpeakersViewState& state) { rebuild(selectSpeakers(state)); });
    rebuild(selectSpeakers(platform::providers().read(speakersProvider)));
}

MeetingSpeakersPanel::~MeetingSpeakersPanel() = default;

void MeetingSpeakersPanel::setMeetingId(std::optional<QString> meetingId)
{
    if (meetingId == m_meetingId) {
        return;
    }
    m_meetingId = std::move(meetingId);
    for (QLineEdit* field : std::as_const(m_labelFields)) {
        field->deleteLater();
        field->setParent(nullptr);
    }
    m_labelFields.clear();
    rebuild(selectSpeakers(platform::providers().read(speakersProvider)));
}

void MeetingSpeakersPanel::clearSpeakerLabel(qint32 speakerId)
{
    platform::providers().notifier(speakersProvider).updateSpeakerLabel(speakerId, std::nullopt);
    if (QLineEdit* field = m_labelFields.value(speakerId)) {
        field->clear();
    }
}

QLineEdit* MeetingSpeakersPanel::fieldFor(const SpeakerEntry& speaker)
{
    if (QLineEdit* field = m_labelFields.value(speaker.speakerId)) {
        return field;
    }
    auto* field = new QLineEdit(speaker.label.value_or(QString()), this);
    field->hide();
    m_labelFields.insert(speaker.speakerId, field);
    return field;
}

void MeetingSpeakersPanel::rebuild(const QList<SpeakerEntry>& speakers)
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
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    const shell::AppTheme& theme = shell::appThemeOf(this);
    const shell::AppColors& colors = shell::appColorsOf(this);
    bool stale = false;
    for (auto it = m_labelFields.cbegin(); it != m_labelFields.cend(); ++it) {
        stale = stale || std::none_of(speakers.begin(), speakers.end(),
                                      [&](const SpeakerEntry& entry) { return entry.speakerId == it.key(); });
    }
    if (stale) {
        QTimer::singleShot(0, this, [this] { dropStaleLabelFields(m_labelFields, m_shown, this); });
    }

    if (!m_meetingId) {
        auto* text = shell::createPlainLabel(QStringLiteral("开始会议后显示说话人"), theme.font(13),
                                             colors.secondaryText, m_content);
        text->setObjectName(QStringLiteral("meeting-sidebar-placeholder"));
        text->setAlignment(Qt::AlignCenter);
        m_layout->addWidget(text, 1);
        return;
    }
    if (speakers.isEmpty()) {
        m_layout->addStretch(1);
        auto* text = shell::createPlainLabel(QStringLiteral("检测到说话人后将出现在这里"), theme.font(13),
                                             colors.secondaryText, m_content);
        text->setObjectName(QStringLiteral("meeting-sidebar-empty"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        m_layout->addWidget(text);
        m_layout->addStretch(1);
        return;
    }
    auto* header = new QWidget(m_content);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 14, 16, 10);
    headerColumn->setSpacing(4);
    headerColumn->addWidget(shell::createPlainLabel(QStringLiteral("说话人"), theme.font(16, QFont::DemiBold),
                                                    colors.primaryText, header));
    if (speakers.size() >= 2) {
        auto* hint =
            shell::createPlainLabel(QStringLiteral("输入常用称呼标注（会上通常这样称呼），如：小明、王总"),
                                    theme.font(12), colors.secondaryText, header);
        hint->setObjectName(QStringLiteral("meeting-speakers-hint"));
        hint->setWordWrap(true);
        headerColumn->addWidget(hint);
    }
    m_layout->addWidget(header);
    auto* divider = new QFrame(m_content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(shell::cssColor(colors.border)));
    m_layout->addWidget(divider);

    auto* scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 4, 0, 4);
    rowsLayout->setSpacing(0);
    for (const SpeakerEntry& speaker : speakers) {
        const qint32 id = speaker.speakerId;
        QPointer<MeetingSpeakersPanel> self(this);
        auto onSave = [self, id] {
            if (!self || !self->m_meetingId) {
                return;
            }
            QLineEdit* field = self->m_labelFields.value(id);
            if (!field) {
                return;
            }
            const QString trimmed = field->text().trimmed();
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
        QLineEdit* field = speaker.isLabelled() ? nullptr : fieldFor(speaker);
        if (speaker.isLabelled()) {
            fieldFor(speaker); // kept for when the label goes
        }
        rowsLayout->addWidget(new SpeakerLabelEditor(speaker, field, onSave, onDelete, rows));
    }
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    m_layout->addWidget(scroll, 1);
}

} // namespace norvale::capture
