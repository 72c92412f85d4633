#pragma once

// A scripted ApiPort for feature tests: answers per operation, a record of every call with its
// arguments, and streams the test drives.
//
// Put it behind apiPortProvider for a test's container, then script what the feature will call:
//
//     platform::ScopedProviders providers;
//     test::ScopedFakePort fake(providers.get());   // apiPortProvider now gives this fake
//
//     fake->on(&ApiPort::listMeetings).reply({meeting});               // every call answers this
//     fake->on(&ApiPort::configGet).replyOnce(QStringLiteral("tray"));  // the next call only
//     fake->on(&ApiPort::pause).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
//     fake->on(&ApiPort::endFast).throwAtCall(std::make_exception_ptr(CoreStateError("not ready")));
//     fake->on(&ApiPort::resume).never();                               // the task never settles
//     fake->on(&ApiPort::markAborted).hold();                           // answered when the test says
//     ...                                                               // run the feature
//     fake->on(&ApiPort::markAborted).release(1);                       // any order: the second first
//     fake->on(&ApiPort::markAborted).releaseError(0, std::make_exception_ptr(ApiError(...)));
//
//     auto& states = fake->on(&ApiPort::meetingStateStream);            // a stream operation
//     states.add(MeetingStateEvent{...});                               // to the latest stream opened
//     states.error(QStringLiteral("recogniser lost"));                  // a CoreStreamError item
//     states.end();
//
//     EXPECT_EQ(fake->callNames(), QStringList({"listMeetings", "pause"}));
//     EXPECT_EQ(std::get<0>(fake->on(&ApiPort::pause).lastCall()), QStringLiteral("m-1"));
//     EXPECT_EQ(fake->calls().back().text(), QStringLiteral("pause(m-1)"));
//
// Answers:
// - One-shot answers (the *Once methods) are used in the order they were given; after them the
//   standing answer (reply, fail, panic, throwAtCall, never, hold, handle) answers every call.
// - An operation without any answer replies a default-constructed value (an empty list, none,
//   false, ""), or, after setStrict(true), fails with ApiError(INTERNAL_ERROR, "FakeApiPort: no
//   answer for <op>").
// - Replies and failures arrive on the next turn of the event loop, as the real core's do (run the
//   loop: runUntil, drainEvents); setReplyTiming(ReplyTiming::immediate) settles them inside the call.
// - throwAtCall throws from the operation itself, before any task exists (a call that fails at once).
// - handle(fn) computes the reply from the call's arguments; an exception from fn fails the reply.
// - Held calls wait until release/releaseError; never() calls wait for good. When the fake is
//   destroyed, every call still waiting fails with FakeApiPortGone, so no coroutine is left hanging.
//
// Streams: every call of a stream operation opens a new stream, controlled through the operation's
// script (latest(), at(i), add, addError, error, end). Like a native stream, it ends once its last
// listener cancels. failSetup(code, message) reports each later set-up as failed through the
// uncaught-error hook ("core.<op>") and as an error item of its stream, as the real bindings do.

#include "core/api/api_port.h"
#include "core/api/api_providers.h"
#include "core/bridge/core_bindings.h"
#include "core/bridge/core_errors.h"
#include "platform/async/completer.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace norvale::test {

// The failure of a call that was still waiting when its FakeApiPort went away.
class FakeApiPortGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ReplyTiming { nextTurn, immediate };

class FakeApiPort;

namespace fake_port_detail {

// What every script shares with its port.
class ScriptBase {
public:
    ScriptBase(FakeApiPort& port, const core::CoreFunction& function) : m_port(port), m_function(function) {}
    virtual ~ScriptBase() = default;
    // Fails every call still waiting; the port is going away.
    virtual void abandon() = 0;
    QString name() const { return QString::fromLatin1(m_function.name); }

protected:
    void schedule(std::function<void()> settle) const;
    bool isStrict() const;
    std::exception_ptr unscriptedError() const;

    FakeApiPort& m_port;
    core::CoreFunction m_function;
};

// What an operation was called with, in call order.
template <typename... A> class RecordedCalls : public ScriptBase {
public:
    using ScriptBase::ScriptBase;

    const std::vector<std::tuple<A...>>& calls() const { return m_calls; }
    std::size_t callCount() const { return m_calls.size(); }
    const std::tuple<A...>& lastCall() const
    {
        if (m_calls.empty()) {
            throw std::logic_error(("FakeApiPort: " + name() + " was never called").toStdString());
        }
        return m_calls.back();
    }

protected:
    void record(const A&... args) { m_calls.emplace_back(args...); }

private:
    std::vector<std::tuple<A...>> m_calls;
};

template <typename... A> QStringList argumentTexts(const A&... args)
{
    QStringList texts;
    (texts.append(platform::toText(args)), ...);
    return texts;
}

} // namespace fake_port_detail

