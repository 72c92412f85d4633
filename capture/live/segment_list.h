#pragma once

// An immutable list of transcript segments whose copies share their storage in fixed chunks, so a
// copy with one segment appended or replaced costs one chunk, never the whole list.
//
//     SegmentList longer = finals.appended(segment);   // finals still holds what it held
//     SegmentList fixed = longer.replacedAt(row, segment);

#include "capture/live/transcript_segment.h"

#include <QList>

#include <memory>
#include <vector>

namespace norvale::capture {

class SegmentList {
public:
    static constexpr qsizetype kChunkSize = 256;

    SegmentList() = default;
    static SegmentList of(const QList<TranscriptSegment>& segments);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const TranscriptSegment& at(qsizetype index) const
    {
        return (*m_chunks[static_cast<std::size_t>(index / kChunkSize)])[static_cast<std::size_t>(
            index % kChunkSize)];
    }
    const TranscriptSegment& last() const { return at(m_size - 1); }

    SegmentList appended(TranscriptSegment segment) const;
    SegmentList replacedAt(qsizetype index, TranscriptSegment segment) const;
    QList<TranscriptSegment> toList() const;

    // Element by element; chunks shared by both sides are equal without a look.
    bool operator==(const SegmentList& other) const;

private:
    using Chunk = std::vector<TranscriptSegment>;
    std::vector<std::shared_ptr<const Chunk>> m_chunks;
    qsizetype m_size = 0;
};

} // namespace norvale::capture
