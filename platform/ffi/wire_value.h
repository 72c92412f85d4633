#pragma once

// Typed values on the wire. `WireCodec<T>` says how one type is written, read, shown as text and
// hashed; this header covers the scalars, texts, optional values and lists, wire_enum.h the enums,
// wire_record.h the records, native_list.h the list fields of records.

#include "platform/ffi/wire_codec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace norvale::platform {

template <typename T> struct WireCodec; // specialised per type

template <typename T>
concept WireValue = requires(WireWriter& w, WireReader& r, const T& v, std::size_t seed)
{
    WireCodec<T>::encode(w, v);
    {
        WireCodec<T>::decode(r)
        } -> std::same_as<T>;
    {
        WireCodec<T>::text(v)
        } -> std::same_as<QString>;
    {
        WireCodec<T>::hash(v, seed)
        } -> std::same_as<std::size_t>;
};

template <typename T> void encodeWire(WireWriter& writer, const T& value)
{
    WireCodec<T>::encode(writer, value);
}

template <typename T> T decodeWire(WireReader& reader)
{
    return WireCodec<T>::decode(reader);
}

// The text form of a value as the system shows it in logs and error texts: records as
// "Name(field: value, ...)", enums as "Enum.value", lists as "[a, b]", absent values as "null".
template <typename T> QString toText(const T& value)
{
    return WireCodec<T>::text(value);
}

inline std::size_t combineHash(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T> std::size_t wireHash(const T& value, std::size_t seed = 0)
{
    return WireCodec<T>::hash(value, seed);
}

namespace detail {

template <typename T, typename Wire, void (WireWriter::*Put)(Wire), Wire (WireReader::*Get)()>
struct ScalarCodec {
    static void encode(WireWriter& w, T v) { (w.*Put)(static_cast<Wire>(v)); }
    static T decode(WireReader& r) { return static_cast<T>((r.*Get)()); }
    static QString text(T v)
    {
        if constexpr (std::is_same_v<T, bool>) {
            return v ? QStringLiteral("true") : QStringLiteral("false");
        } else {
            return QString::number(v);
        }
    }
    static std::size_t hash(T v, std::size_t seed) { return combineHash(seed, static_cast<std::size_t>(v)); }
};

} // namespace detail

template <>
struct WireCodec<bool> : detail::ScalarCodec<bool, bool, &WireWriter::putBool, &WireReader::getBool> {
};
template <>
struct WireCodec<qint32>
    : detail::ScalarCodec<qint32, std::int32_t, &WireWriter::putI32, &WireReader::getI32> {
};
template <>
struct WireCodec<quint16>
    : detail::ScalarCodec<quint16, std::uint16_t, &WireWriter::putU16, &WireReader::getU16> {
};
template <>
struct WireCodec<quint32>
    : detail::ScalarCodec<quint32, std::uint32_t, &WireWriter::putU32, &WireReader::getU32> {
};
template <>
struct WireCodec<qint64>
    : detail::ScalarCodec<qint64, std::int64_t, &WireWriter::putI64, &WireReader::getI64> {
};
template <>
struct WireCodec<quint64>
    : detail::ScalarCodec<quint64, std::uint64_t, &WireWriter::putU64, &WireReader::getU64> {
};

template <> struct WireCodec<QString> {
    static void encode(WireWriter& w, const QString& v)
    {
        const QByteArray utf8 = v.toUtf8();
        w.putText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    }
    static QString decode(WireReader& r)
    {
        const std::string_view utf8 = r.getText();
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    static QString text(const QString& v) { return v; }
    static std::size_t hash(const QString& v, std::size_t seed) { return combineHash(seed, qHash(v)); }
};

template <WireValue T> struct WireCodec<std::optional<T>> {
    static void encode(WireWriter& w, const std::optional<T>& v)
    {
        w.putBool(v.has_value());
        if (v) {
            WireCodec<T>::encode(w, *v);
        }
    }
    static std::optional<T> decode(WireReader& r)
    {
        if (!r.getBool()) {
            return std::nullopt;
        }
        return WireCodec<T>::decode(r);
    }
    static QString text(const std::optional<T>& v)
    {
        return v ? WireCodec<T>::text(*v) : QStringLiteral("null");
    }
    static std::size_t hash(const std::optional<T>& v, std::size_t seed)
    {
        return v ? WireCodec<T>::hash(*v, combineHash(seed, 1)) : combineHash(seed, 0);
    }
};

namespace detail {

template <typename List> void encodeItems(WireWriter& w, const List& items)
{
    w.putCount(static_cast<std::size_t>(items.size()));
    for (const auto& item : items) {
        encodeWire(w, item);
    }
}

template <typename T> QList<T> decodeItems(WireReader& r)
{
    const std::int32_t count = r.getCount("list count");
    QList<T> items;
    // A count larger than the message is caught by the reads; don't let it size the allocation.
    items.reserve(
        static_cast<qsizetype>(std::min<std::size_t>(static_cast<std::size_t>(count), r.remaining())));
    for (std::int32_t i = 0; i < count; ++i) {
        items.append(WireCodec<T>::decode(r));
    }
    return items;
}

template <typename List> QString itemsText(const List& items)
{
    QStringList parts;
    for (const auto& item : items) {
        parts.append(toText(item));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace detail

// A list as a whole value (arguments and results of native functions): compared element by element.
template <WireValue T> struct WireCodec<QList<T>> {
    static void encode(WireWriter& w, const QList<T>& v) { detail::encodeItems(w, v); }
    static QList<T> decode(WireReader& r) { return detail::decodeItems<T>(r); }
    static QString text(const QList<T>& v) { return detail::itemsText(v); }
    static std::size_t hash(const QList<T>& v, std::size_t seed)
    {
        for (const auto& item : v) {
            seed = WireCodec<T>::hash(item, seed);
        }
        return seed;
    }
};

} // namespace norvale::platform
