/*
 * Shows the listed meeting's title and date and offers rename, share, export, the drawer toggles
 * and the ways to other pages. The page's inputs, the drawer state, the header's own loading flag
 * and the meetings list all feed rebuild, which looks the meeting up again and refreshes the
 * widgets. shareDisabled, exportDisabled and renameShown decide both what rebuild offers and
 * whether a click handler goes on. Share and export run as detached tasks that may outlast the
 * header, so their hooks reach it through a QPointer.
 */
#include "review/postmeeting/post_meeting_header.h"

#include "core/utils/format.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "review/postmeeting/meeting_date_label.h"
#include "review/postmeeting/meeting_title.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shared/meetings/rename_meeting.h"
#include "shell/navigation/app_locations.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

constexpr int kHeight = 52;

// Starts from the widget's own font, so the family is kept and only size and weight are replaced.
QFont pixelFont(const QWidget* widget, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 18);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kit::appColorsOf(parent).border.name()));
    return line;
}

QToolButton* barButton(const QString& key, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(label);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setMinimumHeight(32);
    return button;
}

// Colours for the given state are written into the icon and the style sheet, so a change of
// selection takes another call; rebuild makes it for the two toggles. A selected button keeps the
// same background under the pointer.
void styleBarButton(QToolButton* button, kit::AppIcon icon, bool selected)
{
    const kit::AppColors& colors = kit::appColorsOf(button);
    const QColor foreground = selected ? colors.infoText : colors.secondaryText;
    button->setIcon(kit::appIcon(icon, foreground, 16));
    button->setProperty("selected", selected);
    // darker(130) divides the colour's brightness by 1.3, so a disabled label is a little darker
    // than the border.
    button->setStyleSheet(
        QStringLiteral(
            "QToolButton { color: %1; background: %2; border: none; border-radius: 8px; padding: 0 10px; "
            "font-size: 13px; }"
            "QToolButton:hover { background: %3; }"
            "QToolButton:disabled { color: %4; }")
            .arg(foreground.name(), selected ? colors.infoBackground.name() : QStringLiteral("transparent"),
                 selected ? colors.infoBackground.name() : colors.subtleSurface.name(),
                 colors.border.darker(130).name()));
}

