#pragma once

#include <QObject>

class QWidget;

namespace norvale::runner {

// Keeps the host's window hidden until the app has put its first screen into it, then shows it
// once. Qt draws a window only while it is shown, so the app's first frame is taken as ready when
// the app's content is in the window and the event loop has settled the work that placed it.
// Later hiding and showing is the app's own. Owned by the window.
class FirstFrameShow : public QObject {
    Q_OBJECT
public:
    explicit FirstFrameShow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOnce();

    QWidget* m_window;
    bool m_pending = false;
};

} // namespace norvale::runner