// The script of one request operation: how its calls are answered, and what they were called with.
template <typename R, typename... A> class CallScript final : public fake_port_detail::RecordedCalls<A...> {
public:
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    using Handler = std::function<R(const A&...)>;

    using fake_port_detail::RecordedCalls<A...>::RecordedCalls;
    using fake_port_detail::ScriptBase::name;

    // ---- the standing answer ----
    template <typename U = R>
    requires(!std::is_void_v<U>) CallScript& reply(Value value)
    {
        return standing(Action::ofValue(std::move(value)));
    }
    template <typename U = R>
    requires std::is_void_v<U> CallScript& reply() { return standing(Action::ofValue(std::monostate{})); }
    CallScript& fail(std::exception_ptr error)
    {
        return standing(Action::ofKind(Kind::error, std::move(error)));
    }
    // Fails with ApiError(code, message).
    CallScript& fail(const QString& code, const QString& message) { return fail(apiError(code, message)); }
    // Fails with CorePanicError(message).
    CallScript& panic(const QString& message)
    {
        return fail(std::make_exception_ptr(core::CorePanicError(message)));
    }
    CallScript& throwAtCall(std::exception_ptr error)
    {
        return standing(Action::ofKind(Kind::throwAtCall, std::move(error)));
    }
    CallScript& never() { return standing(Action::ofKind(Kind::never)); }
    CallScript& hold() { return standing(Action::ofKind(Kind::hold)); }
    CallScript& handle(Handler handler)
    {
        Action action = Action::ofKind(Kind::handler);
        action.handler = std::move(handler);
        return standing(std::move(action));
    }

    // ---- one-shot answers, used in order before the standing one ----
    template <typename U = R>
    requires(!std::is_void_v<U>) CallScript& replyOnce(Value value)
    {
        return once(Action::ofValue(std::move(value)));
    }
    template <typename U = R>
    requires std::is_void_v<U> CallScript& replyOnce() { return once(Action::ofValue(std::monostate{})); }
    CallScript& failOnce(std::exception_ptr error)
    {
        return once(Action::ofKind(Kind::error, std::move(error)));
    }
    CallScript& failOnce(const QString& code, const QString& message)
    {
        return failOnce(apiError(code, message));
    }
    CallScript& throwOnce(std::exception_ptr error)
    {
        return once(Action::ofKind(Kind::throwAtCall, std::move(error)));
    }
    CallScript& neverOnce() { return once(Action::ofKind(Kind::never)); }
    CallScript& holdOnce() { return once(Action::ofKind(Kind::hold)); }

    // ---- held calls, released in any order ----
    // Held calls not yet released, in call order; release and releaseError take that index.
    std::size_t heldCount() const { return m_held.size(); }
    template <typename U = R>
    requires(!std::is_void_v<U>) void release(std::size_t index, Value value)
    {
        takeHeld(index).complete(std::move(value));
    }
    template <typename U = R>
    requires std::is_void_v<U>
    void release(std::size_t index) { takeHeld(index).complete(); }
    void releaseError(std::size_t index, std::exception_ptr error) { takeHeld(index).fail(std::move(error)); }

    // Used by FakeApiPort for each call.
    QCoro::Task<R> answer(const A&... args)
    {
        this->record(args...);
        Action action = nextAction();
        if (action.kind == Kind::throwAtCall) {
            std::rethrow_exception(action.error);
        }
        platform::Completer<R> completer;
        m_waiting.push_back(completer);
        switch (action.kind) {
        case Kind::value:
            settleLater(completer, std::move(*action.value), nullptr);
            break;
        case Kind::error:
            settleLater(completer, std::nullopt, action.error);
            break;
        case Kind::handler:
            try {
                if constexpr (std::is_void_v<R>) {
                    action.handler(args...);
                    settleLater(completer, std::monostate{}, nullptr);
                } else {
                    settleLater(completer, action.handler(args...), nullptr);
                }
            } catch (...) {
                settleLater(completer, std::nullopt, std::current_exception());
            }
            break;
        case Kind::hold:
            m_held.push_back(completer);
            break;
        case Kind::never:
        case Kind::throwAtCall:
            break;
        }
        return core::detail::awaitReply<R>(std::move(completer));
    }

    void abandon() override
    {
        for (auto& completer : m_waiting) {
            completer.fail(std::make_exception_ptr(FakeApiPortGone(
                ("FakeApiPort was destroyed before " + name() + " was answered").toStdString())));
        }
        m_waiting.clear();
        m_held.clear();
    }

private:
    enum class Kind { value, error, throwAtCall, never, hold, handler };
    struct Action {
        Kind kind = Kind::value;
        std::optional<Value> value;
        std::exception_ptr error;
        Handler handler;

        static Action ofValue(Value value)
        {
            Action action;
            action.value.emplace(std::move(value));
            return action;
        }
        static Action ofKind(Kind kind, std::exception_ptr error = nullptr)
        {
            Action action;
            action.kind = kind;
            action.error = std::move(error);
            return action;
        }
    };

    static std::exception_ptr apiError(const QString& code, const QString& message)
    {
        return std::make_exception_ptr(core::ApiError(code, message));
    }

    CallScript& standing(Action action)
    {
        m_standing = std::move(action);
        return *this;
    }
    CallScript& once(Action action)
    {
        m_once.push_back(std::move(action));
        return *this;
    }

    Action nextAction()
    {
        if (!m_once.empty()) {
            Action action = std::move(m_once.front());
            m_once.pop_front();
            return action;
        }
        if (m_standing) {
            return *m_standing;
        }
        if (this->isStrict()) {
            return Action::ofKind(Kind::error, this->unscriptedError());
        }
        return Action::ofValue(Value{});
    }

    void settleLater(platform::Completer<R> completer, std::optional<Value> value, std::exception_ptr error)
    {
        this->schedule([completer, value = std::move(value), error]() mutable {
            if (error) {
                completer.fail(error);
            } else if constexpr (std::is_void_v<R>) {
                completer.complete();
            } else {
                completer.complete(std::move(*value));
            }
        });
    }

    platform::Completer<R> takeHeld(std::size_t index)
    {
        if (index >= m_held.size()) {
            throw std::out_of_range(
                ("FakeApiPort: no held call " + QString::number(index) + " of " + name()).toStdString());
        }
        platform::Completer<R> completer = m_held[index];
        m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(index));
        return completer;
    }

    std::optional<Action> m_standing;
    std::deque<Action> m_once;
    std::vector<platform::Completer<R>>
        m_waiting; // every call's completer; settled ones ignore a second outcome
    std::vector<platform::Completer<R>> m_held;
};

