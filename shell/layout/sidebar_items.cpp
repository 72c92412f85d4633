/*
 * Builds the sidebar's widgets: brand, two-part action bar, navigation rows and account row,
 * together with the rules that feed them. sidebarEntries holds the navigation targets,
 * isSidebarEntrySelected decides which of them a location lights up, and sidebarAccountFor turns
 * the stored accounts into the label and flag that SidebarAccountRow shows. The action buttons and
 * navigation rows paint themselves from hover, press and selection state, and both decide through
 * isTap whether a release runs their callback. They navigate nowhere themselves: whoever builds
 * them passes in what a tap does, and SidebarNavItem learns of a new selection through
 * setSelected.
 */
#include "shell/layout/sidebar_items.h"

#include "kit/app_theme.h"
#include "kit/widgets/app_logo.h"
#include "kit/widgets/elided_label.h"
#include "shell/navigation/app_locations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace norvale::shell {

namespace {

// Shared by the action bar and the navigation rows. The vertical centring of icons follows from
// it: an 18 px icon in a 36 px row starts at y = 9.
constexpr int kRowHeight = 36;
// Used both for the bar and for the hover tint of its halves; with different values the tint would
// stick out of the bar's corners or leave a gap there.
constexpr qreal kBarRadius = 10;

// Press and release inside: a tap.
bool isTap(bool pressed, QWidget* widget, QMouseEvent* event)
{
    // The position is rounded to whole pixels before the test. In a row 180 px wide the last
    // column inside is 179, so a release at x = 179.6 becomes 180 and is no tap. A left press that
    // slides off the widget and ends outside is dropped in the same way.
    return pressed && event->button() == Qt::LeftButton &&
           widget->rect().contains(event->position().toPoint());
}

} // namespace

const QList<SidebarEntry>& sidebarEntries()
{
    // Filled on the first call and kept, so the returned reference stays valid for as long as the
    // program runs. The last field of an entry is a key in the style of this sidebar's object
    // names.
    static const QList<SidebarEntry> entries{
        {AppIcon::home, QStringLiteral("首页"), locations::home, QStringLiteral("sidebar-nav-home")},
        {AppIcon::history, QStringLiteral("会议记录"), locations::meetings,
         QStringLiteral("sidebar-nav-meetings")},
        {AppIcon::questionAnswer, QStringLiteral("问答"), locations::qa, QStringLiteral("sidebar-nav-qa")},
        {AppIcon::checklist, QStringLiteral("待办"), locations::todos, QStringLiteral("sidebar-nav-todos")},
        {AppIcon::settings, QStringLiteral("设置"), locations::settings,
         QStringLiteral("sidebar-nav-settings")},
    };
    return entries;
}

// An exact match wins for every entry. Beyond that only the meetings and settings entries also
// cover the pages below them; the others go dark as soon as the location differs in anything.
bool isSidebarEntrySelected(const SidebarEntry& entry, const QString& location)
{
    if (location == entry.location) {
        return true;
    }
    // The prefixes have no closing slash, so "/meeting/7" counts as well as anything that begins
    // with "/meetings".
    if (entry.location == locations::meetings) {
        return location.startsWith(QLatin1String("/meeting")) ||
               location.startsWith(QLatin1String("/postmeeting")) ||
               location.startsWith(QLatin1String("/pre-meeting"));
    }
    // Here the slash is part of the prefix: "/settings/audio" selects the entry, "/settings-old"
    // does not. The bare settings location was already caught by the exact match.
    if (entry.location == locations::settings) {
        return location.startsWith(QLatin1String("/settings/"));
    }
    return false;
}

// The signed-in flag depends on file.current alone, whatever text the label turns out to be.
SidebarAccount sidebarAccountFor(const AccountsFile& file)
{
    if (!file.current) {
        return {QStringLiteral("未登录"), false};
    }
    return {labelOfCurrentAccount(file, QStringLiteral("已登录")), true};
}

// ---- brand -----------------------------------------------------------------------------------------

SidebarBrand::SidebarBrand(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar-brand"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AppLogo(28, this));
    row->addWidget(createPlainLabel(QStringLiteral("Norvale"), appThemeOf(parent).font(15, QFont::DemiBold),
                                    appColorsOf(parent).text, this));
    row->addStretch(1);
}

// ---- split button --------------------------------------------------------------------------------

