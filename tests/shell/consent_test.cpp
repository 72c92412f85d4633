// The two consents and the legal pages: the sensitive-consent gate (fail-closed) in every outcome,
// the policy consent's two stores, and a legal document shown, blank, missing, pushed and gone to.
#include "core/bridge_test_support.h"
#include "kit/app_snack_bar.h"
#include "kit/widgets/markdown_view.h"
#include "shell/auth/consent.h"
#include "shell/legal/legal_document_page.h"
#include "shell/navigation/app_locations.h"
#include "support/routes_test_support.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::kit;
using core::ApiPort;

namespace {

// Runs the consent gate, the policy consent store and the legal page against a scripted port, and
// checks both the outcome and the calls made. A gate test starts a coroutine that puts its result
// into an optional, pumps events until the dialog is up, presses something, then pumps until the
// optional is filled. In the gate, policy and error-view tables a row gets its own rig or port, so
// call counts start at zero. The legal tests read documents below an asset root that is set
// through a free function and therefore outlives a rig.
struct GateCase {
    const char* name;
    std::optional<QString> stored;
    bool readFails;
    const char* answer; // key pressed in the dialog; null: no dialog expected
    bool storeFails;
    bool pageGone; // the page goes before the question
    SensitiveConsentResult result;
    bool granted; // grantSensitiveConsent("1.9") called
    QString snack;
};

// A failed read, a failed store and a vanished page all end as failed, never as granted, while a
// refusal in the dialog or Escape ends as declined. An older stored version such as 1.8 is treated
// like no consent at all: the dialog opens and an agreement stores 1.9.
TEST(SensitiveConsent, FailsClosedAndAsksOnlyWithoutTheCurrentVersion)
{
    using R = SensitiveConsentResult;
    // The granted column counts the call, not its success. In "store fails" nothing is stored, the
    // dialog opens, confirm calls grantSensitiveConsent once with 1.9, that call fails, and the
    // row therefore expects failed together with granted = true and the save-failure message.
    const QList<GateCase> cases{
        {"current", QStringLiteral("1.9"), false, nullptr, false, false, R::granted, false, {}},
        {"none, agreed",
         std::nullopt,
         false,
         "sensitive-consent-confirm",
         false,
         false,
         R::granted,
         true,
         {}},
        {"none, declined",
         std::nullopt,
         false,
         "sensitive-consent-cancel",
         false,
         false,
         R::declined,
         false,
         {}},
        {"1.8, agreed",
         QStringLiteral("1.8"),
         false,
         "sensitive-consent-confirm",
         false,
         false,
         R::granted,
         true,
         {}},
        {"1.8, declined",
         QStringLiteral("1.8"),
         false,
         "sensitive-consent-cancel",
         false,
         false,
         R::declined,
         false,
         {}},
        {"1.8, dismissed", QStringLiteral("1.8"), false, "escape", false, false, R::declined, false, {}},
        {"read fails", std::nullopt, true, nullptr, false, false, R::failed, false,
         QStringLiteral("无法确认敏感信息同意状态，请重试")},
        {"store fails", std::nullopt, false, "sensitive-consent-confirm", true, false, R::failed, true,
         QStringLiteral("同意状态保存失败，请重试")},
        {"page gone", std::nullopt, false, nullptr, false, true, R::failed, false, {}},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::AppRouterRig rig;
        // The answer has to be scripted before the gate starts, because the gate may read the
        // stored version straight away.
        auto& reading = rig.port->on(&ApiPort::sensitiveConsentVersion);
        if (c.readFails) {
            reading.fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db locked"));
        } else {
            // An empty optional is a successful read that found no consent and leads to the
            // dialog. The failed read above is a different case: no dialog, a message, and the
            // result failed.
            reading.reply(c.stored);
        }
        // Rows that agree without storeFails leave this call unscripted and still expect granted,
        // so they rely on the fake's default answer being a success.
        if (c.storeFails) {
            rig.port->on(&ApiPort::grantSensitiveConsent)
                .fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"));
        }
        auto window = test::themedWindow(900, 640);
        // A child of the window, so the "page gone" row can delete it while the window stays for
        // the dialog and snack bar lookups. The QPointer turns null at that moment.
        QPointer<QWidget> page = new QWidget(window.get());
        page->show();
        std::optional<SensitiveConsentResult> result;
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine frame, whereas captures stay in the lambda object and are not kept
        // alive by a suspended coroutine.
        auto run = [](QWidget* context, std::optional<SensitiveConsentResult>* into) -> QCoro::Task<void> {
            QCoro::Task<SensitiveConsentResult> gate = ensureSensitiveConsent(context);
            into->emplace(co_await std::move(gate));
        };
        // A QCoro task runs at once up to its first suspension, so the gate has already begun when
        // the page is deleted below. The events drained after that carry it on and let it notice
        // the loss.
        QCoro::Task<void> running = run(page, &result);
        if (c.pageGone) {
            delete page;
        }
        test::drainEvents();
        QWidget* dialogConfirm = test::findByKey(window.get(), QStringLiteral("sensitive-consent-confirm"));
        // Compares in both directions: a dialog that is missing fails the row, and so does one
        // that opens where the stored version, a failed read or a lost page should have prevented
        // it.
        EXPECT_EQ(dialogConfirm != nullptr, c.answer != nullptr);
        if (c.answer != nullptr && QLatin1String(c.answer) == QLatin1String("escape")) {
            test::pressKey(dialogConfirm, Qt::Key_Escape);
        } else if (c.answer != nullptr) {
            // The picture has to be taken before the click, which answers the dialog.
            if (std::string(c.name) == "none, agreed") {
                test::saveScreen(window.get(), QStringLiteral("consent-sensitive-dialog"));
            }
            test::findByKey<QPushButton>(window.get(), QString::fromLatin1(c.answer))->click();
        }
        // Fatal on purpose: the next line dereferences the optional, which is still empty if the
        // gate never finished.
        ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.result) << sensitiveConsentResultText(*result).toStdString();
        auto& granting = rig.port->on(&ApiPort::grantSensitiveConsent);
        // Zero calls matter as much as one: a declined, dismissed or unasked consent must leave no
        // grant behind.
        EXPECT_EQ(granting.callCount(), c.granted ? 1u : 0u);
        if (c.granted) {
            EXPECT_EQ(std::get<0>(granting.lastCall()), QStringLiteral("1.9"));
        }
        SnackBarView* snack = SnackBarMessenger::of(window.get())->current();
        // No snack bar becomes a null QString, which equals the empty text in the table, so rows
        // without a message also check that none is shown.
        EXPECT_EQ(snack != nullptr ? snack->message() : QString(), c.snack);
    }
}

