#pragma once

// The bar of key segments above the transcript list (key `postmeeting-key-segments-bar`): a star
// with "重点 <n>" and a horizontally scrolling row of chips, one per visible key segment, each
// jumping to its segment.

#include "core/records/meeting_records.h"

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace norvale::review {

class KeySegmentsBar final : public QWidget {
    Q_OBJECT
public:
    explicit KeySegmentsBar(std::function<void(const QString&)> onChip, QWidget* parent = nullptr);

    // The key segments to show, in order; the same list keeps the chips.
    void setKeySegments(const QList<core::KeySegment>& keys);
    const QList<core::KeySegment>& keySegments() const { return m_keys; }

private:
    std::function<void(const QString&)> m_onChip;
    QList<core::KeySegment> m_keys;
    QLabel* m_count = nullptr;
    QWidget* m_chips = nullptr;
    QHBoxLayout* m_chipsLayout = nullptr;
};

} // namespace norvale::review
