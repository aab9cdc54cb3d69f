/*
 * Makes the index root's two tables on request and writes the root with its id and tables as XML.
 * The constructor makes no tables, so a caller who wants an empty tree calls createChildElements
 * first. In serialize the attributes go between beginSerialize and startElement, and the children
 * before endElement.
 */
#include "ZentSDK/XML/IndexFileComponents/IndexFileElement.h"

namespace ZENTCORE::GDXML::NS_INDEX {

IndexFileElement::IndexFileElement() : GenericXMLElement(IndexFileElementName) {}

IndexFileElement::~IndexFileElement() = default;

void IndexFileElement::createChildElements()
{
    clipTable_ = std::make_shared<ClipTableElement>();
    clipTable_->createChildElements();
    editlistTable_ = std::make_shared<EditlistTableElement>();
    editlistTable_->createChildElements();
}

void IndexFileElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const*)
{
    beginSerialize(handler, prefix, xmlns_.c_str());
    // An empty prefix writes unprefixed names: "xmlns:" alone would declare nothing.
    bool const prefixed = prefix != nullptr && *prefix != L'\0';
    // With the prefix L"m" the attribute is named "xmlns:m"; with null or L"" it is plain "xmlns".
    std::wstring const declaration =
        prefixed ? XmlnsAttributeName + std::wstring(L":") + prefix : std::wstring(XmlnsAttributeName);
    pushAttribute(declaration.c_str(), xmlns_.c_str());
    pushRequiredAttribute(MidunIdAttributeName, midunId_);
    startElement(true);
    serializeChild(clipTable_, handler, prefix, xmlns_.c_str());
    serializeChild(editlistTable_, handler, prefix, xmlns_.c_str());
    endElement(true);
}

} // namespace ZENTCORE::GDXML::NS_INDEX
