#pragma once

// The small text rules of the transcript drawer: counting matches, which replacement is offered as
// a hotword, the text of a key segment chip and the bucket of labelled speakers.

#include <QList>
#include <QString>
#include <QStringView>

namespace norvale::review {

// Occurrences of `find` in `text`, exact and case-sensitive, the search going on after each match
// (so "aa" occurs twice in "aaaa"). An empty `find` counts 0.
qsizetype countMatches(QStringView text, QStringView find);

// A replacement text is offered as a hotword when, trimmed, it has 2 to 10 code points.
bool isHotwordCandidate(const QString& replacement);

// A chip's text: the time, two spaces and the first 12 UTF-16 units of `text` followed by "…" when
// it is longer; a cut that would fall inside a surrogate pair keeps the whole pair out.
QString keyChipText(const QString& time, const QString& text);

// The `sp_cnt` bucket of `labelled` speakers: "1", "2", "3_5" or "gt_5".
QString speakerCountBucket(qsizetype labelled);

} // namespace norvale::review