SidebarActionButton::SidebarActionButton(AppIcon icon, std::optional<QString> label,
                                         std::optional<QString> tooltip, bool trailing,
                                         std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(std::move(label)), m_trailing(trailing),
      m_onTap(std::move(onTap))
{
    // The height is fixed here and the width is left to the size policy below, which differs
    // between the two halves.
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The tooltip goes before the label as the accessible name, because an icon-only button has no
    // other text that a screen reader could read out.
    if (tooltip) {
        setToolTip(*tooltip);
        setAccessibleName(*tooltip);
    } else if (m_label) {
        setAccessibleName(*m_label);
    }
    // The trailing half stays at its sizeHint width, while the leading half takes whatever the bar
    // has left.
    setSizePolicy(m_trailing ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarActionButton::sizeHint() const
{
    if (!m_label) {
        return {40, kRowHeight};
    }
    const QFont font = appThemeOf(this).font(13, QFont::DemiBold);
    // Icon 18, gap 6 and 24 of air, which centring splits into 12 on each side: a label 52 px wide
    // asks for 100. Font and gap must match those in paintEvent, or the label no longer fits the
    // width asked for here.
    return {QFontMetrics(font).horizontalAdvance(*m_label) + 18 + 6 + 24, kRowHeight};
}

void SidebarActionButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor white = appColorsOf(this).white;
    if (m_hovered) {
        // Only the bar's outer corners are round: the leading half's left ones, the trailing half's right.
        QPainterPath shape;
        // The shape starts with all four corners round; the plain rectangle over the inner half
        // then squares the two that meet the other button. For a leading half 160 px wide that
        // rectangle covers x = 80 to 160, so only the left corners stay round.
        shape.addRoundedRect(QRectF(rect()), kBarRadius, kBarRadius);
        QPainterPath square;
        square.addRect(m_trailing ? QRectF(0, 0, width() / 2.0, height())
                                  : QRectF(width() / 2.0, 0, width() / 2.0, height()));
        painter.fillPath(shape.united(square), withOpacity(white, 0.15));
    }
    const int iconSize = 18;
    if (!m_label) {
        paintAppIcon(painter,
                     QRectF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0, iconSize, iconSize),
                     m_icon, white);
        return;
    }
    const QFont font = appThemeOf(this).font(13, QFont::DemiBold);
    const int textWidth = QFontMetrics(font).horizontalAdvance(*m_label);
    // Icon, gap and text are centred as one block. With a width of 160 and a text of 52 the block
    // is 76 wide, so the icon starts at 42 and the text at 66.
    const qreal left = (width() - (iconSize + 6 + textWidth)) / 2.0;
    paintAppIcon(painter, QRectF(left, (height() - iconSize) / 2.0, iconSize, iconSize), m_icon, white);
    painter.setFont(font);
    painter.setPen(white);
    painter.drawText(QRectF(left + iconSize + 6, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, *m_label);
}

void SidebarActionButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

// Leaving also forgets the press, so a press that began before the pointer left cannot become a
// tap later.
void SidebarActionButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void SidebarActionButton::mousePressEvent(QMouseEvent* event)
{
    // Each press overwrites the flag, so pressing the right button while the left one is held
    // cancels the tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SidebarActionButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The result is taken before m_pressed is cleared, and the callback comes last: it finds the
    // button at rest, and no member is touched after it returns.
    const bool tapped = isTap(m_pressed, this, event);
    m_pressed = false;
    event->accept();
    if (tapped && m_onTap) {
        m_onTap();
    }
}

// The two halves draw only icon, text and hover tint. The coloured bar behind them is painted by
// this parent, which Qt paints before its children.
SidebarSplitButton::SidebarSplitButton(std::function<void()> onStart, std::function<void()> onImport,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar-actions"));
    setFixedHeight(kRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1); // the dividing line
    auto* start = new SidebarActionButton(AppIcon::add, QStringLiteral("开始会议"), std::nullopt, false,
                                          std::move(onStart), this);
    start->setObjectName(QStringLiteral("sidebar-new-meeting"));
    auto* import = new SidebarActionButton(AppIcon::uploadFile, std::nullopt, QStringLiteral("导入音视频"),
                                           true, std::move(onImport), this);
    import->setObjectName(QStringLiteral("sidebar-import"));
    // Only the start button has a stretch factor, so it absorbs changes of the sidebar's width.
    row->addWidget(start, 1);
    row->addWidget(import, 0);
}

void SidebarSplitButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), kBarRadius, kBarRadius);
    painter.fillPath(bar, appThemeOf(this).scheme.primary);
    // The import half is found by the object name given in the constructor; if the name changes in
    // one place only, the line is no longer drawn.
    if (const auto* divider = findChild<SidebarActionButton*>(QStringLiteral("sidebar-import"))) {
        // The layout leaves a gap of 1 px before the import half, and this is its middle. With
        // that half at x = 160 the gap is 159 to 160, and a 1 px pen centred on 159.5 fills
        // exactly that column.
        const qreal x = divider->x() - 0.5;
        painter.setPen(QPen(withOpacity(appColorsOf(this).white, 0.25), 1));
        painter.drawLine(QPointF(x, 8), QPointF(x, height() - 8));
    }
}

// ---- navigation entries --------------------------------------------------------------------------

