/*
 * Turns a meeting record into the texts, icons, colours and widgets of its row. Plain functions
 * choose a text or look from the status, live flag and other fields, small widgets draw that look,
 * and addMeetingRowStart and addMeetingRowEnd place them in a layout the caller owns. The caller
 * adds its own buttons between those two calls. Looks carry a tone instead of a colour, and
 * statusToneColor resolves it against the theme of a widget.
 */
#include "library/meetings/meeting_row_parts.h"

#include "core/utils/format.h"
#include "kit/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace norvale::library {

using core::MeetingStatus;

// The upper bounds are exclusive: 5 still gives "夜深了", 6 gives "早上好", 12 gives "下午好" and 18 gives
// "晚上好".
QString greetingForHour(int hour)
{
    if (hour < 6) {
        return QStringLiteral("夜深了");
    }
    if (hour < 12) {
        return QStringLiteral("早上好");
    }
    if (hour < 18) {
        return QStringLiteral("下午好");
    }
    return QStringLiteral("晚上好");
}

QString formatHomeDate(const QDate& date)
{
    static const QString weekdays[] = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                       QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                       QStringLiteral("周日")};
    const int weekday = date.dayOfWeek(); // 1 = Monday
    // An invalid date has weekday 0, which would index before the array, so the weekday is
    // range-checked and left empty in that case.
    return QStringLiteral("%1 年 %2 月 %3 日 · %4")
        .arg(date.year())
        .arg(date.month())
        .arg(date.day())
        .arg(weekday >= 1 && weekday <= 7 ? weekdays[weekday - 1] : QString());
}

