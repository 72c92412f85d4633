#pragma once

// Enums on the wire: the i32 index of the value in the enum's declared order. Each enum has one
// table (`EnumTable<E>`) listing its values in that order with their names; the text form of a value
// is "<Enum>.<name>".

#include "platform/ffi/wire_value.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace norvale::platform {

template <typename E> struct EnumEntry {
    E value;
    std::string_view name;
};

// Specialise with `static constexpr std::string_view typeName` and
// `static constexpr std::array<EnumEntry<E>, N> entries` in declared order.
template <typename E> struct EnumTable;

template <typename E>
concept WireEnum = std::is_enum_v<E> && requires
{
    EnumTable<E>::typeName;
    EnumTable<E>::entries;
};

// True when the table lists every value at its declared position (checked at compile time next to
// each table).
template <typename E> constexpr bool enumTableInDeclaredOrder()
{
    const auto& entries = EnumTable<E>::entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<std::size_t>(entries[i].value) != i) {
            return false;
        }
    }
    return true;
}

template <WireEnum E> constexpr std::int32_t enumWireIndex(E value)
{
    return static_cast<std::int32_t>(value);
}

template <WireEnum E> constexpr std::int32_t enumValueCount()
{
    return static_cast<std::int32_t>(EnumTable<E>::entries.size());
}

template <WireEnum E> constexpr std::optional<E> enumFromWireIndex(std::int32_t index)
{
    if (index < 0 || index >= enumValueCount<E>()) {
        return std::nullopt;
    }
    return EnumTable<E>::entries[static_cast<std::size_t>(index)].value;
}

// The value name ("ended").
template <WireEnum E> QString enumName(E value)
{
    const std::string_view name = EnumTable<E>::entries.at(static_cast<std::size_t>(value)).name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The value of a name, for values stored as their name.
template <WireEnum E> std::optional<E> enumFromName(const QString& name)
{
    for (const auto& entry : EnumTable<E>::entries) {
        if (name == QLatin1String(entry.name.data(), static_cast<qsizetype>(entry.name.size()))) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template <WireEnum E> struct WireCodec<E> {
    static void encode(WireWriter& w, E v) { w.putI32(enumWireIndex(v)); }
    static E decode(WireReader& r)
    {
        return *enumFromWireIndex<E>(r.getIndex(enumValueCount<E>(), EnumTable<E>::typeName));
    }
    static QString text(E v)
    {
        const std::string_view type = EnumTable<E>::typeName;
        return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())) + QLatin1Char('.') +
               enumName(v);
    }
    static std::size_t hash(E v, std::size_t seed) { return combineHash(seed, static_cast<std::size_t>(v)); }
};

} // namespace norvale::platform
