// The root of INDEX.XML: the disc's 16-byte Midun id, the clip table and the
// edit-list table. A tree always carries, and writes, the newest namespace.
#pragma once

#include "ZentSDK/XML/IndexFileComponents/IndexFileConstants.h"
#include "ZentSDK/XML/IndexFileComponents/TableElements.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::NS_INDEX {

class IndexFileElement : public GenericXMLElement {
public:
    IndexFileElement();
    ~IndexFileElement() override;
    // New empty tables in place of any there are.
    void createChildElements() override;
    // Declares the namespace as "xmlns", or "xmlns:" + prefix when the names
    // carry a prefix, then "midunId" and the tables present. The `uri`
    // argument is not used: every element below gets the root's namespace.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    virtual std::wstring const& getXmlns() const { return xmlns_; }
    virtual std::wstring const& getAbbreviatedXmlns() const { return abbreviatedXmlns_; }

    ZENT_XML_IS_EMPTY(isMidunIdEmpty, midunId_)
    ZENT_XML_CLEAR(clearMidunId, midunId_)
    ZENT_XML_SET_COPY(setMidunId, midunId_, HexBinaryType<16>)
    ZENT_XML_SET_TEXT(setMidunId, midunId_)
    ZENT_XML_SET_BYTES(setMidunId, midunId_)
    ZENT_XML_SET_VECTOR(setMidunId, midunId_)
    ZENT_XML_GET_OBJECT(getMidunId, midunId_, HexBinaryType<16>)
    ZENT_XML_GET_TEXT(getMidunIdAsString, midunId_)
    ZENT_XML_GET_VECTOR(getMidunIdAsVector, midunId_)

    ZENT_XML_CHILD_FAMILY(has, ClipTable, ClipTableElement, clipTable_)
    ZENT_XML_CHILD_FAMILY(has, EditlistTable, EditlistTableElement, editlistTable_)
    ZENT_INDEX_PEEK_CHILD(ClipTable, ClipTableElement, clipTable_)
    ZENT_INDEX_PEEK_CHILD(EditlistTable, EditlistTableElement, editlistTable_)

private:
    std::wstring xmlns_ = XMLNS_1_30;
    std::wstring abbreviatedXmlns_ = XMLNS_ABBREV;
    HexBinaryType<16> midunId_;
    std::shared_ptr<ClipTableElement> clipTable_;
    std::shared_ptr<EditlistTableElement> editlistTable_;
};

} // namespace ZENTCORE::GDXML::NS_INDEX
