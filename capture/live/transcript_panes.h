#pragma once

// The two panes of the live transcript: the finals (a list view over FinalTranscriptModel that
// follows new rows while the user has not scrolled away) and the drafts strip under it.

#include "capture/live/final_transcript_model.h"
#include "capture/live/final_transcript_view.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace norvale::capture {

// Paints one final row: time, speaker dot, "name：" and the text; the star while hovered or starred.
class FinalSegmentDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    FinalSegmentDelegate(QAbstractItemView* view, std::function<void(QString)> onStar);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the star of a row drawn in `rowRect` sits.
    static QRect starRect(const QRect& rowRect);

private:
    int textWidth(int rowWidth) const;

    QAbstractItemView* m_view;
    std::function<void(QString)> m_onStar;
};

class FinalTranscriptPane final : public QWidget {
    Q_OBJECT
public:
    explicit FinalTranscriptPane(std::function<void(QString)> onStar, QWidget* parent = nullptr);
    ~FinalTranscriptPane() override;

    FinalTranscriptView* listView() const { return m_list; }
    FinalTranscriptModel* model() const { return m_model; }
    bool autoFollow() const { return m_autoFollow; }
    // No scroll to the end is pending or running.
    bool settled() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFinals(const TranscriptViewState& state, FinalsChange change);
    void repaintGlowingRows();
    void onScrolled();
    void scrollToEnd(bool animate);
    void setAutoFollow(bool follow);

    FinalTranscriptModel* m_model = nullptr;
    FinalTranscriptView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_toBottom = nullptr;
    QStackedLayout* m_stack = nullptr;
    QVariantAnimation* m_scroll = nullptr;
    QVariantAnimation* m_highlight = nullptr;
    // The rows whose highlight is fading, with the time each arrived: only they are repainted.
    QList<std::pair<qsizetype, qint64>> m_glowing;
    bool m_autoFollow = true;
    bool m_userScrolling = false;
    bool m_scrollQueued = false;
    int m_scrollFrom = 0;
    qsizetype m_lastCount = 0;
    platform::Subscription m_speakers;
    platform::Subscription m_transcript;
};

inline constexpr qint64 kDraftFadeMs = 400;
// How often a fading line's opacity steps on.
inline constexpr qint64 kFadeFrameMs = 16;

// The drafts strip: one line per draft, in order of first arrival. A line is made once for its
// segment and changed in place as later drafts of it come (its time and text labels only), and goes
// when its draft does. However many draft events a burst brings, the strip is brought up to date
// once, after the events queued with them have been handled.
class DraftText;

class DraftTranscriptPane final : public QWidget {
    Q_OBJECT
public:
    explicit DraftTranscriptPane(QWidget* parent = nullptr);
    ~DraftTranscriptPane() override;

    // The strip shows the drafts of the latest state: no update is waiting.
    bool upToDate() const { return !m_applyQueued; }

private:
    struct Line {
        QWidget* row = nullptr;
        QLabel* time = nullptr;
        DraftText* text = nullptr;
        TranscriptSegment shown;
        // When the line first appeared, on the app clock; it fades in over kDraftFadeMs from then.
        qint64 shownAtMs = 0;
    };

    void takeDrafts(const QList<TranscriptSegment>& drafts);
    void applyDrafts();
    Line makeLine(const TranscriptSegment& draft, qint64 nowMs);
    void showOn(Line& line, const TranscriptSegment& draft);
    // Sets each fading line's opacity from the app clock; a line done fading loses its effect.
    void stepFades();

    QList<TranscriptSegment> m_drafts;
    QHash<QString, Line> m_lines;
    // The lines fading in, by segment.
    QList<QString> m_fading;
    bool m_applyQueued = false;
    qint64 m_lastSignature = 0;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_column = nullptr;
    QStackedLayout* m_stack = nullptr;
    platform::AppTimer* m_fades = nullptr;
    platform::Subscription m_transcript;
};

} // namespace norvale::capture