// A one-line label that asks for the room of its whole text and shows as much of it as fits,
// cut with an ellipsis; text() stays the whole text.
class ElidingLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }
    // The small minimum lets the layout squeeze the label to 40 pixels; QLabel's own hint for a
    // one-line text would hold out for the full width.
    QSize minimumSizeHint() const override { return {40, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

void go(const QString& location)
{
    platform::providers().read(platform::routerProvider)->go(location);
}

} // namespace

PostMeetingHeader::PostMeetingHeader(const QString& meetingId, QWidget* parent)
    : QWidget(parent), m_meetingId(meetingId)
{
    setObjectName(QStringLiteral("postmeeting-header"));
    setFixedHeight(kHeight);
    const kit::AppColors& colors = kit::appColorsOf(this);

    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row off the line paintEvent draws there.
    row->setContentsMargins(12, 0, 12, 1);
    row->setSpacing(6);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("postmeeting-meetings"));
    m_back->setToolTip(QStringLiteral("会议记录"));
    m_back->setAccessibleName(QStringLiteral("返回会议记录"));
    m_back->setIcon(kit::appIcon(kit::AppIcon::chevronLeft, colors.primaryText, 22));
    m_back->setIconSize(QSize(22, 22));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QToolButton::clicked, this,
            [] { platform::providers().read(platform::routerProvider)->goBack(shell::locations::meetings); });
    row->addWidget(m_back);

    // Stands in for the title column: rebuild shows one of the two, depending on whether the
    // meeting is listed.
    m_untitled = new QLabel(QStringLiteral("会议纪要"), this);
    m_untitled->setObjectName(QStringLiteral("postmeeting-untitled"));
    m_untitled->setTextFormat(Qt::PlainText);
    m_untitled->setFont(pixelFont(this, 15, QFont::DemiBold));
    row->addWidget(m_untitled);

    m_titleColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_titleColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(2);
    m_title = new ElidingLabel(m_titleColumn);
    m_title->setObjectName(QStringLiteral("postmeeting-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(pixelFont(this, 15, QFont::DemiBold));
    // Maximum stops the label from growing past its text, so the rename button stays right beside
    // it and the stretch after them takes the spare room.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    titleRow->addWidget(m_title);
    m_rename = new QToolButton(m_titleColumn);
    m_rename->setObjectName(QStringLiteral("postmeeting-rename"));
    m_rename->setToolTip(QStringLiteral("重命名"));
    m_rename->setAccessibleName(QStringLiteral("重命名"));
    m_rename->setFixedSize(26, 26);
    m_rename->setIcon(kit::appIcon(kit::AppIcon::edit, colors.secondaryText, 14));
    m_rename->setIconSize(QSize(14, 14));
    m_rename->setAutoRaise(true);
    m_rename->setCursor(Qt::PointingHandCursor);
    connect(m_rename, &QToolButton::clicked, this, &PostMeetingHeader::onRename);
    titleRow->addWidget(m_rename);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    m_date = new QLabel(m_titleColumn);
    m_date->setObjectName(QStringLiteral("postmeeting-date"));
    m_date->setTextFormat(Qt::PlainText);
    m_date->setFont(pixelFont(this, 12));
    m_date->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
    column->addWidget(m_date);
    row->addWidget(m_titleColumn, 1);
    // With the title column visible, its stretch of 1 takes the free width and this spacer gets
    // none; with the column hidden, the spacer takes it and keeps the buttons at the right edge.
    row->addStretch(0);

    m_transcriptToggle =
        barButton(QStringLiteral("postmeeting-transcript-toggle"), QStringLiteral("转写"), this);
    connect(m_transcriptToggle, &QToolButton::clicked, this, &PostMeetingHeader::transcriptToggled);
    row->addWidget(m_transcriptToggle);
    m_qaToggle = barButton(QStringLiteral("postmeeting-qa-toggle"), QStringLiteral("问答"), this);
    connect(m_qaToggle, &QToolButton::clicked, this, &PostMeetingHeader::questionsToggled);
    row->addWidget(m_qaToggle);
    row->addWidget(divider(this));
    m_export = barButton(QStringLiteral("postmeeting-export"), QStringLiteral("导出"), this);
    styleBarButton(m_export, kit::AppIcon::download, false);
    connect(m_export, &QToolButton::clicked, this, &PostMeetingHeader::onExport);
    row->addWidget(m_export);
    m_share = barButton(QStringLiteral("postmeeting-share"), QStringLiteral("分享"), this);
    styleBarButton(m_share, kit::AppIcon::share, false);
    connect(m_share, &QToolButton::clicked, this, &PostMeetingHeader::onShare);
    row->addWidget(m_share);
    row->addWidget(divider(this));
    m_newMeeting = barButton(QStringLiteral("postmeeting-new-meeting"), QStringLiteral("新会议"), this);
    // Right-to-left layout puts the icon after the text.
    m_newMeeting->setLayoutDirection(Qt::RightToLeft);
    styleBarButton(m_newMeeting, kit::AppIcon::arrowForward, false);
    connect(m_newMeeting, &QToolButton::clicked, this, [] { go(shell::locations::preMeeting); });
    row->addWidget(m_newMeeting);

    // The callback ignores the state passed in, as rebuild reads the list itself. The direct call
    // below fills the header for the first time, whatever the watch reports.
    m_watch = platform::providers().watch(shared::meetingsListProvider,
                                          [this](const shared::MeetingsListState&) { rebuild(); });
    rebuild();
}

// Equal inputs cause no work and no signal. inputsChanged goes out after the values are stored, so
// a listener connected by watchEnablement reads the new ones.
void PostMeetingHeader::setInputs(const PostMeetingHeaderInputs& inputs)
{
    if (inputs == m_inputs) {
        return;
    }
    m_inputs = inputs;
    rebuild();
    Q_EMIT inputsChanged();
}

// A flow copies the hooks when it starts, so new hooks apply from the next click.
void PostMeetingHeader::setHooks(PostMeetingHeaderHooks hooks)
{
    m_hooks = std::move(hooks);
}

bool PostMeetingHeader::shareDisabled() const
{
    return m_inputs.busy || m_ownLoading || !m_inputs.hasNote;
}

// Looser than sharing: a meeting with transcript segments but no note can be exported, though not
// shared.
bool PostMeetingHeader::exportDisabled() const
{
    return m_inputs.busy || m_ownLoading || !(m_inputs.minutesPresent || m_inputs.hasTranscriptSegments);
}

// Building on shareDisabled also hides the button while busy, loading or without a note. A true
// result guarantees that m_meeting has a value, which onRename relies on.
bool PostMeetingHeader::renameShown() const
{
    return m_meeting.has_value() && !shareDisabled();
}

// Numbers other than 1 and 2 count as 0, so going from 0 to 7, say, changes nothing and skips the
// rebuild.
void PostMeetingHeader::setDrawerState(int tab)
{
    const int next = tab == 1 || tab == 2 ? tab : 0;
    if (next == m_drawerTab) {
        return;
    }
    m_drawerTab = next;
    rebuild();
}

void PostMeetingHeader::rebuild()
{
    // The lookup comes first because renameShown, the date and updateTitle all read m_meeting. A
    // meeting that has left the list turns the header back to its fixed title.
    m_meeting = listedMeeting(m_meetingId);
    m_untitled->setVisible(!m_meeting);
    m_titleColumn->setVisible(m_meeting.has_value());
    m_rename->setVisible(renameShown());
    if (m_meeting) {
        m_date->setText(formatMeetingDateLabel(m_meeting->startedAt));
    }
    updateTitle();

    m_transcriptToggle->setVisible(m_inputs.hasNote);
    const bool transcriptSelected = drawerOpen() && !drawerTab();
    const bool qaSelected = drawerOpen() && drawerTab();
    styleBarButton(m_transcriptToggle,
                   transcriptSelected ? kit::AppIcon::document : kit::AppIcon::documentOutline,
                   transcriptSelected);
    styleBarButton(m_qaToggle, qaSelected ? kit::AppIcon::chat : kit::AppIcon::chatOutline, qaSelected);
    m_export->setEnabled(!exportDisabled());
    m_share->setEnabled(!shareDisabled());
}

void PostMeetingHeader::updateTitle()
{
    if (!m_meeting) {
        return;
    }
    m_title->setText(core::oneLineText(m_meeting->title));
    m_title->updateGeometry();
    // A label 120 pixels wide whose text asks for 300 gets the whole title as its tooltip; one
    // with enough room gets an empty string, which removes it.
    const bool cut = m_title->width() < m_title->sizeHint().width();
    m_title->setToolTip(cut ? m_meeting->title : QString());
}

void PostMeetingHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTitle();
}

void PostMeetingHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), kit::appColorsOf(this).border);
}

// Works beside m_inputs.busy: either flag alone disables share and export. It is set through the
// wrapper flowHooks builds.
void PostMeetingHeader::setOwnLoading(bool loading)
{
    if (loading == m_ownLoading) {
        return;
    }
    m_ownLoading = loading;
    rebuild();
}

// Hands a flow the page's hooks with setLoading wrapped, so that page and header both learn of the
// loading. The page's hook is captured by value and called even when the header is gone; the
// header's flag is set only while it exists.
PostMeetingHeaderHooks PostMeetingHeader::flowHooks()
{
    PostMeetingHeaderHooks hooks = m_hooks;
    const QPointer<PostMeetingHeader> self(this);
    hooks.setLoading = [self, pageHook = m_hooks.setLoading](bool loading) {
        if (pageHook) {
            pageHook(loading);
        }
        if (self) {
            self->setOwnLoading(loading);
        }
    };
    return hooks;
}

void PostMeetingHeader::onRename()
{
    if (!renameShown()) {
        return;
    }
    platform::detach(QStringLiteral("postmeeting_rename"),
                     shared::promptRenameMeeting(this, m_meeting->title, m_meetingId));
}

void PostMeetingHeader::onShare()
{
    if (shareDisabled()) {
        return;
    }
    const PostMeetingHeaderHooks hooks = flowHooks();
    platform::detach(
        QStringLiteral("postmeeting_share"),
        runShareMeeting(
            QPointer<QWidget>(this), m_meetingId,
            ShareMeetingHooks{hooks.confirmUnsavedEdits, hooks.setLoading, hooks.setErrorText, {}}));
}

void PostMeetingHeader::onExport()
{
    if (exportDisabled()) {
        return;
    }
    const PostMeetingHeaderHooks hooks = flowHooks();
    const QPointer<PostMeetingHeader> self(this);
    NoteExportPageHooks exportHooks;
    // Reads the inputs at each call instead of copying them now, so the answer follows setInputs
    // while the flow runs. Once the header is gone, a default-made value is returned.
    exportHooks.enablement = [self] {
        return self
                   ? ExportMenuEnablement{self->m_inputs.minutesPresent, self->m_inputs.hasTranscriptSegments}
                   : ExportMenuEnablement{};
    };
    exportHooks.watchEnablement = [self](QObject* context, std::function<void()> changed) {
        if (self) {
            // The connection is tied to `context`, so it ends with that object or with the header,
            // whichever goes first.
            connect(self.data(), &PostMeetingHeader::inputsChanged, context, std::move(changed));
        }
    };
    exportHooks.confirmUnsavedEdits = hooks.confirmUnsavedEdits;
    exportHooks.setLoading = hooks.setLoading;
    platform::detach(
        QStringLiteral("postmeeting_export"),
        runNoteExport(QPointer<QWidget>(this), QPointer<QWidget>(m_export), m_meetingId, exportHooks));
}

} // namespace norvale::review
