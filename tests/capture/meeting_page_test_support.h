/*
 * Puts the meeting page into a 1280 by 800 window whose flags, consent answer and start reply are
 * fixed in advance, then lets a test open it with an entry and read back what it shows. The rig
 * swaps the shared consent gate on construction and puts the old one back on destruction, so rigs
 * that overlap must end in reverse order of creation. A test that wants a refusal sets gate before
 * it calls open().
 */
#pragma once

// The live page behind the application's router over the fake port, signed in, with the consent
// gate answering what the test says.

#include "capture/meeting/live_page_hooks.h"
#include "capture/meeting/meeting_page.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "support/routes_test_support.h"

#include <QLabel>

namespace norvale::test {

class LivePageRig : public AppRouterRig {
public:
    LivePageRig()
    {
        // gate is read when the page asks, not here, so a test can still change it after
        // construction.
        m_previousGate = capture::setSensitiveConsentGate([this](QWidget*) { return answerGate(gate); });
        setFlags(true, true, true);
        port->on(&core::ApiPort::generateMeetingId).reply(QStringLiteral("m-gen"));
        port->on(&core::ApiPort::meetingStart)
            .handle([](const QString& id, const auto&, const auto&, const auto&, const auto&, const auto&) {
                return id;
            });
        start(1280, 800);
    }
    // The installed lambda holds this, so it must not outlive the rig.
    ~LivePageRig() { capture::setSensitiveConsentGate(m_previousGate); }

    void open(shell::MeetingEntry entry)
    {
        router->go(shell::locations::meeting, shell::meetingExtra(std::move(entry)));
        drainEvents();
    }
    capture::MeetingPage* page() { return find<capture::MeetingPage>(QStringLiteral("page-meeting")); }
    // A missing snack bar and an empty one both read as an empty string.
    QString snackText()
    {
        auto* label = find<QLabel>(QStringLiteral("app-snackbar-message"));
        return label ? label->text() : QString();
    }
    QString labelText(const QString& key)
    {
        auto* label = find<QLabel>(key);
        return label ? label->text() : QString();
    }

    capture::ConsentGateResult gate = capture::ConsentGateResult::granted;

private:
    static QCoro::Task<capture::ConsentGateResult> answerGate(capture::ConsentGateResult result)
    {
        co_return result;
    }
    capture::SensitiveConsentGate m_previousGate;
};

inline core::PreMeetingMaterialInput material(const QString& key, const QString& text)
{
    core::PreMeetingMaterialInput input;
    input.materialKey = key;
    input.fileName = key + QStringLiteral(".docx");
    input.text = text;
    return input;
}

} // namespace norvale::test
