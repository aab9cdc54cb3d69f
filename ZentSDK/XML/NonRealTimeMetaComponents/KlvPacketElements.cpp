/*
 * Converts the length-and-value bytes of a KLV packet to and from hexadecimal text, and writes the
 * packet table as XML. Text read for lengthValue goes through the attribute row to setLengthValue,
 * which checks and joins the digits; writing takes the way back through getLengthValueAsString.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/KlvPacketElements.h"

#include "ZentSDK/XML/HexCharUtil.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaNames.h"
#include "ZentSDK/XML/XMLException.h"

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace {

unsigned char digitOf(wchar_t c)
{
    // Taking any other character as 0 would put bytes nobody wrote into the
    // clip's MXF files.
    if (!isxdigit_private(c))
        throw XMLException(__FILE__, __LINE__, "hexBinary, invalid character");
    return static_cast<unsigned char>(hexwc2uint(c));
}

} // namespace

KlvPacketElement::KlvPacketElement() : AttributesOnlyElement(KlvPacketElementName) {}

KlvPacketElement::~KlvPacketElement() = default;

void KlvPacketElement::setLengthValue(std::wstring const& text)
{
    // Built aside, so that a throw from digitOf halfway leaves lengthValue_ untouched.
    std::vector<unsigned char> bytes;
    bytes.reserve((text.size() + 1) / 2);
    std::size_t at = 0;
    // Taking the odd digit alone leaves an even number, so text[at + 1] below stays in range.
    if (text.size() % 2 != 0)
        bytes.push_back(digitOf(text[at++]));
    // For "BC" this is 11 * 16 + 12 = 188, or 0xBC; the highest pair gives 255, which still fits a
    // byte.
    for (; at < text.size(); at += 2)
        bytes.push_back(static_cast<unsigned char>(digitOf(text[at]) * 16 + digitOf(text[at + 1])));
    lengthValue_ = std::move(bytes);
}

std::wstring KlvPacketElement::getLengthValueAsString() const
{
    return hexText(lengthValue_.data(), lengthValue_.size());
}

std::span<AttributeRow<KlvPacketElement> const> KlvPacketElement::attributeTable()
{
    using Self = KlvPacketElement;
    // The lengthValue row is written by hand because its field is a plain byte vector, without the
    // text and emptiness functions of the data types.
    static constexpr AttributeRow<Self> Table[] = {
        attribute<&Self::key_>(KeyAttributeName, Written::WhenSet),
        attribute<&Self::frameCount_>(FrameCountAttributeName, Written::Always),
        {LengthValueAttributeName, Written::WhenSet, [](Self const& e) { return e.isLengthValueEmpty(); },
         [](Self const& e) { return e.getLengthValueAsString(); },
         [](Self& e, std::wstring const& text) { e.setLengthValue(text); }},
        attribute<&Self::status_>(StatusAttributeName, Written::Always),
    };
    return Table;
}

KlvPacketTableElement::KlvPacketTableElement() : GenericXMLElement(KlvPacketTableElementName) {}

KlvPacketTableElement::~KlvPacketTableElement() = default;

void KlvPacketTableElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    serializeChildren(packets_, handler, prefix, uri);
    endElement(true);
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