SidebarNavItem::SidebarNavItem(AppIcon icon, const QString& label, bool selected, std::function<void()> onTap,
                               QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_selected(selected), m_onTap(std::move(onTap)),
      m_fade(new QVariantAnimation(this))
{
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label);
    // m_hoverLevel runs between 0 and 1 and is written by this animation alone in the code here;
    // enterEvent and leaveEvent only choose the direction.
    m_fade->setDuration(100);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverLevel = value.toReal();
        update();
    });
}

QSize SidebarNavItem::sizeHint() const
{
    return {180, kRowHeight};
}

void SidebarNavItem::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

void SidebarNavItem::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = appThemeOf(this);
    const AppColors& colors = appColorsOf(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    // Selection takes precedence over hover: a selected row keeps its fill, though m_hoverLevel
    // goes on changing underneath and shows again once the row is deselected.
    if (m_selected) {
        painter.fillPath(shape, theme.scheme.primary);
    } else if (m_hoverLevel > 0) {
        painter.fillPath(shape, withOpacity(withOpacity(theme.scheme.onSurface, 0.06), m_hoverLevel));
    }
    const QColor iconColor = m_selected ? colors.white : withOpacity(colors.text, 0.7);
    const QColor textColor = m_selected ? colors.white : colors.text;
    const int iconSize = 18;
    paintAppIcon(painter, QRectF(12, (height() - iconSize) / 2.0, iconSize, iconSize), m_icon, iconColor);
    painter.setFont(theme.font(14, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(textColor);
    // The text starts at 12 + 18 + 10 = 40, which is why 40 is taken off the width: the rectangle
    // ends at the row's right edge. Changing the icon size or a gap means changing both.
    painter.drawText(QRectF(12 + iconSize + 10, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_label);
}

void SidebarNavItem::enterEvent(QEnterEvent* event)
{
    // The fade starts from the level reached so far, not from 0, so a pointer that comes back
    // halfway through a fade-out causes no jump. From 0.4 the way up to 1 still takes the full 100
    // ms.
    m_fade->stop();
    m_fade->setStartValue(m_hoverLevel);
    m_fade->setEndValue(1.0);
    m_fade->start();
    QWidget::enterEvent(event);
}

void SidebarNavItem::leaveEvent(QEvent* event)
{
    m_pressed = false;
    m_fade->stop();
    m_fade->setStartValue(m_hoverLevel);
    m_fade->setEndValue(0.0);
    m_fade->start();
    QWidget::leaveEvent(event);
}

void SidebarNavItem::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SidebarNavItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Same order as in SidebarActionButton: decide, clear the press, then run the callback as the
    // last step.
    const bool tapped = isTap(m_pressed, this, event);
    m_pressed = false;
    event->accept();
    if (tapped && m_onTap) {
        m_onTap();
    }
}

// ---- account row ---------------------------------------------------------------------------------

namespace {

// A filled circle behind its one child.
class CircleBackdrop : public QWidget {
public:
    // The fixed size keeps the ellipse a circle, since the layout around it cannot stretch the
    // widget.
    CircleBackdrop(int side, const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

} // namespace

// The colours and font are read once, when the row is built, unlike in the painted widgets above,
// which ask for the theme at each paint. Until setAccount is called the row shows the signed-out
// icon and no label.
SidebarAccountRow::SidebarAccountRow(QWidget* parent) : QWidget(parent)
{
    const AppTheme& theme = appThemeOf(parent);
    const AppColors& colors = appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);

    auto* circle = new CircleBackdrop(28, theme.scheme.primary, this);
    auto* circleLayout = new QHBoxLayout(circle);
    // 28 - 2 * 5 leaves 18, exactly the icon's size; the three numbers belong together.
    circleLayout->setContentsMargins(5, 5, 5, 5);
    m_icon = new AppIconView(AppIcon::personOutline, 18, colors.white, circle);
    m_icon->setObjectName(QStringLiteral("sidebar-account-icon"));
    circleLayout->addWidget(m_icon);
    row->addWidget(circle);

    m_label = new ElidedLabel(this);
    m_label->setObjectName(QStringLiteral("sidebar-account-label"));
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_label->setFont(theme.font(13));
    m_label->setColor(withOpacity(colors.text, 0.8));
    // The label takes all spare width, which keeps the chevron at the right edge.
    row->addWidget(m_label, 1);
    row->addWidget(new AppIconView(AppIcon::chevronRight, 16, withOpacity(colors.text, 0.5), this));
}

void SidebarAccountRow::setAccount(const SidebarAccount& account)
{
    // Label and icon change together here, so the row cannot show one account's name with the
    // other state's icon.
    m_account = account;
    m_label->setText(account.label);
    m_icon->setIcon(account.signedIn ? AppIcon::person : AppIcon::personOutline);
}

} // namespace norvale::shell
