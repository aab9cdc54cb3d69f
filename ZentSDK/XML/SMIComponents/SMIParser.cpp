#include "ZentSDK/XML/SMIComponents/SMIParser.h"

#include <string>

namespace ZENTCORE::GDXML::NS_SMI {

using namespace NS_GD_EDL;
using xercesc_x::x2w;

namespace {

constexpr std::int32_t Code = SmiDocument.code;

// An attribute setter from the element's set...FromString.
template <auto setter, class Element>
void fromText(Element& element, std::wstring const& text)
{
    (element.*setter)(text);
}

AttributeSetter<RefElement> const ClipInfoRefAttributes[] = {
    {L"src", fromText<&RefElement::setSrcFromString>},
    {L"type", fromText<&RefElement::setTypeFromString>},
};

AttributeSetter<RefElement> const TakeInfoRefAttributes[] = {
    {L"src", fromText<&RefElement::setSrcFromString>},
    {L"begin", fromText<&RefElement::setBeginFromString>},
    {L"clipBegin", fromText<&RefElement::setClipBeginFromString>},
    {L"clipEnd", fromText<&RefElement::setClipEndFromString>},
};

AttributeSetter<VideoElement> const VideoAttributes[] = {
    {L"src", fromText<&VideoElement::setSrcFromString>},
    {L"type", fromText<&VideoElement::setTypeFromString>},
    {L"clipBegin", fromText<&VideoElement::setClipBeginFromString>},
    {L"clipEnd", fromText<&VideoElement::setClipEndFromString>},
};

AttributeSetter<AudioElement> const AudioAttributes[] = {
    {L"src", fromText<&AudioElement::setSrcFromString>},
    {L"type", fromText<&AudioElement::setTypeFromString>},
    {L"systemComponent", fromText<&AudioElement::setSystemComponentFromString>},
    {L"clipBegin", fromText<&AudioElement::setClipBeginFromString>},
    {L"clipEnd", fromText<&AudioElement::setClipEndFromString>},
    {L"trackDst", fromText<&AudioElement::setTrackDstFromString>},
};

AttributeSetter<MetastreamElement> const MetastreamAttributes[] = {
    {L"src", fromText<&MetastreamElement::setSrcFromString>},
    {L"type", fromText<&MetastreamElement::setTypeFromString>},
    {L"systemComponent", fromText<&MetastreamElement::setSystemComponentFromString>},
    {L"clipBegin", fromText<&MetastreamElement::setClipBeginFromString>},
    {L"clipEnd", fromText<&MetastreamElement::setClipEndFromString>},
};

// Head, metadata, body and par carry no attributes. Namespace declarations
// are not attributes of the document: Xerces has checked them already.
bool hasAttributes(xercesc::Attributes const& attributes)
{
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
        if (!isNamespaceDeclaration(attributes.getQName(i)))
            return true;
    return false;
}

} // namespace

struct SMIParser::Handlers {
    wchar_t const* name;
    void (SMIParser::*start)(xercesc::Attributes const&);
    void (SMIParser::*end)();
};

SMIParser::SMIParser(xercesc::SAX2XMLReader* parent) : DocumentParser(parent) {}

SMIParser::~SMIParser() = default;

std::shared_ptr<SmilElement> SMIParser::exec(std::istream& in)
{
    return readDocument<SMIParser>(in, SmiDocument);
}

bool SMIParser::isClip() const
{
    return root_ && root_->getDocumentKind() == ClipInfo;
}

void SMIParser::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                             xercesc::Attributes const& attributes)
{
    if (Handlers const* handlers = handlersOf(x2w(localname)))
        (this->*handlers->start)(attributes);
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void SMIParser::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    if (Handlers const* handlers = handlersOf(x2w(localname)))
        (this->*handlers->end)();
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

void SMIParser::characters(XMLCh const* chars, XMLSize_t length)
{
    SAX2XMLFilterImpl::characters(chars, length);
}

// The root's attributes go by qualified name: "xmlns" (a declaration with a
// prefix is no namespace of the document) and "umid"; others are ignored.
void SMIParser::startSmilElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, !inSmil_, Code, "nested Smil element");
    inSmil_ = true;
    root_ = std::make_shared<SmilElement>();
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        std::wstring const name = x2w(attributes.getQName(i));
        if (name == L"xmlns") {
            root_->setXmlns(x2w(attributes.getValue(i)));
            assertionCheck(__FILE__, __LINE__, root_->getDocumentKind() != EditList, Code,
                           L"unknown xmlns attribute: " + name);
        } else if (name == L"umid") {
            root_->setUmidFromString(x2w(attributes.getValue(i)));
        }
    }
    assertionCheck(__FILE__, __LINE__, root_->getDocumentKind() != EditList, Code, "no xmlns attribute value");
    assertionCheck(__FILE__, __LINE__, !root_->isUmidEmpty(), Code, "Umid attribute insufficient in Smil element");
}

