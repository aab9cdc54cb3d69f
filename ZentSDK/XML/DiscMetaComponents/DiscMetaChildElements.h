// The children of the disc metadata root. Each holds its values as value
// objects with a set flag; required values (the id reference, the dates, a
// title's text, the key frame's clip id and frame count, a user date's type)
// make the writing fail with "value is not set" while unset, optional ones
// (a title's Alias, UserDiscId, Description) are left out.
//
// The time-stamp setters check the record like DateTimeType::setValue: a
// record it refuses throws "invalid time stamp value" and nothing is stored,
// so no date is held that the document's reader would refuse.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/DateTimeType.h"
#include "ZentSDK/XML/DataTypes/HexBinaryType.h"
#include "ZentSDK/XML/DataTypes/IdType.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/GenericXMLElement.h"

namespace ZENTCORE::GDXML::NS_DISCMETA {

// <MidunIdRef value="...32 hexadecimal digits..."/>: the disc's identity.
class MidunIdRefElement : public GenericXMLElement {
public:
    MidunIdRefElement();
    ~MidunIdRefElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_IS_EMPTY(isValueEmpty, value_)
    // Zeroes the bytes and drops the set mark.
    ZENT_XML_CLEAR(clearValue, value_)
    ZENT_XML_SET_COPY(setValue, value_, HexBinaryType<16>)
    ZENT_XML_SET_TEXT(setValue, value_)
    ZENT_XML_SET_BYTES(setValue, value_)
    ZENT_XML_SET_VECTOR(setValue, value_)
    ZENT_XML_GET_OBJECT(getValue, value_, HexBinaryType<16>)
    ZENT_XML_GET_TEXT(getValueAsString, value_)
    ZENT_XML_GET_VECTOR(getValueAsVector, value_)

private:
    HexBinaryType<16> value_;
};

// <InitializedDate value="YYYY-MM-DDThh:mm:ssZ"/>: when the disc was
// initialised.
class InitializedDateElement : public GenericXMLElement {
public:
    InitializedDateElement();
    ~InitializedDateElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_IS_EMPTY(isValueEmpty, value_)
    ZENT_XML_CLEAR(clearValue, value_)
    ZENT_XML_SET_TEXT(setValue, value_)
    ZENT_XML_SET_COPY(setValue, value_, DateTimeType)
    ZENT_XML_SET_CHECKED(setValue, value_, _ZENT_TIMESTAMP const&)
    ZENT_XML_GET_OBJECT(getValue, value_, DateTimeType)
    ZENT_XML_GET_TEXT(getValueAsString, value_)
    ZENT_XML_GET_RAW(getValueAsTimeStamp, value_, _ZENT_TIMESTAMP)

private:
    DateTimeType value_;
};

// <lib:Alias xml:lang="...">text</lib:Alias>: a title in another language.
// Always in the library namespace under the prefix "lib"; written only when
// its text is set and not empty (an empty element would be refused on
// reading).
class AliasElement : public GenericXMLElement {
public:
    AliasElement();
    ~AliasElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_OR_EMPTY_FAMILY(XmlLang, xmlLang_, StringType)
    ZENT_XML_TEXT_OR_EMPTY_FAMILY(Value, value_, StringType)

private:
    StringType xmlLang_;
    StringType value_;
};

// A title: its text in "usAscii" (any text; not checked to be US-ASCII) and
// an optional Alias.
class GenericTitleElement : public GenericXMLElement {
public:
    explicit GenericTitleElement(std::wstring name);
    ~GenericTitleElement() override = 0;
    // An empty element without Alias; with one, start and end tags around it
    // (and around nothing when the Alias has no text).
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(UsAscii, usAscii_, StringType)
    ZENT_XML_CHILD_FAMILY(has, Alias, AliasElement, alias_)

private:
    StringType usAscii_;
    std::shared_ptr<AliasElement> alias_;
};

class MainTitleElement : public GenericTitleElement {
public:
    MainTitleElement();
    ~MainTitleElement() override;
};

class SubTitleElement : public GenericTitleElement {
public:
    SubTitleElement();
    ~SubTitleElement() override;
};

// <DiscKeyFrame clipId="C0001" frameCount="120"/>: the frame that stands for
// the disc.
class DiscKeyFrameElement : public GenericXMLElement {
public:
    DiscKeyFrameElement();
    ~DiscKeyFrameElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(ClipId, clipId_, IdType)
    ZENT_XML_IS_EMPTY(isFrameCountEmpty, frameCount_)
    ZENT_XML_CLEAR(clearFrameCount, frameCount_)
    ZENT_XML_SET_TEXT(setFrameCount, frameCount_)
    ZENT_XML_SET_COPY(setFrameCount, frameCount_, IntegerType<unsigned int>)
    ZENT_XML_GET_OBJECT(getFrameCount, frameCount_, IntegerType<unsigned int>)
    ZENT_XML_GET_TEXT(getFrameCountAsString, frameCount_)

private:
    IdType clipId_;
    IntegerType<unsigned int> frameCount_;
};

// <UserSpecificDate type="..." value="YYYY-MM-DDThh:mm:ssZ"/>: a date the
// user named.
class UserSpecificDateElement : public GenericXMLElement {
public:
    UserSpecificDateElement();
    ~UserSpecificDateElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(Type, type_, StringType)
    ZENT_XML_IS_EMPTY(isValueEmpty, value_)
    ZENT_XML_CLEAR(clearValue, value_)
    ZENT_XML_SET_COPY(setValue, value_, DateTimeType)
    ZENT_XML_SET_TEXT(setValue, value_)
    ZENT_XML_SET_CHECKED(setValue, value_, _ZENT_TIMESTAMP const&)
    ZENT_XML_GET_OBJECT(getValue, value_, DateTimeType)
    ZENT_XML_GET_TEXT(getValueAsString, value_)
    ZENT_XML_GET_RAW(getValueAsTimeStamp, value_, _ZENT_TIMESTAMP)

private:
    StringType type_;
    DateTimeType value_;
};

// <UserDiscId value="..."/>: the user's name of the disc, the volume label.
// Written only when set.
class UserDiscIdElement : public GenericXMLElement {
public:
    UserDiscIdElement();
    ~UserDiscIdElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(Value, value_, StringType)

private:
    StringType value_;
};

// <Description>text</Description>. Written only when its text is set and not
// empty, like the Alias.
class DescriptionElement : public GenericXMLElement {
public:
    DescriptionElement();
    ~DescriptionElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_OR_EMPTY_FAMILY(Value, value_, StringType)

private:
    StringType value_;
};

} // namespace ZENTCORE::GDXML::NS_DISCMETA