// The script of one stream operation: the streams it opened, driven by the test.
template <typename T, typename... A> class StreamScript final : public fake_port_detail::RecordedCalls<A...> {
public:
    using fake_port_detail::RecordedCalls<A...>::RecordedCalls;
    using fake_port_detail::ScriptBase::name;

    // ---- the streams handed out, one per call ----
    std::size_t openCount() const { return m_streams.size(); }
    platform::StreamController<T>& at(std::size_t index)
    {
        if (index >= m_streams.size()) {
            throw std::out_of_range(
                ("FakeApiPort: " + name() + " has no stream " + QString::number(index)).toStdString());
        }
        return *m_streams[index];
    }
    platform::StreamController<T>& latest()
    {
        if (m_streams.empty()) {
            throw std::logic_error(("FakeApiPort: " + name() + " was never opened").toStdString());
        }
        return *m_streams.back();
    }

    // To the latest stream: an item, an error item (the stream goes on), a CoreStreamError item with
    // the core's message, the end of the stream.
    void add(const T& item) { latest().add(item); }
    void addError(std::exception_ptr error) { latest().addError(std::move(error)); }
    void error(const QString& message) { addError(std::make_exception_ptr(core::CoreStreamError(message))); }
    void end() { latest().close(); }
    bool hasListeners() const { return !m_streams.empty() && m_streams.back()->hasListeners(); }

    // ---- how calls go ----
    StreamScript& throwAtCall(std::exception_ptr error)
    {
        m_throwAtCall = std::move(error);
        return *this;
    }
    StreamScript& throwOnce(std::exception_ptr error)
    {
        m_throwOnce.push_back(std::move(error));
        return *this;
    }
    // The set-up of each later call fails with ApiError(code, message), reported as uncaught.
    StreamScript& failSetup(const QString& code, const QString& message)
    {
        m_setupFailure = std::make_exception_ptr(core::ApiError(code, message));
        return *this;
    }

    // Used by FakeApiPort for each call.
    platform::Stream<T> open(const A&... args)
    {
        this->record(args...);
        if (!m_throwOnce.empty()) {
            std::exception_ptr error = m_throwOnce.front();
            m_throwOnce.pop_front();
            std::rethrow_exception(error);
        }
        if (m_throwAtCall) {
            std::rethrow_exception(m_throwAtCall);
        }
        auto controller = std::make_shared<platform::StreamController<T>>(QStringLiteral("fake ") + name());
        std::weak_ptr<platform::StreamController<T>> weak = controller;
        controller->setOnLastCancel([weak] {
            if (auto alive = weak.lock()) {
                alive->close();
            }
        });
        m_streams.push_back(controller);
        if (m_setupFailure) {
            const QString origin = QStringLiteral("core.") + name();
            std::weak_ptr<platform::StreamController<T>> failing = controller;
            this->schedule([origin, error = m_setupFailure, failing] {
                platform::reportUncaught(origin, error);
                if (auto alive = failing.lock()) {
                    alive->addError(error);
                }
            });
        }
        return controller->stream();
    }

    void abandon() override {}

private:
    std::vector<std::shared_ptr<platform::StreamController<T>>> m_streams;
    std::exception_ptr m_throwAtCall;
    std::deque<std::exception_ptr> m_throwOnce;
    std::exception_ptr m_setupFailure;
};

