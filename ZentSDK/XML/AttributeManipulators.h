// The accessor families of the element classes for their attribute and text
// values. A value member is a value object (StringType, IntegerType<...>,
// HexBinaryType<N>, an enumeration, ...) held by value; each family declares
// virtual accessors that forward to it, under the names the document gives.
//
// Families (X the name part, m the member, T its type, V its raw value):
//   ZENT_XML_VALUE_FAMILY(X, m, T, V)  isXEmpty clearX setX(T) setX(text) setX(V)
//                                      getX getXAsString getXValue
//   ZENT_XML_ENUM_FAMILY(X, m, T, V)   the same without getXValue
//   ZENT_XML_DATE_TIME_FAMILY(X, m)    the value family for a DateTimeType, whose
//                                      setX(_ZENT_TIMESTAMP const&) checks
//   ZENT_XML_TEXT_FAMILY(X, m, T)      isXEmpty clearX setX(T) setX(text) getX getXAsString
//   ZENT_XML_TEXT_OR_EMPTY_FAMILY(X, m, T)  the same, but getXAsString gives the
//                                      empty text while the value is not set
//   ZENT_XML_HEX_FAMILY(X, m, T)       isXEmpty clearX setX(T) setX(text) setX(bytes)
//                                      setX(vector) getX getXAsString getXAsVector getXValue
// Documents whose names differ (getXObject for the object and getX for its
// text, isEmptyX, ...) build their families from the single accessors below,
// each of which takes the accessor's full name:
//   class DurationElement : public GenericXMLElement {
//   public:
//       ZENT_XML_VALUE_FAMILY(Value, value_, IntegerType<unsigned int>, unsigned int)
//       ZENT_XML_IS_EMPTY(isEmptyId, id_)
//       ZENT_XML_GET_OBJECT(getIdObject, id_, IdType)
//   private:
//       IntegerType<unsigned int> value_;
//       IdType id_;
//   };
//
// Behaviour: a setter from text parses into a copy, so a rejected text
// throws the type's XMLException and leaves the member as it was; a setter
// from the same object does nothing; getXAsString and getXValue throw what
// the type throws for an unset value ("value is not set"; an enumeration's
// getValue gives 0). A raw setter stores without validation: it uses the
// type's setUnchecked(V) where the type's own setValue checks its argument,
// else setValue(V).
//
// Time stamps are the exception: a date-time member takes the date-time
// family, whose raw setter goes through DateTimeType::setValue and so throws
// "invalid time stamp value" for a record that is no time (a month of 13),
// which a document would otherwise carry to the medium and then refuse to
// read back. ZENT_XML_SET_CHECKED is that setter alone, for documents that
// build their families from the single accessors.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ZENTCORE::GDXML::Manipulators {

template <class T>
void assign(T& member, T const& value)
{
    if (&member != &value)
        member = value;
}

template <class T>
void setFromText(T& member, std::wstring const& text)
{
    T parsed = member;
    parsed.fromString(text);
    member = std::move(parsed);
}

template <class T, class V>
void setRaw(T& member, V const& value)
{
    if constexpr (requires { member.setUnchecked(value); })
        member.setUnchecked(value);
    else
        member.setValue(value);
}

} // namespace ZENTCORE::GDXML::Manipulators

#define ZENT_XML_IS_EMPTY(name, member)                                                                                \
    virtual bool name() const { return member.isEmpty(); }

#define ZENT_XML_CLEAR(name, member)                                                                                   \
    virtual void name() { member.clear(); }

#define ZENT_XML_SET_COPY(name, member, T)                                                                             \
    virtual void name(T const& value) { ::ZENTCORE::GDXML::Manipulators::assign(member, value); }

#define ZENT_XML_SET_TEXT(name, member)                                                                                \
    virtual void name(std::wstring const& text) { ::ZENTCORE::GDXML::Manipulators::setFromText(member, text); }

#define ZENT_XML_SET_RAW(name, member, V)                                                                              \
    virtual void name(V value) { ::ZENTCORE::GDXML::Manipulators::setRaw(member, value); }

// Through the type's own setValue, with the checks it makes.
#define ZENT_XML_SET_CHECKED(name, member, V)                                                                          \
    virtual void name(V value) { member.setValue(value); }

// N bytes from a pointer; a null pointer throws "invalid pointer".
#define ZENT_XML_SET_BYTES(name, member)                                                                               \
    virtual void name(unsigned char const* bytes) { member.setValue(bytes); }

// The first N bytes, or all of a shorter vector zero-filled; an empty vector
// throws "invalid value".
#define ZENT_XML_SET_VECTOR(name, member)                                                                              \
    virtual void name(std::vector<unsigned char> const& bytes) { member.setFromVector(bytes); }

