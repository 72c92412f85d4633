// The about page's export: asked first, saved where the user chose with a result dialog, and a
// place that cannot be written gives the snack bar and no result.
#include "core/bridge_test_support.h"
#include "kit/app_snack_bar.h"
#include "platform/async/detach.h"
#include "settings/diagnostics/export_diagnostics.h"
#include "shared/docx/docx_package.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_files.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

using namespace norvale;
using namespace norvale::settings;
using namespace norvale::test;

namespace export_diagnostics_test {

// Takes the diagnostics export from its confirm question through to a result dialog, a snack bar
// or nothing. SetUp swaps the save dialog for a function that notes the suggested name and answers
// with `target`, so a test sets `target` first. runExport then starts the coroutine, presses
// confirm and pumps events until it ends, after which the test reads the window, the log and the
// file. APPDATA points at a temporary folder holding no logs, which is why the package reports
// none.
class ExportDiagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = themedWindow(1000, 720);
        // The lambda reads `target` when the export asks, not here, so a test can still choose the
        // place after SetUp.
        providers.get()
            .notifier(pickDiagnosticsSavePathProvider)
            .set(std::make_shared<const PickSavePathFunction>([this](QString suggested) {
                suggestedNames << suggested;
                return answer(target);
            }));
    }
    // Taking the path by value puts a copy in the coroutine frame, so the task does not depend on
    // `target` staying unchanged.
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> path) { co_return path; }

    QWidget* key(const char* name) { return findByKey(window.get(), QString::fromLatin1(name)); }
    QString snack()
    {
        // With no bar showing, current() is null and the result is an empty string, which the
        // cancel test relies on.
        auto* current = kit::SnackBarMessenger::of(window.get())->current();
        return current ? current->message() : QString();
    }
    std::shared_ptr<TaskOutcome<void>> runExport()
    {
        auto outcome = watch(exportDiagnostics(QPointer<QWidget>(window.get())));
        EXPECT_TRUE(runUntil([&] { return key("diagnostics-confirm") != nullptr; }));
        expectScreenSaved(window.get(), QStringLiteral("settings-diagnostics-confirm"));
        click(key("diagnostics-confirm"));
        EXPECT_TRUE(runUntil([&] { return outcome->done; }, 20000));
        return outcome;
    }

    QTemporaryDir appData;
    // Reads appData.path(), so it must be declared after appData; members are initialised in
    // declaration order.
    ScopedEnv appDataEnv{"APPDATA", appData.path()};
    platform::ScopedProviders providers;
    std::unique_ptr<QWidget> window;
    std::optional<QString> target;
    QStringList suggestedNames;
};

TEST_F(ExportDiagnostics, SavesThePackageAndShowsWhereWithTheNoteAboutMissingLogs)
{
    target = appData.path() + QStringLiteral("/out.zip");
    LogCapture log;
    runExport();
    // Asserted rather than expected, because the next line indexes the list.
    ASSERT_EQ(suggestedNames.size(), 1);
    EXPECT_TRUE(suggestedNames[0].startsWith(QStringLiteral("quastel-diagnostics-")));
    // The package is opened with the docx reader, as both are zip archives; with no logs found it
    // still holds two parts.
    EXPECT_EQ(shared::openDocxPackage(readBytes(*target)).parts.size(), 2);
    ASSERT_NE(key("diagnostics-result-dialog"), nullptr);
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("diagnostics-result-path"))->text(), *target);
    EXPECT_NE(key("diagnostics-result-no-logs"), nullptr);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("diagnostics: diagnostic package exported: 0 logs")));
    expectScreenSaved(window.get(), QStringLiteral("settings-diagnostics-result"));
    click(key("diagnostics-result-close"));
    EXPECT_TRUE(runUntil([&] { return key("diagnostics-result-dialog") == nullptr; }));
}

TEST_F(ExportDiagnostics, AnUnwritablePlaceShowsTheSnackBarAndNoResult)
{
    // The parent folders do not exist, so the file cannot be created there.
    target = appData.path() + QStringLiteral("/missing/dir/out.zip");
    LogCapture log;
    runExport();
    EXPECT_EQ(snack(), QStringLiteral("诊断包导出失败，请确认保存位置可写后重试"));
    EXPECT_EQ(key("diagnostics-result-dialog"), nullptr);
    // Just the prefix is matched, since the rest of the line is the error's own text.
    EXPECT_FALSE(log.lines({.level = core::QsLogLevel::warn})
                     .filter(QStringLiteral("diagnostics: export failed: "))
                     .isEmpty());
    expectScreenSaved(window.get(), QStringLiteral("settings-diagnostics-error"));
}

TEST_F(ExportDiagnostics, ACancelledQuestionOrSaveDialogDoesNothing)
{
    // An empty answer stands for a cancelled save dialog; the question itself is still confirmed
    // by runExport.
    target = std::nullopt;
    runExport();
    EXPECT_EQ(key("diagnostics-result-dialog"), nullptr);
    EXPECT_TRUE(snack().isEmpty());

    // Without this wait the lookup below could find the first question's button and click a dialog
    // that is closing.
    ASSERT_TRUE(runUntil([&] { return key("diagnostics-cancel") == nullptr; })); // the first one is gone
    auto outcome = watch(exportDiagnostics(QPointer<QWidget>(window.get())));
    ASSERT_TRUE(runUntil([&] { return key("diagnostics-cancel") != nullptr; }));
    click(key("diagnostics-cancel"));
    ASSERT_TRUE(runUntil([&] { return outcome->done; }));
    // The one name comes from the first run; cancelling the question ends the second before a
    // place is asked for.
    EXPECT_EQ(suggestedNames.size(), 1);
}

} // namespace export_diagnostics_test
