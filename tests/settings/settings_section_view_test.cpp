// Which body and title a settings location shows, and the hook that plugs in the other sections.
#include "settings/settings_section_bodies.h"
#include "settings/settings_section_view.h"
#include "settings_page_test_support.h"

using namespace norvale;
using namespace norvale::settings;

namespace settings_section_view_test {

TEST(SettingsSectionView, TheBodyIsChosenByTheExactLocation)
{
    // Each row gives the location, body, title and segment. An unmatched location still gets the
    // general body but an empty title, so the title tells a real match from the fallback. Matching
    // is exact: a trailing slash or a capital letter is enough to miss. The segment is what
    // follows the last slash, so "/settings/about/" gives an empty one and "About" keeps its case.
    const std::tuple<QString, SettingsBody, QString, QString> cases[] = {
        {QStringLiteral("/settings/general"), SettingsBody::general, QStringLiteral("通用"),
         QStringLiteral("general")},
        {QStringLiteral("/settings/data"), SettingsBody::data, QStringLiteral("录音与数据"),
         QStringLiteral("data")},
        {QStringLiteral("/settings/account"), SettingsBody::account, QStringLiteral("账号与隐私"),
         QStringLiteral("account")},
        {QStringLiteral("/settings/feedback"), SettingsBody::feedback, QStringLiteral("问题反馈"),
         QStringLiteral("feedback")},
        {QStringLiteral("/settings/about"), SettingsBody::about, QStringLiteral("关于"),
         QStringLiteral("about")},
        {QStringLiteral("/settings/unknown"), SettingsBody::general, QString(), QStringLiteral("unknown")},
        {QStringLiteral("/settings/about/"), SettingsBody::general, QString(), QString()},
        {QStringLiteral("/settings/About"), SettingsBody::general, QString(), QStringLiteral("About")},
    };
    for (const auto& [location, body, title, segment] : cases) {
        SCOPED_TRACE(location.toStdString());
        EXPECT_EQ(settingsBodyFor(location), body);
        EXPECT_EQ(settingsSectionTitleFor(location), title);
        EXPECT_EQ(settingsSegmentOf(location), segment);
    }
}

TEST(SettingsSectionView, OnlyTheFeedbackRouteTakesTheQuery)
{
    platform::RouteMatch match;
    match.matchedLocation = QStringLiteral("/settings/feedback");
    match.query = {{QStringLiteral("errorCode"), QStringLiteral("E1")}};
    // The errorCode is carried over, and the meetingId that the query lacks comes out as nullopt,
    // not as an empty string.
    EXPECT_EQ(
        SettingsSectionView::fromMatch(match),
        (SettingsSectionView{QStringLiteral("/settings/feedback"), QStringLiteral("E1"), std::nullopt}));
    // The same match object is reused with both keys set, so the result shows that another section
    // drops the whole query and not just one key.
    match.matchedLocation = QStringLiteral("/settings/about");
    match.query = {{QStringLiteral("errorCode"), QStringLiteral("E1")},
                   {QStringLiteral("meetingId"), QStringLiteral("m")}};
    EXPECT_EQ(SettingsSectionView::fromMatch(match),
              (SettingsSectionView{QStringLiteral("/settings/about")}));
}

TEST(SettingsSectionView, ABodyPluggedInForASectionIsShownAndCanBeTakenOutAgain)
{
    platform::ScopedProviders providers;
    test::ScopedFakePort fake(providers.get());
    auto window = test::themedWindow();
    // The factory captures this by reference, so it must outlive the time the factory stays
    // plugged in, which ends when the earlier one is put back.
    SettingsSectionView seen;
    // The setter hands back the factory it replaces. It is kept because the registration outlives
    // a single call, and a leftover one would point at a dead local.
    const SettingsSectionBodyFactory before = setSettingsSectionBodyFactory(
        SettingsBody::feedback, [&seen](const SettingsSectionView& view, QWidget* parent) {
            seen = view;
            auto* body = new QWidget(parent);
            body->setObjectName(QStringLiteral("plugged-feedback"));
            return body;
        });
    const SettingsSectionView view{QStringLiteral("/settings/feedback"), QStringLiteral("E"),
                                   QStringLiteral("m")};
    // The body has both a parent and this owner. It is declared after the window and so destroyed
    // first, and a QWidget that is deleted detaches itself from its parent, so it is not deleted
    // twice.
    std::unique_ptr<QWidget> body(buildSettingsSectionBody(view, window.get()));
    EXPECT_EQ(body->objectName(), QStringLiteral("plugged-feedback"));
    EXPECT_EQ(seen, view);
    setSettingsSectionBodyFactory(SettingsBody::feedback, before);
    // The same view now yields the empty body, which shows that the plugged one came from the
    // factory and not from the view.
    std::unique_ptr<QWidget> plain(buildSettingsSectionBody(view, window.get()));
    EXPECT_EQ(plain->objectName(), QStringLiteral("settings-empty-body"));
    // "/x" matches no section, so building follows the same fallback to general as the lookup in
    // the first test.
    std::unique_ptr<QWidget> general(
        buildSettingsSectionBody(SettingsSectionView{QStringLiteral("/x")}, window.get()));
    EXPECT_EQ(general->objectName(), QStringLiteral("settings-general-body"));
}

} // namespace settings_section_view_test
