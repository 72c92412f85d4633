/*
 * Implements the list as a vector of shared pointers to const chunks of up to 256 segments. An
 * edit copies the pointers, clones or creates the one chunk it touches and returns a new list, so
 * the lists made earlier keep their contents. Every chunk except the last is full, which is what
 * lets a row be found by division alone.
 */
#include "capture/live/segment_list.h"

namespace norvale::capture {

QString TranscriptSegment::toText() const
{
    return QStringLiteral("TranscriptSegment(segmentId: %1, speakerId: %2, text: %3, startMs: %4, endMs: %5, "
                          "justReplaced: %6, isKey: %7)")
        .arg(segmentId)
        .arg(speakerId)
        .arg(text)
        .arg(startMs)
        .arg(endMs)
        .arg(justReplaced ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(isKey ? QStringLiteral("true") : QStringLiteral("false"));
}

SegmentList SegmentList::of(const QList<TranscriptSegment>& segments)
{
    SegmentList list;
    // 600 segments become chunks of 256, 256 and 88; an empty input makes no chunk at all.
    for (qsizetype start = 0; start < segments.size(); start += kChunkSize) {
        const qsizetype end = std::min(segments.size(), start + kChunkSize);
        auto chunk = std::make_shared<Chunk>();
        chunk->reserve(static_cast<std::size_t>(kChunkSize));
        chunk->insert(chunk->end(), segments.begin() + start, segments.begin() + end);
        list.m_chunks.push_back(std::move(chunk));
    }
    list.m_size = segments.size();
    return list;
}

SegmentList SegmentList::appended(TranscriptSegment segment) const
{
    SegmentList next = *this;
    // A multiple of 256 means that the last chunk is full or that there is none, so back() below
    // is never reached on an empty list.
    if (m_size % kChunkSize == 0) {
        auto chunk = std::make_shared<Chunk>();
        chunk->reserve(static_cast<std::size_t>(kChunkSize));
        chunk->push_back(std::move(segment));
        next.m_chunks.push_back(std::move(chunk));
    } else {
        auto chunk = std::make_shared<Chunk>(*m_chunks.back());
        chunk->reserve(static_cast<std::size_t>(kChunkSize));
        chunk->push_back(std::move(segment));
        next.m_chunks.back() = std::move(chunk);
    }
    ++next.m_size;
    return next;
}

// The index must lie between 0 and size() - 1; it is not checked. Row 300 is slot 44 of chunk 1.
SegmentList SegmentList::replacedAt(qsizetype index, TranscriptSegment segment) const
{
    SegmentList next = *this;
    auto& slot = next.m_chunks[static_cast<std::size_t>(index / kChunkSize)];
    auto chunk = std::make_shared<Chunk>(*slot);
    (*chunk)[static_cast<std::size_t>(index % kChunkSize)] = std::move(segment);
    slot = std::move(chunk);
    return next;
}

QList<TranscriptSegment> SegmentList::toList() const
{
    QList<TranscriptSegment> out;
    out.reserve(m_size);
    for (const auto& chunk : m_chunks) {
        out.append(QList<TranscriptSegment>(chunk->begin(), chunk->end()));
    }
    return out;
}

bool SegmentList::operator==(const SegmentList& other) const
{
    // Equal sizes mean equal chunk boundaries, so chunks can be compared pair by pair.
    if (m_size != other.m_size) {
        return false;
    }
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
        if (m_chunks[i] != other.m_chunks[i] && *m_chunks[i] != *other.m_chunks[i]) {
            return false;
        }
    }
    return true;
}

} // namespace norvale::capture