class FakeApiPort final : public core::ApiPort {
public:
    // One call as it reached the port.
    struct Call {
        core::CoreFunctionId id;
        QString name;
        QStringList args; // each argument's text form
        // "name(arg, arg)"
        QString text() const;
    };

    FakeApiPort();
    ~FakeApiPort() override;
    FakeApiPort(const FakeApiPort&) = delete;
    FakeApiPort& operator=(const FakeApiPort&) = delete;

    // The script of a request operation: on(&ApiPort::listMeetings).
    template <typename R, typename... P>
    CallScript<R, std::decay_t<P>...>& on(QCoro::Task<R> (core::ApiPort::*operation)(P...))
    {
        return scriptFor<CallScript<R, std::decay_t<P>...>>(probe(operation));
    }
    // The script of a stream operation: on(&ApiPort::meetingStateStream).
    template <typename T, typename... P>
    StreamScript<T, std::decay_t<P>...>& on(platform::Stream<T> (core::ApiPort::*operation)(P...))
    {
        return scriptFor<StreamScript<T, std::decay_t<P>...>>(probe(operation));
    }

    // Every call of any operation, in order.
    const std::vector<Call>& calls() const { return m_calls; }
    QStringList callNames() const;
    void clearCalls() { m_calls.clear(); }

    // Unscripted operations fail instead of replying a default value.
    void setStrict(bool strict) { m_strict = strict; }
    bool isStrict() const { return m_strict; }
    void setReplyTiming(ReplyTiming timing) { m_timing = timing; }

    // Runs `settle` as the reply timing says.
    void schedule(std::function<void()> settle);

    // ---- the operations ----
    // Sign-in and account
    QCoro::Task<core::AuthSession> login(const QString& phone, const QString& code, const QString& deviceId,
                                         const QString& platform) override
    {
        return invoke<core::AuthSession>(core::core_functions::login, phone, code, deviceId, platform);
    }
    QCoro::Task<core::SmsResult> sendSms(const QString& phone) override
    {
        return invoke<core::SmsResult>(core::core_functions::sendSms, phone);
    }
    QCoro::Task<core::UpdateInfo> checkUpdate() override
    {
        return invoke<core::UpdateInfo>(core::core_functions::checkUpdate);
    }
    QCoro::Task<void> clearAuth() override { return invoke<void>(core::core_functions::clearAuth); }
    QCoro::Task<std::optional<core::AuthSession>> loadPersistedAuth() override
    {
        return invoke<std::optional<core::AuthSession>>(core::core_functions::loadPersistedAuth);
    }
    platform::Stream<core::AuthState> authStateStream() override
    {
        return openStream<core::AuthState>(core::core_functions::authStateStream);
    }

