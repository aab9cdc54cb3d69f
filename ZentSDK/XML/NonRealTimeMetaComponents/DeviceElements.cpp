/*
 * Writes the recording device, its parts, its lens and the recording mode as XML attributes taken
 * from static row tables. Device has a serialize of its own because it holds child Elements; the
 * others are single tags written by AttributesOnlyElement. Every row here is an "always" row, so
 * each attribute must be set before serialize is called.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/DeviceElements.h"

#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaNames.h"

namespace ZENTCORE::GDXML::NS_NRTMETA {

ElementElement::ElementElement() : AttributesOnlyElement(ElementElementName) {}

ElementElement::~ElementElement() = default;

std::span<AttributeRow<ElementElement> const> ElementElement::attributeTable()
{
    static constexpr AttributeRow<ElementElement> Table[] = {
        attribute<&ElementElement::hardware_>(HardwareAttributeName, Written::Always),
        attribute<&ElementElement::software_>(SoftwareAttributeName, Written::Always),
    };
    return Table;
}

DeviceElement::DeviceElement() : GenericXMLElement(DeviceElementName) {}

DeviceElement::~DeviceElement() = default;

void DeviceElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    // Reads all three texts before the start tag is written, so a Device with manufacturer and
    // modelName set but no serialNo throws here and leaves no open tag behind.
    pushAttributes<DeviceElement>(*this, attributeTable());
    startElement(true);
    // An Element with an unset hardware or software throws from here, after startElement and
    // before endElement.
    serializeChildren(elements_, handler, prefix, uri);
    endElement(true);
}

std::span<AttributeRow<DeviceElement> const> DeviceElement::attributeTable()
{
    static constexpr AttributeRow<DeviceElement> Table[] = {
        attribute<&DeviceElement::manufacturer_>(ManufacturerAttributeName, Written::Always),
        attribute<&DeviceElement::modelName_>(ModelNameAttributeName, Written::Always),
        attribute<&DeviceElement::serialNo_>(SerialNoAttributeName, Written::Always),
    };
    return Table;
}

LensElement::LensElement() : AttributesOnlyElement(LensElementName) {}

LensElement::~LensElement() = default;

std::span<AttributeRow<LensElement> const> LensElement::attributeTable()
{
    static constexpr AttributeRow<LensElement> Table[] = {
        attribute<&LensElement::modelName_>(ModelNameAttributeName, Written::Always),
    };
    return Table;
}

RecordingModeElement::RecordingModeElement() : AttributesOnlyElement(RecordingModeElementName) {}

RecordingModeElement::~RecordingModeElement() = default;

std::span<AttributeRow<RecordingModeElement> const> RecordingModeElement::attributeTable()
{
    // A cacheRec of false counts as set and is written as "false"; only an unset one stops the
    // writing.
    static constexpr AttributeRow<RecordingModeElement> Table[] = {
        attribute<&RecordingModeElement::type_>(TypeAttributeName, Written::Always),
        attribute<&RecordingModeElement::cacheRec_>(CacheRecAttributeName, Written::Always),
    };
    return Table;
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
