// The clip's identity and dates in its non-real-time metadata: the material
// it describes, its duration, its creation and update dates, its typical
// user bits and its key frame. Each is one empty element with attributes.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/DataTypes/DateTimeType.h"
#include "ZentSDK/XML/DataTypes/HexBinaryType.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/DataTypes/UmidType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AttributeTable.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/TargetMaterialStatusType.h"

#include <span>
#include <string>

namespace ZENTCORE::GDXML::NS_NRTMETA {

// <TargetMaterial umidRef="64 digits" status="OK"/>: status only when set.
class TargetMaterialElement : public AttributesOnlyElement<TargetMaterialElement> {
public:
    TargetMaterialElement();
    ~TargetMaterialElement() override;

    ZENT_XML_VALUE_FAMILY(UmidRef, umidRef_, UmidType, UMID)
    // The value family with its raw setter after the text getter.
    ZENT_XML_IS_EMPTY(isStatusEmpty, status_)
    ZENT_XML_CLEAR(clearStatus, status_)
    ZENT_XML_SET_COPY(setStatus, status_, TargetMaterialStatusType)
    ZENT_XML_SET_TEXT(setStatus, status_)
    ZENT_XML_GET_OBJECT(getStatus, status_, TargetMaterialStatusType)
    ZENT_XML_GET_TEXT(getStatusAsString, status_)
    ZENT_XML_SET_RAW(setStatus, status_, NS_TARGETMATERIAL::TargetMaterialStatusTypeValue)
    ZENT_XML_GET_RAW(getStatusValue, status_, NS_TARGETMATERIAL::TargetMaterialStatusTypeValue)

    static std::span<AttributeRow<TargetMaterialElement> const> attributeTable();

private:
    UmidType umidRef_;
    TargetMaterialStatusType status_;
};

// <Duration value="frames"/>
class DurationElement : public AttributesOnlyElement<DurationElement> {
public:
    DurationElement();
    ~DurationElement() override;

    ZENT_XML_VALUE_FAMILY(Value, value_, IntegerType<unsigned int>, unsigned int)

    static std::span<AttributeRow<DurationElement> const> attributeTable();

private:
    IntegerType<unsigned int> value_;
};

// <CreationDate value="2004-02-29T10:00:00Z"/> and the same for LastUpdate.
// A time stamp given as a record is checked like DateTimeType::setValue.
class GenericDateTimeElement : public AttributesOnlyElement<GenericDateTimeElement> {
public:
    explicit GenericDateTimeElement(std::wstring name);
    ~GenericDateTimeElement() override;

    ZENT_XML_DATE_TIME_FAMILY(Value, value_)

    static std::span<AttributeRow<GenericDateTimeElement> const> attributeTable();

private:
    DateTimeType value_;
};

class CreationDateElement : public GenericDateTimeElement {
public:
    CreationDateElement();
    ~CreationDateElement() override;
};

class LastUpdateElement : public GenericDateTimeElement {
public:
    LastUpdateElement();
    ~LastUpdateElement() override;
};

// <TypicalUbit value="16 digits"/>
class TypicalUbitElement : public AttributesOnlyElement<TypicalUbitElement> {
public:
    TypicalUbitElement();
    ~TypicalUbitElement() override;

    ZENT_XML_HEX_FAMILY(Value, value_, HexBinaryType<8>)

    static std::span<AttributeRow<TypicalUbitElement> const> attributeTable();

private:
    HexBinaryType<8> value_;
};

// <KeyFrame frameCount="frame"/>
class KeyFrameElement : public AttributesOnlyElement<KeyFrameElement> {
public:
    KeyFrameElement();
    ~KeyFrameElement() override;

    ZENT_XML_VALUE_FAMILY(FrameCount, frameCount_, IntegerType<unsigned int>, unsigned int)

    static std::span<AttributeRow<KeyFrameElement> const> attributeTable();

private:
    IntegerType<unsigned int> frameCount_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