    // Configuration, settings and proxy
    QCoro::Task<bool> cloudFeaturesEnabled() override
    {
        return invoke<bool>(core::core_functions::cloudFeaturesEnabled);
    }
    QCoro::Task<std::optional<QString>> configGet(const QString& key) override
    {
        return invoke<std::optional<QString>>(core::core_functions::configGet, key);
    }
    QCoro::Task<void> configSet(const QString& key, const QString& value) override
    {
        return invoke<void>(core::core_functions::configSet, key, value);
    }
    QCoro::Task<std::optional<QStringList>> getWorkBackground() override
    {
        return invoke<std::optional<QStringList>>(core::core_functions::getWorkBackground);
    }
    QCoro::Task<void> setWorkBackground(const QStringList& terms) override
    {
        return invoke<void>(core::core_functions::setWorkBackground, terms);
    }
    QCoro::Task<bool> statsEnabled() override { return invoke<bool>(core::core_functions::statsEnabled); }
    QCoro::Task<core::ProxyConfig> proxyConfigGet() override
    {
        return invoke<core::ProxyConfig>(core::core_functions::proxyConfigGet);
    }
    QCoro::Task<void> proxySave(const core::ProxyConfig& config) override
    {
        return invoke<void>(core::core_functions::proxySave, config);
    }
    QCoro::Task<core::ProbeResult> proxyProbe(core::ProxyMode mode, const QString& host,
                                              quint16 port) override
    {
        return invoke<core::ProbeResult>(core::core_functions::proxyProbe, mode, host, port);
    }

    // Sensitive-data consent
    QCoro::Task<std::optional<QString>> sensitiveConsentVersion() override
    {
        return invoke<std::optional<QString>>(core::core_functions::sensitiveConsentVersion);
    }
    QCoro::Task<void> grantSensitiveConsent(const QString& version) override
    {
        return invoke<void>(core::core_functions::grantSensitiveConsent, version);
    }

    // Meetings and live capture
    QCoro::Task<QString> generateMeetingId() override
    {
        return invoke<QString>(core::core_functions::generateMeetingId);
    }
    QCoro::Task<QString> meetingStart(const QString& meetingId, const std::optional<QString>& title,
                                      const std::optional<QString>& agenda,
                                      const std::optional<QList<core::Participant>>& participants,
                                      const std::optional<QString>& phraseTableId,
                                      const std::optional<QList<core::Hotword>>& hotwords) override
    {
        return invoke<QString>(core::core_functions::meetingStart, meetingId, title, agenda, participants,
                               phraseTableId, hotwords);
    }
    QCoro::Task<QString> meetingSaveDraft(const std::optional<QString>& draftId, const QString& title,
                                          const std::optional<QString>& agenda,
                                          const std::optional<QList<core::Participant>>& participants,
                                          const QList<core::PreMeetingMaterialInput>& materials) override
    {
        return invoke<QString>(core::core_functions::meetingSaveDraft, draftId, title, agenda, participants,
                               materials);
    }
    QCoro::Task<void> pause(const QString& meetingId) override
    {
        return invoke<void>(core::core_functions::pause, meetingId);
    }
    QCoro::Task<void> resume(const QString& meetingId) override
    {
        return invoke<void>(core::core_functions::resume, meetingId);
    }
    QCoro::Task<void> endFast(const QString& meetingId) override
    {
        return invoke<void>(core::core_functions::endFast, meetingId);
    }
    QCoro::Task<void> markAborted(const QString& meetingId) override
    {
        return invoke<void>(core::core_functions::markAborted, meetingId);
    }
    QCoro::Task<void> reconnectNow(const QString& meetingId) override
    {
        return invoke<void>(core::core_functions::reconnectNow, meetingId);
    }
    QCoro::Task<bool> setMicMuted(bool muted) override
    {
        return invoke<bool>(core::core_functions::setMicMuted, muted);
    }
    QCoro::Task<bool> isDriverAlive() override { return invoke<bool>(core::core_functions::isDriverAlive); }
    QCoro::Task<void> cleanupOtherOrphans(const QString& keepMeetingId) override
    {
        return invoke<void>(core::core_functions::cleanupOtherOrphans, keepMeetingId);
    }
    QCoro::Task<void> deleteMeeting(const QString& meetingId) override
    {
        return invoke<void>(core::core_functions::deleteMeeting, meetingId);
    }
    QCoro::Task<QList<core::MeetingSummary>> listMeetings() override
    {
        return invoke<QList<core::MeetingSummary>>(core::core_functions::listMeetings);
    }
    platform::Stream<core::ImportProgress>
    importAudioUpload(const QString& filePath, const QString& meetingId, const QString& title,
                      const QString& agenda, const QList<core::Participant>& participants,
                      const QList<core::PreMeetingMaterialInput>& materials) override
    {
        return openStream<core::ImportProgress>(core::core_functions::importAudioUpload, filePath, meetingId,
                                                title, agenda, participants, materials);
    }
    platform::Stream<core::MeetingStateEvent> meetingStateStream() override
    {
        return openStream<core::MeetingStateEvent>(core::core_functions::meetingStateStream);
    }

