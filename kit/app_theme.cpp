/*
 * Keeps a theme on a widget as a named child object, and finds it again from a descendant by
 * climbing the parent chain, ending at one shared default theme. Applying a theme stores it first,
 * then copies its colours and body font into the root's palette and font, and sets the
 * application's font from the default theme. Every themed font passes through one family filter
 * whose cached results are shared between threads under a lock. The colour helpers at the end feed
 * the palette and the scroll bar's style sheet.
 */
#include "kit/app_theme.h"

#include "kit/keyboard_focus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMutex>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace norvale::kit {

namespace {

constexpr auto kThemeHolderName = "norvale-app-theme";

// Carries a theme on the widget it belongs to; found by appThemeOf.
class ThemeHolder final : public QObject {
public:
    // The widget is the QObject parent, so the holder is deleted with it, and references from
    // appThemeOf end there too.
    ThemeHolder(QWidget* owner, AppTheme theme) : QObject(owner), theme(std::move(theme))
    {
        // Without Q_OBJECT the class shares QObject's meta-object, so findChild tells a holder by
        // this name; it must stay unique among a widget's direct children.
        setObjectName(QString::fromLatin1(kThemeHolderName));
    }
    AppTheme theme;
};

// `widget` must not be null; both callers check first. Searching direct children only keeps a
// themed widget deeper inside from being taken for this one's theme.
ThemeHolder* holderOf(const QWidget* widget)
{
    return widget->findChild<ThemeHolder*>(QString::fromLatin1(kThemeHolderName), Qt::FindDirectChildrenOnly);
}

const AppTheme& defaultTheme()
{
    static const AppTheme theme = buildAppTheme();
    return theme;
}

bool isInstalled(const QString& family, const QStringList& installed)
{
    // Qt may list a family as "Name [Foundry]". Including the bracket lets "DejaVu Sans" match
    // "DejaVu Sans [x]" but not "DejaVu Sans Mono".
    const QString withFoundry = family + QStringLiteral(" [");
    return std::any_of(installed.begin(), installed.end(), [&](const QString& name) {
        return name.compare(family, Qt::CaseInsensitive) == 0 ||
               name.startsWith(withFoundry, Qt::CaseInsensitive);
    });
}

// The families of `families` that this machine has, in their order; all of them when it has none,
// so that Qt's own fallback still picks a font. A family Qt lacks costs a font-configuration lookup
// at every new font, the first screen's text among them. Fonts are made on any thread.
QStringList installedFamilies(const QStringList& families)
{
    static QMutex mutex;
    static QList<std::pair<QStringList, QStringList>> known;
    // Held through the database query, so a second thread asking meanwhile waits for the answer
    // instead of repeating the work.
    const QMutexLocker lock(&mutex);
    for (const auto& [asked, present] : known) {
        if (asked == families) {
            return present;
        }
    }
    const QStringList installed = QFontDatabase::families();
    QStringList present;
    for (const QString& family : families) {
        if (isInstalled(family, installed)) {
            present << family;
        }
    }
    if (present.isEmpty()) {
        present = families;
    }
    // Keyed by the exact list, order included, and never refreshed: a font installed later goes
    // unnoticed for a list already asked.
    known.append({families, present});
    return present;
}

QFont fontIn(const QStringList& families, int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies(installedFamilies(families));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

QFont AppTheme::font(int pixelSize, QFont::Weight weight) const
{
    return fontIn(fontFamilies, pixelSize, weight);
}

QFont AppTheme::monoFont(int pixelSize, QFont::Weight weight) const
{
    return fontIn(monoFontFamilies, pixelSize, weight);
}

AppTheme buildAppTheme()
{
    return AppTheme{};
}

void openThemeFaces()
{
    const AppTheme theme = buildAppTheme();
    for (const QFont::Weight weight : {QFont::DemiBold, QFont::Normal}) {
        // Measuring makes Qt load faces for both scripts; the width itself is not needed.
        QFontMetrics(theme.font(theme.bodyPixelSize, weight))
            .horizontalAdvance(QStringLiteral("Norvale 会议助手"));
    }
}

void applyAppTheme(QWidget* root, const AppTheme& theme)
{
    if (root == nullptr) {
        return;
    }
    installKeyboardSupport();
    if (auto* holder = holderOf(root)) {
        // Replaced in place, so a widget keeps a single holder.
        holder->theme = theme;
    } else {
        new ThemeHolder(root, theme);
    }
    const AppColorScheme& scheme = theme.scheme;
    const AppColors& colors = theme.colors ? *theme.colors : defaultAppColors();
    // Starts from the root's own palette, so roles not set below survive. Each setColor without a
    // group covers the active, inactive and disabled states alike.
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, scheme.background);
    palette.setColor(QPalette::WindowText, scheme.onSurface);
    palette.setColor(QPalette::Base, scheme.surface);
    palette.setColor(QPalette::AlternateBase, colors.subtleSurface);
    palette.setColor(QPalette::Text, scheme.onSurface);
    palette.setColor(QPalette::Button, scheme.surface);
    palette.setColor(QPalette::ButtonText, scheme.onSurface);
    palette.setColor(QPalette::Highlight, withOpacity(scheme.primary, 0.25));
    palette.setColor(QPalette::HighlightedText, scheme.onSurface);
    palette.setColor(QPalette::PlaceholderText, colors.secondaryText);
    palette.setColor(QPalette::Link, scheme.primary);
    palette.setColor(QPalette::ToolTipBase, scheme.surface);
    palette.setColor(QPalette::ToolTipText, scheme.onSurface);
    root->setPalette(palette);
    root->setFont(theme.font(theme.bodyPixelSize));
    // Set only when it differs: every setting sends a font change to every widget.
    const QFont applicationFont = defaultTheme().font(defaultTheme().applicationPixelSize);
    // Compared with the default theme's font, not `theme`'s, so a special theme on one root leaves
    // the application's font alone.
    if (QApplication::font() != applicationFont) {
        QApplication::setFont(applicationFont);
    }
}

const AppTheme& appThemeOf(const QWidget* context)
{
    // A dialog with a parent also finds its parent window's theme this way. A null context skips
    // the loop.
    for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
        if (const auto* holder = holderOf(widget)) {
            return holder->theme;
        }
    }
    return defaultTheme();
}

const AppColors& appColorsOf(const QWidget* context)
{
    const AppTheme& theme = appThemeOf(context);
    return theme.colors ? *theme.colors : defaultAppColors();
}

QLabel* createPlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void applySlimScrollBar(QAbstractScrollArea* area)
{
    // Read once: after a theme change, call this again. With the default theme the handle becomes
    // rgba(29, 29, 31, 56), as 0.22 × 255 is about 56.
    const QColor handle = withOpacity(appThemeOf(area).scheme.onSurface, 0.22);
    // Set on the scroll bar itself, so the area and its content keep their palette.
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 0px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(cssColor(handle)));
}

QString cssColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    if (rgb.alpha() == 255) {
        return rgb.name(QColor::HexRgb);
    }
    // Alpha is written as 0..255, not as a 0..1 fraction.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(rgb.red())
        .arg(rgb.green())
        .arg(rgb.blue())
        .arg(rgb.alpha());
}

QColor withOpacity(const QColor& color, qreal opacity)
{
    QColor result = color.toRgb();
    // Scales the existing alpha: 0.5 at opacity 0.5 gives 0.25. The clamp keeps an opacity outside
    // 0..1 from leaving setAlphaF's range.
    result.setAlphaF(
        static_cast<float>(std::clamp(static_cast<double>(result.alphaF()) * opacity, 0.0, 1.0)));
    return result;
}

} // namespace norvale::kit
