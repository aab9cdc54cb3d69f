// The recording device of a clip's non-real-time metadata with its parts,
// its lens and the recording mode.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/BooleanType.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AttributeTable.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/RecordingModeTypeType.h"

#include <memory>
#include <span>
#include <vector>

namespace ZENTCORE::GDXML::NS_NRTMETA {

// <Element hardware="..." software="..."/>: one part of the Device.
class ElementElement : public AttributesOnlyElement<ElementElement> {
public:
    ElementElement();
    ~ElementElement() override;

    ZENT_XML_TEXT_FAMILY(Hardware, hardware_, StringType)
    ZENT_XML_TEXT_FAMILY(Software, software_, StringType)

    static std::span<AttributeRow<ElementElement> const> attributeTable();

private:
    StringType hardware_;
    StringType software_;
};

// <Device manufacturer="..." modelName="..." serialNo="..."> its Elements
// </Device>, with start and end tags also when it has no Element.
class DeviceElement : public GenericXMLElement {
public:
    DeviceElement();
    ~DeviceElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(Manufacturer, manufacturer_, StringType)
    ZENT_XML_TEXT_FAMILY(ModelName, modelName_, StringType)
    ZENT_XML_TEXT_FAMILY(SerialNo, serialNo_, StringType)
    ZENT_XML_LIST_FAMILY(Element, ElementElement, elements_)

    static std::span<AttributeRow<DeviceElement> const> attributeTable();

private:
    StringType manufacturer_;
    StringType modelName_;
    StringType serialNo_;
    std::vector<std::shared_ptr<ElementElement>> elements_;
};

// <Lens modelName="..."/>
class LensElement : public AttributesOnlyElement<LensElement> {
public:
    LensElement();
    ~LensElement() override;

    ZENT_XML_TEXT_FAMILY(ModelName, modelName_, StringType)

    static std::span<AttributeRow<LensElement> const> attributeTable();

private:
    StringType modelName_;
};

// <RecordingMode type="normal" cacheRec="false"/>. Its two families put
// the raw setter before the text setter and the raw getter before the text
// getter.
class RecordingModeElement : public AttributesOnlyElement<RecordingModeElement> {
public:
    RecordingModeElement();
    ~RecordingModeElement() override;

    ZENT_XML_IS_EMPTY(isTypeEmpty, type_)
    ZENT_XML_CLEAR(clearType, type_)
    ZENT_XML_SET_COPY(setType, type_, RecordingModeTypeType)
    ZENT_XML_SET_RAW(setType, type_, NS_RECORDINGMODE::RecordingModeTypeTypeValue)
    ZENT_XML_SET_TEXT(setType, type_)
    ZENT_XML_GET_OBJECT(getType, type_, RecordingModeTypeType)
    ZENT_XML_GET_RAW(getTypeValue, type_, NS_RECORDINGMODE::RecordingModeTypeTypeValue)
    ZENT_XML_GET_TEXT(getTypeAsString, type_)

    ZENT_XML_IS_EMPTY(isCacheRecEmpty, cacheRec_)
    ZENT_XML_CLEAR(clearCacheRec, cacheRec_)
    ZENT_XML_SET_COPY(setCacheRec, cacheRec_, BooleanType)
    ZENT_XML_SET_RAW(setCacheRec, cacheRec_, bool)
    ZENT_XML_SET_TEXT(setCacheRec, cacheRec_)
    ZENT_XML_GET_OBJECT(getCacheRec, cacheRec_, BooleanType)
    ZENT_XML_GET_RAW(getCacheRecValue, cacheRec_, bool)
    ZENT_XML_GET_TEXT(getCacheRecAsString, cacheRec_)

    static std::span<AttributeRow<RecordingModeElement> const> attributeTable();

private:
    RecordingModeTypeType type_;
    BooleanType cacheRec_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
