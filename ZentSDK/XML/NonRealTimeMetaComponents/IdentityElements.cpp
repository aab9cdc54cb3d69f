/*
 * Ties each identity or date element to its tag name and to a table of its attributes. The
 * constructors hand the name to the base class, while attributeTable pairs an attribute name with
 * the private field behind it and with the rule for writing it. The tables are constant and shared
 * by all objects of a class, so what differs between two elements of a class is their fields, and
 * for the date elements the name too.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/IdentityElements.h"

#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaNames.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_NRTMETA {

TargetMaterialElement::TargetMaterialElement() : AttributesOnlyElement(TargetMaterialElementName) {}

TargetMaterialElement::~TargetMaterialElement() = default;

std::span<AttributeRow<TargetMaterialElement> const> TargetMaterialElement::attributeTable()
{
    // Static because the returned span only points at the rows; a plain local array would be gone
    // once the function returns. The function is a member so that it may name the private fields.
    static constexpr AttributeRow<TargetMaterialElement> Table[] = {
        attribute<&TargetMaterialElement::umidRef_>(UmidRefAttributeName, Written::Always),
        attribute<&TargetMaterialElement::status_>(StatusAttributeName, Written::WhenSet),
    };
    return Table;
}

DurationElement::DurationElement() : AttributesOnlyElement(DurationElementName) {}

DurationElement::~DurationElement() = default;

std::span<AttributeRow<DurationElement> const> DurationElement::attributeTable()
{
    static constexpr AttributeRow<DurationElement> Table[] = {
        attribute<&DurationElement::value_>(ValueAttributeName, Written::Always),
    };
    return Table;
}

// The name is a parameter because the creation and update dates share this class and differ only
// in their tag.
GenericDateTimeElement::GenericDateTimeElement(std::wstring name) : AttributesOnlyElement(std::move(name)) {}

GenericDateTimeElement::~GenericDateTimeElement() = default;

std::span<AttributeRow<GenericDateTimeElement> const> GenericDateTimeElement::attributeTable()
{
    // One table serves both derived date classes, so a row added here appears in CreationDate and
    // LastUpdate alike.
    static constexpr AttributeRow<GenericDateTimeElement> Table[] = {
        attribute<&GenericDateTimeElement::value_>(ValueAttributeName, Written::Always),
    };
    return Table;
}

CreationDateElement::CreationDateElement() : GenericDateTimeElement(CreationDateElementName) {}

CreationDateElement::~CreationDateElement() = default;

LastUpdateElement::LastUpdateElement() : GenericDateTimeElement(LastUpdateElementName) {}

LastUpdateElement::~LastUpdateElement() = default;

TypicalUbitElement::TypicalUbitElement() : AttributesOnlyElement(TypicalUbitElementName) {}

TypicalUbitElement::~TypicalUbitElement() = default;

std::span<AttributeRow<TypicalUbitElement> const> TypicalUbitElement::attributeTable()
{
    static constexpr AttributeRow<TypicalUbitElement> Table[] = {
        attribute<&TypicalUbitElement::value_>(ValueAttributeName, Written::Always),
    };
    return Table;
}

KeyFrameElement::KeyFrameElement() : AttributesOnlyElement(KeyFrameElementName) {}

KeyFrameElement::~KeyFrameElement() = default;

std::span<AttributeRow<KeyFrameElement> const> KeyFrameElement::attributeTable()
{
    static constexpr AttributeRow<KeyFrameElement> Table[] = {
        attribute<&KeyFrameElement::frameCount_>(FrameCountAttributeName, Written::Always),
    };
    return Table;
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
