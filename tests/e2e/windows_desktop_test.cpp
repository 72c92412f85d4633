// The Windows program's own desktop parts under wine, as a user meets them on the screen: the icon in
// the notification area (wine's system tray window) and its menu, hiding the window to the tray
// through the close question, the balloon that says so, the window brought back from the icon, and
// an exit from the tray's menu. The screen is read on the X side (x_screen.h); the program's own
// widgets through the driver.
#include "e2e/e2e_client.h"
#include "e2e/e2e_steps.h"
#include "e2e/x_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace windows_desktop_test {

using norvale::e2e::E2eHome;
using norvale::e2e::E2eRun;
using norvale::e2e::pollUntil;
using norvale::e2e::XWindow;

// Wine's window for the icons of the notification area when there is no task bar.
const QString kTrayWindow = QStringLiteral("Wine System Tray");
// The host's window is named by the program's title.
const QString kMainWindow = QStringLiteral("Norvale");
// Wine draws the tray window's caption above its icons, this high at 100 %, and each icon in a cell
// this wide (16 pixels of icon at 100 %).
constexpr int kTrayCaptionPx = 22;
constexpr int kTrayIconCellPx = 20;

// Wine's display scale of this run (NORVALE_WINE_DPI): the tray's caption and icons grow with it.
double wineScale()
{
    const int dpi = qEnvironmentVariableIntValue("NORVALE_WINE_DPI");
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

bool isIconBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qBlue(pixel) - qRed(pixel) > 60;
}

// Where the program's icon is drawn in the tray window: the box of the icon's blue below the
// caption; an empty rectangle while none is drawn. Without a task bar the tray is a window like
// others, which the program's window may cover: it is raised first, as a user would click it up.
// The caption of the active tray is blue too: it is left out at every scale, and a box larger than
// an icon's cell is not the icon.
QRect drawnTrayIcon()
{
    const XWindow tray = norvale::e2e::shownXWindow(kTrayWindow);
    if (tray.id.isEmpty() || !norvale::e2e::xRaise(tray.id)) {
        return {};
    }
    const QImage screen = norvale::e2e::grabXScreen();
    const int caption = qRound(kTrayCaptionPx * wineScale());
    const int cell = qRound(kTrayIconCellPx * wineScale());
    QRect icon;
    int blue = 0;
    for (int y = tray.rect.top() + caption; y < tray.rect.bottom() - 1 && y < screen.height(); ++y) {
        for (int x = tray.rect.left() + 2; x < tray.rect.right() - 1 && x < screen.width(); ++x) {
            if (isIconBlue(screen.pixel(x, y))) {
                icon |= QRect(x, y, 1, 1);
                ++blue;
            }
        }
    }
    // An icon of the program's blue, not a stray pixel of the frame.
    const bool iconSized =
        icon.width() >= 10 && icon.height() >= 10 && icon.width() <= cell && icon.height() <= cell;
    return blue >= 60 && iconSized ? icon : QRect();
}

// The icon as drawnTrayIcon finds it, waited for up to `timeoutMs`; empty when it does not come.
QRect waitForDrawnTrayIcon(int timeoutMs = 30000)
{
    QRect icon;
    pollUntil(
        [&icon] {
            icon = drawnTrayIcon();
            return !icon.isEmpty();
        },
        timeoutMs);
    return icon;
}

// Makes wine's tray the active window with a click on its empty part beside the icon, and waits
// until the program has taken in that its window is no longer the active one.
bool activateTray(E2eRun& run, QRect icon)
{
    const XWindow tray = norvale::e2e::shownXWindow(kTrayWindow);
    if (tray.id.isEmpty() ||
        !norvale::e2e::xClick({tray.rect.right() - icon.width(), icon.center().y()}, 1)) {
        return false;
    }
    return pollUntil(
        [&run] { return !run.get(QStringLiteral("app-shell")).value(QStringLiteral("active")).toBool(); });
}

// Opens the icon's menu with a right click. Wine's tray is a window like others, which a click
// makes the active one. Clicked on its icon while the program's window is active, it asks the
// program for the menu while the program is still to hear that it lost the activation; on a busy
// machine the program opened the menu first, as the active program, and Qt closed it again a few
// milliseconds later when that news came. So the tray is made active first, as a user clicks a
// window up before using it, and the icon is clicked once the program has taken that in. The
// raised tray window is drawn over the program's a moment later, on a busy machine several
// moments. A click that still brings no menu is given again, up to three.
bool openTrayMenu(E2eRun& run)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QRect icon = waitForDrawnTrayIcon(15000);
        if (!icon.isEmpty() && activateTray(run, icon) && norvale::e2e::xClick(icon.center(), 3) &&
            run.shows(QStringLiteral("显示主界面"), 30000)) {
            return true;
        }
    }
    return false;
}

