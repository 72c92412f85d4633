/*
 * Supplies the sidebar's parts together with the plain functions that decide what they show. The
 * entry list, the selection rule and the account label are worked out apart from the widgets, and
 * the sidebar passes the results in through setters. The clickable parts build on kit::Pressable
 * for clicks, hover, label and selection, and add their own sizes and painting. The split button
 * is painted in layers: the container fills the bar and draws the dividing line, then its two
 * halves paint icon, text and hover highlight on top.
 */
#include "app/layout/sidebar_items.h"

#include "kit/app_theme.h"
#include "kit/widgets/app_logo.h"
#include "kit/widgets/elided_label.h"
#include "shell/navigation/app_locations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace norvale::app {

namespace {

constexpr int kRowHeight = 36;
// Shared by the bar and the hover highlight of its halves; with different radii the highlight
// would not follow the bar's corners.
constexpr qreal kBarRadius = 10;

} // namespace

const QList<SidebarEntry>& sidebarEntries()
{
    // Built on the first call and kept until the program ends, so the returned reference and its
    // entries stay valid for callers.
    static const QList<SidebarEntry> entries{
        {kit::AppIcon::home, QStringLiteral("首页"), shell::locations::home,
         QStringLiteral("sidebar-nav-home")},
        {kit::AppIcon::history, QStringLiteral("会议记录"), shell::locations::meetings,
         QStringLiteral("sidebar-nav-meetings")},
        {kit::AppIcon::questionAnswer, QStringLiteral("问答"), shell::locations::qa,
         QStringLiteral("sidebar-nav-qa")},
        {kit::AppIcon::checklist, QStringLiteral("待办"), shell::locations::todos,
         QStringLiteral("sidebar-nav-todos")},
        {kit::AppIcon::settings, QStringLiteral("设置"), shell::locations::settings,
         QStringLiteral("sidebar-nav-settings")},
    };
    return entries;
}

bool isSidebarEntrySelected(const SidebarEntry& entry, const QString& location)
{
    if (location == entry.location) {
        return true;
    }
    // The prefixes are open-ended: "/meeting" also covers "/meetings" and anything below it.
    // "/pre-meeting" and "/postmeeting" do not begin with "/meeting", so they need their own
    // tests.
    if (entry.location == shell::locations::meetings) {
        return location.startsWith(QLatin1String("/meeting")) ||
               location.startsWith(QLatin1String("/postmeeting")) ||
               location.startsWith(QLatin1String("/pre-meeting"));
    }
    if (entry.location == shell::locations::settings) {
        // The trailing slash admits only locations below settings; something like "/settingsx"
        // stays unselected.
        return location.startsWith(QLatin1String("/settings/"));
    }
    // The remaining entries have no sub-locations here and are selected by the exact match alone.
    return false;
}

SidebarAccount sidebarAccountFor(const shell::AccountsFile& file)
{
    // Being signed in depends on the current id alone, so an id that matches no stored account
    // still counts and gets the fallback label.
    if (!file.current) {
        return {QStringLiteral("未登录"), false};
    }
    return {shell::labelOfCurrentAccount(file, QStringLiteral("已登录")), true};
}

// ---- brand -----------------------------------------------------------------------------------------

SidebarBrand::SidebarBrand(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar-brand"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new kit::AppLogo(28, this));
    row->addWidget(kit::createPlainLabel(QStringLiteral("Norvale"),
                                         kit::appThemeOf(parent).font(15, QFont::DemiBold),
                                         kit::appColorsOf(parent).text, this));
    // The stretch takes up the remaining width, which keeps the logo and the name together on the
    // left.
    row->addStretch(1);
}

// ---- split button --------------------------------------------------------------------------------

