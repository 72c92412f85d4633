#pragma once

#include "e2e/e2e_client.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

namespace norvale::e2e {

// The transcript the simulated speech service hears in these runs, line by line (speakers 0, 1, 0, ...).
extern const QStringList kLines;

void writeScript(const QString& path);
// A text material for the pre-meeting page; its path.
QString writeMaterial(const E2eHome& home);
// Every file under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle);

// The entries of a zip file by name, read in the test.
QMap<QString, QByteArray> zipEntries(const QString& path);

// The sign-in page with the sentinel code; `step` names the screen saved with the code typed.
void signIn(E2eRun& run, const QString& step);

// Onboarding of a first start: consent, sign-in with the sentinel code, one common term; ends on
// the app shell. Steps fail with fatal test failures (check HasFatalFailure after the call).
void onboard(E2eRun& run);

// The title bar's close and "直接退出": the program ends by itself with exit code 0.
void quitAsAUser(E2eRun& run);

// Starts the meeting prepared on the pre-meeting page, agreeing to the sensitive-information
// notice; ends on the live page.
void startMeeting(E2eRun& run);

// The post-meeting page's drawer on its transcript. A wide window (the Windows program's, 1440
// wide) may show the drawer open already, where the header's button would close it: the button is
// pressed only when the drawer does not show the transcript.
void showTranscriptDrawer(E2eRun& run);

} // namespace norvale::e2e
