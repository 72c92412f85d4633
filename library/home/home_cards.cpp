/*
 * Builds the home page's greeting, start cards and recent meeting cards, each laid out once in its
 * constructor from the values passed in. None has a setter, so showing other data means making a
 * new widget. Both card types react to the tapped signal of MeetingCardFrame: a start card runs
 * the callback it was given, a recent card opens the meeting it holds.
 */
#include "library/home/home_cards.h"

#include "kit/app_theme.h"
#include "library/meetings/open_meeting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace norvale::library {

namespace {

// The icon of a start card in its rounded square.
class StartIcon : public QWidget {
public:
    // A child widget would otherwise receive the mouse events over the icon; letting them through
    // keeps the whole card one tap target.
    StartIcon(shell::AppIcon icon, QColor background, QColor colour, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_background(std::move(background)), m_colour(std::move(colour))
    {
        setFixedSize(44, 44);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // The 22 px icon sits in the middle of the 44 px square: 11 + 22 + 11.
        shell::paintAppIcon(painter, QRectF(11, 11, 22, 22), m_icon, m_colour);
    }

private:
    shell::AppIcon m_icon;
    QColor m_background;
    QColor m_colour;
};

} // namespace

// The texts come ready made from the caller and stay as they are for the life of the widget.
HomeGreetingHeader::HomeGreetingHeader(const QString& greeting, const QString& date, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home-greeting"));
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    const shell::AppColors& colors = shell::appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* hello =
        shell::createPlainLabel(greeting, theme.font(30, QFont::DemiBold), colors.primaryText, this);
    hello->setObjectName(QStringLiteral("home-greeting-text"));
    column->addWidget(hello);
    column->addWidget(shell::createPlainLabel(QStringLiteral("开始一场新会议，或导入已有录音"),
                                              theme.font(15), colors.secondaryText, this));
    // The stretch gives the greeting column the spare width, which pushes the date to the right
    // edge.
    row->addLayout(column, 1);
    auto* day = shell::createPlainLabel(date, theme.font(13), colors.secondaryText, this);
    day->setObjectName(QStringLiteral("home-date-text"));
    row->addWidget(day, 0, Qt::AlignRight | Qt::AlignTop);
}

// The key becomes the object name, which tells the two start cards apart.
StartCard::StartCard(StartCardContent content, const QString& key, QWidget* parent) : MeetingCardFrame(parent)
{
    setObjectName(key);
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    const shell::AppColors& colors = shell::appColorsOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 22);
    column->setSpacing(8);
    column->addWidget(new StartIcon(content.icon, content.iconBackground, content.iconColor, this));
    column->addSpacing(4);
    column->addWidget(
        shell::createPlainLabel(content.title, theme.font(17, QFont::DemiBold), colors.primaryText, this));
    auto* description =
        shell::createPlainLabel(content.description, theme.font(13), colors.secondaryText, this);
    // Lets a long description wrap in a narrow card instead of forcing the card wider.
    description->setWordWrap(true);
    column->addWidget(description);
    auto* action = new QHBoxLayout();
    action->setSpacing(4);
    action->addWidget(shell::createPlainLabel(content.actionLabel, theme.font(13, QFont::DemiBold),
                                              theme.scheme.primary, this));
    action->addWidget(new shell::AppIconView(shell::AppIcon::arrowForward, 14, theme.scheme.primary, this));
    // Takes up the rest of the row, so the arrow stays right behind the label.
    action->addStretch(1);
    column->addLayout(action);
    // The connection outlives the constructor's content, so the callback is moved into the lambda.
    // An empty callback is allowed: the tap then does nothing.
    connect(this, &MeetingCardFrame::tapped, this, [onTap = std::move(content.onTap)] {
        if (onTap) {
            onTap();
        }
    });
}

// The meeting is moved into m_meeting at the start, so the body must read the member and not the
// parameter. Whether the meeting is live is fixed here too; HomePage makes new cards when the live
// meeting changes.
RecentMeetingCard::RecentMeetingCard(core::MeetingSummary meeting, bool live, QWidget* parent)
    : MeetingCardFrame(parent), m_meeting(std::move(meeting)), m_live(live)
{
    // Set first, because the names of the parts are built from it: for the id "m1" the card is
    // "home-recent-m1" and its title "home-recent-m1-title".
    setObjectName(QStringLiteral("home-recent-") + m_meeting.id);
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    const shell::AppColors& colors = shell::appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 14);
    row->setSpacing(12);
    row->addWidget(new MeetingStatusIcon(m_meeting.status, m_live, m_meeting.source, this));
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto* title = createMeetingTitleLabel(meetingTitleText(m_meeting.title), this);
    title->setObjectName(objectName() + QStringLiteral("-title"));
    title->setFont(theme.font(15, QFont::DemiBold));
    titleRow->addWidget(title);
    if (showsAiTitleBadge(m_meeting)) {
        titleRow->addWidget(new AiTitleBadge(objectName() + QStringLiteral("-ai-badge"), this));
    }
    // Keeps the title and its badge together on the left when the row has room to spare.
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(
        shell::createPlainLabel(meetingSubtitleText(m_meeting), theme.font(12), colors.secondaryText, this));
    row->addLayout(column, 1);
    // The stored status decides, not m_live: a meeting with status recording gets the fixed text
    // and no elapsed time. For the others, a missing end is passed on as 0.
    const QString clock = m_meeting.status == core::MeetingStatus::recording
                              ? QStringLiteral("录制中")
                              : elapsedClockText(m_meeting.startedAt, m_meeting.endedAt.value_or(0));
    auto* clockLabel = shell::createPlainLabel(clock, theme.font(13), colors.secondaryText, this);
    clockLabel->setObjectName(objectName() + QStringLiteral("-clock"));
    row->addWidget(clockLabel);
    // hasNote is compared with 1, so another value counts as no note.
    auto* badge = new MeetingStatusBadge(m_meeting.status, m_live, m_meeting.hasNote == 1, this);
    badge->setObjectName(objectName() + QStringLiteral("-badge"));
    row->addWidget(badge);
    row->addWidget(new shell::AppIconView(shell::AppIcon::chevronRight, 18, colors.secondaryText, this));
    // The tap passes the card's own copy of the meeting, so it opens the state the card shows even
    // if the list has changed since.
    connect(this, &MeetingCardFrame::tapped, this,
            [this] { openMeetingByStatus(m_meeting, m_live, MeetingListVariant::home, this); });
}

} // namespace norvale::library
