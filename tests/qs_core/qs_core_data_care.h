#pragma once

// Helpers for the data-care tests of the stand-in core: the items of a stream until its end, WAV
// headers read from disk, file contents and folder listings.

#include "qs_core_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>

namespace norvale::test {

// A stream's items up to its end marker (or 5 s of silence).
template <typename T> struct Collected {
    std::vector<T> items;
    std::vector<std::string> errors; // the messages of error items
    bool ended = false;
};

template <typename T> Collected<T> collectStream(QsCoreHost& host, std::int64_t sink)
{
    Collected<T> out;
    while (auto posted = host.next(sink)) {
        const Bytes& bytes = posted->bytes;
        if (bytes.empty()) {
            ADD_FAILURE() << "an empty stream message";
            break;
        }
        if (bytes[0] == 2) {
            out.ended = true;
            break;
        }
        if (bytes[0] == 1) {
            platform::WireReader reader(bytes);
            reader.getU8();
            out.errors.emplace_back(reader.getText());
            continue;
        }
        out.items.push_back(decodeReply<T>(bytes));
    }
    return out;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The names of the entries of a folder (hidden ones included), sorted.
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct WavHeader {
    bool valid = false;
    std::uint32_t riffSize = 0;
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bits = 0;
    std::uint32_t dataBytes = 0;
};

inline WavHeader wavHeader(const QByteArray& bytes)
{
    WavHeader h;
    if (bytes.size() < 44) {
        return h;
    }
    const auto u32 = [&](int at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    };
    const auto u16 = [&](int at) {
        std::uint16_t v = 0;
        std::memcpy(&v, bytes.constData() + at, 2);
        return v;
    };
    h.valid = bytes.startsWith("RIFF") && bytes.mid(8, 8) == "WAVEfmt " && bytes.mid(36, 4) == "data";
    h.riffSize = u32(4);
    h.format = u16(20);
    h.channels = u16(22);
    h.sampleRate = u32(24);
    h.bits = u16(34);
    h.dataBytes = u32(40);
    return h;
}

// The 16-bit samples after the header.
inline std::vector<std::int16_t> wavSamples(const QByteArray& bytes)
{
    std::vector<std::int16_t> samples(
        static_cast<std::size_t>(std::max<qsizetype>(0, bytes.size() - 44) / 2));
    if (!samples.empty()) {
        std::memcpy(samples.data(), bytes.constData() + 44, samples.size() * 2);
    }
    return samples;
}

} // namespace norvale::test