    // Live transcript, speakers and segments
    platform::Stream<core::TranscriptEvent> transcriptStream() override
    {
        return openStream<core::TranscriptEvent>(core::core_functions::transcriptStream);
    }
    QCoro::Task<QList<core::SegmentRecord>> getFinalSegments(const QString& meetingId) override
    {
        return invoke<QList<core::SegmentRecord>>(core::core_functions::getFinalSegments, meetingId);
    }
    QCoro::Task<QList<core::KeySegment>> getKeySegments(const QString& meetingId) override
    {
        return invoke<QList<core::KeySegment>>(core::core_functions::getKeySegments, meetingId);
    }
    QCoro::Task<void> setSegmentKeyed(const QString& meetingId, const QString& segmentId, bool keyed) override
    {
        return invoke<void>(core::core_functions::setSegmentKeyed, meetingId, segmentId, keyed);
    }
    QCoro::Task<QList<core::SpeakerRecord>> getSpeakers(const QString& meetingId) override
    {
        return invoke<QList<core::SpeakerRecord>>(core::core_functions::getSpeakers, meetingId);
    }
    QCoro::Task<void> labelSpeaker(const QString& meetingId, qint32 speaker,
                                   const std::optional<QString>& label) override
    {
        return invoke<void>(core::core_functions::labelSpeaker, meetingId, speaker, label);
    }

    // Meeting materials
    QCoro::Task<core::MaterialInfo> materialInfo(const QString& filePath) override
    {
        return invoke<core::MaterialInfo>(core::core_functions::materialInfo, filePath);
    }
    QCoro::Task<core::MaterialInsertResult>
    insertPreMeetingMaterials(const QString& meetingId,
                              const QList<core::PreMeetingMaterialInput>& materials) override
    {
        return invoke<core::MaterialInsertResult>(core::core_functions::insertPreMeetingMaterials, meetingId,
                                                  materials);
    }
    QCoro::Task<void> deletePreMeetingMaterials(const QString& meetingId) override
    {
        return invoke<void>(core::core_functions::deletePreMeetingMaterials, meetingId);
    }
    QCoro::Task<QList<core::MaterialRecord>> listMaterials(const QString& meetingId) override
    {
        return invoke<QList<core::MaterialRecord>>(core::core_functions::listMaterials, meetingId);
    }
    QCoro::Task<void> deleteMaterial(const QString& materialId) override
    {
        return invoke<void>(core::core_functions::deleteMaterial, materialId);
    }

    // Hotwords
    QCoro::Task<QList<core::Hotword>> hotwordExtract(const QString& context, bool fromLiveStart) override
    {
        return invoke<QList<core::Hotword>>(core::core_functions::hotwordExtract, context, fromLiveStart);
    }
    QCoro::Task<QList<core::Hotword>> historyHotwords() override
    {
        return invoke<QList<core::Hotword>>(core::core_functions::historyHotwords);
    }
    QCoro::Task<core::PhraseSetResult> createPhrases(const QList<core::Hotword>& hotwords,
                                                     const QString& meetingId) override
    {
        return invoke<core::PhraseSetResult>(core::core_functions::createPhrases, hotwords, meetingId);
    }
    QCoro::Task<void> markPhrasesDone(const QString& meetingId, const QString& phraseTableId,
                                      const std::optional<QList<core::Hotword>>& hotwords) override
    {
        return invoke<void>(core::core_functions::markPhrasesDone, meetingId, phraseTableId, hotwords);
    }

    // Minutes, renaming and sharing
    QCoro::Task<bool> hasNote(const QString& meetingId) override
    {
        return invoke<bool>(core::core_functions::hasNote, meetingId);
    }
    QCoro::Task<bool> isNoteGenerating(const QString& meetingId) override
    {
        return invoke<bool>(core::core_functions::isNoteGenerating, meetingId);
    }
    QCoro::Task<QString> exportNote(const QString& meetingId, const QString& format) override
    {
        return invoke<QString>(core::core_functions::exportNote, meetingId, format);
    }
    QCoro::Task<QString> exportTranscript(const QString& meetingId) override
    {
        return invoke<QString>(core::core_functions::exportTranscript, meetingId);
    }
    QCoro::Task<void> saveNote(const QString& meetingId, const QString& content) override
    {
        return invoke<void>(core::core_functions::saveNote, meetingId, content);
    }
    QCoro::Task<core::RegeneratedNote> regenerateNote(const QString& meetingId,
                                                      const std::optional<core::SummaryStyle>& style) override
    {
        return invoke<core::RegeneratedNote>(core::core_functions::regenerateNote, meetingId, style);
    }
    QCoro::Task<core::ShareLink> shareNote(const QString& meetingId, const QString& title) override
    {
        return invoke<core::ShareLink>(core::core_functions::shareNote, meetingId, title);
    }
    QCoro::Task<void> renameMeeting(const QString& meetingId, const QString& title) override
    {
        return invoke<void>(core::core_functions::renameMeeting, meetingId, title);
    }

