// Every text the settings pages draw is in the kit's fonts, whatever the system's own default font
// is: a widget that keeps no font from its parent (a style sheet above it cuts the inheritance) draws
// in the kit's family at 12 px on Linux and Windows alike, so a system with other display settings
// (a larger default font) moves no row of the page.
#include "kit/app_theme.h"
#include "platform/async/detach.h"
#include "shared/network/proxy_settings_entry.h"
#include "shell/navigation/app_locations.h"
#include "tests/capture/meeting_page_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace norvale;
using namespace norvale::test;

namespace page_fonts_test {

// The application's default font set to `font` for the scope, as a system with other display
// settings gives it before the program's first widget; the one before comes back at the end.
class ScopedDefaultFont {
public:
    explicit ScopedDefaultFont(const std::optional<QFont>& font) : m_previous(QApplication::font())
    {
        if (font) {
            QApplication::setFont(*font);
        }
    }
    ~ScopedDefaultFont() { QApplication::setFont(m_previous); }

private:
    QFont m_previous;
};

// A point size, unlike the 8.25 and 9 pt of either system, in a serif family the kit never asks for.
QFont unlikeEitherSystem()
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(20);
    return font;
}

QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->currentText();
    }
    return {};
}

// Whether `font` asks for the kit's families (its text or monospaced ones) and nothing else.
bool inKitFamilies(const QFont& font, const kit::AppTheme& theme)
{
    const QStringList families = font.families();
    return !families.isEmpty() && std::all_of(families.begin(), families.end(), [&](const QString& family) {
        return theme.fontFamilies.contains(family) || theme.monoFontFamilies.contains(family);
    });
}

struct DrawnText {
    QString what; // class, key and text
    QRect onWindow;
    QFont font;
};

// Every visible widget of `window` that draws a text, with the font it draws in.
std::vector<DrawnText> drawnTexts(QWidget* window)
{
    std::vector<DrawnText> texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QString text = textOf(widget);
        if (!widget->isVisible() || text.isEmpty()) {
            continue;
        }
        texts.push_back({QStringLiteral("%1 '%2' \"%3\"")
                             .arg(QString::fromLatin1(widget->metaObject()->className()),
                                  widget->objectName(), text.left(24)),
                         QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()), widget->font()});
    }
    return texts;
}

// Where the radios whose keys start with `prefix` lie on the window, top to bottom, left to right.
std::vector<QRect> radioRects(QWidget* window, const QString& prefix)
{
    std::vector<QRect> rects;
    for (auto* radio : window->findChildren<QRadioButton*>()) {
        if (radio->isVisible() && radio->objectName().startsWith(prefix)) {
            rects.emplace_back(radio->mapTo(window, QPoint(0, 0)), radio->size());
        }
    }
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return std::pair(a.top(), a.left()) < std::pair(b.top(), b.left());
    });
    return rects;
}

struct PageCase {
    const char* what;
    std::function<void(LivePageRig&)> open;
    QString radios;     // the key prefix of its radios
    int radioPixelSize; // their text's size, as Linux draws them
    QString screen;     // the name of its saved screenshot
};

std::function<void(LivePageRig&)> openRoute(const QString& location, const QString& page)
{
    return [=](LivePageRig& rig) {
        rig.router->go(location);
        ASSERT_TRUE(runUntil([&] { return rig.shows(page); })) << location.toStdString();
    };
}

// The general settings page with many long work terms in its terms card.
void openGeneralWithTerms(LivePageRig& rig)
{
    QStringList terms;
    for (int i = 0; i < 40; ++i) {
        terms << QStringLiteral("季度经营分析会议术语 %1 Quarterly Business Review 🚀").arg(i);
    }
    rig.port->on(&core::ApiPort::getWorkBackground).reply(std::optional<QStringList>(terms));
    openRoute(shell::locations::settingsGeneral, QStringLiteral("page-settings"))(rig);
    ASSERT_TRUE(runUntil([&] { return rig.shows(QStringLiteral("settings-work-terms")); }));
}

// The proxy dialog that 代理设置 opens (on the sign-in page, beside the questions and the minutes),
// over the home page.
void openProxyDialog(LivePageRig& rig)
{
    openRoute(shell::locations::home, QStringLiteral("page-home"))(rig);
    platform::detach(QStringLiteral("fonts"), shared::showProxyDialog(rig.window.get()));
    ASSERT_TRUE(runUntil([&] { return rig.shows(QStringLiteral("proxy-panel-mode-off")); }));
}

void closeProxyDialog(LivePageRig& rig)
{
    if (QWidget* close = rig.find(QStringLiteral("proxy-dialog-close"))) {
        click(close);
        EXPECT_TRUE(runUntil([&] { return rig.find(QStringLiteral("proxy-dialog")) == nullptr; }));
    }
}

// The settings pages with their radios (the general page's inside its cards, the network page's on
// the page itself) and the proxy dialog's, at 1024x600 with the system's own default font and with
// one unlike either system's: every text is in the kit's families, and the radios lie where they lay.
TEST(PageFonts, EveryTextOfTheSettingsPagesIsInTheKitsFontWhateverTheSystemsDefault)
{
    const PageCase cases[] = {
        {"settings: general", &openGeneralWithTerms, QStringLiteral("settings-asr-language-"), 12,
         QStringLiteral("fonts-settings-general")},
        {"settings: network",
         openRoute(shell::locations::settingsNetwork, QStringLiteral("page-proxy-settings")),
         QStringLiteral("proxy-panel-mode-"), 15, QStringLiteral("fonts-settings-network")},
        {"the proxy dialog", &openProxyDialog, QStringLiteral("proxy-panel-mode-"), 15,
         QStringLiteral("fonts-proxy-dialog")},
    };
    const kit::AppTheme theme = kit::buildAppTheme();
    for (const PageCase& c : cases) {
        std::optional<std::vector<QRect>> normalRadios;
        for (const std::optional<QFont>& systemFont :
             {std::optional<QFont>(), std::optional(unlikeEitherSystem())}) {
            SCOPED_TRACE(testing::Message() << c.what << (systemFont ? " under a 20 pt default" : ""));
            const ScopedDefaultFont scoped(systemFont);
            LivePageRig rig;
            rig.window->resize(1024, 600);
            drainEvents();
            c.open(rig);
            drainEvents();

            QStringList faults;
            int radios = 0;
            for (const DrawnText& text : drawnTexts(rig.window.get())) {
                if (!inKitFamilies(text.font, theme)) {
                    faults << QStringLiteral("%1 draws in %2").arg(text.what, text.font.toString());
                }
            }
            for (auto* radio : rig.window->findChildren<QRadioButton*>()) {
                if (!radio->isVisible()) {
                    continue;
                }
                ++radios;
                const QFontInfo drawn(radio->font());
                if (drawn.pixelSize() != c.radioPixelSize || !inKitFamilies(radio->font(), theme)) {
                    faults << QStringLiteral("radio '%1' draws at %2 px in %3")
                                  .arg(radio->objectName())
                                  .arg(drawn.pixelSize())
                                  .arg(drawn.family());
                }
            }
            EXPECT_GE(radios, 3);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

            const std::vector<QRect> radioRows = radioRects(rig.window.get(), c.radios);
            ASSERT_GE(radioRows.size(), 2u);
            if (!normalRadios) {
                normalRadios = radioRows;
                expectScreenSaved(rig.window.get(), c.screen);
            } else {
                EXPECT_EQ(radioRows, *normalRadios) << "the radios move with the system's default font";
            }
            closeProxyDialog(rig);
        }
    }
}

} // namespace page_fonts_test
