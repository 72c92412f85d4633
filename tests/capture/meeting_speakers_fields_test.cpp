// The live speakers panel's name fields wear the kit's field look, also after the list changes.
#include "capture/speakers/meeting_speakers_panel.h"
#include "platform/state/provider_container.h"
#include "shared/speakers/speakers_controller.h"
#include "support/decorated_inputs.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;

namespace {

TEST(MeetingSpeakersFields, EveryNameFieldWearsTheKitsField)
{
    platform::ScopedProviders providers;
    auto window = test::themedWindow(320, 600);
    auto* panel = new capture::MeetingSpeakersPanel(QStringLiteral("m-1"), window.get());
    (new QVBoxLayout(window.get()))->addWidget(panel);
    auto& speakers = providers->notifier(shared::speakersProvider);
    // Both speakers start without a name, so both have a name field to check.
    speakers.setSpeakers({{0, std::nullopt}, {1, std::nullopt}});
    test::drainEvents();
    auto* field = test::findByKey<QLineEdit>(window.get(), QStringLiteral("speaker-label-0-input"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("输入姓名"));
    EXPECT_EQ(test::undecoratedInputs(window.get()), QStringList());

    // Speaker 2 is new here, so its field did not exist at the first check. Speaker 1 gains a name
    // in the same step, so the list changes in two ways at once.
    speakers.setSpeakers({{0, std::nullopt}, {1, QStringLiteral("李总")}, {2, std::nullopt}});
    test::drainEvents();
    EXPECT_EQ(test::undecoratedInputs(window.get()), QStringList()) << "after a rebuild";
    test::saveScreen(window.get(), QStringLiteral("meeting-speakers-fields"));
}

// A speaker named and then unnamed again gets its own field back, with what was typed in it, and
// the field lives on through a name given a second time.
TEST(MeetingSpeakersFields, ANameGivenAndTakenBackBringsTheSameFieldBack)
{
    platform::ScopedProviders providers;
    auto window = test::themedWindow(320, 600);
    auto* panel = new capture::MeetingSpeakersPanel(QStringLiteral("m-1"), window.get());
    (new QVBoxLayout(window.get()))->addWidget(panel);
    // isVisible() is true only while the window itself is shown, so the visibility checks below
    // depend on this.
    window->show();
    auto& speakers = providers->notifier(shared::speakersProvider);
    speakers.setSpeakers({{0, std::nullopt}, {1, std::nullopt}});
    test::drainEvents();
    QLineEdit* field = test::findByKey<QLineEdit>(window.get(), QStringLiteral("speaker-label-1-input"));
    ASSERT_NE(field, nullptr);
    // The speaker lists set below do not carry this text. Finding it again at the end of a round
    // shows that the widget was kept, not rebuilt from the list.
    field->setText(QStringLiteral("王"));
    // The second round names the speaker again after the field has come back once, which a field
    // that survives only its first hiding would fail.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        speakers.setSpeakers({{0, std::nullopt}, {1, QStringLiteral("王总")}});
        test::drainEvents();
        // The pointers are compared, so a new field under the same key would fail. While hidden,
        // the field is asked for through the panel.
        ASSERT_EQ(panel->labelField(1), field) << "the field is kept while the speaker is named";
        EXPECT_FALSE(field->isVisible());
        speakers.setSpeakers({{0, std::nullopt}, {1, std::nullopt}});
        test::drainEvents();
        ASSERT_EQ(test::findByKey<QLineEdit>(window.get(), QStringLiteral("speaker-label-1-input")), field);
        EXPECT_TRUE(field->isVisible());
        EXPECT_EQ(field->text(), QStringLiteral("王"));
    }
    EXPECT_EQ(test::undecoratedInputs(window.get()), QStringList());
}

} // namespace
