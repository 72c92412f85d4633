#pragma once

// Records on the wire: their fields in declared order, each in its own encoding. A record type lists
// its fields once and gets its encoder, decoder, text form and hash from that list:
//
//     struct Hotword {
//         QString text;
//         qint32 weight = 0;
//         static constexpr std::string_view wireName = "Hotword";
//         static constexpr auto wireFields()
//         {
//             return std::tuple{WireField{"text", &Hotword::text}, WireField{"weight", &Hotword::weight}};
//         }
//         bool operator==(const Hotword&) const = default;
//     };

#include "platform/ffi/wire_value.h"

#include <QString>
#include <QStringList>

#include <string_view>
#include <tuple>

namespace norvale::platform {

template <typename R, typename M> struct WireField {
    std::string_view name;
    M R::*member;
};

template <typename R>
concept WireRecord = requires
{
    R::wireName;
    R::wireFields();
};

template <WireRecord R> struct WireCodec<R> {
    static void encode(WireWriter& w, const R& v)
    {
        std::apply([&](const auto&... field) { (encodeWire(w, v.*(field.member)), ...); }, R::wireFields());
    }
    static R decode(WireReader& r)
    {
        R v{};
        // The comma fold reads the fields strictly in declared order.
        std::apply(
            [&](const auto&... field) {
                ((v.*(field.member) = decodeWire<std::remove_cvref_t<decltype(v.*(field.member))>>(r)), ...);
            },
            R::wireFields());
        return v;
    }
    static QString text(const R& v)
    {
        QStringList parts;
        std::apply(
            [&](const auto&... field) {
                (parts.append(
                     QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size())) +
                     QStringLiteral(": ") + toText(v.*(field.member))),
                 ...);
            },
            R::wireFields());
        return QString::fromLatin1(R::wireName.data(), static_cast<qsizetype>(R::wireName.size())) +
               QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    static std::size_t hash(const R& v, std::size_t seed)
    {
        std::apply([&](const auto&... field) { ((seed = wireHash(v.*(field.member), seed)), ...); },
                   R::wireFields());
        return seed;
    }
};

// qHash for records, so they can key QHash and QSet.
template <WireRecord R> std::size_t qHash(const R& value, std::size_t seed)
{
    return wireHash(value, seed);
}

} // namespace norvale::platform
