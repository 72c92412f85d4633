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
    StartIcon(kit::AppIcon icon, QColor background, QColor colour, QWidget* parent)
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
        kit::paintAppIcon(painter, QRectF(11, 11, 22, 22), m_icon, m_colour);
    }

private:
    kit::AppIcon m_icon;
    QColor m_background;
    QColor m_colour;
};

} // namespace

HomeGreetingHeader::HomeGreetingHeader(const QString& greeting, const QString& date, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home-greeting"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* hello = kit::createPlainLabel(greeting, theme.font(30, QFont::DemiBold), colors.primaryText, this);
    hello->setObjectName(QStringLiteral("home-greeting-text"));
    column->addWidget(hello);
    column->addWidget(kit::createPlainLabel(QStringLiteral("开始一场新会议，或导入已有录音"), theme.font(15),
                                            colors.secondaryText, this));
    row->addLayout(column, 1);
    auto* day = kit::createPlainLabel(date, theme.font(13), colors.secondaryText, this);
    day->setObjectName(QStringLiteral("home-date-text"));
    row->addWidget(day, 0, Qt::AlignRight | Qt::AlignTop);
}

StartCard::StartCard(StartCardContent content, const QString& key, QWidget* parent) : MeetingCardFrame(parent)
{
    setObjectName(key);
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 22);
    column->setSpacing(8);
    column->addWidget(new StartIcon(content.icon, content.iconBackground, content.iconColor, this));
    column->addSpacing(4);
    setLabel(content.title);
    column->addWidget(
        kit::createPlainLabel(content.title, theme.font(17, QFont::DemiBold), colors.primaryText, this));
    auto* description =
        kit::createPlainLabel(content.description, theme.font(13), colors.secondaryText, this);
    description->setWordWrap(true);
    column->addWidget(description);
    auto* action = new QHBoxLayout();
    action->setSpacing(4);
    action->addWidget(kit::createPlainLabel(content.actionLabel, theme.font(13, QFont::DemiBold),
                                            theme.scheme.primary, this));
    action->addWidget(new kit::AppIconView(kit::AppIcon::arrowForward, 14, theme.scheme.primary, this));
    action->addStretch(1);
    column->addLayout(action);
    connect(this, &MeetingCardFrame::clicked, this, [onTap = std::move(content.onTap)] {
        if (onTap) {
            onTap();
        }
    });
}

RecentMeetingCard::RecentMeetingCard(core::MeetingSummary meeting, bool live, QWidget* parent)
    : MeetingCardFrame(parent), m_meeting(std::move(meeting)), m_live(live)
{
    setObjectName(QStringLiteral("home-recent-") + m_meeting.id);
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 14);
    row->setSpacing(12);
    addMeetingRowStart(row, m_meeting, m_live, objectName(), this);
    setLabel(meetingTitleText(m_meeting.title));
    setAccessibleRole(QAccessible::ListItem);
    const QString clock = m_meeting.status == core::MeetingStatus::recording
                              ? QStringLiteral("录制中")
                              : elapsedClockText(m_meeting.startedAt, m_meeting.endedAt.value_or(0));
    auto* clockLabel = kit::createPlainLabel(clock, theme.font(13), colors.secondaryText, this);
    clockLabel->setObjectName(objectName() + QStringLiteral("-clock"));
    row->addWidget(clockLabel);
    addMeetingRowEnd(row, m_meeting, m_live, objectName(), this);
    connect(this, &MeetingCardFrame::clicked, this,
            [this] { openMeetingByStatus(m_meeting, m_live, MeetingListVariant::home, this); });
}

} // namespace norvale::library
