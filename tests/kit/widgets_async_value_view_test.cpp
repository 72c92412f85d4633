// The view of an asynchronous value: one content at a time, built again only when what it shows
// changes, the old one gone after a switch, the error's text and its log, and a retry that
// replaces the view from its own click.
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "kit/widgets/async_value_view.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace norvale;
using kit::AsyncShown;

namespace async_value_view_test {

using Items = platform::AsyncValue<QStringList>;

// A view whose data widget is a label (key `items`) showing the items, counting its fills.
struct Rig {
    // Builds the view with three functions: build makes an empty label, fill writes the items into
    // it, and isEmpty picks the empty content. Keeping build and fill apart is what lets new data
    // reuse the same widget. The fill function captures this, so a rig must not be moved.
    explicit Rig(kit::AsyncStateParts parts)
    {
        auto* column = new QVBoxLayout(window.get());
        view = new kit::AsyncValueView<QStringList>(
            {.build =
                 [](const QStringList&, QWidget* parent) {
                     auto* label = new QLabel(parent);
                     label->setObjectName(QStringLiteral("items"));
                     return label;
                 },
             .fill =
                 [this](QWidget* label, const QStringList& items) {
                     ++fills;
                     // The cast holds because build returns a QLabel and nothing else.
                     static_cast<QLabel*>(label)->setText(items.join(QLatin1Char(',')));
                 },
             .isEmpty = [](const QStringList& items) { return items.isEmpty(); }},
            std::move(parts), window.get());
        column->addWidget(view);
        test::drainEvents();
    }

    // Within the content shown: a content retired may still be there until the next turn.
    bool shows(const QString& key) const
    {
        QWidget* found = test::findByKey(view->content(), key);
        // Asks whether the widget would be visible if the window were, so a content hidden inside
        // the view does not count as shown.
        return found != nullptr && found->isVisibleTo(window.get());
    }
    QString errorMessage() const
    {
        // Gives an empty string when the content has no message label, so a wrong content fails
        // the comparison and does not crash.
        auto* label = test::findByKey<QLabel>(view->content(), QStringLiteral("app-error-message"));
        return label != nullptr ? label->text() : QString();
    }

    std::unique_ptr<QWidget> window = test::themedWindow(480, 320);
    kit::AsyncValueView<QStringList>* view = nullptr;
    // Counts over the rig's whole life and is not reset when the content is built again.
    int fills = 0;
};

} // namespace async_value_view_test

using async_value_view_test::Items;
using async_value_view_test::Rig;

