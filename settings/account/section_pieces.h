#pragma once

// The look of the rows, cards and headings of the data, account and about sections and their
// pages. The settings shell has its own card, title and tile; these stand in for them here and can
// be replaced by them one for one (same arguments: key, icon, title, subtitle, action).

#include "kit/app_icons.h"
#include "kit/widgets/pressable.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace norvale::settings {

// A square rounded badge with an icon.
QWidget* createGlyphBadge(kit::AppIcon glyph, const QColor& color, const QColor& background, int size,
                          QWidget* parent);

// A row whose whole area reacts to a click (key = objectName); it also takes the focus by a click.
class ClickableRow : public kit::Pressable {
    Q_OBJECT
public:
    explicit ClickableRow(QWidget* parent = nullptr);
};

// A card: optional title (semibold), optional subtitle (small, secondary) and, when given
// children (or neither title nor subtitle), a rounded bordered box holding them in a column.
QWidget* createSectionCard(const std::optional<QString>& title, const std::optional<QString>& subtitle,
                           const QList<QWidget*>& children, QWidget* parent);
// A semibold heading in the secondary colour between groups of cards.
QLabel* createSectionTitle(const QString& text, QWidget* parent);
// A tappable row: badge, title above subtitle, chevron.
ClickableRow* createSectionTile(const QString& key, kit::AppIcon glyph, const QString& title,
                                const QString& subtitle, std::function<void()> onTap, QWidget* parent,
                                std::optional<QColor> titleColor = std::nullopt);

// A tile of the migration page: the glyph in a 44 x 44 square, title and description, chevron.
ClickableRow* createMigrationTile(const QString& key, kit::AppIcon glyph, const QColor& color,
                                  const QColor& background, const QString& title, const QString& description,
                                  std::function<void()> onTap, QWidget* parent);

} // namespace norvale::settings