#define ZENT_XML_GET_OBJECT(name, member, T)                                                                           \
    virtual T const& name() const { return member; }

#define ZENT_XML_GET_TEXT(name, member)                                                                                \
    virtual std::wstring name() const { return member.toString(); }

// The text, or the empty text when the value is not set; never throws.
#define ZENT_XML_GET_TEXT_OR_EMPTY(name, member)                                                                       \
    virtual std::wstring name() const { return member.isEmpty() ? std::wstring() : member.toString(); }

#define ZENT_XML_GET_RAW(name, member, V)                                                                              \
    virtual V name() const { return member.getValue(); }

#define ZENT_XML_GET_VECTOR(name, member)                                                                              \
    virtual std::vector<unsigned char> name() const { return member.getAsVector(); }

#define ZENT_XML_TEXT_FAMILY(X, member, T)                                                                             \
    ZENT_XML_IS_EMPTY(is##X##Empty, member)                                                                            \
    ZENT_XML_CLEAR(clear##X, member)                                                                                   \
    ZENT_XML_SET_COPY(set##X, member, T)                                                                               \
    ZENT_XML_SET_TEXT(set##X, member)                                                                                  \
    ZENT_XML_GET_OBJECT(get##X, member, T)                                                                             \
    ZENT_XML_GET_TEXT(get##X##AsString, member)

#define ZENT_XML_TEXT_OR_EMPTY_FAMILY(X, member, T)                                                                    \
    ZENT_XML_IS_EMPTY(is##X##Empty, member)                                                                            \
    ZENT_XML_CLEAR(clear##X, member)                                                                                   \
    ZENT_XML_SET_COPY(set##X, member, T)                                                                               \
    ZENT_XML_SET_TEXT(set##X, member)                                                                                  \
    ZENT_XML_GET_OBJECT(get##X, member, T)                                                                             \
    ZENT_XML_GET_TEXT_OR_EMPTY(get##X##AsString, member)

#define ZENT_XML_ENUM_FAMILY(X, member, T, V)                                                                          \
    ZENT_XML_IS_EMPTY(is##X##Empty, member)                                                                            \
    ZENT_XML_CLEAR(clear##X, member)                                                                                   \
    ZENT_XML_SET_COPY(set##X, member, T)                                                                               \
    ZENT_XML_SET_TEXT(set##X, member)                                                                                  \
    ZENT_XML_SET_RAW(set##X, member, V)                                                                                \
    ZENT_XML_GET_OBJECT(get##X, member, T)                                                                             \
    ZENT_XML_GET_TEXT(get##X##AsString, member)

#define ZENT_XML_VALUE_FAMILY(X, member, T, V)                                                                         \
    ZENT_XML_ENUM_FAMILY(X, member, T, V)                                                                              \
    ZENT_XML_GET_RAW(get##X##Value, member, V)

#define ZENT_XML_HEX_FAMILY(X, member, T)                                                                              \
    ZENT_XML_IS_EMPTY(is##X##Empty, member)                                                                            \
    ZENT_XML_CLEAR(clear##X, member)                                                                                   \
    ZENT_XML_SET_COPY(set##X, member, T)                                                                               \
    ZENT_XML_SET_TEXT(set##X, member)                                                                                  \
    ZENT_XML_SET_BYTES(set##X, member)                                                                                 \
    ZENT_XML_SET_VECTOR(set##X, member)                                                                                \
    ZENT_XML_GET_OBJECT(get##X, member, T)                                                                             \
    ZENT_XML_GET_TEXT(get##X##AsString, member)                                                                        \
    ZENT_XML_GET_VECTOR(get##X##AsVector, member)                                                                      \
    ZENT_XML_GET_RAW(get##X##Value, member, unsigned char const*)

#define ZENT_XML_DATE_TIME_FAMILY(X, member)                                                                           \
    ZENT_XML_IS_EMPTY(is##X##Empty, member)                                                                            \
    ZENT_XML_CLEAR(clear##X, member)                                                                                   \
    ZENT_XML_SET_COPY(set##X, member, ::ZENTCORE::GDXML::DateTimeType)                                                 \
    ZENT_XML_SET_TEXT(set##X, member)                                                                                  \
    ZENT_XML_SET_CHECKED(set##X, member, _ZENT_TIMESTAMP const&)                                                       \
    ZENT_XML_GET_OBJECT(get##X, member, ::ZENTCORE::GDXML::DateTimeType)                                               \
    ZENT_XML_GET_TEXT(get##X##AsString, member)                                                                        \
    ZENT_XML_GET_RAW(get##X##Value, member, _ZENT_TIMESTAMP)
