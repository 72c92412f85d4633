/*
 * Builds the page's top bar: a back button that sends the router to the meetings, a fixed title
 * and two toggles for the drawer. Clicks go out as signals and the selection comes back through
 * setDrawerState, so the bar keeps no drawer state beyond the checked buttons.
 */
#include "review/postmeeting/post_meeting_bar.h"

#include "platform/router/router_provider.h"
#include "review/postmeeting/segment_button.h"
#include "shell/navigation/app_locations.h"
#include "shell/ui/app_buttons.h"
#include "shell/ui/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace norvale::review {

namespace {

QPushButton* toggle(const QString& label, const QString& key, QWidget* parent)
{
    return createSegmentButton(label, key, SegmentEdge::alone, parent);
}

} // namespace

PostMeetingBar::PostMeetingBar(const QString& meetingId, QWidget* parent) : QWidget(parent)
{
    (void)meetingId;
    setObjectName(QStringLiteral("postmeeting-header"));
    setFixedHeight(kHeight);
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    QPushButton* back = shell::createAppButton(shell::AppButtonStyle::text, QStringLiteral("‹"), this,
                                               {.minHeight = 32, .horizontalPadding = 8});
    back->setObjectName(QStringLiteral("postmeeting-meetings"));
    back->setToolTip(QStringLiteral("会议记录"));
    back->setFont(theme.font(22));
    connect(back, &QPushButton::clicked, this,
            [] { platform::providers().read(platform::routerProvider)->go(shell::locations::meetings); });
    row->addWidget(back);
    row->addWidget(shell::createPlainLabel(QStringLiteral("会议纪要"), theme.font(15, QFont::DemiBold),
                                           shell::appColorsOf(parent).text, this));
    row->addStretch(1);

    m_transcript = toggle(QStringLiteral("转写"), QStringLiteral("postmeeting-transcript-toggle"), this);
    m_questions = toggle(QStringLiteral("问答"), QStringLiteral("postmeeting-qa-toggle"), this);
    // The page decides what is selected; a click only asks.
    connect(m_transcript, &QPushButton::clicked, this, [this] {
        // Qt has already flipped the button by now, so flipping it again restores the old state.
        // This has to come before the signal: a slot that answers at once with setDrawerState
        // would otherwise have its choice inverted.
        m_transcript->setChecked(!m_transcript->isChecked());
        Q_EMIT transcriptToggled();
    });
    connect(m_questions, &QPushButton::clicked, this, [this] {
        m_questions->setChecked(!m_questions->isChecked());
        Q_EMIT questionsToggled();
    });
    row->addWidget(m_transcript);
    row->addWidget(m_questions);
}

// A value other than 1 or 2, such as 0, clears both. setChecked does not emit clicked, so no
// toggle signal follows.
void PostMeetingBar::setDrawerState(int tab)
{
    m_transcript->setChecked(tab == 1);
    m_questions->setChecked(tab == 2);
}

void PostMeetingBar::setHasNote(bool hasNote)
{
    m_transcript->setVisible(hasNote);
}

void PostMeetingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The bottom pixel row, y = 51 at the fixed height of 52.
    painter.fillRect(QRect(0, height() - 1, width(), 1), shell::appColorsOf(this).border);
}

} // namespace norvale::review