// The gate stays suspended in the same dialog while the policy page is open. Reading the policy is
// neither a refusal nor an agreement.
TEST(SensitiveConsent, PrivacyPolicyShowsAboveTheDialogAndBackReturnsToIt)
{
    test::AppRouterRig rig;
    setAppAssetRoot(norvale::test::dataDir());
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start(1000, 700);
    router.go(locations::home);
    test::drainEvents();
    std::optional<SensitiveConsentResult> result;
    auto run = [](QWidget* context, std::optional<SensitiveConsentResult>* into) -> QCoro::Task<void> {
        QCoro::Task<SensitiveConsentResult> gate = ensureSensitiveConsent(context);
        into->emplace(co_await std::move(gate));
    };
    QCoro::Task<void> running = run(router.currentPage(), &result);
    test::drainEvents();
    test::findByKey<QPushButton>(rig.window.get(), QStringLiteral("sensitive-consent-privacy-link"))->click();
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("page-legal-privacy")); }));
    // The dialog must still exist here, merely hidden, since the waiting gate gets its answer from
    // it. isVisibleTo asks about visibility relative to the window and so does not depend on the
    // window itself being on screen.
    EXPECT_FALSE(rig.find(QStringLiteral("sensitive-consent-confirm"))->isVisibleTo(rig.window.get()))
        << "the dialog stepped aside";
    // Searched inside the privacy page, so a back button with the same key on another page cannot
    // be hit.
    test::findByKey<QPushButton>(rig.find(QStringLiteral("page-legal-privacy")), QStringLiteral("legal-back"))
        ->click();
    ASSERT_TRUE(test::runUntil([&] { return !rig.shows(QStringLiteral("page-legal-privacy")); }));
    // Has to be checked before the confirm click below, which fills the result.
    EXPECT_FALSE(result.has_value()) << "still waiting for an answer";
    QWidget* confirm = rig.find(QStringLiteral("sensitive-consent-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isVisibleTo(rig.window.get()));
    static_cast<QPushButton*>(confirm)->click();
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, SensitiveConsentResult::granted);
    // The root is not part of the rig and would otherwise stay set for the tests that run after
    // this one.
    setAppAssetRoot(QString());
}