    // Transcript editing and network gaps
    QCoro::Task<QList<core::NetworkGap>> getNetworkGaps(const QString& meetingId) override
    {
        return invoke<QList<core::NetworkGap>>(core::core_functions::getNetworkGaps, meetingId);
    }
    QCoro::Task<core::ReplaceAllResult> replaceAll(const QString& meetingId, const QString& find,
                                                   const QString& replacement) override
    {
        return invoke<core::ReplaceAllResult>(core::core_functions::replaceAll, meetingId, find, replacement);
    }
    QCoro::Task<quint32> updateSegment(const QString& meetingId, const QString& segmentId,
                                       const QString& text) override
    {
        return invoke<quint32>(core::core_functions::updateSegment, meetingId, segmentId, text);
    }
    QCoro::Task<quint32> undoTranscriptEdit(const QString& meetingId,
                                            const QList<core::SegmentTextChange>& changes) override
    {
        return invoke<quint32>(core::core_functions::undoTranscriptEdit, meetingId, changes);
    }
    QCoro::Task<void> addHotword(const QString& meetingId, const QString& word) override
    {
        return invoke<void>(core::core_functions::addHotword, meetingId, word);
    }

    // Question answering and action items
    platform::Stream<QString> ragAsk(const QString& sessionId, const QString& question, const QString& scope,
                                     bool deepThinking) override
    {
        return openStream<QString>(core::core_functions::ragAsk, sessionId, question, scope, deepThinking);
    }
    QCoro::Task<QList<core::QaHistoryTurn>> chatHistoryLoad(const QString& sessionId, qint64 limit) override
    {
        return invoke<QList<core::QaHistoryTurn>>(core::core_functions::chatHistoryLoad, sessionId, limit);
    }
    QCoro::Task<QList<core::QaTopic>> listQaTopics() override
    {
        return invoke<QList<core::QaTopic>>(core::core_functions::listQaTopics);
    }
    QCoro::Task<QString> createQaTopic() override
    {
        return invoke<QString>(core::core_functions::createQaTopic);
    }
    QCoro::Task<void> renameQaTopic(const QString& topicId, const QString& title) override
    {
        return invoke<void>(core::core_functions::renameQaTopic, topicId, title);
    }
    QCoro::Task<void> deleteQaTopic(const QString& topicId) override
    {
        return invoke<void>(core::core_functions::deleteQaTopic, topicId);
    }
    QCoro::Task<QList<core::ActionItem>> listOpenActionItems() override
    {
        return invoke<QList<core::ActionItem>>(core::core_functions::listOpenActionItems);
    }

    // Backup and restore
    platform::Stream<core::BackupProgress> exportBackup(const QString& password,
                                                        const QString& destinationPath,
                                                        const QString& accountLabel) override
    {
        return openStream<core::BackupProgress>(core::core_functions::exportBackup, password, destinationPath,
                                                accountLabel);
    }
    QCoro::Task<core::BackupPreview> previewBackup(const QString& filePath, const QString& password) override
    {
        return invoke<core::BackupPreview>(core::core_functions::previewBackup, filePath, password);
    }
    platform::Stream<core::BackupProgress> restoreBackup(const QString& filePath,
                                                         const QString& password) override
    {
        return openStream<core::BackupProgress>(core::core_functions::restoreBackup, filePath, password);
    }

    // Recordings
    QCoro::Task<QList<core::RecordingFile>> listRecordings() override
    {
        return invoke<QList<core::RecordingFile>>(core::core_functions::listRecordings);
    }
    QCoro::Task<void> exportRecording(const QString& meetingId, const QString& destinationPath) override
    {
        return invoke<void>(core::core_functions::exportRecording, meetingId, destinationPath);
    }
    QCoro::Task<void> deleteRecording(const QString& meetingId) override
    {
        return invoke<void>(core::core_functions::deleteRecording, meetingId);
    }
    QCoro::Task<quint32> deleteRecordingsBefore(qint32 days) override
    {
        return invoke<quint32>(core::core_functions::deleteRecordingsBefore, days);
    }

