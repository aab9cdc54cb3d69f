/*
 * Builds, writes and downgrades the root of the metadata document. Its children are shared
 * pointers, of which createChildElements fills four; serialize writes the namespace declarations
 * and the attribute first, then the children that are held. The namespace text in xmlns_ is the
 * shared state: serialize hands it to every child, setUri replaces it, and setVersion1_10 both
 * tests and changes it.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaElement.h"

namespace ZENTCORE::GDXML::NS_NRTMETA {

NonRealTimeMetaElement::NonRealTimeMetaElement() : GenericXMLElement(NonRealTimeMetaElementName) {}

NonRealTimeMetaElement::~NonRealTimeMetaElement() = default;

void NonRealTimeMetaElement::createChildElements()
{
    // Replaces a child that is already there, along with whatever was set in it.
    targetMaterial_ = std::make_shared<TargetMaterialElement>();
    targetMaterial_->createChildElements();
    duration_ = std::make_shared<DurationElement>();
    duration_->createChildElements();
    ltcChangeTable_ = std::make_shared<LtcChangeTableElement>();
    ltcChangeTable_->createChildElements();
    creationDate_ = std::make_shared<CreationDateElement>();
    creationDate_->createChildElements();
}

void NonRealTimeMetaElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const*)
{
    // A copy: beginSerialize gives the text back to setUri, which stores it.
    std::wstring const xmlns = xmlns_;
    beginSerialize(handler, prefix, xmlns.c_str());
    // With the prefix "n" this gives "xmlns:n"; a null prefix declares the default namespace.
    std::wstring const declaration =
        prefix == nullptr ? std::wstring(XmlnsAttributeName) : XmlnsAttributeName + (L":" + std::wstring(prefix));
    pushAttribute(declaration.c_str(), xmlns.c_str());
    // Under a prefix too: the maker's elements are always "vorn:..." and the
    // alias "lib:Alias", and a prefix left unbound makes the document
    // unreadable.
    pushAttribute(XmlnsVornAttributeName, xmlnsVorn_.c_str());
    pushAttribute(XmlnsLibAttributeName, xmlnsLib_.c_str());
    pushAttributes<NonRealTimeMetaElement>(*this, attributeTable());
    startElement(true);
    // Points into the local copy, so it stays valid for all the children even if xmlns_ is
    // assigned meanwhile.
    wchar_t const* const uri = xmlns.c_str();
    serializeChild(targetMaterial_, handler, prefix, uri);
    serializeChild(duration_, handler, prefix, uri);
    serializeChild(ltcChangeTable_, handler, prefix, uri);
    serializeChild(creationDate_, handler, prefix, uri);
    // The child element, which is separate from the lastUpdate_ attribute written above; setting
    // one does not set the other.
    serializeChild(lastUpdateElement_, handler, prefix, uri);
    serializeChild(typicalUbit_, handler, prefix, uri);
    serializeChild(keyFrame_, handler, prefix, uri);
    serializeChild(bodyUmidBasicChangeTable_, handler, prefix, uri);
    serializeChild(bodyUmidWhenChangeTable_, handler, prefix, uri);
    serializeChild(bodyUmidWhereChangeTable_, handler, prefix, uri);
    serializeChild(bodyUmidWhoChangeTable_, handler, prefix, uri);
    serializeChild(klvPacketTable_, handler, prefix, uri);
    serializeChild(videoFormat_, handler, prefix, uri);
    serializeChild(audioFormat_, handler, prefix, uri);
    serializeChild(subStream_, handler, prefix, uri);
    serializeChild(vornCamera_, handler, prefix, uri);
    serializeChild(device_, handler, prefix, uri);
    serializeChild(lens_, handler, prefix, uri);
    serializeChild(creator_, handler, prefix, uri);
    serializeChild(title_, handler, prefix, uri);
    serializeChild(description_, handler, prefix, uri);
    serializeChild(recordingMode_, handler, prefix, uri);
    serializeChild(vornGps_, handler, prefix, uri);
    endElement(true);
}

void NonRealTimeMetaElement::setUri(wchar_t const* uri)
{
    // The text must not be null, since a std::wstring cannot be assigned from a null pointer.
    xmlns_ = uri;
    GenericXMLElement::setUri(uri);
}

void NonRealTimeMetaElement::setVersion1_10()
{
    // A second call therefore changes nothing, and a root read as 1.10 keeps the children it came
    // with.
    if (xmlns_ == XMLNS1_10)
        return;
    xmlns_ = XMLNS1_10;
    xmlnsLib_ = XMLNS_LIB1_10;
    clearLens();
    clearRecordingMode();
    // A root can be without this table, so the pointer is tested before use.
    if (ltcChangeTable_)
        ltcChangeTable_->clearHalfStep();
}

std::span<AttributeRow<NonRealTimeMetaElement> const> NonRealTimeMetaElement::attributeTable()
{
    static constexpr AttributeRow<NonRealTimeMetaElement> Table[] = {
        attribute<&NonRealTimeMetaElement::lastUpdate_>(LastUpdateAttributeName, Written::Always),
    };
    return Table;
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
