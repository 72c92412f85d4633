/*
 * Builds the badges, cards, headings and tiles of the settings sections. Each function creates its
 * widgets under the given parent, takes fonts and colours from that parent's theme at the time of
 * the call, and leaves placing the result to the caller. Tiles are usually made under the page
 * first and then moved into a card's box by createSectionCard. Object names serve both as style
 * sheet selectors and as handles for finding a part later.
 */
#include "settings/account/section_pieces.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

// Paints its own background and icon, so no style sheet is needed for it.
class GlyphBadge : public QWidget {
public:
    GlyphBadge(kit::AppIcon glyph, QColor color, QColor background, int size, QWidget* parent)
        : QWidget(parent), m_glyph(glyph), m_color(color), m_background(background)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        // All measures follow from the size. At 36 the corner radius is 9, the icon side is 21.6
        // and its offset is 7.2 on each side; at 44 they are 11, 26.4 and 8.8.
        painter.drawRoundedRect(rect(), width() / 4.0, height() / 4.0);
        const qreal side = height() * 0.6;
        const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        kit::paintAppIcon(painter, box, m_glyph, m_color);
    }

private:
    kit::AppIcon m_glyph;
    QColor m_color;
    QColor m_background;
};

} // namespace

QWidget* createGlyphBadge(kit::AppIcon glyph, const QColor& color, const QColor& background, int size,
                          QWidget* parent)
{
    return new GlyphBadge(glyph, color, background, size, parent);
}

ClickableRow::ClickableRow(QWidget* parent) : kit::Pressable(parent)
{
    // StrongFocus accepts the focus by Tab as well as by a click, so the row can be reached from
    // the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    // A tile's style sheet draws its background and border.
    setAttribute(Qt::WA_StyledBackground);
}

// The card belongs to `parent`. Set optionals decide which labels exist, even when their text is
// empty. A title without children gives text only, children without a title give just the box, and
// nothing at all still gives an empty box.
QWidget* createSectionCard(const std::optional<QString>& title, const std::optional<QString>& subtitle,
                           const QList<QWidget*>& children, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* card = new QWidget(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (title) {
        column->addWidget(kit::createPlainLabel(*title, theme.font(15, QFont::DemiBold), colors.text, card));
    }
    if (subtitle) {
        // Extra room above a subtitle that has no title over it.
        if (!title) {
            column->addSpacing(6);
        }
        QLabel* label = kit::createPlainLabel(*subtitle, theme.font(12), colors.secondaryText, card);
        // The account page looks the label up by this name to change its text later, so the two
        // names must stay equal.
        label->setObjectName(QStringLiteral("settings-card-subtitle"));
        label->setWordWrap(true);
        column->addWidget(label);
    }
    if (!children.isEmpty() || (!title && !subtitle)) {
        // The gap separates the texts from the box; a card without texts starts right at the box.
        if (title || subtitle) {
            column->addSpacing(6);
        }
        auto* box = new QFrame(card);
        box->setObjectName(QStringLiteral("settings-card-box"));
        // The id selector limits the border to the box. Bare declarations would also apply to the
        // widgets inside it and frame every row.
        box->setStyleSheet(
            QStringLiteral(
                "#settings-card-box { background: %1; border: 1px solid %2; border-radius: 12px; }")
                .arg(kit::cssColor(theme.scheme.surface), kit::cssColor(colors.border)));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(4, 4, 4, 4);
        inner->setSpacing(0);
        // The box becomes the owner of the children, whatever parent they were made with, and
        // deletes them with the card. They are stacked in list order, and no entry may be null.
        for (QWidget* child : children) {
            child->setParent(box);
            inner->addWidget(child);
        }
        column->addWidget(box);
    }
    return card;
}

QLabel* createSectionTitle(const QString& text, QWidget* parent)
{
    return kit::createPlainLabel(text, kit::appThemeOf(parent).font(14, QFont::DemiBold),
                                 kit::appColorsOf(parent).secondaryText, parent);
}

// `titleColor` tints the title and the badge's icon together, as the sign-out row does with the
// error colour. Without it the two have different defaults: the text colour and the settings icon
// colour. The subtitle and chevron are never tinted.
ClickableRow* createSectionTile(const QString& key, kit::AppIcon glyph, const QString& title,
                                const QString& subtitle, std::function<void()> onTap, QWidget* parent,
                                std::optional<QColor> titleColor)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* row = new ClickableRow(parent);
    row->setObjectName(key);
    row->setLabel(title);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    line->addWidget(
        createGlyphBadge(glyph, titleColor.value_or(colors.settingsIcon), colors.subtleSurface, 36, row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(
        kit::createPlainLabel(title, theme.font(14, QFont::DemiBold), titleColor.value_or(colors.text), row));
    QLabel* sub = kit::createPlainLabel(subtitle, theme.font(12), colors.secondaryText, row);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    // The stretch gives the texts all the spare width, which keeps the chevron at the right edge
    // and lets the subtitle wrap.
    line->addLayout(texts, 1);
    line->addWidget(new kit::AppIconView(kit::AppIcon::chevronRight, 18, colors.secondaryText, row));
    // The lambda holds its own copy of `onTap`, so the caller's function need not outlive this
    // call. An empty one makes the click do nothing instead of throwing std::bad_function_call.
    QObject::connect(row, &ClickableRow::clicked, row, [onTap] {
        if (onTap) {
            onTap();
        }
    });
    return row;
}

// Draws its own background and border, unlike a section tile, so it can stand directly in a page
// without a card around it.
ClickableRow* createMigrationTile(const QString& key, kit::AppIcon glyph, const QColor& color,
                                  const QColor& background, const QString& title, const QString& description,
                                  std::function<void()> onTap, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* row = new ClickableRow(parent);
    row->setObjectName(key);
    row->setLabel(title);
    // `key` is both the object name and the selector, so it must be a plain style sheet
    // identifier: a space or a dot in it would stop the rule from matching and the tile would lose
    // its frame.
    row->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(key, kit::cssColor(theme.scheme.surface), kit::cssColor(colors.border)));
    row->setContentsMargins(1, 1, 1, 1); // inside the border
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 14, 16, 14);
    line->setSpacing(14);
    // Aligned to the top, so the badge stays beside the title when a long description wraps over
    // several lines.
    line->addWidget(createGlyphBadge(glyph, color, background, 44, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(kit::createPlainLabel(title, theme.font(15, QFont::DemiBold), colors.text, row));
    QLabel* text = kit::createPlainLabel(description, theme.font(13), colors.secondaryText, row);
    text->setWordWrap(true);
    texts->addWidget(text);
    line->addLayout(texts, 1);
    line->addWidget(new kit::AppIconView(kit::AppIcon::chevronRight, 18, colors.secondaryText, row));
    QObject::connect(row, &ClickableRow::clicked, row, [onTap] {
        if (onTap) {
            onTap();
        }
    });
    return row;
}

} // namespace norvale::settings
