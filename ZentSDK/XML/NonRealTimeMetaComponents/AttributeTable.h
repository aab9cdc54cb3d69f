// An element's attributes as data: one row per attribute, in the order it
// is written, saying whether it is written always (so that an unset value
// stops the writing with "value is not set") or only when set, how to
// write it and how to set it from the text of a document. The element's
// serialize pushes the rows; a reader can set each attribute by its name;
// tests walk the rows. An element made of attributes alone derives from
// AttributesOnlyElement and has no serialize of its own.
//
// Most rows name a value member, from which the rest follows:
//     std::span<AttributeRow<DurationElement> const> DurationElement::attributeTable()
//     {
//         static constexpr AttributeRow<DurationElement> Table[] = {
//             attribute<&DurationElement::value_>(ValueAttributeName, Written::Always),
//         };
//         return Table;
//     }
// An attribute that is no value object (a flag, a byte list, a value seen
// through a pointer) spells its three functions out with the accessors.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/GenericXMLElement.h"

#include <span>
#include <string>

namespace ZENTCORE::GDXML::NS_NRTMETA {

enum class Written { Always, WhenSet };

template <class Element>
struct AttributeRow {
    wchar_t const* name;
    Written written;
    bool (*isEmpty)(Element const&);
    // The attribute's text; "value is not set" when it has none.
    std::wstring (*text)(Element const&);
    // Parses the text into the attribute; a refused text throws the value
    // type's XMLException and leaves the attribute as it was.
    void (*setText)(Element&, std::wstring const&);
};

template <class>
struct MemberPointer;

template <class Class, class Type>
struct MemberPointer<Type Class::*> {
    using Element = Class;
};

// The row of a value member (any value object of the document layer).
template <auto Member>
constexpr AttributeRow<typename MemberPointer<decltype(Member)>::Element> attribute(wchar_t const* name,
                                                                                   Written written)
{
    using Element = typename MemberPointer<decltype(Member)>::Element;
    return {name, written, [](Element const& element) { return (element.*Member).isEmpty(); },
            [](Element const& element) { return (element.*Member).toString(); },
            [](Element& element, std::wstring const& text) { Manipulators::setFromText(element.*Member, text); }};
}

// Pushes the rows in order: an "always" row whatever its state, any other
// only when it is set. The texts are made before the element's start tag, so
// an unset "always" value leaves the element unwritten.
template <class Element>
void pushAttributes(Element& element, std::span<AttributeRow<Element> const> table)
{
    for (AttributeRow<Element> const& row : table)
        if (row.written == Written::Always || !row.isEmpty(element))
            element.pushAttribute(row.name, row.text(element).c_str());
}

// The base of an element that is nothing but its attributes, written as one
// empty-element tag: Derived gives its table as a static attributeTable().
// With a FixedPrefix the element is written under that prefix whatever
// prefix its document is written with.
template <class Derived, wchar_t const* FixedPrefix = nullptr>
class AttributesOnlyElement : public GenericXMLElement {
public:
    using GenericXMLElement::GenericXMLElement;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override
    {
        beginSerialize(handler, FixedPrefix != nullptr ? FixedPrefix : prefix, uri);
        pushAttributes<Derived>(static_cast<Derived&>(*this), Derived::attributeTable());
        emptyElement(true);
    }
};

// The row of that name, or null.
template <class Element>
AttributeRow<Element> const* findAttribute(std::span<AttributeRow<Element> const> table, std::wstring const& name)
{
    for (AttributeRow<Element> const& row : table)
        if (name == row.name)
            return &row;
    return nullptr;
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
