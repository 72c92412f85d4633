#include "app/entry/start_failure.h"

#include "app/entry/crash_log.h"
#include "app/entry/window_size.h"
#include "app/root/app_title_bar.h"
#include "core/bridge/core_errors.h"
#include "core/bridge/core_library.h"
#include "core/log/logger.h"
#include "core/utils/app_data_dir.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "platform/desktop/window_manager.h"
#include "platform/host/event_loop.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::app {

namespace {

constexpr int kColumnWidth = 640;

QString coreLibraryPath()
{
    return QDir::toNativeSeparators(
        QDir(core::coreLibraryDirectory()).filePath(QString::fromLatin1(core::kCoreLibraryFileName)));
}

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = kit::createPlainLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString startFailureReason(std::exception_ptr error)
{
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const core::CoreLoadError& refused) {
        const QString why =
            refused.userReason().isEmpty() ? QStringLiteral("系统无法加载它") : refused.userReason();
        return QStringLiteral("无法加载原生核心库 %1：%2。").arg(coreLibraryPath(), why);
    } catch (const core::CoreLookupError&) {
        return QStringLiteral("原生核心库 %1 缺少本程序所需的入口，它可能已损坏，或与本程序的版本不符。")
            .arg(coreLibraryPath());
    } catch (const core::CoreStateError&) {
        return QStringLiteral("原生核心库 %1 与本程序的版本不符。").arg(coreLibraryPath());
    } catch (...) {
    }
    return QStringLiteral("启动时出现意外错误。");
}

void showStartFailure(QMainWindow* window, std::exception_ptr error)
{
    QApplication::setQuitOnLastWindowClosed(false);
    const auto end = [] { platform::endEventLoop(kStartFailedExitCode); };
    // The window a start that goes on has, first, as the start does it.
    platform::WindowManager& manager = platform::windowManager();
    if (auto* qtWindow = qobject_cast<platform::QtWindowManager*>(&manager)) {
        qtWindow->attach(window);
    }
    try {
        manager.setTitleBarHidden();
        manager.setMinimumSize(kMinimumWindowSize);
        manager.setSize(computeInitialWindowSize());
    } catch (const std::exception& sizing) {
        core::logWarn(QStringLiteral("boot"), QStringLiteral("the start-failure window keeps its size: ") +
                                                  QString::fromUtf8(sizing.what()));
    }
    auto* page = new QWidget(window);
    page->setObjectName(QStringLiteral("start-failure"));
    page->setAutoFillBackground(true);
    kit::applyAppTheme(page);
    const kit::AppTheme& theme = kit::appThemeOf(page);
    auto* frame = new QVBoxLayout(page);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    // The app's own title bar, as on every screen: the window's buttons, its drag area.
    frame->addWidget(new AppTitleBar(page));
    auto* outer = new QVBoxLayout();
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);
    frame->addLayout(outer, 1);
    outer->addStretch(1);
    auto* column = new QWidget(page);
    column->setFixedWidth(kColumnWidth);
    auto* lines = new QVBoxLayout(column);
    // Room for the focus ring around the button.
    lines->setContentsMargins(4, 4, 4, 4);
    lines->setSpacing(0);
    lines->addWidget(new kit::AppIconView(kit::AppIcon::errorOutline, 48, theme.scheme.error, column), 0,
                     Qt::AlignHCenter);
    lines->addSpacing(16);
    lines->addWidget(centredLabel(QStringLiteral("Norvale 无法启动"), theme.font(20, QFont::DemiBold),
                                  theme.scheme.onSurface, column));
    lines->addSpacing(12);
    QLabel* reason = centredLabel(startFailureReason(error), theme.font(12), theme.scheme.onSurface, column);
    reason->setObjectName(QStringLiteral("start-failure-reason"));
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(reason);
    lines->addSpacing(8);
    QLabel* hint = centredLabel(QStringLiteral("请重新安装 Norvale。详细信息已写入 %1 中的 crash.log。")
                                    .arg(crashLogFolder(core::appDataDir())),
                                theme.font(12), kit::appColorsOf(page).secondaryText, column);
    hint->setObjectName(QStringLiteral("start-failure-hint"));
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(hint);
    lines->addSpacing(24);
    QPushButton* quit = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("退出"), column);
    quit->setObjectName(QStringLiteral("start-failure-quit"));
    QObject::connect(quit, &QPushButton::clicked, page, end);
    lines->addWidget(quit, 0, Qt::AlignHCenter);
    // Centred by stretches, not by an alignment: an aligned item gets its size hint's height, which
    // is short of what wrapped lines take.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    window->setCentralWidget(page);
    // The page fills the window, which on Windows the host sized without Qt knowing it as the
    // window's own size: laid out, the window would shrink to the page's size hint.
    try {
        window->resize(manager.size());
    } catch (const std::exception& sizing) {
        core::logWarn(QStringLiteral("boot"), QStringLiteral("the start-failure page keeps its size: ") +
                                                  QString::fromUtf8(sizing.what()));
    }

    // Every close of the window (its frame's button, the system's keys) ends the program the same way.
    QObject::connect(&manager, &platform::WindowManager::closeRequested, page, end);
    manager.setPreventClose(true);
    quit->setFocus();
}

} // namespace norvale::app
