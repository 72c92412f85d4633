#pragma once

// A list-valued field of a native record. Native records compare a list field by instance: two
// fields are equal only when they hold the same list (a copy of the record shares it), never because
// two lists happen to have equal contents. Lists decoded from a message are always fresh instances.
// The items are immutable once the list is made.

#include "platform/ffi/wire_value.h"

#include <QList>

#include <initializer_list>
#include <memory>

namespace norvale::platform {

template <typename T> class NativeList {
public:
    using value_type = T;
    using const_iterator = typename QList<T>::const_iterator;

    // The empty list every default-constructed field shares.
    NativeList() : m_items(emptyInstance()) {}
    // A new instance holding `items`.
    NativeList(QList<T> items) : m_items(std::make_shared<const QList<T>>(std::move(items))) {}
    NativeList(std::initializer_list<T> items) : NativeList(QList<T>(items)) {}

    const QList<T>& list() const { return *m_items; }
    qsizetype size() const { return m_items->size(); }
    bool isEmpty() const { return m_items->isEmpty(); }
    const T& at(qsizetype i) const { return m_items->at(i); }
    const T& operator[](qsizetype i) const { return m_items->at(i); }
    const_iterator begin() const { return m_items->cbegin(); }
    const_iterator end() const { return m_items->cend(); }

    bool isSameInstance(const NativeList& other) const { return m_items == other.m_items; }
    bool operator==(const NativeList& other) const { return isSameInstance(other); }

private:
    static const std::shared_ptr<const QList<T>>& emptyInstance()
    {
        static const auto empty = std::make_shared<const QList<T>>();
        return empty;
    }

    std::shared_ptr<const QList<T>> m_items;
};

template <WireValue T> struct WireCodec<NativeList<T>> {
    static void encode(WireWriter& w, const NativeList<T>& v) { detail::encodeItems(w, v); }
    static NativeList<T> decode(WireReader& r) { return NativeList<T>(detail::decodeItems<T>(r)); }
    static QString text(const NativeList<T>& v) { return detail::itemsText(v); }
    // Hashed by instance, like the comparison.
    static std::size_t hash(const NativeList<T>& v, std::size_t seed)
    {
        return combineHash(seed, std::hash<const void*>{}(&v.list()));
    }
};

} // namespace norvale::platform
