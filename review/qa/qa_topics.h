#pragma once

// The topics of question answering across meetings: the list as the core gives it, held
// user-scoped, its date groups and its search.
//
//     const auto topics = providers().read(qaTopicsProvider);       // loading | list | error
//     providers().invalidate(qaTopicsProvider);                      // refresh the list

#include "core/records/review_records.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace norvale::review {

inline constexpr auto kQaTag = "qa";

// Asks the core for the topics directly on the port; a failure is logged and rethrown.
QCoro::Task<QList<core::QaTopic>> loadQaTopics(platform::Ref ref);

inline const platform::FutureProvider<QList<core::QaTopic>> qaTopicsProvider{
    QStringLiteral("qaTopicsProvider"), &loadQaTopics, platform::ProviderScope::user};

enum class QaTopicDateGroup { today, yesterday, last7Days, earlier };

// The group of a topic stamped `timeMs`, counted from local midnight of `now`'s day.
QaTopicDateGroup topicDateGroup(qint64 timeMs, const QDateTime& now);
// The same against the application clock.
QaTopicDateGroup topicDateGroup(qint64 timeMs);
// "今天", "昨天", "最近 7 天", "更早".
QString topicDateGroupLabel(QaTopicDateGroup group);

// The topics whose title or subtitle contains `query` exactly (case-sensitive); all of them for an
// empty query. The query is taken as it is: callers trim it.
QList<core::QaTopic> filterQaTopics(const QList<core::QaTopic>& topics, const QString& query);

// Sends qa_session_managed with the one property action ("create", "rename", "delete").
void trackQaSessionManaged(const QString& action);

} // namespace norvale::review