SidebarActionButton::SidebarActionButton(kit::AppIcon icon, std::optional<QString> label,
                                         std::optional<QString> tooltip, bool trailing,
                                         std::function<void()> onTap, QWidget* parent)
    : kit::Pressable(parent), m_icon(icon), m_trailing(trailing)
{
    setFixedHeight(kRowHeight);
    // Without a label, label() stays empty, and both sizeHint and paintEvent take that as the sign
    // of an icon-only button.
    if (label) {
        setLabel(*label);
    }
    if (tooltip) {
        setToolTip(*tooltip);
        // An icon-only button has no text for assistive technology to read, so the tooltip serves
        // as its name too.
        setAccessibleName(*tooltip);
    }
    if (onTap) {
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
    // The trailing half keeps the width of its size hint while the leading half grows.
    setSizePolicy(m_trailing ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarActionButton::sizeHint() const
{
    if (label().isEmpty()) {
        return {40, kRowHeight};
    }
    // Must be the font that paintEvent uses, or the measured width would not fit the drawn text.
    const QFont font = kit::appThemeOf(this).font(13, QFont::DemiBold);
    // The text's width plus 18 for the icon, 6 for the gap and 24 to spare, which centring splits
    // into 12 on each side.
    return {QFontMetrics(font).horizontalAdvance(label()) + 18 + 6 + 24, kRowHeight};
}

void SidebarActionButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor white = kit::appColorsOf(this).white;
    if (isHovered()) {
        // Only the bar's outer corners are round: the leading half's left ones, the trailing half's right.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kBarRadius, kBarRadius);
        // The square covers the button's inner half and fills its two rounded corners there. For a
        // trailing half 40 wide it spans x from 0 to 20, so only the corners at x = 40 stay round.
        QPainterPath square;
        square.addRect(m_trailing ? QRectF(0, 0, width() / 2.0, height())
                                  : QRectF(width() / 2.0, 0, width() / 2.0, height()));
        // The shapes are united before filling because the colour is translucent: two separate
        // fills would look brighter where they overlap.
        painter.fillPath(shape.united(square), kit::withOpacity(white, 0.15));
    }
    const int iconSize = 18;
    if (label().isEmpty()) {
        // Centred both ways: in a button of 40 by 36 the icon of 18 lands at (11, 9).
        kit::paintAppIcon(painter,
                          QRectF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0, iconSize, iconSize),
                          m_icon, white);
        return;
    }
    const QFont font = kit::appThemeOf(this).font(13, QFont::DemiBold);
    const int textWidth = QFontMetrics(font).horizontalAdvance(label());
    // Icon, gap and text are centred as one group. With a width of 154 and a text of 52, the group
    // takes 76, so the icon starts at 39 and the text at 63.
    const qreal left = (width() - (iconSize + 6 + textWidth)) / 2.0;
    kit::paintAppIcon(painter, QRectF(left, (height() - iconSize) / 2.0, iconSize, iconSize), m_icon, white);
    painter.setFont(font);
    painter.setPen(white);
    // The text's rectangle is 2 wider than measured because drawText clips to it, which leaves the
    // last glyph some room.
    painter.drawText(QRectF(left + iconSize + 6, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label());
}

SidebarSplitButton::SidebarSplitButton(std::function<void()> onStart, std::function<void()> onImport,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar-actions"));
    setFixedHeight(kRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1); // the dividing line
    auto* start = new SidebarActionButton(kit::AppIcon::add, QStringLiteral("开始会议"), std::nullopt, false,
                                          std::move(onStart), this);
    start->setObjectName(QStringLiteral("sidebar-new-meeting"));
    auto* import = new SidebarActionButton(kit::AppIcon::uploadFile, std::nullopt,
                                           QStringLiteral("导入音视频"), true, std::move(onImport), this);
    import->setObjectName(QStringLiteral("sidebar-import"));
    // The start half takes all the spare width: in a bar 195 wide, the import half's 40 and the
    // gap of 1 leave it 154.
    row->addWidget(start, 1);
    row->addWidget(import, 0);
}

void SidebarSplitButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), kBarRadius, kBarRadius);
    painter.fillPath(bar, kit::appThemeOf(this).scheme.primary);
    // Finds the import half by the object name given in the constructor, so the two strings must
    // stay equal; otherwise the line is not drawn.
    if (const auto* divider = findChild<SidebarActionButton*>(QStringLiteral("sidebar-import"))) {
        // The middle of the one-pixel gap between the halves. If the import half starts at x =
        // 155, the line is centred on 154.5 and neither half paints over it.
        const qreal x = divider->x() - 0.5;
        painter.setPen(QPen(kit::withOpacity(kit::appColorsOf(this).white, 0.25), 1));
        // Inset by 8 at both ends, so in the 36 high bar the line runs from y = 8 to y = 28.
        painter.drawLine(QPointF(x, 8), QPointF(x, height() - 8));
    }
}

