#pragma once

// The least page of a finished meeting (key `page-postmeeting`): its transcript in the main-pane
// drawer, opened afresh (reset, cleared history, load) when the page is entered.

#include <QWidget>

namespace norvale::review {

class TranscriptDrawer;

class TranscriptPreviewPage final : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptPreviewPage(const QString& meetingId, QWidget* parent = nullptr);

    TranscriptDrawer* drawer() const { return m_drawer; }
    // How many Escapes the drawer left to the page.
    int escapesSeen() const { return m_escapes; }

private:
    TranscriptDrawer* m_drawer = nullptr;
    int m_escapes = 0;
};

} // namespace norvale::review
