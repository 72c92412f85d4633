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
    speakers.setSpeakers({{0, std::nullopt}, {1, std::nullopt}});
    test::drainEvents();
    auto* field = test::findByKey<QLineEdit>(window.get(), QStringLiteral("speaker-label-0-input"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("输入姓名"));
    EXPECT_EQ(test::undecoratedInputs(window.get()), QStringList());

    speakers.setSpeakers({{0, std::nullopt}, {1, QStringLiteral("李总")}, {2, std::nullopt}});
    test::drainEvents();
    EXPECT_EQ(test::undecoratedInputs(window.get()), QStringList()) << "after a rebuild";
    test::saveScreen(window.get(), QStringLiteral("meeting-speakers-fields"));
}

} // namespace
