/*
 * Writes the change tables and their entries as XML: a table writes its start tag, its entries in
 * list order and its end tag, while an entry is a single tag built from the rows of
 * GenericChangeElement::attributeTable(). The entry kinds share those rows and differ in the
 * element name and in the value and status objects their constructors hand to the base.
 * LtcChangeTableElement alone adds attributes to its table and filters its entries by kind.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/ChangeTableElements.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_NRTMETA {

GenericChangeElement::~GenericChangeElement() = default;

// The value and status objects belong to the derived kind, so their rows go through the virtual
// accessors instead of a member pointer. An entry with frame 0, no value and status "start" gets
// frameCount="0" and status="start" only.
std::span<AttributeRow<GenericChangeElement> const> GenericChangeElement::attributeTable()
{
    using Self = GenericChangeElement;
    static constexpr AttributeRow<Self> Table[] = {
        attribute<&Self::frameCount_>(FrameCountAttributeName, Written::Always),
        {ValueAttributeName, Written::WhenSet, [](Self const& e) { return e.isValueEmpty(); },
         [](Self const& e) { return e.getValueAsString(); },
         [](Self& e, std::wstring const& text) { e.setValue(text); }},
        {StatusAttributeName, Written::Always, [](Self const& e) { return e.isStatusEmpty(); },
         [](Self const& e) { return e.getStatusAsString(); },
         [](Self& e, std::wstring const& text) { e.setStatus(text); }},
    };
    return Table;
}

LtcChangeElement::LtcChangeElement() : HexChangeElement(LtcChangeElementName) {}

LtcChangeElement::~LtcChangeElement() = default;

// The types of value_ and status_ choose the parsers the base keeps: text given to setValue is
// parsed as UmidType, text given to setStatus as BodyUmidChangeStatusType.
BodyUmidBasicChangeElement::BodyUmidBasicChangeElement()
    : GenericChangeElement(BodyUmidBasicChangeElementName, value_, status_)
{
}

BodyUmidBasicChangeElement::~BodyUmidBasicChangeElement() = default;

BodyUmidWhenChangeElement::BodyUmidWhenChangeElement() : HexChangeElement(BodyUmidWhenChangeElementName) {}

BodyUmidWhenChangeElement::~BodyUmidWhenChangeElement() = default;

BodyUmidWhereChangeElement::BodyUmidWhereChangeElement() : HexChangeElement(BodyUmidWhereChangeElementName) {}

BodyUmidWhereChangeElement::~BodyUmidWhereChangeElement() = default;

BodyUmidWhoChangeElement::BodyUmidWhoChangeElement() : HexChangeElement(BodyUmidWhoChangeElementName) {}

BodyUmidWhoChangeElement::~BodyUmidWhoChangeElement() = default;

GenericChangeTableElement::GenericChangeTableElement(std::wstring name) : GenericXMLElement(std::move(name)) {}

GenericChangeTableElement::~GenericChangeTableElement() = default;

void GenericChangeTableElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix,
                                          wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    serializeChildren(changes_, handler, prefix, uri);
    endElement(true);
}

LtcChangeTableElement::LtcChangeTableElement() : GenericChangeTableElement(LtcChangeTableElementName) {}

LtcChangeTableElement::~LtcChangeTableElement() = default;

void LtcChangeTableElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    // Must precede startElement, because the attributes go out with the start tag; an unset tcFps
    // throws here.
    pushAttributes<LtcChangeTableElement>(*this, attributeTable());
    startElement(true);
    // The count includes entries of other kinds, for which getLtcChange gives an empty pointer
    // that is not written: with three entries, the second a BodyUmidWhenChange, the loop runs
    // three times and writes two.
    for (unsigned int index = 0; index < getNumberOfLtcChange(); ++index)
        serializeChild(getLtcChange(index), handler, prefix, uri);
    endElement(true);
}

std::span<AttributeRow<LtcChangeTableElement> const> LtcChangeTableElement::attributeTable()
{
    static constexpr AttributeRow<LtcChangeTableElement> Table[] = {
        attribute<&LtcChangeTableElement::tcFps_>(TcFpsAttributeName, Written::Always),
        attribute<&LtcChangeTableElement::halfStep_>(HalfStepAttributeName, Written::WhenSet),
    };
    return Table;
}

// The body UMID tables keep the inherited serialize, which does not check kinds: an entry of
// another kind added through push_backChange is written too, though the typed getter returns an
// empty pointer for it.
BodyUmidBasicChangeTableElement::BodyUmidBasicChangeTableElement()
    : GenericChangeTableElement(BodyUmidBasicChangeTableElementName)
{
}

BodyUmidBasicChangeTableElement::~BodyUmidBasicChangeTableElement() = default;

BodyUmidWhenChangeTableElement::BodyUmidWhenChangeTableElement()
    : GenericChangeTableElement(BodyUmidWhenChangeTableElementName)
{
}

BodyUmidWhenChangeTableElement::~BodyUmidWhenChangeTableElement() = default;

BodyUmidWhereChangeTableElement::BodyUmidWhereChangeTableElement()
    : GenericChangeTableElement(BodyUmidWhereChangeTableElementName)
{
}

BodyUmidWhereChangeTableElement::~BodyUmidWhereChangeTableElement() = default;

BodyUmidWhoChangeTableElement::BodyUmidWhoChangeTableElement()
    : GenericChangeTableElement(BodyUmidWhoChangeTableElementName)
{
}

BodyUmidWhoChangeTableElement::~BodyUmidWhoChangeTableElement() = default;

} // namespace ZENTCORE::GDXML::NS_NRTMETA
