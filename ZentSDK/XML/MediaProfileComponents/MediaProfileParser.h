// The reader of the media profile (MEDIAPRO.XML). It builds the element
// tree as the events arrive and holds the document to its rules; every
// breach ends the reading with the media profile's code (-2014) and a
// message naming the rule, a value that its type refuses with the type's
// message.
//
// Elements are known by their local name, whatever their namespace; any
// other element is passed over (the elements inside it are judged as if it
// were not there) and character data is not kept. Each known element stands
// in its own place only:
//   MediaProfile                 the root: "xmlns" must be the document's
//       namespace, "version" "1.00" or "1.10"; one of the two and "createdAt"
//       are required, other attributes ignored; Properties required;
//   Properties, Contents         in MediaProfile, without attributes;
//       Properties needs System, Contents a Material;
//   System, Attached, Metadata   in Properties;
//   Material                     in Contents;
//   Component, Proxy, RelevantInfo  in Material;
// with the attributes each takes ("unknown attribute: " for others) and
// those it requires. Namespace declarations are no attributes.
//
// A Metadata keeps its "type". A DiscMeta element directly inside it is read
// by the disc metadata rules (failing with this document's code) and held
// under the prefix of its name; everything else inside a Metadata is passed
// over, known names included.
#pragma once

#include "ZentSDK/XML/DiscMetaComponents/DiscMetaParser.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileElement.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <array>
#include <istream>
#include <memory>
#include <optional>
#include <string>

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

class MediaProfileParser : public DocumentParser<MediaProfileElement> {
public:
    explicit MediaProfileParser(xercesc::SAX2XMLReader* parent);
    ~MediaProfileParser() override;

    // The tree of the document `in` holds, never empty; SDKException -2014
    // when the document is refused.
    static std::shared_ptr<MediaProfileElement> exec(std::istream& in);

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;
    void characters(XMLCh const* chars, XMLSize_t length) override;

    // The kinds of element, in the order of the document.
    enum Kind {
        MediaProfile,
        Properties,
        System,
        Attached,
        Metadata,
        Contents,
        Material,
        Component,
        Proxy,
        RelevantInfo,
        KindCount
    };

    // Exactly these are open: MediaProfile; MediaProfile and Properties;
    // MediaProfile and Contents; MediaProfile, Contents and Material.
    bool IsMediaProfile() const;
    bool IsProperties() const;
    bool IsContents() const;
    bool IsMaterial() const;
    // Any element is open.
    bool getChildElementFlags() const;

private:
    struct Handlers;
    static Handlers const* handlersOf(std::wstring const& name);

    void startMediaProfileElement(xercesc::Attributes const& attributes);
    void startPropertiesElement(xercesc::Attributes const& attributes);
    void startSystemElement(xercesc::Attributes const& attributes);
    void startAttachedElement(xercesc::Attributes const& attributes);
    void startMetadataElement(xercesc::Attributes const& attributes);
    void startContentsElement(xercesc::Attributes const& attributes);
    void startMaterialElement(xercesc::Attributes const& attributes);
    void startComponentElement(xercesc::Attributes const& attributes);
    void startProxyElement(xercesc::Attributes const& attributes);
    void startRelevantInfoElement(xercesc::Attributes const& attributes);
    void endMediaProfileElement();
    void endPropertiesElement();
    void endMetadataElement();
    void endContentsElement();

    // The events inside an open Metadata.
    void startInsideMetadata(XMLCh const* localname, XMLCh const* qname, xercesc::Attributes const& attributes);
    void endInsideMetadata(XMLCh const* localname);
    bool readingDiscMeta() const;

    // The parent, nesting and illegal-parent checks of a child, then its flag.
    void open(Kind kind);
    // Exactly the kinds in `kinds` are open.
    bool openAre(std::initializer_list<Kind> kinds) const;
    void check(unsigned long line, bool condition, std::string const& message) const;

    // What the root's attributes showed of the format: 0 nothing, 1 version
    // "1.00", 2 version "1.10" or the document's namespace.
    int formatLevel_ = 0;
    std::array<bool, KindCount> open_{};
    // The element of each kind started last (the root is `root_`).
    std::shared_ptr<PropertiesElement> properties_;
    std::shared_ptr<SystemElement> system_;
    std::shared_ptr<AttachedElement> attached_;
    std::shared_ptr<MetadataElement> metadata_;
    std::shared_ptr<ContentsElement> contents_;
    std::shared_ptr<MaterialElement> material_;
    std::shared_ptr<ComponentElement> component_;
    std::shared_ptr<ProxyElement> proxy_;
    std::shared_ptr<RelevantInfoElement> relevantInfo_;
    // Inside the open Metadata: how many elements are open in it, and the
    // reading of its DiscMeta with the prefix it is held under.
    unsigned long metadataDepth_ = 0;
    std::optional<NS_DISCMETA::DiscMetaReading> discMeta_;
    std::wstring discMetaPrefix_;
};

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
