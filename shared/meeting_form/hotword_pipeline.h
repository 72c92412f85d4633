#pragma once

#include "core/records/capture_records.h"
#include "core/records/meeting_records.h"
#include "core/utils/code_points.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale::shared {

// Pure helpers that turn what the user told about a meeting (title, agenda, participants, material
// texts, common terms) into the context for the core's hotword extraction and into local hotwords.
// Lengths are counted in code points.

inline constexpr qint32 kParticipantHotwordWeight = 3;
inline constexpr qint32 kTermHotwordWeight = 4;
// The longest participant name that yields hotwords.
inline constexpr int kMaxHotwordNameLength = 10;

// The names of the participants, trimmed, empty ones dropped; none gives an empty list.
QStringList participantNames(const std::optional<QList<core::Participant>>& participants);

// The converted texts of the materials, empty ones dropped, joined with an empty line.
QString joinMaterialTexts(const QList<core::PreMeetingMaterialInput>& materials);

// The code points of the title, agenda and materials text that are present and not empty, joined
// with one line feed. Terms and participants never count.
qsizetype extractableLength(const std::optional<QString>& title, const std::optional<QString>& agenda,
                            const std::optional<QString>& materialsText);

// The context for the core's hotword extraction: title, agenda, "【术语】" with the terms, "【参会人】"
// with the names, and the materials text, absent and empty parts dropped, one line feed between.
QString buildHotwordContext(const std::optional<QString>& title, const std::optional<QString>& agenda,
                            const QStringList& participantNames, const QStringList& commonTerms,
                            const std::optional<QString>& materialsText);

// Hotwords made without the core: each participant name with its compound surname and given name
// (weight 3), then each common term (weight 4). A term over the length limit is skipped with an
// info line under `logTag`.
QList<core::Hotword> buildLocalHotwords(const QStringList& participantNames, const QStringList& commonTerms,
                                        const QString& logTag = QStringLiteral("meeting"));

// The term length rule is shared with the common-terms editor of the UI kit.
using core::kMaxTermWeight;
using core::weightedTermLength;

struct SurnameSplit {
    std::optional<QString> surname;
    QString givenName;

    bool operator==(const SurnameSplit&) const = default;
};

// A Chinese name split into its surname (single or compound) and given name. Names with a middle
// dot, names shorter than two code points, a compound surname alone, and names without a known
// surname have no surname part.
SurnameSplit splitSurname(const QString& name);

// Participants as typed into a form: the role trimmed (empty means none), the name split at
// "," "，" "、" "；" ";" into one participant per non-empty trimmed piece, sharing the role. Order is
// kept; nothing is merged.
QList<core::Participant> normalizeParticipants(const QList<core::Participant>& participants);

// The known single-character surnames (built once, on first use) and the compound ones.
const QSet<QString>& commonSurnames();
const QSet<QString>& compoundSurnames();

} // namespace norvale::shared