// Formats a length as minutes and seconds, with hours in front once there are any. 65,000 ms gives
// "01:05"; 3,725,000 ms gives 1 hour, 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds, so
// "01:02:05". An end of 0 or one not after the start gives dashes.
QString elapsedClockText(qint64 startMs, qint64 endMs)
{
    if (endMs == 0 || endMs <= startMs) {
        return QStringLiteral("--:--");
    }
    const qint64 d = endMs - startMs;
    const qint64 hours = d / 3'600'000;
    const qint64 minutes = d / 60'000 - 60 * hours;
    const qint64 seconds = d / 1000 - 60 * (d / 60'000);
    // Two digits are a minimum width, so 100 hours or more are shown in full.
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (hours == 0) {
        return two(minutes) + QLatin1Char(':') + two(seconds);
    }
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

// Drops leftover seconds. 45,000 ms reads "时长不足 1 分钟", 5,400,000 ms reads "时长 1 小时 30 分" and
// 7,200,000 ms reads "时长 2 小时". A meeting that has not ended, has no end time or has no positive
// length gets no text, and the subtitle then shows its start alone.
std::optional<QString> meetingDurationText(const core::MeetingSummary& meeting)
{
    if (meeting.status != MeetingStatus::ended || !meeting.endedAt) {
        return std::nullopt;
    }
    const qint64 d = *meeting.endedAt - meeting.startedAt;
    if (d <= 0) {
        return std::nullopt;
    }
    const qint64 h = d / 3'600'000;
    const qint64 m = d / 60'000 - 60 * h;
    if (h == 0) {
        return m == 0 ? QStringLiteral("时长不足 1 分钟") : QStringLiteral("时长 %1 分钟").arg(m);
    }
    return m == 0 ? QStringLiteral("时长 %1 小时").arg(h)
                  : QStringLiteral("时长 %1 小时 %2 分").arg(h).arg(m);
}

QString meetingSubtitleText(const core::MeetingSummary& meeting)
{
    QString text = core::formatDateTime(meeting.startedAt);
    if (const std::optional<QString> duration = meetingDurationText(meeting)) {
        text += QStringLiteral(" · ") + *duration;
    }
    return text;
}

QString meetingTitleText(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("无标题会议") : title;
}

// The status alone is not enough: a recording whose id differs from the live one counts as left
// unfinished, and with no live id no row is live.
bool isLiveRow(const core::MeetingSummary& meeting, const std::optional<QString>& liveMeetingId)
{
    return meeting.status == MeetingStatus::recording && liveMeetingId && *liveMeetingId == meeting.id;
}

// An empty title is shown as a placeholder, which must not be marked as generated.
bool showsAiTitleBadge(const core::MeetingSummary& meeting)
{
    return meeting.titleGenerated == 1 && !meeting.title.isEmpty();
}

// `live` matters just for a recording and `source` just for an ended meeting. The switch has no
// default, so a compiler can warn about a status that is added but not handled; the return after
// it covers values outside the enumeration.
StatusIconLook statusIconLook(MeetingStatus status, bool live, const QString& source)
{
    switch (status) {
    case MeetingStatus::recording:
        return live ? StatusIconLook{kit::AppIcon::dot, StatusTone::error}
                    : StatusIconLook{kit::AppIcon::errorOutline, StatusTone::error};
    case MeetingStatus::planned:
        return {kit::AppIcon::eventNote, StatusTone::muted};
    case MeetingStatus::importing:
        return {kit::AppIcon::uploadFile, StatusTone::primary};
    case MeetingStatus::ended:
        return source == QStringLiteral("imported")
                   ? StatusIconLook{kit::AppIcon::audioFile, StatusTone::primary}
                   : StatusIconLook{kit::AppIcon::document, StatusTone::primary};
    case MeetingStatus::archived:
        return {kit::AppIcon::folderOpen, StatusTone::muted};
    case MeetingStatus::aborted:
        return {kit::AppIcon::warning, StatusTone::warning};
    case MeetingStatus::paused:
        return {kit::AppIcon::pauseCircle, StatusTone::warning};
    }
    return {};
}

// `live` changes just the recording text and `minutesExist` just the ended one: an ended meeting
// without minutes reads "待生成纪要" in the warning tone. The slot width in addMeetingRowEnd is
// measured from these texts.
StatusBadgeLook statusBadgeLook(MeetingStatus status, bool live, bool minutesExist)
{
    switch (status) {
    case MeetingStatus::recording:
        return {live ? QStringLiteral("录制中") : QStringLiteral("录制中(异常)"), StatusTone::error};
    case MeetingStatus::planned:
        return {QStringLiteral("未开始"), StatusTone::muted};
    case MeetingStatus::importing:
        return {QStringLiteral("导入中"), StatusTone::primary};
    case MeetingStatus::ended:
        return minutesExist ? StatusBadgeLook{QStringLiteral("已结束"), StatusTone::success}
                            : StatusBadgeLook{QStringLiteral("待生成纪要"), StatusTone::warning};
    case MeetingStatus::archived:
        return {QStringLiteral("已归档"), StatusTone::muted};
    case MeetingStatus::aborted:
        return {QStringLiteral("中断"), StatusTone::warning};
    case MeetingStatus::paused:
        return {QStringLiteral("暂停"), StatusTone::warning};
    }
    return {};
}

QColor statusToneColor(const QWidget* context, StatusTone tone)
{
    const kit::AppTheme& theme = kit::appThemeOf(context);
    const kit::AppColors& colors = kit::appColorsOf(context);
    switch (tone) {
    case StatusTone::error:
        return theme.scheme.error;
    case StatusTone::warning:
        return colors.warning;
    case StatusTone::success:
        return colors.success;
    case StatusTone::muted:
        return colors.secondaryText;
    case StatusTone::primary:
        return theme.scheme.primary;
    }
    // A tone outside the enumeration falls back to the muted colour.
    return colors.secondaryText;
}

MeetingStatusIcon::MeetingStatusIcon(MeetingStatus status, bool live, const QString& source, QWidget* parent)
    : QWidget(parent), m_look(statusIconLook(status, live, source))
{
    setFixedSize(40, 40);
    // Lets clicks on the icon reach the card beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MeetingStatusIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = statusToneColor(this, m_look.tone);
    painter.setPen(Qt::NoPen);
    // One colour serves twice, faint for the square and at full strength for the icon. The
    // 20-pixel icon is centred in the 40-pixel square at (40 - 20) / 2 = 10.
    painter.setBrush(kit::withOpacity(colour, 0.12));
    painter.drawRoundedRect(QRectF(0, 0, 40, 40), 10, 10);
    kit::paintAppIcon(painter, QRectF(10, 10, 20, 20), m_look.icon, colour);
}

MeetingStatusBadge::MeetingStatusBadge(MeetingStatus status, bool live, bool minutesExist, QWidget* parent)
    : QLabel(parent), m_look(statusBadgeLook(status, live, minutesExist))
{
    setTextFormat(Qt::PlainText);
    setText(m_look.text);
    setFont(kit::appThemeOf(parent).font(12));
    // The colour is read from the parent once and fixed in the style sheet, whereas
    // MeetingStatusIcon looks its colour up on each paint.
    const QColor colour = statusToneColor(parent, m_look.tone);
    setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 1px 8px; }")
            .arg(kit::cssColor(colour), kit::cssColor(kit::withOpacity(colour, 0.15))));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

AiTitleBadge::AiTitleBadge(const QString& key, QWidget* parent) : QWidget(parent)
{
    if (!key.isEmpty()) {
        setObjectName(key);
    }
    const QColor violet(0x9C, 0x4D, 0xAC);
    // A custom QWidget subclass does not draw a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Style sheet selectors write the namespace separator "::" as "--", so the selector has to
    // change with the namespace or class name.
    setStyleSheet(QStringLiteral("norvale--library--AiTitleBadge { background: %1; border-radius: 6px; }")
                      .arg(kit::cssColor(kit::withOpacity(violet, 0.12))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(3);
    auto* sparkle = new kit::AppIconView(kit::AppIcon::sparkle, 12, violet, this);
    row->addWidget(sparkle);
    row->addWidget(kit::createPlainLabel(QStringLiteral("AI标题"),
                                         kit::appThemeOf(parent).font(12, QFont::Medium), violet, this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

DayGroupHeader::DayGroupHeader(const QString& label, QWidget* parent) : kit::ListGroupTitle(label, parent) {}

kit::ElidedLabel* createMeetingTitleLabel(const QString& title, QWidget* parent)
{
    auto* label = new kit::ElidedLabel(core::oneLineText(title), parent);
    label->setMinimumEllipses(3);
    return label;
}

// Adds the status icon and a column with the title line above the subtitle. `key` prefixes the
// object names, so "meetings-item-7" yields "meetings-item-7-title" and
// "meetings-item-7-subtitle".
void addMeetingRowStart(QHBoxLayout* row, const core::MeetingSummary& meeting, bool live, const QString& key,
                        QWidget* card)
{
    const kit::AppTheme& theme = kit::appThemeOf(card);
    const kit::AppColors& colors = kit::appColorsOf(card);
    row->addWidget(new MeetingStatusIcon(meeting.status, live, meeting.source, card));
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto* title = createMeetingTitleLabel(meetingTitleText(meeting.title), card);
    title->setObjectName(key + QStringLiteral("-title"));
    title->setFont(theme.font(15, QFont::DemiBold));
    titleRow->addWidget(title);
    if (showsAiTitleBadge(meeting)) {
        titleRow->addWidget(new AiTitleBadge(key + QStringLiteral("-ai-badge"), card));
    }
    // Takes up the spare width, which keeps the AI badge next to the title instead of at the far
    // end.
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* subtitle =
        kit::createPlainLabel(meetingSubtitleText(meeting), theme.font(12), colors.secondaryText, card);
    subtitle->setObjectName(key + QStringLiteral("-subtitle"));
    column->addWidget(subtitle);
    // The stretch gives the column the free width and pushes whatever is added later to the right
    // edge.
    row->addLayout(column, 1);
}

// Adds the status badge and the chevron. With `alignedBadge` the badge sits at the right of a slot
// whose width does not depend on the meeting, so the buttons before it line up from row to row.
void addMeetingRowEnd(QHBoxLayout* row, const core::MeetingSummary& meeting, bool live, const QString& key,
                      QWidget* card, bool alignedBadge)
{
    if (!alignedBadge) {
        auto* badge = new MeetingStatusBadge(meeting.status, live, meeting.hasNote == 1, card);
        badge->setObjectName(key + QStringLiteral("-badge"));
        row->addWidget(badge);
    } else {
        auto* slot = new QWidget(card);
        auto* slotRow = new QHBoxLayout(slot);
        slotRow->setContentsMargins(0, 0, 0, 0);
        slotRow->addStretch(1);
        auto* badge = new MeetingStatusBadge(meeting.status, live, meeting.hasNote == 1, slot);
        badge->setObjectName(key + QStringLiteral("-badge"));
        slotRow->addWidget(badge);
        // The slot holds the pill of the widest text any status shows.
        QStringList texts;
        // The 28 combinations yield 9 distinct texts, since the flags matter for two statuses
        // only. A new status has to be added here as well, or its badge may be wider than the
        // slot.
        for (const MeetingStatus status :
             {MeetingStatus::recording, MeetingStatus::planned, MeetingStatus::importing,
              MeetingStatus::ended, MeetingStatus::archived, MeetingStatus::aborted, MeetingStatus::paused}) {
            for (const bool liveFlag : {false, true}) {
                for (const bool minutesFlag : {false, true}) {
                    const QString text = statusBadgeLook(status, liveFlag, minutesFlag).text;
                    if (!texts.contains(text)) {
                        texts << text;
                    }
                }
            }
        }
        const QString own = badge->text();
        int widest = 0;
        for (const QString& text : texts) {
            // Measuring with the real badge includes its font and style sheet padding. Its own
            // text is put back after the loop.
            badge->setText(text);
            widest = qMax(widest, badge->sizeHint().width());
        }
        badge->setText(own);
        slot->setFixedWidth(widest);
        row->addWidget(slot);
    }
    row->addWidget(
        new kit::AppIconView(kit::AppIcon::chevronRight, 18, kit::appColorsOf(card).secondaryText, card));
}

MeetingCardFrame::MeetingCardFrame(QWidget* parent) : kit::Pressable(parent)
{
    // Rows that offer a menu depend on these right-click reports.
    setReportsSecondaryClicks(true);
}

void MeetingCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::AppColors& colors = kit::appColorsOf(this);
    // The larger inset at the bottom leaves room for the shadow, which is the same shape 2 pixels
    // lower. In a frame 72 high the card spans 1 to 69 and the shadow 3 to 71.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 0x0A));
    painter.drawRoundedRect(card.translated(0, 2), 12, 12);
    painter.setPen(QPen(colors.border, 1));
    // Pressed is tested before hovered, because the pointer is normally over the card during a
    // press and the pressed look has to win.
    painter.setBrush(isDown()      ? kit::lerpColor(Qt::white, colors.pressedOverlay, 0.5)
                     : isHovered() ? colors.subtleSurface
                                   : QColor(Qt::white));
    painter.drawRoundedRect(card, 12, 12);
}

} // namespace norvale::library
