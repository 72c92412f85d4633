/*
 * Loads the topics through the API port and holds the rules applied to the list afterwards:
 * placing a topic in a date group, naming the group and searching by text. The functions keep no
 * state of their own; the loaded list lives in the provider that calls loadQaTopics.
 */
#include "review/qa/qa_topics.h"

#include "core/api/api_providers.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "platform/async/clock.h"

namespace norvale::review {

namespace {

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kWeekMs = 604'800'000;

} // namespace

QCoro::Task<QList<core::QaTopic>> loadQaTopics(platform::Ref ref)
{
    try {
        // The port is not held across the await: a call that never answers must not keep it.
        auto call = ref.read(core::apiPortProvider)->listQaTopics();
        QList<core::QaTopic> topics = co_await std::move(call);
        co_return topics;
    } catch (...) {
        core::logError(QString::fromLatin1(kQaTag), QStringLiteral("chat topics list failed: ") +
                                                        core::describeError(std::current_exception()));
        // Rethrown so that the provider ends in its error state instead of holding an empty list.
        throw;
    }
}

QaTopicDateGroup topicDateGroup(qint64 timeMs, const QDateTime& now)
{
    const qint64 midnight = now.toLocalTime().date().startOfDay().toMSecsSinceEpoch();
    if (timeMs >= midnight) {
        return QaTopicDateGroup::today;
    }
    // The bounds are tested newest first, so each test needs only its lower one. If midnight
    // begins the 10th, then with 24-hour days yesterday starts at 00:00 on the 9th, and the week
    // reaches back to 00:00 on the 3rd. A time later than now still counts as today.
    if (timeMs >= midnight - kDayMs) {
        return QaTopicDateGroup::yesterday;
    }
    if (timeMs >= midnight - kWeekMs) {
        return QaTopicDateGroup::last7Days;
    }
    return QaTopicDateGroup::earlier;
}

QaTopicDateGroup topicDateGroup(qint64 timeMs)
{
    return topicDateGroup(timeMs, platform::appClock().now());
}

QString topicDateGroupLabel(QaTopicDateGroup group)
{
    switch (group) {
    case QaTopicDateGroup::today:
        return QStringLiteral("今天");
    case QaTopicDateGroup::yesterday:
        return QStringLiteral("昨天");
    case QaTopicDateGroup::last7Days:
        return QStringLiteral("最近 7 天");
    case QaTopicDateGroup::earlier:
        return QStringLiteral("更早");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

QList<core::QaTopic> filterQaTopics(const QList<core::QaTopic>& topics, const QString& query)
{
    if (query.isEmpty()) {
        return topics;
    }
    QList<core::QaTopic> found;
    for (const core::QaTopic& topic : topics) {
        if (topic.title.contains(query, Qt::CaseSensitive) ||
            topic.subtitle.contains(query, Qt::CaseSensitive)) {
            found << topic;
        }
    }
    return found;
}

void trackQaSessionManaged(const QString& action)
{
    core::trackEventProps(QStringLiteral("qa_session_managed"), {{QStringLiteral("action"), action}});
}

} // namespace norvale::review