    // Account, privacy and feedback
    QCoro::Task<void> setCloudFeaturesEnabled(bool enabled) override
    {
        return invoke<void>(core::core_functions::setCloudFeaturesEnabled, enabled);
    }
    QCoro::Task<void> setStatsEnabled(bool enabled) override
    {
        return invoke<void>(core::core_functions::setStatsEnabled, enabled);
    }
    QCoro::Task<void> resetAnonId() override { return invoke<void>(core::core_functions::resetAnonId); }
    QCoro::Task<void> deleteAccount() override { return invoke<void>(core::core_functions::deleteAccount); }
    platform::Stream<core::FeedbackProgress> uploadFeedback(const QString& category, const QString& content,
                                                            const std::optional<QString>& contact,
                                                            const std::optional<QString>& diagnosticsPath,
                                                            const QStringList& screenshotPaths) override
    {
        return openStream<core::FeedbackProgress>(core::core_functions::uploadFeedback, category, content,
                                                  contact, diagnosticsPath, screenshotPaths);
    }

private:
    template <typename R, typename... A>
    QCoro::Task<R> invoke(const core::CoreFunction& function, const A&... args)
    {
        if (m_probing) {
            m_probed = &function;
            return settledDummy<R>();
        }
        record(function, fake_port_detail::argumentTexts(args...));
        return scriptFor<CallScript<R, A...>>(function).answer(args...);
    }

    template <typename T, typename... A>
    platform::Stream<T> openStream(const core::CoreFunction& function, const A&... args)
    {
        if (m_probing) {
            m_probed = &function;
            return {};
        }
        record(function, fake_port_detail::argumentTexts(args...));
        return scriptFor<StreamScript<T, A...>>(function).open(args...);
    }

    // The function an operation calls: the operation runs once with default arguments while probing.
    template <typename Result, typename... P>
    const core::CoreFunction& probe(Result (core::ApiPort::*operation)(P...))
    {
        m_probing = true;
        m_probed = nullptr;
        try {
            (void)(this->*operation)(std::decay_t<P>{}...);
        } catch (...) {
            m_probing = false;
            throw;
        }
        m_probing = false;
        if (m_probed == nullptr) {
            throw std::logic_error("FakeApiPort: the operation named no native function");
        }
        return *m_probed;
    }

    template <typename Script> Script& scriptFor(const core::CoreFunction& function)
    {
        auto& slot = m_scripts[function.id];
        if (!slot) {
            slot = std::make_unique<Script>(*this, function);
        }
        return static_cast<Script&>(*slot);
    }

    template <typename R> static QCoro::Task<R> settledDummy()
    {
        platform::Completer<R> done;
        if constexpr (std::is_void_v<R>) {
            done.complete();
        } else {
            done.complete(R{});
        }
        return core::detail::awaitReply<R>(std::move(done));
    }

    void record(const core::CoreFunction& function, QStringList args);

    std::map<core::CoreFunctionId, std::unique_ptr<fake_port_detail::ScriptBase>> m_scripts;
    std::vector<Call> m_calls;
    bool m_strict = false;
    ReplyTiming m_timing = ReplyTiming::nextTurn;
    bool m_probing = false;
    const core::CoreFunction* m_probed = nullptr;
    std::unique_ptr<QObject> m_timerContext;
};

// Puts a FakeApiPort behind apiPortProvider in `container` for the life of this object: the port
// factory makes the fake, and apiHolderProvider gets a placeholder handle (no native object).
// Declare it after the container it serves.
class ScopedFakePort {
public:
    explicit ScopedFakePort(platform::ProviderContainer& container = platform::providers());
    ~ScopedFakePort();
    ScopedFakePort(const ScopedFakePort&) = delete;
    ScopedFakePort& operator=(const ScopedFakePort&) = delete;

    FakeApiPort& operator*() const { return *m_port; }
    FakeApiPort* operator->() const { return m_port.get(); }
    const std::shared_ptr<FakeApiPort>& port() const { return m_port; }

    // The handle placed in apiHolderProvider.
    static core::QuastelApi placeholderHandle();

private:
    std::shared_ptr<FakeApiPort> m_port;
    core::ApiPortFactory m_previousFactory;
};

} // namespace norvale::test
