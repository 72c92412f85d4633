// The shared test helpers: an environment variable put back as it was, the log capture's filters,
// standard shortcuts pressed with their modifiers, and rows of a model/view list found and clicked by
// key.
#include "core/log/logger.h"
#include "kit/row_key_role.h"
#include "support/harness.h"
#include "support/list_rows.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using norvale::core::QsLogLevel;
using norvale::test::LogCapture;
using norvale::test::ScopedEnv;

// Tries the helpers on the real things they work with: the process environment, the core log
// functions, a QLineEdit and a QListView over a model. The environment and log tests walk a table
// of cases and name the failing one in the message. The list test builds on KeyedList, which sets
// up model, window and view together, and records the view's clicked signal to see which rows were
// really hit.
TEST(TestSupportScopedEnv, PutsBackTheOldValueOrNoVariableAtAll)
{
    constexpr const char* kName = "NORVALE_SCOPED_ENV_PROBE";
    struct Case {
        std::optional<QByteArray> before; // none: not set
        std::optional<QString> during;    // none: unset
    };
    // A null QString during the scope means set but empty, while nullopt means not set at all.
    // Likewise an old value of "" must come back as a set, empty variable, not as a missing one.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("新值")}, {std::nullopt, QString()},
        {std::nullopt, std::nullopt},           {QByteArray("old"), QStringLiteral("新值")},
        {QByteArray("old"), std::nullopt},      {QByteArray(""), QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        const std::string what = c.before.value_or("<unset>").toStdString() + " -> " +
                                 c.during.value_or(QStringLiteral("<unset>")).toStdString();
        if (c.before) {
            qputenv(kName, *c.before);
        } else {
            qunsetenv(kName);
        }
        {
            // The inner block matters: the old state returns when env is destroyed at its closing
            // brace, and the checks after it rely on that.
            ScopedEnv env(kName, c.during);
            EXPECT_EQ(qEnvironmentVariableIsSet(kName), c.during.has_value()) << what;
            if (c.during) {
                EXPECT_EQ(qEnvironmentVariable(kName), *c.during) << what;
            }
        }
        EXPECT_EQ(qEnvironmentVariableIsSet(kName), c.before.has_value()) << what;
        if (c.before) {
            EXPECT_EQ(qgetenv(kName), *c.before) << what;
        }
    }
    // The last case puts back an empty but set variable, which would otherwise stay in the process
    // for later tests.
    qunsetenv(kName);
}

TEST(TestSupportLogCapture, FiltersByTagAndLevel)
{
    // Has to exist before the first log call, as the cases below expect all four lines.
    LogCapture log;
    norvale::core::logInfo(QStringLiteral("a"), QStringLiteral("one"));
    norvale::core::logWarn(QStringLiteral("b"), QStringLiteral("two"), QStringLiteral("why"));
    norvale::core::logError(QStringLiteral("a"), QStringLiteral("three"));
    norvale::core::consoleLog(QStringLiteral("c"), QStringLiteral("four"));

    struct Case {
        const char* what;
        const char* tag; // none: any
        std::optional<QsLogLevel> level;
        std::optional<QsLogLevel> atLeast;
        QStringList lines;
    };
    // The third argument of logWarn follows the message after " | ". At least warn keeps "two" and
    // "three"; adding the tag "a" leaves "three". The exact level error with the tag "b" matches
    // nothing, since b logged only a warning.
    const std::vector<Case> cases = {
        {"all", nullptr, {}, {}, {"a: one", "b: two | why", "a: three", "c: four"}},
        {"tag", "a", {}, {}, {"a: one", "a: three"}},
        {"level", nullptr, QsLogLevel::warn, {}, {"b: two | why"}},
        {"at least", nullptr, {}, QsLogLevel::warn, {"b: two | why", "a: three"}},
        {"tag and level", "a", {}, QsLogLevel::warn, {"a: three"}},
        {"nothing", "b", QsLogLevel::error, {}, {}},
    };
    for (const Case& c : cases) {
        // A null tag pointer becomes nullopt, which puts no condition on the tag.
        const norvale::test::LogFilter filter{
            .tag = c.tag != nullptr ? std::optional<QString>(QString::fromUtf8(c.tag)) : std::nullopt,
            .level = c.level,
            .atLeast = c.atLeast};
        EXPECT_EQ(log.lines(filter), c.lines) << c.what;
    }
    EXPECT_EQ(log.messages({.tag = QStringLiteral("a")}), QStringList({"one", "three"}));

    // From another thread too.
    std::thread([] { norvale::core::logInfo(QStringLiteral("t"), QStringLiteral("from a thread")); }).join();
    // The thread has been joined, so its line was logged before this read.
    EXPECT_EQ(log.lines({.tag = QStringLiteral("t")}), QStringList{"t: from a thread"});

    log.clear();
    EXPECT_TRUE(log.isEmpty());
}