// The shown windows of wine's desktop program (the tray's balloons among them) other than the tray.
QList<XWindow> explorerPopups()
{
    QList<XWindow> popups;
    for (const XWindow& window : norvale::e2e::xWindows()) {
        if (window.viewable && window.program == QLatin1String("explorer.exe") &&
            window.name != kTrayWindow) {
            popups << window;
        }
    }
    return popups;
}

TEST(E2eDesktop, TheTrayIconItsMenuAndItsBalloonAndTheWindowHiddenThereAndBack)
{
    if (!norvale::e2e::runsUnderWine()) {
        GTEST_SKIP() << "the notification area's icon is wine's, on its X screen";
    }
    E2eHome home;
    norvale::e2e::writeScript(home.script);
    E2eRun run(home, QStringLiteral("desktop"));
    ASSERT_TRUE(run.start());
    norvale::e2e::onboard(run);
    if (HasFatalFailure()) {
        return;
    }

    // The icon: drawn in the tray once the program has set it up.
    QRect icon = waitForDrawnTrayIcon();
    ASSERT_FALSE(icon.isEmpty()) << "no icon of the program in wine's system tray";
    norvale::e2e::saveXScreen(QStringLiteral("tray"));

    // Its menu, on a right click of the icon, with the window's and the program's entries.
    ASSERT_TRUE(openTrayMenu(run)) << "no menu on a right click of the icon";
    ASSERT_TRUE(run.wait(QStringLiteral("tray-menu"), QStringLiteral("显示主界面")));
    EXPECT_EQ(run.get(QStringLiteral("tray-menu")).value(QStringLiteral("deepText")).toString(),
              QStringLiteral("显示主界面\n退出"));
    norvale::e2e::saveXScreen(QStringLiteral("tray-menu"));
    ASSERT_TRUE(run.clickAction(QStringLiteral("show")));
    ASSERT_TRUE(run.waitGone(QStringLiteral("tray-menu")));
    EXPECT_FALSE(norvale::e2e::shownXWindow(kMainWindow).id.isEmpty());

    // The close question answered "隐藏到托盘": the window goes from the screen, the icon stays, and a
    // balloon under the icon says the program runs on.
    const QList<XWindow> before = explorerPopups();
    ASSERT_TRUE(run.click(QStringLiteral("window-title-bar-close")));
    ASSERT_TRUE(run.wait(QStringLiteral("close-ask-tray"), QStringLiteral("隐藏到托盘")));
    ASSERT_TRUE(run.click(QStringLiteral("close-ask-tray")));
    EXPECT_TRUE(pollUntil([] { return norvale::e2e::shownXWindow(kMainWindow).id.isEmpty(); }))
        << "the window is still on the screen after hiding to the tray";
    XWindow balloon;
    EXPECT_TRUE(pollUntil([&] {
        for (const XWindow& popup : explorerPopups()) {
            const bool wasShown = std::any_of(before.begin(), before.end(),
                                              [&popup](const XWindow& old) { return old.id == popup.id; });
            // Larger than the icon's tool tip ("Norvale", one line), which may show too.
            if (!wasShown && popup.rect.width() > 60 && popup.rect.height() > 30) {
                balloon = popup;
                return true;
            }
        }
        return false;
    })) << "no balloon came up after hiding to the tray";
    // It stands by the icon, below the tray's window.
    const XWindow tray = norvale::e2e::shownXWindow(kTrayWindow);
    EXPECT_LT(balloon.rect.top() - tray.rect.bottom(), 40) << "the balloon is far from the icon";
    EXPECT_LT(balloon.rect.left(), tray.rect.right());
    norvale::e2e::saveXScreen(QStringLiteral("tray-balloon"));
    EXPECT_TRUE(run.running()) << "the program ended when it was to hide";

    // A left click of the icon brings the window back.
    icon = waitForDrawnTrayIcon();
    ASSERT_FALSE(icon.isEmpty()) << "the icon went with the window";
    ASSERT_TRUE(norvale::e2e::xClick(icon.center(), 1));
    ASSERT_TRUE(run.wait(QStringLiteral("app-shell")));
    EXPECT_TRUE(pollUntil([] { return !norvale::e2e::shownXWindow(kMainWindow).id.isEmpty(); }))
        << "the window did not come back on the screen";

    // "退出" in the tray's menu ends the program, with no meeting going, with exit code 0.
    ASSERT_TRUE(openTrayMenu(run)) << "no menu on a right click of the icon after the window came back";
    ASSERT_TRUE(run.clickAction(QStringLiteral("exit")));
    EXPECT_EQ(run.waitForExit(60000), 0) << run.console().toStdString();
    EXPECT_TRUE(pollUntil([] {
        return norvale::e2e::shownXWindow(kTrayWindow).id.isEmpty() || drawnTrayIcon().isEmpty();
    })) << "the icon stayed in the tray after the program ended";
}

