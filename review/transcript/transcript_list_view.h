#pragma once

// The transcript list: a list view over the merged rows, drawn by TranscriptRowDelegate. In the
// main pane it follows the mouse (the hovered row shows its star and edit buttons) and a click
// opens a segment's editor, which sits in its row as the row's index widget; in the side panel only
// the stars of starred segments show, and they are the only thing that reacts.
//
// Keys: `transcript-seg-<id>` is a row, `transcript-key-<id>` its star button, `transcript-edit-<id>`
// its edit button; keyRect gives where each is drawn.
//
// By keys the list is one Tab stop: the arrows move through the rows, and the row the keys are on
// shows what the pointer would show on it; Right and Left reach its star and edit buttons, Enter
// presses them or, on the row itself, opens its editor as a click does (kit/painted_list.h).

#include "core/records/meeting_records.h"
#include "kit/painted_list.h"

#include <QListView>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace norvale::review {

class TranscriptRowsModel;
class TranscriptRowDelegate;

class TranscriptListView final : public QListView {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const core::SegmentRecord&)> toggleStar;
        std::function<void(const core::SegmentRecord&)> startEditing;
        // The segment under the mouse, or none when it left.
        std::function<void(const std::optional<QString>&)> hover;
    };

    TranscriptListView(bool inlineMode, TranscriptRowsModel* model, Hooks hooks, QWidget* parent = nullptr);
    ~TranscriptListView() override;

    static constexpr int kScrollMs = 300;
    static constexpr double kScrollAlignment = 0.3;

    bool isInline() const { return m_inline; }
    TranscriptRowsModel* rowsModel() const { return m_model; }
    TranscriptRowDelegate* rowDelegate() const { return m_delegate; }

    // What the rows are drawn with besides the model.
    const std::optional<QString>& hoveredSegmentId() const { return m_hovered; }
    const std::optional<QString>& editingSegmentId() const { return m_editing; }
    bool isReplacing() const { return m_replacing; }
    void setHoveredSegmentId(const std::optional<QString>& segmentId);
    void setEditingSegmentId(const std::optional<QString>& segmentId);
    void setReplacing(bool replacing);

    // The segment the keys are on while the list has the focus, else none.
    std::optional<QString> keyboardSegmentId() const;
    // Whether a segment's star and edit buttons are shown.
    bool starShown(const QString& segmentId) const;
    bool editShown(const QString& segmentId) const;

    // Where the element of `key` is drawn, in viewport coordinates; empty when not laid out.
    QRect keyRect(const QString& key) const;

    // Brings a segment's row to 0.3 of the viewport, clamped, animated; false when the id is not
    // in the list or everything fits without scrolling.
    bool scrollToSegment(const QString& segmentId);
    // The scroll position the running or last scroll aims at.
    int scrollTarget() const { return m_scrollTarget; }
    bool isScrolling() const;

    // Tells the list that a row's height changed (the open editor grew).
    void rowHeightChanged(int row);

    const Hooks& hooks() const { return m_hooks; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void keepOffsetAcrossReset();
    void installKeys();
    // The buttons a segment row offers the keyboard and a screen reader.
    QList<kit::PaintedRowButton> rowButtons(int row) const;
    QString spokenRow(int row) const;
    // Where the row of `index` reaches 0.3 of the viewport, clamped to the scroll range.
    int alignedOffset(int index);
    // After the animation: rows drawn on the way may have changed height, so the target is met
    // exactly once more.
    void settleScroll();

    bool m_inline;
    TranscriptRowsModel* m_model;
    TranscriptRowDelegate* m_delegate;
    Hooks m_hooks;
    std::optional<QString> m_hovered;
    std::optional<QString> m_editing;
    bool m_replacing = false;
    int m_savedOffset = 0;
    int m_scrollTarget = 0;
    QString m_scrollSegmentId;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace norvale::review