// ---- navigation entries --------------------------------------------------------------------------

SidebarNavItem::SidebarNavItem(kit::AppIcon icon, const QString& label, bool selected,
                               std::function<void()> onTap, QWidget* parent)
    : kit::Pressable(parent), m_icon(icon)
{
    setSelected(selected);
    setFixedHeight(kRowHeight);
    setLabel(label);
    // Presents the entry to assistive technology as a tab, one of a set of which one is selected,
    // and not as a plain button.
    setAccessibleRole(QAccessible::PageTab);
    if (onTap) {
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
}

QSize SidebarNavItem::sizeHint() const
{
    return {180, kRowHeight};
}

void SidebarNavItem::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    // Selection is tested first, so hovering does not alter the background of the selected entry.
    if (isSelected()) {
        painter.fillPath(shape, theme.scheme.primary);
    } else if (hoverLevel() > 0) {
        painter.fillPath(shape,
                         kit::withOpacity(kit::withOpacity(theme.scheme.onSurface, 0.06), hoverLevel()));
    }
    const QColor iconColor = isSelected() ? colors.white : kit::withOpacity(colors.text, 0.7);
    const QColor textColor = isSelected() ? colors.white : colors.text;
    const int iconSize = 18;
    kit::paintAppIcon(painter, QRectF(12, (height() - iconSize) / 2.0, iconSize, iconSize), m_icon,
                      iconColor);
    painter.setFont(theme.font(14, isSelected() ? QFont::DemiBold : QFont::Normal));
    painter.setPen(textColor);
    // The text starts at 12 + 18 + 10 = 40 and may run to the right edge, hence the width of
    // width() - 40. Changing the icon's size or either gap means changing that 40 as well.
    painter.drawText(QRectF(12 + iconSize + 10, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     label());
}

// ---- account row ---------------------------------------------------------------------------------

namespace {

// A filled circle behind its one child.
class CircleBackdrop : public QWidget {
public:
    CircleBackdrop(int side, const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
    {
        // Equal fixed sides make the ellipse a circle and keep the layout from stretching it.
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without an outline the fill alone reaches the widget's edges; a pen centred there would
        // be cut off by half.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

} // namespace

SidebarAccountRow::SidebarAccountRow(QWidget* parent) : QWidget(parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);

    auto* circle = new CircleBackdrop(28, theme.scheme.primary, this);
    auto* circleLayout = new QHBoxLayout(circle);
    // Margins of 5 on both sides and the icon of 18 add up to the circle's 28.
    circleLayout->setContentsMargins(5, 5, 5, 5);
    // Starts as the outline icon, which matches the default m_account: not signed in until
    // setAccount says otherwise.
    m_icon = new kit::AppIconView(kit::AppIcon::personOutline, 18, colors.white, circle);
    m_icon->setObjectName(QStringLiteral("sidebar-account-icon"));
    circleLayout->addWidget(m_icon);
    row->addWidget(circle);

    m_label = new kit::ElidedLabel(this);
    m_label->setObjectName(QStringLiteral("sidebar-account-label"));
    // The label takes the width between the circle and the chevron, so a long account name does
    // not push the chevron out.
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_label->setFont(theme.font(13));
    m_label->setColor(kit::withOpacity(colors.text, 0.8));
    row->addWidget(m_label, 1);
    row->addWidget(
        new kit::AppIconView(kit::AppIcon::chevronRight, 16, kit::withOpacity(colors.text, 0.5), this));
}

void SidebarAccountRow::setAccount(const SidebarAccount& account)
{
    // The copy is what account() returns, and AppSidebar builds the wrapper's label from it after
    // this call.
    m_account = account;
    m_label->setText(account.label);
    m_icon->setIcon(account.signedIn ? kit::AppIcon::person : kit::AppIcon::personOutline);
}

} // namespace norvale::app
