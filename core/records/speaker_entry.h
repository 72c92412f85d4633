#pragma once

// A speaker as the app shows it: built from a SpeakerRecord, shared by the live speakers panel and
// the post-meeting speakers panel. Not a wire record; compared by value.

#include <QString>

#include <optional>

namespace norvale::core {

struct SpeakerEntry {
    int speakerId = 0;
    std::optional<QString> label;

    bool operator==(const SpeakerEntry&) const = default;

    // "SpeakerEntry(speakerId: 2, label: 王总)", with "null" for no label.
    QString toText() const
    {
        return QStringLiteral("SpeakerEntry(speakerId: ") + QString::number(speakerId) +
               QStringLiteral(", label: ") + (label ? *label : QStringLiteral("null")) + QLatin1Char(')');
    }
};

} // namespace norvale::core
