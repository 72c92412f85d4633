#include "review/todos/todo_list_notifier.h"

#include "core/log/logger.h"

namespace norvale::review {

namespace {

constexpr auto kTag = "todo_list";

} // namespace

TodoListNotifier::TodoListNotifier(std::shared_ptr<core::MeetingService> meetingService)
    : StateNotifier(TodoListState{}), m_meetingService(std::move(meetingService))
{
}

QCoro::Task<void> TodoListNotifier::load()
{
    const quint64 seq = ++m_loadSeq;
    auto run = runLoad(seq);
    co_await std::move(run);
}

QCoro::Task<void> TodoListNotifier::runLoad(quint64 seq)
{
    const auto alive = aliveToken();
    setState(TodoListState{});
    auto fetch = fetchTodoGroups(m_meetingService);
    const core::Result<QList<TodoGroup>> result = co_await std::move(fetch);
    // The token is tested first, as m_loadSeq cannot be read once the notifier is gone. If load
    // took 1 and loadSilent then took 2, reply 1 is dropped here.
    if (!alive || seq != m_loadSeq) {
        co_return;
    }
    if (result.isOk()) {
        m_lastLoadFailed = false;
        setState(TodoListState::data(result.value()));
        co_return;
    }
    m_lastLoadFailed = true;
    setState(TodoListState::failed(std::make_exception_ptr(result.error()),
                                   QStringLiteral("TodoListNotifier.load")));
}

QCoro::Task<void> TodoListNotifier::loadSilent()
{
    const quint64 seq = ++m_loadSeq;
    if (!state().hasValue()) {
        auto run = runLoad(seq);
        co_await std::move(run);
        co_return;
    }
    const auto alive = aliveToken();
    auto fetch = fetchTodoGroups(m_meetingService);
    const core::Result<QList<TodoGroup>> result = co_await std::move(fetch);
    if (!alive || seq != m_loadSeq) {
        co_return;
    }
    if (result.isOk()) {
        m_lastLoadFailed = false;
        setState(TodoListState::data(result.value()));
        co_return;
    }
    core::logWarn(QString::fromLatin1(kTag), QStringLiteral("loadSilent 失败"), result.error().toText());
    m_lastLoadFailed = true;
}

} // namespace norvale::review