void SMIParser::startHeadElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, inSmil_, Code, "Head element is not a child of Smil");
    assertionCheck(__FILE__, __LINE__, !inHead_, Code, "nested Head element");
    inHead_ = true;
    currentHead_ = std::make_shared<HeadElement>();
    assertionCheck(__FILE__, __LINE__, !hasAttributes(attributes), Code, L"no attributes expected");
    root_->setHead(currentHead_);
}

void SMIParser::startMetadataElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, inHead_, Code, "Metadata element is not a child of Head");
    assertionCheck(__FILE__, __LINE__, !inMetadata_, Code, "nested Metadata element");
    inMetadata_ = true;
    currentMetadata_ = std::make_shared<MetadataElement>();
    assertionCheck(__FILE__, __LINE__, !hasAttributes(attributes), Code, L"no attributes expected");
    currentHead_->pushBackMetadata(currentMetadata_);
}

// A clip information document holds its refs in metadata, the others in the
// par; a ref before any root has no document kind to be read by.
void SMIParser::startRefElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, root_ != nullptr, Code, "illegal parent of Ref element");
    if (isClip()) {
        assertionCheck(__FILE__, __LINE__, inMetadata_, Code, "Ref element is not a child of Metadata");
        assertionCheck(__FILE__, __LINE__, !inRef_, Code, "nested Ref element");
        inRef_ = true;
        currentRef_ = std::make_shared<RefElement>();
        readAttributes(attributes, *currentRef_, ClipInfoRefAttributes, SmiDocument);
        assertionCheck(__FILE__, __LINE__, !currentRef_->isSrcEmpty(), Code,
                       "Src attribute insufficient in Ref element");
        assertionCheck(__FILE__, __LINE__, !currentRef_->isTypeEmpty(), Code,
                       "Type attribute insufficient in Ref element");
        currentMetadata_->pushBackRef(currentRef_);
    } else {
        assertionCheck(__FILE__, __LINE__, inPar_, Code, "Ref element is not a child of Par");
        assertionCheck(__FILE__, __LINE__, !inRef_, Code, "nested Ref element");
        inRef_ = true;
        currentRef_ = std::make_shared<RefElement>();
        readAttributes(attributes, *currentRef_, TakeInfoRefAttributes, SmiDocument);
        assertionCheck(__FILE__, __LINE__, !currentRef_->isSrcEmpty(), Code,
                       "Src attribute insufficient in Ref element");
        assertionCheck(__FILE__, __LINE__, !currentRef_->isBeginEmpty(), Code,
                       "Begin attribute insufficient in Ref element");
        assertionCheck(__FILE__, __LINE__, !currentRef_->isClipBeginEmpty(), Code,
                       "ClipBegin attribute insufficient in Ref element");
        currentPar_->pushBackRef(currentRef_);
    }
}

void SMIParser::startBodyElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, inSmil_, Code, "Body element is not a child of Smil");
    assertionCheck(__FILE__, __LINE__, !inBody_, Code, "nested Body element");
    inBody_ = true;
    currentBody_ = std::make_shared<BodyElement>();
    assertionCheck(__FILE__, __LINE__, !hasAttributes(attributes), Code, L"no attributes expected");
    root_->setBody(currentBody_);
}

void SMIParser::startParElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, inBody_, Code, "Par element is not a child of Body");
    assertionCheck(__FILE__, __LINE__, !inPar_, Code, "nested Par element");
    inPar_ = true;
    currentPar_ = std::make_shared<ParElement>();
    assertionCheck(__FILE__, __LINE__, !hasAttributes(attributes), Code, L"no attributes expected");
    currentBody_->setPar(currentPar_);
}

void SMIParser::startVideoElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, inPar_, Code, "Video element is not a child of Par");
    assertionCheck(__FILE__, __LINE__, !inVideo_, Code, "nested Video element");
    assertionCheck(__FILE__, __LINE__, isClip(), Code, "illegal parent of Video element");
    inVideo_ = true;
    currentVideo_ = std::make_shared<VideoElement>();
    readAttributes(attributes, *currentVideo_, VideoAttributes, SmiDocument);
    assertionCheck(__FILE__, __LINE__, !currentVideo_->isSrcEmpty(), Code,
                   "Src attribute insufficient in Video element");
    assertionCheck(__FILE__, __LINE__, !currentVideo_->isTypeEmpty(), Code,
                   "Type attribute insufficient in Video element");
    assertionCheck(__FILE__, __LINE__, !currentVideo_->isClipBeginEmpty(), Code,
                   "ClipBegin attribute insufficient in Video element");
    assertionCheck(__FILE__, __LINE__, !currentVideo_->isClipEndEmpty(), Code,
                   "ClipEnd attribute insufficient in Video element");
    currentPar_->pushBackVideo(currentVideo_);
}

