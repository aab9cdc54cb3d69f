// The reader of clip information and take information documents. It builds
// the element tree and holds the document to the rules of its kind: which
// element may stand in which, that none nests in itself, which attributes
// each accepts and which it needs. Every breach ends the reading with the
// SMI code (-2013) and a message naming the rule; edit lists are refused.
//
// Elements are known by their local name, whatever their namespace; any
// other element is passed over (the elements inside it are read as if it
// were not there) and character data is ignored.
#pragma once

#include "ZentSDK/XML/SMIComponents/SMIElements.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <istream>
#include <memory>
#include <string>

namespace ZENTCORE::GDXML::NS_SMI {

class SMIParser : public DocumentParser<NS_GD_EDL::SmilElement> {
public:
    explicit SMIParser(xercesc::SAX2XMLReader* parent);
    ~SMIParser() override;

    // The root of the document read from `in`, with its whole tree.
    static std::shared_ptr<NS_GD_EDL::SmilElement> exec(std::istream& in);

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;
    void characters(XMLCh const* chars, XMLSize_t length) override;

    // The root exists and is a clip information document.
    bool isClip() const;

private:
    // The start and end handlers of an element, by its local name; null
    // for an element of no SMIL document.
    struct Handlers;
    static Handlers const* handlersOf(std::wstring const& name);

    void startSmilElement(xercesc::Attributes const& attributes);
    void startHeadElement(xercesc::Attributes const& attributes);
    void startMetadataElement(xercesc::Attributes const& attributes);
    void startRefElement(xercesc::Attributes const& attributes);
    void startBodyElement(xercesc::Attributes const& attributes);
    void startParElement(xercesc::Attributes const& attributes);
    void startVideoElement(xercesc::Attributes const& attributes);
    void startAudioElement(xercesc::Attributes const& attributes);
    void startMetastreamElement(xercesc::Attributes const& attributes);
    void endSmilElement();
    void endHeadElement();
    void endMetadataElement();
    void endRefElement();
    void endBodyElement();
    void endParElement();
    void endVideoElement();
    void endAudioElement();
    void endMetastreamElement();

    bool inSmil_ = false;
    bool inHead_ = false;
    bool inMetadata_ = false;
    bool inRef_ = false;
    bool inBody_ = false;
    bool inPar_ = false;
    bool inVideo_ = false;
    bool inAudio_ = false;
    bool inMetastream_ = false;
    // The element of each kind started last (the root is `root_`); never
    // reset during a reading.
    std::shared_ptr<NS_GD_EDL::HeadElement> currentHead_;
    std::shared_ptr<NS_GD_EDL::MetadataElement> currentMetadata_;
    std::shared_ptr<NS_GD_EDL::RefElement> currentRef_;
    std::shared_ptr<NS_GD_EDL::BodyElement> currentBody_;
    std::shared_ptr<NS_GD_EDL::ParElement> currentPar_;
    std::shared_ptr<NS_GD_EDL::VideoElement> currentVideo_;
    std::shared_ptr<NS_GD_EDL::AudioElement> currentAudio_;
    std::shared_ptr<NS_GD_EDL::MetastreamElement> currentMetastream_;
};

} // namespace ZENTCORE::GDXML::NS_SMI
