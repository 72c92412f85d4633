#include "kit/app_icons.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>

#include <array>
#include <optional>

namespace norvale::kit {

namespace {

struct IconEntry {
    AppIcon icon;
    const char* name;
    char32_t codePoint;
};

constexpr IconEntry kIcons[] = {
#define NORVALE_APP_ICON_ENTRY(id, name, codePoint) {AppIcon::id, name, codePoint},
    NORVALE_APP_ICONS(NORVALE_APP_ICON_ENTRY)
#undef NORVALE_APP_ICON_ENTRY
};
constexpr std::size_t kIconCount = std::size(kIcons);

constexpr std::array<AppIcon, kIconCount> kAllIcons = [] {
    std::array<AppIcon, kIconCount> icons{};
    for (std::size_t i = 0; i < kIconCount; ++i) {
        icons[i] = kIcons[i].icon;
    }
    return icons;
}();

// The set's glyphs sit on a 24-unit square with the baseline at its bottom.
constexpr qreal kGrid = 24.0;

const IconEntry& entryOf(AppIcon icon)
{
    return kIcons[static_cast<std::size_t>(icon)];
}

// The outlines of the glyphs on the 24-unit grid, read from the font once each.
class GlyphCache {
public:
    static GlyphCache& instance()
    {
        static GlyphCache cache;
        return cache;
    }

    std::optional<QPainterPath> path(AppIcon icon)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_font) {
            m_font = QRawFont(iconFontPath(), kGrid);
        }
        auto& slot = m_paths[static_cast<std::size_t>(icon)];
        if (!slot) {
            slot = readGlyph(icon);
        }
        if (slot->isEmpty()) {
            return std::nullopt;
        }
        return *slot;
    }

private:
    std::optional<QPainterPath> readGlyph(AppIcon icon) const
    {
        if (!m_font->isValid()) {
            return QPainterPath();
        }
        const char32_t codePoint = entryOf(icon).codePoint;
        const QString text = QString::fromUcs4(&codePoint, 1);
        const QList<quint32> glyphs = m_font->glyphIndexesForString(text);
        if (glyphs.size() != 1 || glyphs.front() == 0) {
            return QPainterPath();
        }
        QPainterPath path = m_font->pathForGlyph(glyphs.front());
        path.translate(0, m_font->ascent());
        return path;
    }

    QMutex m_mutex;
    std::optional<QRawFont> m_font;
    std::array<std::optional<QPainterPath>, kIconCount> m_paths;
};

} // namespace

std::span<const AppIcon> allAppIcons()
{
    return kAllIcons;
}

QString appIconName(AppIcon icon)
{
    return QString::fromLatin1(entryOf(icon).name);
}

char32_t appIconCodePoint(AppIcon icon)
{
    return entryOf(icon).codePoint;
}

QString iconFontPath()
{
    static const QString path = [] {
        const QString base = QCoreApplication::applicationDirPath();
        for (const QString& folder : {QStringLiteral("/data/fonts/"), QStringLiteral("/fonts/"),
                                      QStringLiteral("/../bundle/data/fonts/")}) {
            const QFileInfo candidate(base + folder + QStringLiteral("MaterialIcons-Regular.ttf"));
            if (candidate.isFile()) {
                return candidate.absoluteFilePath();
            }
        }
        return QString();
    }();
    return path;
}

bool hasAppIconGlyph(AppIcon icon)
{
    return GlyphCache::instance().path(icon).has_value();
}

void paintAppIcon(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& color)
{
    const std::optional<QPainterPath> glyph = GlyphCache::instance().path(icon);
    if (!glyph) {
        return;
    }
    const qreal side = qMin(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    painter.fillPath(*glyph, color);
    painter.restore();
}

QImage appIconImage(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, QRectF(0, 0, size, size), icon, color);
    painter.end();
    return image;
}

QIcon appIcon(AppIcon icon, const QColor& color, int size)
{
    QIcon result;
    for (qreal ratio : {1.0, 2.0}) {
        result.addPixmap(QPixmap::fromImage(appIconImage(icon, color, size, ratio)));
    }
    return result;
}

AppIconView::AppIconView(AppIcon icon, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIconView::setIcon(AppIcon icon)
{
    if (icon != m_icon) {
        m_icon = icon;
        update();
    }
}

void AppIconView::setColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void AppIconView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    paintAppIcon(painter, QRectF(rect()), m_icon, m_color);
}

} // namespace norvale::kit
