#pragma once

#include "review/qa/rag_qa_state.h"

#include <QAbstractButton>
#include <QList>
#include <QString>

#include <functional>

namespace norvale::review {

// The citation numbers an answer uses: every "[n]" marker of ASCII digits in `content`, in the order
// of first appearance, without repeats, keeping only 1 <= n <= `citationCount`. A number too large
// for any integer is out of range like any other.
QList<int> citedNumbers(const QString& content, qsizetype citationCount);

// A chip for citation `number`: a link icon and "[n] <meeting title>" on one line, cut with an
// ellipsis, on a lightly tinted rounded background. Pressing it runs `onTap`.
class RagCitationChip : public QAbstractButton {
    Q_OBJECT
public:
    RagCitationChip(int number, RagCitation citation, std::function<void()> onTap, QWidget* parent = nullptr);

    int number() const { return m_number; }
    const RagCitation& citation() const { return m_citation; }
    // "[n] <title>"
    QString fullText() const;
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
    RagCitation m_citation;
};

} // namespace norvale::review