// Writing the time first means a version is never stored without its time. If the version fails,
// the time alone remains and the result is still an error.
TEST(PolicyConsent, StoresTheTimeBeforeTheVersionAndStopsAtAFailure)
{
    struct Case {
        const char* name;
        int failAt; // -1: none; 0: the time; 1: the version
        QStringList keys;
        bool ok;
    };
    const Case cases[] = {
        {"both", -1, {"consent_accepted_at", "consent_version"}, true},
        {"time fails", 0, {"consent_accepted_at"}, false},
        {"version fails", 1, {"consent_accepted_at", "consent_version"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedProviders providers;
        // The fake port must be installed before configServiceProvider is read below, so that the
        // service is built on it.
        test::ScopedFakePort port(providers.get());
        auto& sets = port->on(&ApiPort::configSet);
        // Queues one answer per expected write, with failAt choosing the one that fails. In "time
        // fails" the second answer stays unused because the version is never written.
        for (int i = 0; i < 2; ++i) {
            if (i == c.failAt) {
                sets.failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk full"));
            } else {
                sets.replyOnce();
            }
        }
        const core::Result<void> stored =
            test::awaitTask(storePolicyConsent(providers->read(core::configServiceProvider), 1767603600000));
        EXPECT_EQ(stored.isOk(), c.ok);
        QStringList keys;
        // The calls come in the order they were made, failed ones included, so comparing the lists
        // checks the order as well as the keys.
        for (const auto& [key, value] : sets.calls()) {
            keys << key;
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(std::get<1>(sets.calls().front()), QStringLiteral("1767603600000"));
        if (sets.callCount() == 2) {
            EXPECT_EQ(std::get<1>(sets.calls().back()), QStringLiteral("1.9"));
        }
    }
}

TEST(LegalDocumentPage, ShowsTheDocumentOrTheErrorViewAndGoesBack)
{
    QTemporaryDir assets;
    QDir(assets.path()).mkpath(QStringLiteral("assets/legal"));
    QDir(assets.path()).mkpath(QStringLiteral("assets/privacy"));
    // The file is closed when the lambda returns, so its bytes are on disk before a page reads
    // them. A fatal assertion in here leaves the lambda, not the test.
    auto write = [&](const QString& path, const QByteArray& text) {
        QFile file(assets.path() + QLatin1Char('/') + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    struct Case {
        const char* name;
        std::optional<QByteArray> terms; // none: the file is missing
        bool shown;
        QString log;
    };
    // The blank document is seven bytes of spaces, a tab and line breaks. It has to be reported as
    // empty, so the page cannot go by the file size.
    const Case cases[] = {
        {"document", QByteArray("# 服务条款\n\n第一条"), true, {}},
        {"blank", QByteArray("  \n\t\n  "), false,
         QStringLiteral("legal_page: asset empty: assets/legal/terms_of_service_v1.md")},
        {"missing", std::nullopt, false,
         QStringLiteral("legal_page: asset load failed: assets/legal/terms_of_service_v1.md")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder. Without this, the "missing" row would find the blank file
        // left by the row before it.
        QFile::remove(assets.path() + QStringLiteral("/assets/legal/terms_of_service_v1.md"));
        if (c.terms) {
            write(QStringLiteral("assets/legal/terms_of_service_v1.md"), *c.terms);
        }
        setAppAssetRoot(assets.path());
        test::AppRouterRig rig;
        rig.setFlags(false, false, false);
        platform::Router& router = rig.start(1000, 700);
        router.go(locations::terms);
        // Waiting for the page alone would be too early: while the loading indicator is there,
        // neither the document nor the error view has been decided.
        ASSERT_TRUE(test::runUntil([&] {
            QWidget* shown = rig.find(QStringLiteral("page-legal-terms"));
            return shown != nullptr && test::findByKey(shown, QStringLiteral("legal-loading")) == nullptr;
        }));
        QWidget* page = rig.find(QStringLiteral("page-legal-terms"));
        EXPECT_EQ(test::findByKey(page, QStringLiteral("legal-markdown")) != nullptr, c.shown);
        QWidget* error = test::findByKey(page, QStringLiteral("legal-error"));
        EXPECT_EQ(error != nullptr, !c.shown);
        if (!c.shown) {
            EXPECT_EQ(test::findByKey<QLabel>(page, QStringLiteral("legal-error-text"))->text(),
                      QStringLiteral("内容加载失败，请重试；如有疑问请联系 support@norvale.example"));
            // Matches the start of the line, so details logged after the path do not matter.
            EXPECT_TRUE(std::any_of(rig.logs.begin(), rig.logs.end(), [&](const QString& line) {
                return line.startsWith(c.log);
            })) << rig.logs.join(QLatin1Char('\n')).toStdString();
            test::saveScreen(rig.window.get(), QStringLiteral("legal-error-") + QString::fromLatin1(c.name));
            test::findByKey<QPushButton>(page, QStringLiteral("legal-error-back"))->click();
        } else {
            test::saveScreen(rig.window.get(), QStringLiteral("legal-terms"));
            test::findByKey<QPushButton>(page, QStringLiteral("legal-back"))->click();
        }
        // The page was reached with go and has no page beneath it to return to. Both back buttons,
        // the normal one and the one in the error view, must therefore end at the same location.
        EXPECT_TRUE(test::runUntil([&] { return router.location() == locations::auth; }))
            << "nothing below: to /auth";
    }
    setAppAssetRoot(QString());
}

TEST(LegalDocumentPage, BundledDocumentsAreThere)
{
    setAppAssetRoot(norvale::test::dataDir());
    test::AppRouterRig rig;
    rig.setFlags(false, true, true);
    platform::Router& router = rig.start(1000, 700);
    // Each document names the version its tile on the about page gives.
    const std::pair<QString, QString> documents[] = {{locations::terms, QStringLiteral("版本：1.5")},
                                                     {locations::privacy, QStringLiteral("版本：1.9")}};
    for (const auto& [location, version] : documents) {
        router.go(location);
        // The page shown now, not the one it replaces.
        const auto shownDocument = [&]() -> MarkdownView* {
            // Both documents use the same key for their view, and the old page may still be a
            // child of the window after the second go, so visibility decides.
            for (auto* view : rig.window->findChildren<MarkdownView*>(QStringLiteral("legal-markdown"))) {
                if (view->isVisible()) {
                    return view;
                }
            }
            return nullptr;
        };
        ASSERT_TRUE(test::runUntil([&] { return shownDocument() != nullptr; })) << location.toStdString();
        MarkdownView* markdown = shownDocument();
        EXPECT_TRUE(markdown->data().contains(QStringLiteral("support@norvale.example")));
        const auto* shown = markdown->findChild<QTextBrowser*>();
        ASSERT_NE(shown, nullptr);
        // Looks in the rendered text, so markup inside the source line cannot hide the version.
        EXPECT_TRUE(shown->toPlainText().contains(version)) << location.toStdString();
        // replace changes a string in place, hence the copy of the const location. Its slashes
        // become dashes so that the name stays a single file name: /a/b would give legal-a-b.
        test::saveScreen(rig.window.get(), QStringLiteral("legal") +
                                               QString(location).replace(QLatin1Char('/'), QLatin1Char('-')));
    }
    setAppAssetRoot(QString());
}

} // namespace