void SMIParser::startAudioElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, inPar_, Code, "Audio element is not a child of Par");
    assertionCheck(__FILE__, __LINE__, !inAudio_, Code, "nested Audio element");
    assertionCheck(__FILE__, __LINE__, isClip(), Code, "illegal parent of Audio element");
    inAudio_ = true;
    currentAudio_ = std::make_shared<AudioElement>();
    readAttributes(attributes, *currentAudio_, AudioAttributes, SmiDocument);
    assertionCheck(__FILE__, __LINE__, !currentAudio_->isSrcEmpty(), Code,
                   "Src attribute insufficient in Audio element");
    assertionCheck(__FILE__, __LINE__, !currentAudio_->isTrackDstEmpty(), Code,
                   "TrackDst attribute insufficient in Audio element");
    currentPar_->pushBackAudio(currentAudio_);
}

void SMIParser::startMetastreamElement(xercesc::Attributes const& attributes)
{
    assertionCheck(__FILE__, __LINE__, inPar_, Code, "Metastream element is not a child of Par");
    assertionCheck(__FILE__, __LINE__, !inMetastream_, Code, "nested Metastream element");
    assertionCheck(__FILE__, __LINE__, isClip(), Code, "illegal parent of Metastream element");
    inMetastream_ = true;
    currentMetastream_ = std::make_shared<MetastreamElement>();
    readAttributes(attributes, *currentMetastream_, MetastreamAttributes, SmiDocument);
    assertionCheck(__FILE__, __LINE__, !currentMetastream_->isSrcEmpty(), Code,
                   "Src attribute insufficient in Metastream element");
    currentPar_->pushBackMetastream(currentMetastream_);
}

// The end checks look at the element that ends, not at whether one of the
// kind was started anywhere: a head or body given twice replaces the first,
// and an empty second one must not pass because the first was complete.
void SMIParser::endSmilElement()
{
    assertionCheck(__FILE__, __LINE__, root_->hasBody(), Code, "Body element non-existent");
    inSmil_ = false;
}

void SMIParser::endHeadElement()
{
    assertionCheck(__FILE__, __LINE__, currentHead_->getMetadataCount() != 0, Code, "Metadata element non-existent");
    inHead_ = false;
}

void SMIParser::endMetadataElement()
{
    assertionCheck(__FILE__, __LINE__, currentMetadata_->getRefCount() != 0, Code, "no <ref> in <metadata>");
    inMetadata_ = false;
}

void SMIParser::endRefElement()
{
    inRef_ = false;
}

void SMIParser::endBodyElement()
{
    assertionCheck(__FILE__, __LINE__, currentBody_->hasPar(), Code, "Par element non-existent");
    inBody_ = false;
}

void SMIParser::endParElement()
{
    if (isClip()) {
        assertionCheck(__FILE__, __LINE__, currentPar_->getVideoCount() != 0, Code, "no Video element in Par");
        assertionCheck(__FILE__, __LINE__, currentPar_->getAudioCount() != 0, Code, "no Audio element in Par");
        assertionCheck(__FILE__, __LINE__, currentPar_->getMetastreamCount() != 0, Code,
                       "no Metastream element in Par");
    } else {
        assertionCheck(__FILE__, __LINE__, currentPar_->getRefCount() != 0, Code, "no Ref element in Par");
    }
    inPar_ = false;
}

void SMIParser::endVideoElement()
{
    inVideo_ = false;
}

void SMIParser::endAudioElement()
{
    inAudio_ = false;
}

void SMIParser::endMetastreamElement()
{
    inMetastream_ = false;
}

SMIParser::Handlers const* SMIParser::handlersOf(std::wstring const& name)
{
    static Handlers const table[] = {
        {SmilElementName, &SMIParser::startSmilElement, &SMIParser::endSmilElement},
        {HeadElementName, &SMIParser::startHeadElement, &SMIParser::endHeadElement},
        {MetadataElementName, &SMIParser::startMetadataElement, &SMIParser::endMetadataElement},
        {RefElementName, &SMIParser::startRefElement, &SMIParser::endRefElement},
        {BodyElementName, &SMIParser::startBodyElement, &SMIParser::endBodyElement},
        {ParElementName, &SMIParser::startParElement, &SMIParser::endParElement},
        {VideoElementName, &SMIParser::startVideoElement, &SMIParser::endVideoElement},
        {AudioElementName, &SMIParser::startAudioElement, &SMIParser::endAudioElement},
        {MetastreamElementName, &SMIParser::startMetastreamElement, &SMIParser::endMetastreamElement},
    };
    for (Handlers const& handlers : table)
        if (name == handlers.name)
            return &handlers;
    return nullptr;
}

} // namespace ZENTCORE::GDXML::NS_SMI
