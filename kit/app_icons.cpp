/*
 * Turns an icon id into a glyph outline and fills it with a colour at whatever size is asked for.
 * An id indexes the entry table for its code point, the glyph cache reads the outline from the
 * font on first use, and paintAppIcon scales it into place. The image, the icon engine and the
 * widget all draw through paintAppIcon, so a glyph the font lacks leaves them blank. The font path
 * is looked up once from the application's folder, so the application object must exist before the
 * first glyph is asked for.
 */
#include "kit/app_icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>

#include <array>
#include <optional>

namespace norvale::kit {

namespace {

struct IconEntry {
    AppIcon icon;
    const char* name;
    char32_t codePoint;
};

// Expanded from the same list as the AppIcon enum, so a row's position equals its enumerator's
// value: add is row 0, arrowBack row 1. entryOf relies on this.
constexpr IconEntry kIcons[] = {
#define NORVALE_APP_ICON_ENTRY(id, name, codePoint) {AppIcon::id, name, codePoint},
    NORVALE_APP_ICONS(NORVALE_APP_ICON_ENTRY)
#undef NORVALE_APP_ICON_ENTRY
};
constexpr std::size_t kIconCount = std::size(kIcons);

// Built at compile time with static storage, so the span given out by allAppIcons stays valid for
// the whole run.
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
    // There is no range check: `icon` must be one of the enumerators, not a number cast to
    // AppIcon.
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

    // A slot has three states: unset means not read yet, an empty path means read without a usable
    // glyph, anything else is the outline. The result is a copy, so callers can use it after the
    // lock is released.
    std::optional<QPainterPath> path(AppIcon icon)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_font) {
            // At a pixel size of 24 one font pixel equals one grid unit, which is what lets
            // paintAppIcon scale by side / kGrid.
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
    // Runs with the mutex held and m_font set. Failures return an empty path, not nullopt, because
    // path() dereferences the slot right after storing the result.
    std::optional<QPainterPath> readGlyph(AppIcon icon) const
    {
        if (!m_font->isValid()) {
            return QPainterPath();
        }
        const char32_t codePoint = entryOf(icon).codePoint;
        const QString text = QString::fromUcs4(&codePoint, 1);
        const QList<quint32> glyphs = m_font->glyphIndexesForString(text);
        // Index 0 is the font's "missing glyph" box, which must not be drawn as if it were the
        // icon.
        if (glyphs.size() != 1 || glyphs.front() == 0) {
            return QPainterPath();
        }
        QPainterPath path = m_font->pathForGlyph(glyphs.front());
        // Glyph outlines have their origin on the baseline with the shape above it, at negative y;
        // moving down by the ascent brings the top of the square to y = 0.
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
    // Searched once per run, an empty result included: a font file that appears later is not
    // noticed. The first folder that holds the file wins.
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
    // In a 40 x 24 rect at the origin the side is 24 and the centre (20, 12), so the glyph starts
    // at (8, 0) with a scale of 1.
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
    // The buffer is in device pixels: size 20 at a ratio of 1.25 gives 25 x 25. With the ratio set
    // on the image, the painter below still works in logical units from 0 to `size`.
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, QRectF(0, 0, size, size), icon, color);
    painter.end();
    return image;
}

namespace {

// Paints the glyph afresh for every size and device pixel ratio it is asked for, so the icon is as
// sharp at 125 % and 150 % as at 100 % and 200 %. Like a QIcon of pixmaps, it never grows past its
// own size when asked for a pixmap, and derives the disabled, active and selected looks from the
// normal one through the style.
class AppIconEngine final : public QIconEngine {
public:
    AppIconEngine(AppIcon icon, const QColor& color, int size) : m_icon(icon), m_color(color), m_size(size) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State /*state*/) override
    {
        // The target's own ratio decides the pixel count: a 16 x 16 rect at 1.5 is rendered at 24
        // x 24 and drawn back into the 16 x 16 rect, one pixel to one.
        const QPaintDevice* device = painter->device();
        const qreal ratio = device != nullptr ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, rendered(rect.size() * ratio, mode));
    }

    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override
    {
        const int side = qMin(m_size, qMin(size.width(), size.height()));
        return {side, side};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels; the icon's own size at `scale` bounds it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/, qreal scale) override
    {
        // An 18 pixel icon at scale 1.5 is bounded by 27, so a request for 36 x 36 gives 27 x 27,
        // and one for 20 x 30 gives 20 x 20.
        const int side = qMin(qRound(m_size * scale), qMin(size.width(), size.height()));
        return rendered(QSize(side, side), mode);
    }

    QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override
    {
        return {QSize(m_size, m_size)};
    }

    QString key() const override { return QStringLiteral("norvale-app-icon"); }
    QIconEngine* clone() const override { return new AppIconEngine(*this); }

private:
    // The glyph filling `pixels` device pixels, in `mode`'s look; kept in the pixmap cache.
    QPixmap rendered(const QSize& pixels, QIcon::Mode mode) const
    {
        if (pixels.isEmpty()) {
            return QPixmap();
        }
        // Icon 0 in opaque 1D1D1F at 24 x 24 in normal mode has the key
        // norvale-icon-0-ff1d1d1f-24x24-0. Engines that agree on these values share one pixmap,
        // whatever their own m_size.
        const QString cacheKey = QStringLiteral("norvale-icon-%1-%2-%3x%4-%5")
                                     .arg(static_cast<int>(m_icon))
                                     .arg(m_color.rgba(), 8, 16, QLatin1Char('0'))
                                     .arg(pixels.width())
                                     .arg(pixels.height())
                                     .arg(static_cast<int>(mode));
        QPixmap pixmap;
        if (QPixmapCache::find(cacheKey, &pixmap)) {
            return pixmap;
        }
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintAppIcon(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), m_icon, m_color);
        painter.end();
        pixmap = QPixmap::fromImage(std::move(image));
        // The style belongs to QApplication, so under a plain QGuiApplication the other modes keep
        // the normal look, as they do when the style returns a null pixmap.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            if (!generated.isNull()) {
                pixmap = generated;
            }
        }
        QPixmapCache::insert(cacheKey, pixmap);
        return pixmap;
    }

    AppIcon m_icon;
    QColor m_color;
    int m_size;
};

} // namespace

QIcon appIcon(AppIcon icon, const QColor& color, int size)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new AppIconEngine(icon, color, size));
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
