/*
 * Turns records and lists into the wire form the core stores, and reads them back. blobOf writes a
 * count and then the items, which is the layout list() in the header expects, so a put function
 * must write its fields in the order the matching reader takes them. The bytes are gathered in a
 * HeapWriter, and take() ends its buffer and hands them over.
 */
#include "qs_core/wire_args.h"

#include "qs_core/wire_buffers.h"

#include <algorithm>
#include <cctype>

namespace norvale::qs_core::wire {

std::int64_t sinkPort(WireReader& r)
{
    const std::string sink = text(r);
    // Up to 18 digits fit a signed 64-bit number (999999999999999999 is below 9.2e18), so
    // std::stoll cannot overflow; empty text, signs and spaces are refused here as well.
    if (sink.empty() || sink.size() > 18 ||
        !std::all_of(sink.begin(), sink.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        throw CoreFailure("BAD_REQUEST", "the event sink is not a port number");
    }
    return std::stoll(sink);
}

void putParticipant(WireWriter& w, const Participant& p)
{
    w.putText(p.name);
    putOptionalText(w, p.role);
}

void putHotword(WireWriter& w, const Hotword& h)
{
    w.putText(h.text);
    w.putI32(h.weight);
}

void putProxyConfig(WireWriter& w, const ProxyConfig& c)
{
    w.putI32(static_cast<std::int32_t>(c.mode));
    w.putText(c.host);
    w.putU16(c.port);
}

namespace {

template <typename List, typename Put> Blob blobOf(const List& items, Put&& put)
{
    HeapWriter writer;
    writer->putCount(items.size());
    for (const auto& item : items) {
        put(writer.writer(), item);
    }
    return writer.take();
}

} // namespace

Blob participantsBlob(const std::vector<Participant>& participants)
{
    return blobOf(participants, putParticipant);
}

Blob hotwordsBlob(const std::vector<Hotword>& hotwords)
{
    return blobOf(hotwords, putHotword);
}

Blob textsBlob(const std::vector<std::string>& values)
{
    return blobOf(values, [](WireWriter& w, const std::string& v) { w.putText(v); });
}

Blob proxyBlob(const ProxyConfig& config)
{
    HeapWriter writer;
    putProxyConfig(writer.writer(), config);
    return writer.take();
}

std::vector<Hotword> hotwordsFromBlob(const Blob& blob)
{
    WireReader reader(blob);
    return list<Hotword>(reader, hotword);
}

std::vector<Participant> participantsFromBlob(const Blob& blob)
{
    WireReader reader(blob);
    return list<Participant>(reader, participant);
}

std::vector<std::string> textsFromBlob(const Blob& blob)
{
    WireReader reader(blob);
    return texts(reader);
}

std::optional<ProxyConfig> proxyFromBlob(const Blob& blob)
{
    // A blob that does not decode counts as no stored config. The list readers above have no such
    // catch and let the error through to their caller.
    try {
        WireReader reader(blob);
        return proxyConfig(reader);
    } catch (const platform::WireDecodeError&) {
        return std::nullopt;
    }
}

} // namespace norvale::qs_core::wire
