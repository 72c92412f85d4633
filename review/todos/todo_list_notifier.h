#pragma once

// The open action items of the user, grouped by meeting, kept while the application runs so that a
// second visit of the page shows the last list at once.
//
//     auto& todos = providers().notifier(todoListProvider);
//     detach(QStringLiteral("todos"), todos.load());        // loading shows
//     detach(QStringLiteral("todos"), todos.loadSilent());  // the list stays while it refreshes
//
// Every load takes the next number; a result is applied only while its number is the latest, so the
// newest load wins. User-scoped: a sign-out or account switch discards it and a late reply is dropped.

#include "core/services/meeting_service.h"
#include "platform/state/provider_container.h"
#include "review/todos/todo_groups.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

namespace norvale::review {

struct TodoListState {
    enum class Kind { loading, data, error };
    Kind kind = Kind::loading;
    QList<TodoGroup> groups;
    // The failure of the latest applied load, and where it was recorded.
    std::exception_ptr error;
    QString errorOrigin;

    static TodoListState data(QList<TodoGroup> groups)
    {
        return {Kind::data, std::move(groups), nullptr, QString()};
    }
    static TodoListState failed(std::exception_ptr error, QString origin)
    {
        return {Kind::error, {}, std::move(error), std::move(origin)};
    }

    bool isLoading() const { return kind == Kind::loading; }
    bool hasValue() const { return kind == Kind::data; }
    bool hasError() const { return kind == Kind::error; }
    bool operator==(const TodoListState&) const = default;
};

class TodoListNotifier final : public platform::StateNotifier<TodoListState> {
public:
    explicit TodoListNotifier(std::shared_ptr<core::MeetingService> meetingService);

    // Shows loading, fetches and shows the groups or the error, unless a newer load started.
    QCoro::Task<void> load();
    // With a list shown: fetches in the background and replaces it on success; a failure keeps the
    // list (logged). Without a list: a load.
    QCoro::Task<void> loadSilent();

    bool lastLoadFailed() const { return m_lastLoadFailed; }
    quint64 loadSeq() const { return m_loadSeq; }

private:
    QCoro::Task<void> runLoad(quint64 seq);

    std::shared_ptr<core::MeetingService> m_meetingService;
    bool m_lastLoadFailed = false;
    quint64 m_loadSeq = 0;
};

inline const platform::NotifierProvider<TodoListNotifier> todoListProvider{
    QStringLiteral("todoListProvider"),
    [](platform::Ref ref) {
        return std::make_unique<TodoListNotifier>(ref.read(core::meetingServiceProvider));
    },
    platform::ProviderScope::user};

} // namespace norvale::review
