// The root of the alias list document: the volume's 16-byte id reference
// and the two tables, clips and edit lists.
//
//   <aliasList xmlns="urn:schemas-glimmerDisc:aliasList:ver.1.00" midunIdRef="...32 digits...">
//     <clipTable> <alias clipId="C0001" umid="...64 digits..." value="..."/> ... </clipTable>
//     <editlistTable> <alias editlistId="E0001" .../> ... </editlistTable>
//   </aliasList>
#pragma once

#include "ZentSDK/XML/AliasListComponents/GenericTableElement.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/HexBinaryType.h"

namespace ZENTCORE::GDXML::NS_ALIAS {

class AliasListElement : public GenericXMLElement {
public:
    AliasListElement();
    ~AliasListElement() override;

    // Two new, empty tables in place of any held.
    void createChildElements() override;
    // Writes its own namespace ("xmlns", or "xmlns:" and the prefix) and the
    // id reference, which is required; then the tables it holds, clips first.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    virtual std::wstring const& getXmlns() const;
    virtual std::wstring const& getAbbreviatedXmlns() const;

    ZENT_XML_IS_EMPTY(isMidunIdRefEmpty, midunIdRef_)
    // Zeroes the bytes and drops the set mark.
    ZENT_XML_CLEAR(clearMidunIdRef, midunIdRef_)
    ZENT_XML_SET_TEXT(setMidunIdRef, midunIdRef_)
    ZENT_XML_SET_BYTES(setMidunIdRef, midunIdRef_)
    ZENT_XML_SET_VECTOR(setMidunIdRef, midunIdRef_)
    ZENT_XML_SET_COPY(setMidunIdRef, midunIdRef_, HexBinaryType<16>)
    ZENT_XML_GET_OBJECT(getMidunIdRef, midunIdRef_, HexBinaryType<16>)
    ZENT_XML_GET_TEXT(getMidunIdRefAsString, midunIdRef_)
    ZENT_XML_GET_VECTOR(getMidunIdRefAsVector, midunIdRef_)

    ZENT_XML_CHILD_FAMILY(has, ClipTable, ClipTableElement, clipTable_)
    ZENT_XML_CHILD_FAMILY(has, EditlistTable, EditlistTableElement, editlistTable_)

private:
    std::wstring xmlns_;
    std::wstring abbreviatedXmlns_;
    HexBinaryType<16> midunIdRef_;
    std::shared_ptr<ClipTableElement> clipTable_;
    std::shared_ptr<EditlistTableElement> editlistTable_;
};

} // namespace ZENTCORE::GDXML::NS_ALIAS
