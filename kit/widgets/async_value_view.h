#pragma once

// The space of a list or page that loads: it shows exactly one of the loading view, the error view,
// the empty view or the page's own data widget, chosen from a platform::AsyncValue.
//
//     m_view = new AsyncValueView<QList<Item>>(
//         {.build = [](const QList<Item>&, QWidget* view) { return new ItemList(view); },
//          .fill = [](QWidget* list, const QList<Item>& items) { asList(list)->setItems(items); },
//          .isEmpty = [](const QList<Item>& items) { return items.isEmpty(); }},
//         {.logTag = QStringLiteral("items"),
//          .onRetry = [] { detach(QStringLiteral("items"), notifier().load()); },
//          .empty = {.title = QStringLiteral("暂无内容")},
//          .emptyKey = QStringLiteral("items-empty")},
//         this);
//     m_view->setValue(providers().read(itemsProvider));
//
// It changes its content only when what it shows changes: the same loading, error or empty state
// again keeps its widget; data after data keeps the data widget and only fills it again; a reload
// that still holds data leaves the data widget as it is. The old content is hidden at once and
// deleted on a later turn, so a button may replace the view it sits in from its own click.

#include "kit/widgets/empty_state_view.h"
#include "platform/state/async_value.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

class QVBoxLayout;

namespace norvale::kit {

// The text of a failed load: the user message of a core::QsException, "加载失败，请重试" for any
// other failure (and for none).
QString loadErrorText(const std::exception_ptr& error);

// What a page gives for the states other than data. A part left empty takes the kit's own; every
// member has an initialiser, so a page names only the parts it gives.
struct AsyncStateParts {
    // Where a failure that is not a core::QsException is logged ("list load error: <error>"), when
    // the view writes the error's text itself.
    QString logTag = {};

    // Error: ErrorView (keyed `errorKey` when given) with the message, "重试" running `onRetry` and
    // "反馈问题" opening the feedback page for the error. The message is `errorMessage` of the
    // error when given, else loadErrorText of it. `buildError` builds another view for the message.
    std::function<void()> onRetry = {};
    std::function<QString(const std::exception_ptr& error)> errorMessage = {};
    QString errorKey = {};
    std::function<QWidget*(const QString& message, QWidget* parent)> buildError = {};

    // Loading: the kit's loading view (keyed `loadingKey` when given), unless `buildLoading`.
    QString loadingKey = {};
    std::function<QWidget*(QWidget* parent)> buildLoading = {};

    // Empty: EmptyStateView of `empty` keyed `emptyKey`, unless `buildEmpty`.
    EmptyStateContent empty = {};
    QString emptyKey = {};
    std::function<QWidget*(QWidget* parent)> buildEmpty = {};
};

// What the view shows, for the switch and for the page's own getters.
enum class AsyncShown { nothing, loading, error, empty, data };

// The part of the view that does not depend on the type of the data.
class AsyncContentView : public QWidget {
    Q_OBJECT
public:
    AsyncShown shown() const { return m_shown; }
    QWidget* content() const { return m_content; }
    // The data widget while data is shown, else null.
    QWidget* dataWidget() const { return m_shown == AsyncShown::data ? m_content.data() : nullptr; }

protected:
    AsyncContentView(AsyncStateParts parts, QWidget* parent);

    void showLoading();
    // `errorText` tells one failure from another: the same one again keeps its view.
    void showError(const std::exception_ptr& error, const QString& errorText);
    void showEmpty();
    // Retires the content shown and shows `content` in its place.
    void replaceContent(QWidget* content, AsyncShown shown);

private:
    AsyncStateParts m_parts;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    AsyncShown m_shown = AsyncShown::nothing;
    QString m_errorShown;
};

// How a page shows its data: `build` makes the data widget (its parent the view) when data follows
// another state; `fill`, when given, puts every data value shown into it, the first one included.
// Data for which `isEmpty` holds shows the empty view instead; without it data is never empty.
template <typename T> struct AsyncDataParts {
    using Value = typename platform::AsyncValue<T>::Stored;

    std::function<QWidget*(const Value& value, QWidget* parent)> build = {};
    std::function<void(QWidget* data, const Value& value)> fill = {};
    std::function<bool(const Value& value)> isEmpty = {};
};

template <typename T> class AsyncValueView final : public AsyncContentView {
public:
    using Value = typename platform::AsyncValue<T>::Stored;

    AsyncValueView(AsyncDataParts<T> data, AsyncStateParts states, QWidget* parent = nullptr)
        : AsyncContentView(std::move(states), parent), m_data(std::move(data))
    {
    }

    void setValue(const platform::AsyncValue<T>& value)
    {
        if (!value.hasValue()) {
            if (value.hasError()) {
                showError(value.error(), value.errorText());
            } else {
                showLoading();
            }
            return;
        }
        if (value.isLoading() && shown() == AsyncShown::data) {
            return; // a reload under the data shown: it stays until the new data comes
        }
        const Value& data = value.value();
        if (m_data.isEmpty && m_data.isEmpty(data)) {
            showEmpty();
            return;
        }
        if (shown() != AsyncShown::data) {
            replaceContent(m_data.build(data, this), AsyncShown::data);
        }
        if (m_data.fill) {
            m_data.fill(content(), data);
        }
    }

private:
    AsyncDataParts<T> m_data;
};

} // namespace norvale::kit
