#include "library/import/import_page_widgets.h"

#include "kit/widgets/elided_label.h"

#include <cmath>

namespace norvale::library {

QColor mixColors(const QColor& from, const QColor& to, qreal t)
{
    const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

QLabel* importLabel(const QString& text, int size, QFont::Weight weight, const QColor& color, QWidget* parent,
                    const QString& key)
{
    QLabel* created = kit::createPlainLabel(text, kit::appThemeOf(parent).font(size, weight), color, parent);
    if (!key.isEmpty()) {
        created->setObjectName(key);
    }
    return created;
}

QWidget* importTintedIcon(const QIcon& icon, int box, int size, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* holder = new QLabel(parent);
    holder->setFixedSize(box, box);
    holder->setAlignment(Qt::AlignCenter);
    holder->setPixmap(icon.pixmap(size, size));
    holder->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(kit::cssColor(kit::withOpacity(theme.scheme.primary, 0.1)))
                              .arg(box / 4));
    return holder;
}

kit::ElidedLabel* importElidedLabel(int size, QFont::Weight weight, const QColor& color, QWidget* parent,
                                    const QString& key)
{
    auto* created = new kit::ElidedLabel(parent);
    created->setFullTextToolTip(true);
    created->setFont(kit::appThemeOf(parent).font(size, weight));
    created->setColor(color);
    created->setObjectName(key);
    created->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return created;
}

} // namespace norvale::library
