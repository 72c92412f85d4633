/*
 * Reads call arguments field by field from a WireReader and writes answers through a WireWriter.
 * Two rules carry the scheme: an optional value is a bool followed by the value when true, and a
 * list is a count followed by its items. Records are built from these, so the order of the reads
 * is the format itself. The blob functions use the same layout for storage, and the reply
 * functions wrap it in a successful Message.
 */
#pragma once

// Reading the arguments of a call and writing the records the stand-in core answers with. The
// records the app builds (participants, hotwords, materials) are read into plain structs and checked
// on the way; lists the core keeps are stored in their wire form.

#include "platform/ffi/wire_codec.h"
#include "qs_core/function_table.h"
#include "qs_core/native_values.h"
#include "qs_core/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core::wire {

using platform::WireReader;
using platform::WireWriter;

struct Participant {
    std::string name;
    std::optional<std::string> role;
};

struct Hotword {
    std::string text;
    std::int32_t weight = 0;
};

struct MaterialInput {
    std::string materialKey;
    std::string fileName;
    FileType fileType = FileType::docx;
    std::string text;
};

struct ProxyConfig {
    ProxyMode mode = ProxyMode::off;
    std::string host;
    std::uint16_t port = 0;
};

inline std::string text(WireReader& r)
{
    // Makes a string of its own, so the result does not depend on the reader's bytes.
    return std::string(r.getText());
}

inline std::optional<std::string> optionalText(WireReader& r)
{
    if (!r.getBool()) {
        return std::nullopt;
    }
    return text(r);
}

template <typename T, typename Read> std::vector<T> list(WireReader& r, Read&& read)
{
    const std::int32_t count = r.getCount("list count");
    std::vector<T> items;
    // The count comes from the input, so the reserve is capped by the bytes left: a count of
    // 1000000 with 12 bytes left reserves room for 12 items. The loop still asks for as many items
    // as the count names.
    items.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), r.remaining()));
    for (std::int32_t i = 0; i < count; ++i) {
        items.push_back(read(r));
    }
    return items;
}

// Keeps an absent list apart from an empty one: a false flag gives nullopt, a true flag with count
// 0 gives an empty vector.
template <typename T, typename Read> std::optional<std::vector<T>> optionalList(WireReader& r, Read&& read)
{
    if (!r.getBool()) {
        return std::nullopt;
    }
    return list<T>(r, read);
}

inline Participant participant(WireReader& r)
{
    Participant p;
    // The order of these reads is the wire order: the name, then the flag and text of the role, as
    // putParticipant writes them.
    p.name = text(r);
    p.role = optionalText(r);
    return p;
}

inline Hotword hotword(WireReader& r)
{
    Hotword h;
    h.text = text(r);
    h.weight = r.getI32();
    return h;
}

inline MaterialInput material(WireReader& r)
{
    MaterialInput m;
    m.materialKey = text(r);
    m.fileName = text(r);
    // The index is read against kFileTypeCount before the cast, so that count has to grow together
    // with the enum.
    m.fileType = static_cast<FileType>(r.getIndex(kFileTypeCount, "FileType"));
    m.text = text(r);
    return m;
}

inline std::vector<std::string> texts(WireReader& r)
{
    return list<std::string>(r, [](WireReader& reader) { return text(reader); });
}

inline ProxyConfig proxyConfig(WireReader& r)
{
    ProxyConfig c;
    c.mode = static_cast<ProxyMode>(r.getIndex(kProxyModeCount, "ProxyMode"));
    c.host = text(r);
    c.port = r.getU16();
    return c;
}

// The port number of an event sink argument (its decimal text).
std::int64_t sinkPort(WireReader& r);

inline void putOptionalText(WireWriter& w, const std::optional<std::string>& value)
{
    // The flag goes out even without a value, since optionalText reads it first. An empty text is
    // sent as true plus an empty text and so stays different from an absent one.
    w.putBool(value.has_value());
    if (value) {
        w.putText(*value);
    }
}

void putParticipant(WireWriter& w, const Participant& p);
void putHotword(WireWriter& w, const Hotword& h);
void putProxyConfig(WireWriter& w, const ProxyConfig& c);

// Wire forms for storing.
Blob participantsBlob(const std::vector<Participant>& participants);
Blob hotwordsBlob(const std::vector<Hotword>& hotwords);
Blob textsBlob(const std::vector<std::string>& texts);
Blob proxyBlob(const ProxyConfig& config);
std::vector<Hotword> hotwordsFromBlob(const Blob& blob);
std::vector<Participant> participantsFromBlob(const Blob& blob);
std::vector<std::string> textsFromBlob(const Blob& blob);
std::optional<ProxyConfig> proxyFromBlob(const Blob& blob);

// A list result: the count, then each item written by `put`.
template <typename List, typename Put> Message listReply(const List& items, Put&& put)
{
    return reply::success([&](WireWriter& w) {
        w.putCount(items.size());
        for (const auto& item : items) {
            put(w, item);
        }
    });
}

inline Message textReply(const std::string& value)
{
    return reply::success([&](WireWriter& w) { w.putText(value); });
}

inline Message boolReply(bool value)
{
    return reply::success([&](WireWriter& w) { w.putBool(value); });
}

inline Message optionalTextReply(const std::optional<std::string>& value)
{
    return reply::success([&](WireWriter& w) { putOptionalText(w, value); });
}

} // namespace norvale::qs_core::wire
