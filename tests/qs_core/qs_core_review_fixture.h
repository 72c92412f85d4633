#pragma once

// A signed-in user with consent, the meeting-state stream open, and the helpers of the review and
// answer tests: a meeting recorded from the built-in script, the five-hour seed, minutes generated
// to the end, and an answer stream read frame by frame.

#include "core/records/native_enums.h"
#include "core/records/review_records.h"
#include "qs_core_client.h"

#include <QStringList>

#include <chrono>
#include <thread>

namespace norvale::test {

// One answer as the stream delivered it.
struct Answer {
    QStringList frames; // the text frames in order
    bool ended = false; // the end of the stream arrived
    // The frames as letters: T thinking, H hits, E error, D done, X answer text.
    QString shape() const
    {
        QString letters;
        for (const QString& f : frames) {
            const bool oneLine = !f.contains(QLatin1Char('\n'));
            if (f == QLatin1String("[THINKING]")) {
                letters += QLatin1Char('T');
            } else if (f == QLatin1String("[DONE]")) {
                letters += QLatin1Char('D');
            } else if (oneLine && f.startsWith(QLatin1String("[HITS: ")) && f.endsWith(QLatin1Char(']'))) {
                letters += QLatin1Char('H');
            } else if (oneLine && f.startsWith(QLatin1String("[ERROR: ")) && f.endsWith(QLatin1Char(']'))) {
                letters += QLatin1Char('E');
            } else {
                letters += QLatin1Char('X');
            }
        }
        return letters;
    }
    QString hits() const
    {
        for (const QString& f : frames) {
            if (f.startsWith(QLatin1String("[HITS: "))) {
                return f.mid(7, f.size() - 8);
            }
        }
        return {};
    }
    QString text() const
    {
        QString all;
        for (const QString& f : frames) {
            if (!f.startsWith(QLatin1Char('['))) {
                all += f;
            }
        }
        return all;
    }
};

class ReviewFixture : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        userId = signIn().userId;
        call(CoreFunctionId::grantSensitiveConsent, QStringLiteral("1.9"));
        states = openStream(CoreFunctionId::meetingStateStream);
        scale(100);
    }

    void scale(double factor)
    {
        ASSERT_EQ(host.control("time-scale factor=" + std::to_string(factor)).rfind("ok", 0), 0u);
    }

    // A meeting recorded from the built-in script (ten lines by speakers 0 to 2), ended with endFast.
    QString recordScriptedMeeting()
    {
        const QString id = call<QString>(CoreFunctionId::generateMeetingId);
        call<QString>(CoreFunctionId::meetingStart, id, OptText(), OptText(), OptParticipants(), OptText(),
                      OptHotwords());
        scale(2000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (call<QList<core::SegmentRecord>>(CoreFunctionId::getFinalSegments, id).size() < 10 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        scale(100);
        call(CoreFunctionId::endFast, id);
        stateOf(id, core::MeetingStateStatus::ended);
        return id;
    }

    // State items until one for `id` with `status` (included); the items skipped on the way.
    std::vector<core::MeetingStateEvent> stateOf(const QString& id, core::MeetingStateStatus status)
    {
        return itemsUntil<core::MeetingStateEvent>(states, [&](const core::MeetingStateEvent& e) {
            return e.meetingId == id && e.status == status;
        });
    }

    core::RegeneratedNote regenerate(const QString& id,
                                     core::SummaryStyle style = core::SummaryStyle::actionItems)
    {
        return call<core::RegeneratedNote>(CoreFunctionId::regenerateNote, id,
                                           std::optional<core::SummaryStyle>(style));
    }
    // Generates minutes and waits for them.
    QString minutesOf(const QString& id, core::SummaryStyle style = core::SummaryStyle::actionItems)
    {
        regenerate(id, style);
        stateOf(id, core::MeetingStateStatus::ended);
        return call<QString>(CoreFunctionId::exportNote, id, QStringLiteral("markdown"));
    }

    std::optional<core::MeetingSummary> listed(const QString& id)
    {
        for (const core::MeetingSummary& m :
             call<QList<core::MeetingSummary>>(CoreFunctionId::listMeetings)) {
            if (m.id == id) {
                return m;
            }
        }
        return std::nullopt;
    }

    // Seeds the five-hour meetings long-1 .. long-<meetings> into the current user's database.
    void seedLong(int meetings, int segments)
    {
        ASSERT_EQ(host.control("seed-long meetings=" + std::to_string(meetings) +
                               " segments=" + std::to_string(segments)),
                  "ok " + std::to_string(meetings));
    }

    // Asks and returns the sink of the answer.
    std::int64_t ask(const QString& session, const QString& question, const QString& scope, bool deep = false)
    {
        const std::int64_t sink = host.openSink();
        call(CoreFunctionId::ragAsk, QString::number(sink), session, question, scope, deep);
        return sink;
    }
    // The frames of a sink until its end (or until none comes for 5 s).
    Answer framesOf(std::int64_t sink)
    {
        Answer answer;
        while (auto posted = host.next(sink)) {
            if (posted->bytes == Bytes{2}) {
                answer.ended = true;
                break;
            }
            answer.frames << decodeReply<QString>(posted->bytes);
        }
        host.close(sink);
        return answer;
    }
    Answer askAndRead(const QString& session, const QString& question, const QString& scope,
                      bool deep = false)
    {
        return framesOf(ask(session, question, scope, deep));
    }

    QList<core::QaHistoryTurn> history(const QString& session, qint64 limit = 200)
    {
        return call<QList<core::QaHistoryTurn>>(CoreFunctionId::chatHistoryLoad, session, limit);
    }

    QString userId;
    std::int64_t states = 0;
};

} // namespace norvale::test
