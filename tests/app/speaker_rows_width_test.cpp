// Both speakers panels, the live page's column and the post-meeting drawer's, with names too long
// for a row: each row is as wide as its panel, the name is cut with an ellipsis and read whole in
// its tooltip, and the avatar and the row's button stay whole on screen, the button at the right.
#include "capture/speakers/meeting_speakers_panel.h"
#include "kit/widgets/elided_label.h"
#include "review/postmeeting/post_meeting_page.h"
#include "review/transcript/speakers_panel.h"
#include "shared/speakers/speakers_controller.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::test;

namespace speaker_rows_width_test {

QRect onWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// What of `widget` can be seen: its area cut by every ancestor's, in window coordinates.
QRect visiblePart(const QWidget* widget)
{
    QRect area = onWindow(widget);
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        area &= onWindow(w);
    }
    return area;
}

enum class Panel { live, postMeeting };

struct Case {
    Panel panel;
    int width;
    QString name;
    bool cut;
};

const QString kFullName = QStringLiteral("Alexander Maximilian Richardson-Smith");
const QString kVeryLongName = QString(QStringLiteral("Wolfeschlegelsteinhausen ")).repeated(8);

TEST(SpeakerRows, ALongNameIsCutInARowAsWideAsItsPanel)
{
    ASSERT_EQ(kFullName.size(), 37);
    ASSERT_EQ(kVeryLongName.size(), 200);
    const int drawer = review::PostMeetingPage::kDrawerMinWidth;
    const std::vector<Case> cases{
        {Panel::live, 280, kFullName, true},
        {Panel::live, 280, kVeryLongName, true},
        {Panel::live, drawer, kFullName, false},
        {Panel::live, drawer, kVeryLongName, true},
        {Panel::postMeeting, 280, kFullName, true},
        {Panel::postMeeting, 280, kVeryLongName, true},
        {Panel::postMeeting, drawer, kFullName, false},
        {Panel::postMeeting, drawer, kVeryLongName, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.panel == Panel::live ? "live" : "post-meeting") << " at "
                                        << c.width << " px, a name of " << c.name.size());
        platform::ScopedProviders providers;
        ScopedFakePort port(providers.get());
        const QList<core::SpeakerRecord> speakers{{0, QStringLiteral("voice"), c.name},
                                                  {1, QStringLiteral("voice"), std::nullopt}};
        port->on(&core::ApiPort::getSpeakers).reply(speakers);
        auto window = themedWindow(c.width, 600);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* panel = nullptr;
        if (c.panel == Panel::live) {
            panel = new capture::MeetingSpeakersPanel(QStringLiteral("m-1"), window.get());
            providers->notifier(shared::speakersProvider).setSpeakers({{0, c.name}, {1, std::nullopt}});
        } else {
            panel = new review::SpeakersPanel(QStringLiteral("m-1"), window.get());
        }
        layout->addWidget(panel);
        if (c.panel == Panel::postMeeting) {
            layout->addStretch(1); // as high as it needs, at the top as on its page
        }
        window->show();
        ASSERT_TRUE(runUntil([&] { return findByKey(window.get(), QStringLiteral("speaker-label-1")); }));
        ASSERT_TRUE(port->settle());
        drainEvents();

        const QRect panelArea = visiblePart(panel);
        for (const QString& key : {QStringLiteral("speaker-label-0"), QStringLiteral("speaker-label-1")}) {
            QWidget* row = findByKey(window.get(), key);
            ASSERT_NE(row, nullptr) << key.toStdString();
            EXPECT_LE(row->width(), panelArea.width()) << key.toStdString() << " is wider than its panel";
            EXPECT_GE(onWindow(row).left(), panelArea.left()) << key.toStdString() << " starts off screen";
        }
        // The avatar, the name's start and the buttons are on screen whole, the buttons at the right.
        for (const QString& key :
             {QStringLiteral("speaker-label-0-avatar"), QStringLiteral("speaker-label-0-delete"),
              QStringLiteral("speaker-label-1-avatar"), QStringLiteral("speaker-label-1-save")}) {
            QWidget* part = findByKey(window.get(), key);
            ASSERT_NE(part, nullptr) << key.toStdString();
            EXPECT_EQ(visiblePart(part), onWindow(part)) << key.toStdString() << " is cut";
            if (auto* button = qobject_cast<QAbstractButton*>(part)) {
                EXPECT_EQ(window->childAt(onWindow(button).center()), button) << key.toStdString();
                EXPECT_GE(onWindow(button).right(), panelArea.right() - 24) << key.toStdString();
            }
        }
        auto* name = findByKey<kit::ElidedLabel>(window.get(), QStringLiteral("speaker-label-0-name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(visiblePart(name), onWindow(name));
        // What the row shows, without the marks that keep the name's direction its own.
        QString shown = name->shownText();
        shown.remove(QChar(0x2068)).remove(QChar(0x2069));
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
        EXPECT_TRUE(c.name.startsWith(shown.chopped(c.cut ? 1 : 0))) << shown.toStdString();
        EXPECT_EQ(name->toolTip(), c.name);
        EXPECT_EQ(name->accessibleName(), c.name);
        for (auto* area : panel->findChildren<QScrollArea*>()) {
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the list scrolls sideways";
        }
        if (c.width == 280) {
            saveScreen(window.get(), QStringLiteral("speaker-rows-%1-%2")
                                         .arg(c.panel == Panel::live ? QStringLiteral("live")
                                                                     : QStringLiteral("postmeeting"))
                                         .arg(c.name.size()));
        }
    }
}

} // namespace speaker_rows_width_test
