#pragma once

// A scroll area that refreshes its content when pulled past the top: dragging down or wheeling up
// while the content is scrolled to the top shows a turning ring above the content (key
// `pull-to-refresh-indicator`) and, once pulled far enough, runs `onRefresh`; the ring turns until
// that task completes. One refresh at a time: pulls while one runs do nothing, and the rest of the
// wheel flick that started a refresh starts no other: the wheel must rest first.
//
//     auto* area = new PullToRefreshArea([] { return notifier().load(); }, this);
//     area->setWidget(list);

#include <QPointer>
#include <QScrollArea>
#include <qcoro/qcorotask.h>

#include <functional>

class QMouseEvent;

namespace norvale::platform {
class AppTimer;
} // namespace norvale::platform

namespace norvale::kit {

class LoadingRing;

class PullToRefreshArea : public QScrollArea {
    Q_OBJECT
public:
    // How far a pull must go, in logical pixels, before it refreshes.
    static constexpr int kPullThreshold = 64;

    explicit PullToRefreshArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent = nullptr);
    ~PullToRefreshArea() override;

    bool isRefreshing() const { return m_refreshing; }
    // The distance pulled so far (0 when no pull is under way).
    int pullDistance() const { return m_pull; }
    // Runs the refresh now, as a completed pull does; nothing while one runs.
    void refresh();

Q_SIGNALS:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend QCoro::Task<void> runPullRefresh(QPointer<PullToRefreshArea> area,
                                            std::function<QCoro::Task<void>()> onRefresh);
    bool atTop() const;
    void setPull(int distance);
    void finishRefresh();
    void placeIndicator();
    void cancelPress(const QMouseEvent& move);

    std::function<QCoro::Task<void>()> m_onRefresh;
    LoadingRing* m_indicator = nullptr;
    platform::AppTimer* m_wheelRest = nullptr;
    bool m_refreshing = false;
    // A wheel pull started the refresh: its flick goes on, and pulls again only after a rest.
    bool m_wheelHeld = false;
    bool m_dragging = false;
    bool m_pulledByDrag = false;
    // The widget the press of a drag went to, and whether it is being let go of.
    QPointer<QWidget> m_pressedOn;
    bool m_cancellingPress = false;
    int m_dragStartY = 0;
    int m_pull = 0;
};

} // namespace norvale::kit
