#pragma once

// The plain bar at the top of the post-meeting page: the way back to the meetings and the two
// toggles of the side drawer. It speaks the header's interface (see post_meeting_hosted.h).

#include <QString>
#include <QWidget>

class QPushButton;

namespace norvale::review {

class PostMeetingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    explicit PostMeetingBar(const QString& meetingId, QWidget* parent = nullptr);

public Q_SLOTS:
    // 0 closed, 1 transcript, 2 questions.
    void setDrawerState(int tab);
    // The transcript toggle is there only for a meeting with minutes.
    void setHasNote(bool hasNote);

Q_SIGNALS:
    void transcriptToggled();
    void questionsToggled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_transcript;
    QPushButton* m_questions;
};

} // namespace norvale::review