// The host keeps its window hidden until the app's first frame and then shows it: the app's window
// inside it has its first screen drawn before Windows first shows (exposes) it, so the window is
// never on the screen black, waiting for its first paint.
TEST(E2eDesktop, TheWindowIsShownWithItsFirstScreenAlreadyDrawn)
{
    if (!norvale::e2e::runsUnderWine()) {
        GTEST_SKIP() << "the host's window and its first frame are the Windows program's";
    }
    E2eHome home;
    E2eRun run(home, QStringLiteral("first-frame"));
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait(QStringLiteral("onboarding-consent-checkbox")));

    const QJsonObject frame = run.call(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("firstFrame")}});
    const qint64 paintMs = frame.value(QStringLiteral("paintMs")).toInteger(-1);
    const qint64 exposeMs = frame.value(QStringLiteral("exposeMs")).toInteger(-1);
    EXPECT_TRUE(frame.value(QStringLiteral("window")).toString().startsWith(QLatin1String("QMainWindow")))
        << frame.value(QStringLiteral("window")).toString().toStdString();
    ASSERT_GE(paintMs, 0);
    ASSERT_GE(exposeMs, 0) << "the app's window was never shown";
    EXPECT_LE(paintMs, exposeMs) << "shown at " << exposeMs << " ms, first drawn at " << paintMs << " ms";
}

// A start at 150 % (wine's display at 144 DPI, NORVALE_WINE_DPI): the window placed and sized in
// physical pixels for it, and the pages, the tray's menu and a file dialog as the user sees them.
TEST(E2eScaled, AtOneHundredFiftyPercentTheWindowIsPlacedAndSizedForIt)
{
    if (!norvale::e2e::runsUnderWine() || qEnvironmentVariable("NORVALE_WINE_DPI") != QLatin1String("144")) {
        GTEST_SKIP() << "a start on wine's display at 144 DPI";
    }
    E2eHome home;
    norvale::e2e::writeScript(home.script);
    E2eRun run(home, QStringLiteral("scaled"));
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait(QStringLiteral("onboarding-consent-checkbox")));

    // The app's 1440x800 and the host's corner at (10, 10), both scaled by 1.5, within wine's frame.
    const XWindow window = norvale::e2e::shownXWindow(kMainWindow);
    ASSERT_FALSE(window.id.isEmpty());
    EXPECT_EQ(window.rect.topLeft(), QPoint(15, 15));
    const int frameX = window.rect.width() - 2160;
    const int frameY = window.rect.height() - 1200;
    EXPECT_EQ(frameX, frameY) << "a client area of " << window.rect.width() << "x" << window.rect.height()
                              << " with the frame, not 2160x1200";
    EXPECT_GE(frameX, 0);
    EXPECT_LE(frameX, 16);
    // The program draws its pages, their text and icons at 1.5 device pixels a point, not at
    // 96 DPI for the system to stretch.
    EXPECT_DOUBLE_EQ(run.get(QStringLiteral("onboarding-consent-checkbox"))
                         .value(QStringLiteral("devicePixelRatio"))
                         .toDouble(),
                     1.5);
    norvale::e2e::saveXScreen(QStringLiteral("150-onboarding"));

    norvale::e2e::onboard(run);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-new-meeting")));
    ASSERT_TRUE(run.wait(QStringLiteral("pre-meeting-title")));
    ASSERT_TRUE(run.type(QStringLiteral("pre-meeting-title"), QStringLiteral("放大后的会")));
    ASSERT_TRUE(run.click(QStringLiteral("pre-meeting-material-pick")));
    EXPECT_TRUE(norvale::e2e::waitForShownXWindow(QStringLiteral("选择材料")));
    norvale::e2e::saveXScreen(QStringLiteral("150-file-dialog"));
    ASSERT_TRUE(run.answerFileDialog(norvale::e2e::writeMaterial(home)));
    ASSERT_TRUE(run.wait(QStringLiteral("pre-meeting-material-0-name"), QStringLiteral("发布计划.txt")));

    norvale::e2e::startMeeting(run);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.wait(QStringLiteral("final-list"), norvale::e2e::kLines[1], 60000));
    norvale::e2e::saveXScreen(QStringLiteral("150-live"));

    ASSERT_TRUE(openTrayMenu(run)) << "no menu on a right click of the icon";
    norvale::e2e::saveXScreen(QStringLiteral("150-tray-menu"));
    ASSERT_TRUE(run.clickAction(QStringLiteral("show")));

    ASSERT_TRUE(run.waitEnabled(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(run.click(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(run.wait(QStringLiteral("page-postmeeting")));
    norvale::e2e::showMinutes(run);
    norvale::e2e::saveXScreen(QStringLiteral("150-minutes"));
}

} // namespace windows_desktop_test
