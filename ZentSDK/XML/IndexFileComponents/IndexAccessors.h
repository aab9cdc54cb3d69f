// The accessor families that the index document adds to the framework's,
// composed from its single accessors (ZentSDK/XML/AttributeManipulators.h):
//   ZENT_INDEX_MATERIAL_UMID_FAMILY(m)       isUmidEmpty clearUmid setUmidFromShortString setUmid(UmidType)
//                                            setUmid(text) setUmid(UMID) getUmid getUmidAsUmid
//   ZENT_INDEX_ESSENCE_UMID_FAMILY(m)        the same with getUmidAsString (64 digits) before getUmidAsUmid
//   ZENT_INDEX_VALUE_LIST_FAMILY(Xs, X, m, T, V), for a std::vector<T> of enumeration values:
//       getNumberOfXs clearXs push_backXs(vector) push_backXs(text) getXs getXsAsString
//       push_backX(T) push_backX(text) push_backX(V) eraseX(T) eraseX(text) eraseX(V)
// Integer and text values use ZENT_XML_TEXT_FAMILY, enumerations
// ZENT_XML_ENUM_FAMILY.
//
// Beside a child family, the child seen without sharing it, so that no
// reference count is touched: what the index queries use, which many
// threads make at once on one tree. Not virtual.
//   ZENT_INDEX_PEEK_CHILD(X, C, m)           C const* peekX() const
//   ZENT_INDEX_PEEK_LIST(X, C, m)            C const* peekX(index) const, null past the end
//
// A list read from text takes every word or none: a refused word throws the
// type's message and leaves the list as it was. Erasing removes the first
// equal entry, if any.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/DataTypes/UmidType.h"
#include "ZentSDK/XML/ValueLists.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::NS_INDEX::ValueLists {

using namespace ::ZENTCORE::GDXML::ValueLists;

template <class T>
void appendWords(std::vector<T>& list, std::wstring const& text)
{
    std::vector<T> read;
    for (std::wstring const& word : words(text))
        read.push_back(parsed<T>(word));
    list.insert(list.end(), read.begin(), read.end());
}

} // namespace ZENTCORE::GDXML::NS_INDEX::ValueLists

// The short text is checked whole before the value changes.
#define ZENT_INDEX_UMID_SETTERS(member)                                                                                \
    ZENT_XML_IS_EMPTY(isUmidEmpty, member)                                                                             \
    ZENT_XML_CLEAR(clearUmid, member)                                                                                  \
    virtual void setUmidFromShortString(std::wstring const& text) { member.fromShortString(text); }                   \
    ZENT_XML_SET_COPY(setUmid, member, ::ZENTCORE::GDXML::UmidType)                                                    \
    ZENT_XML_SET_TEXT(setUmid, member)                                                                                 \
    ZENT_XML_SET_RAW(setUmid, member, UMID const&)                                                                     \
    ZENT_XML_GET_OBJECT(getUmid, member, ::ZENTCORE::GDXML::UmidType)

#define ZENT_INDEX_MATERIAL_UMID_FAMILY(member)                                                                        \
    ZENT_INDEX_UMID_SETTERS(member)                                                                                    \
    ZENT_XML_GET_RAW(getUmidAsUmid, member, UMID)

#define ZENT_INDEX_ESSENCE_UMID_FAMILY(member)                                                                         \
    ZENT_INDEX_UMID_SETTERS(member)                                                                                    \
    ZENT_XML_GET_TEXT(getUmidAsString, member)                                                                         \
    ZENT_XML_GET_RAW(getUmidAsUmid, member, UMID)

#define ZENT_INDEX_VALUE_LIST_FAMILY(Xs, X, member, T, V)                                                              \
    virtual unsigned int getNumberOf##Xs() const { return static_cast<unsigned int>(member.size()); }                 \
    virtual void clear##Xs() { member.clear(); }                                                                       \
    virtual void push_back##Xs(std::vector<T> const& values)                                                           \
    {                                                                                                                  \
        member.insert(member.end(), values.begin(), values.end());                                                     \
    }                                                                                                                  \
    virtual void push_back##Xs(std::wstring const& text)                                                               \
    {                                                                                                                  \
        ::ZENTCORE::GDXML::NS_INDEX::ValueLists::appendWords(member, text);                                            \
    }                                                                                                                  \
    virtual std::vector<T> const& get##Xs() const { return member; }                                                   \
    virtual std::wstring get##Xs##AsString() const                                                                     \
    {                                                                                                                  \
        return ::ZENTCORE::GDXML::NS_INDEX::ValueLists::joined(member);                                                \
    }                                                                                                                  \
    virtual void push_back##X(T const& value) { member.push_back(value); }                                             \
    virtual void push_back##X(std::wstring const& text)                                                                \
    {                                                                                                                  \
        member.push_back(::ZENTCORE::GDXML::NS_INDEX::ValueLists::parsed<T>(text));                                    \
    }                                                                                                                  \
    virtual void push_back##X(V value) { member.push_back(T(value)); }                                                 \
    virtual void erase##X(T const& value) { ::ZENTCORE::GDXML::NS_INDEX::ValueLists::eraseFirst(member, value); }     \
    virtual void erase##X(std::wstring const& text)                                                                    \
    {                                                                                                                  \
        using namespace ::ZENTCORE::GDXML::NS_INDEX::ValueLists;                                                       \
        eraseFirst(member, parsed<T>(text));                                                                           \
    }                                                                                                                  \
    virtual void erase##X(V value) { ::ZENTCORE::GDXML::NS_INDEX::ValueLists::eraseFirst(member, T(value)); }

#define ZENT_INDEX_PEEK_CHILD(X, C, member)                                                                            \
    C const* peek##X() const { return member.get(); }

#define ZENT_INDEX_PEEK_LIST(X, C, member)                                                                             \
    C const* peek##X(std::size_t index) const { return index < member.size() ? member[index].get() : nullptr; }