TEST(TestSupportWidgetInput, ShortcutsArriveWithTheirModifiers)
{
    QLineEdit edit(QStringLiteral("abc"));
    norvale::test::pressShortcut(&edit, QKeySequence::SelectAll);
    // Deletes the selection. Had SelectAll not arrived, the cursor would stand at the end of "abc"
    // and Delete would remove nothing.
    norvale::test::pressKey(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QString());
    norvale::test::pressShortcut(&edit, QKeySequence::Undo);
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
    norvale::test::pressKey(&edit, Qt::Key_End);
    // Shift makes Left select the "c", so the typed x replaces it and gives "abx". With the
    // modifier lost, the cursor would only move and the result would be "abxc".
    norvale::test::pressKey(&edit, Qt::Key_Left, Qt::ShiftModifier);
    norvale::test::pressKey(&edit, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("abx"));
}

namespace {

// A shown list of `count` rows keyed "row-0", "row-1", ... in a window too small to show them all.
struct KeyedList {
    explicit KeyedList(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* item = new QStandardItem(QStringLiteral("第 %1 行").arg(i));
            // Rows are found by this role and not by their visible text, which differs from the
            // key.
            item->setData(QStringLiteral("row-%1").arg(i), norvale::kit::kRowKeyRole);
            model.appendRow(item);
        }
        // The window is the parent and so deletes the view; the raw pointer must not be deleted
        // here.
        view = new QListView(window.get());
        view->setModel(&model);
        view->setGeometry(0, 0, 300, 120);
        view->show();
        // Lets the view lay out its rows, so that their rectangles can be asked for.
        norvale::test::drainEvents();
    }

    // Declared before the window, so it is destroyed after it, and the view never outlives its
    // model.
    QStandardItemModel model;
    std::unique_ptr<QWidget> window = norvale::test::themedWindow(300, 120);
    QListView* view = nullptr;
};

} // namespace

TEST(TestSupportListRows, FindsRowsByKeyAndClicksThemEvenOutOfView)
{
    // Forty rows do not fit in 120 px, so row 37 starts out of view while row 1 is visible.
    KeyedList list(40);
    std::vector<int> clicked;
    QObject::connect(list.view, &QListView::clicked,
                     [&](const QModelIndex& index) { clicked.push_back(index.row()); });

    EXPECT_EQ(norvale::test::rowByKey(list.view, QStringLiteral("row-3")).row(), 3);
    EXPECT_FALSE(norvale::test::rowByKey(list.view, QStringLiteral("row-")).isValid()); // whole keys only
    EXPECT_FALSE(norvale::test::rowByKey(list.view, QStringLiteral("missing")).isValid());
    EXPECT_TRUE(norvale::test::rowRectByKey(list.view, QStringLiteral("missing")).isEmpty());

    const QRect second = norvale::test::rowRectByKey(list.view, QStringLiteral("row-1"));
    EXPECT_FALSE(second.isEmpty());
    EXPECT_GT(second.top(), norvale::test::rowRectByKey(list.view, QStringLiteral("row-0")).top());

    ASSERT_TRUE(norvale::test::clickRowByKey(list.view, QStringLiteral("row-1")));
    ASSERT_TRUE(norvale::test::clickRowByKey(list.view, QStringLiteral("row-37"))); // scrolled to first
    // One signal per click, in order: scrolling to row 37 must not click anything on the way.
    EXPECT_EQ(clicked, (std::vector<int>{1, 37}));
    EXPECT_EQ(list.view->currentIndex().row(), 37);
    EXPECT_FALSE(norvale::test::clickRowByKey(list.view, QStringLiteral("missing")));
    // A click on an unknown key reports false and must leave the record at its two entries.
    EXPECT_EQ(clicked.size(), 2u);

    // A view without a model, or no view, finds nothing.
    QListView empty;
    EXPECT_FALSE(norvale::test::rowByKey(&empty, QStringLiteral("row-1")).isValid());
    EXPECT_FALSE(norvale::test::rowByKey(nullptr, QStringLiteral("row-1")).isValid());
}