TEST(AsyncValueView, ShowsOneContentAndBuildsItAgainOnlyWhenWhatItShowsChanges)
{
    test::LogCapture log;
    Rig rig({.logTag = QStringLiteral("items"),
             .empty = {.title = QStringLiteral("暂无内容")},
             .emptyKey = QStringLiteral("items-empty")});
    // Two steps below wrap this in separate make_exception_ptr calls, so their pointers differ.
    // The view must still take them for the same failure and keep its content.
    const core::QsException offline(core::QsErrorCode::networkError, QStringLiteral("offline"));
    // One pointer serves both the step and the expected log line, so both describe the same
    // exception.
    const std::exception_ptr unknown = std::make_exception_ptr(std::runtime_error("disk"));
    const Items listed = Items::data({QStringLiteral("a"), QStringLiteral("b")});

    struct Step {
        const char* name;
        Items value;
        AsyncShown shown;
        QString key;
        // Whether content() is a different widget after the step.
        bool rebuilt;
        // The running total: data brings it to 1, a reload leaves it there, new data makes 2, and
        // data after the empty content makes 3.
        int fills;
        QString text; // the error's message, or the data label's text
    };
    const QString loadingKey = QStringLiteral("app-loading-view");
    // The error content is recognised by its retry button, which is expected here although this
    // rig sets no onRetry.
    const QString retryKey = QStringLiteral("app-error-retry");
    // The steps run on one view, and each depends on the content the step before left, so their
    // order is part of the test. A step inserted or moved changes the expected rebuilt and fills
    // values after it.
    const std::vector<Step> steps{
        {"loading", Items::loading(), AsyncShown::loading, loadingKey, true, 0, {}},
        {"loading again", Items::loading(), AsyncShown::loading, loadingKey, false, 0, {}},
        {"data", listed, AsyncShown::data, QStringLiteral("items"), true, 1, QStringLiteral("a,b")},
        {"a reload keeps the data untouched", listed.reloading(), AsyncShown::data, QStringLiteral("items"),
         false, 1, QStringLiteral("a,b")},
        {"new data fills the same widget", Items::data({QStringLiteral("c")}), AsyncShown::data,
         QStringLiteral("items"), false, 2, QStringLiteral("c")},
        {"a failure", Items::error(std::make_exception_ptr(offline)), AsyncShown::error, retryKey, true, 2,
         core::errorMessageFor(offline)},
        {"the same failure reloading", Items::error(std::make_exception_ptr(offline)).reloading(),
         AsyncShown::error, retryKey, false, 2, core::errorMessageFor(offline)},
        {"another failure", Items::error(unknown), AsyncShown::error, retryKey, true, 2,
         QStringLiteral("加载失败，请重试")},
        {"empty", Items::data({}), AsyncShown::empty, QStringLiteral("items-empty"), true, 2, {}},
        {"empty reloading",
         Items::data({}).reloading(),
         AsyncShown::empty,
         QStringLiteral("items-empty"),
         false,
         2,
         {}},
        {"data after empty builds anew", listed, AsyncShown::data, QStringLiteral("items"), true, 3,
         QStringLiteral("a,b")},
    };
    for (const Step& step : steps) {
        // Taken before the value is set, so the step can compare the two contents and later see
        // whether the old one was destroyed.
        const QPointer<QWidget> before = rig.view->content();
        rig.view->setValue(step.value);
        EXPECT_EQ(rig.view->shown(), step.shown) << step.name;
        EXPECT_TRUE(rig.shows(step.key)) << step.name;
        // Compares widgets by address: the same pointer means the content was kept, another means
        // it was built anew.
        EXPECT_EQ(rig.view->content() != before.data(), step.rebuilt) << step.name;
        EXPECT_EQ(rig.fills, step.fills) << step.name;
        if (step.shown == AsyncShown::error) {
            EXPECT_EQ(rig.errorMessage(), step.text) << step.name;
        } else if (step.shown == AsyncShown::data) {
            EXPECT_EQ(static_cast<QLabel*>(rig.view->dataWidget())->text(), step.text) << step.name;
        }
        // A replaced content is deleted in a later turn of the event loop, so its end can be
        // checked only after this.
        test::drainEvents();
        if (step.rebuilt) {
            EXPECT_TRUE(before.isNull()) << step.name << ": the old content is gone";
            // Counts direct children only, so a retired content left in the view would show up as
            // a second one.
            EXPECT_EQ(rig.view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1) << step.name;
        }
    }
    EXPECT_EQ(log.lines({.tag = QStringLiteral("items")}),
              QStringList{QStringLiteral("items: list load error: ") + core::describeError(unknown)})
        << "only the failure that is not a QsException, once";
}

TEST(AsyncValueView, PageKeysAFixedMessageAndARetryThatReplacesTheViewFromItsOwnClick)
{
    test::LogCapture log;
    // The retry handler needs the rig, but it is written inside the rig's own constructor call. It
    // captures this pointer by reference and so sees the address assigned after construction, well
    // before any click.
    Rig* rigOf = nullptr;
    int retries = 0;
    Rig rig({.logTag = QStringLiteral("items"),
             .onRetry =
                 [&] {
                     ++retries;
                     // A load shows loading at once, inside the click.
                     rigOf->view->setValue(Items::loading());
                 },
             .errorMessage = [](const std::exception_ptr&) { return QStringLiteral("列表加载失败"); },
             .errorKey = QStringLiteral("items-error"),
             .loadingKey = QStringLiteral("items-loading")});
    rigOf = &rig;

    // The exception's own text does not appear, because the page's errorMessage function returns
    // one text for every failure.
    rig.view->setValue(Items::error(std::make_exception_ptr(std::runtime_error("disk"))));
    ASSERT_TRUE(rig.shows(QStringLiteral("items-error")));
    EXPECT_EQ(rig.errorMessage(), QStringLiteral("列表加载失败"));
    EXPECT_TRUE(log.lines({.tag = QStringLiteral("items")}).isEmpty())
        << "the page's own text: nothing logged";

    const QPointer<QWidget> errorView = rig.view->content();
    // The handler sets a loading value while the button is still emitting its click, so the view
    // replaces the content that holds the button. Deleting that content at once would destroy the
    // button inside its own signal.
    test::click(test::findByKey(rig.view->content(), QStringLiteral("app-error-retry")));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(rig.view->shown(), AsyncShown::loading);
    // The page's own key takes the place of the default loading key used in the test above.
    EXPECT_TRUE(rig.shows(QStringLiteral("items-loading")));
    EXPECT_FALSE(errorView.isNull()) << "its own click was still running";
    test::drainEvents();
    // The retired content is kept only until the event loop runs again, and then it is destroyed.
    EXPECT_TRUE(errorView.isNull());
}
