// The reader of the disc metadata document.
//
// DiscMetaReading holds the document's rules: fed the events of a DiscMeta
// element and of everything inside it, it builds the tree and checks it as
// it goes. Elements are matched by local name in any namespace; elements of
// other names are skipped. Children of DiscMeta may come in any order and a
// second single child replaces the first:
//   DiscMeta          "xmlns" must name the document's namespace (with or
//                     without version) and "xmlns:lib" the library's; other
//                     attributes are ignored; MidunIdRef and InitializedDate
//                     are required;
//   MidunIdRef, InitializedDate, MainTitle, SubTitle, DiscKeyFrame,
//   UserSpecificDate, UserDiscId, Description
//                     directly under DiscMeta, with their attributes, all
//                     required, and no others;
//   Alias             in a title, with an optional "xml:lang" and required
//                     text; Alias and Description text may come in any
//                     number of pieces.
// Namespace declarations on any element are not attributes. A failure is
// SDKException with the code of the document being read and the message of
// the check; a value that its type refuses fails with the type's message.
//
// DiscMetaParser feeds it a whole DISCMETA.XML (code -2002). A reader of a
// document that embeds a DiscMeta element feeds its own DiscMetaReading,
// made with its own document kind, from that element's start tag until
// isComplete().
#pragma once

#include "ZentSDK/XML/DiscMetaComponents/DiscMetaElement.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <array>
#include <istream>
#include <memory>

namespace ZENTCORE::GDXML::NS_DISCMETA {

class DiscMetaReading {
public:
    explicit DiscMetaReading(DocumentKind const& kind);

    // The content events, by local name.
    void startElement(XMLCh const* localname, xercesc::Attributes const& attributes);
    void endElement(XMLCh const* localname);
    void characters(XMLCh const* chars, XMLSize_t length);

    // The root made at the DiscMeta start tag; empty before it.
    std::shared_ptr<DiscMetaElement> const& getRoot() const { return root_; }
    // True once the DiscMeta end tag has passed its checks.
    bool isComplete() const { return complete_; }

    // The kinds of element, in the order of the document.
    enum Kind {
        DiscMeta,
        MidunIdRef,
        InitializedDate,
        MainTitle,
        SubTitle,
        Alias,
        DiscKeyFrame,
        UserSpecificDate,
        UserDiscId,
        Description,
        KindCount
    };

private:
    void startDiscMeta(xercesc::Attributes const& attributes);
    void startMidunIdRef(xercesc::Attributes const& attributes);
    void startInitializedDate(xercesc::Attributes const& attributes);
    void startMainTitle(xercesc::Attributes const& attributes);
    void startSubTitle(xercesc::Attributes const& attributes);
    void startAlias(xercesc::Attributes const& attributes);
    void startDiscKeyFrame(xercesc::Attributes const& attributes);
    void startUserSpecificDate(xercesc::Attributes const& attributes);
    void startUserDiscId(xercesc::Attributes const& attributes);
    void startDescription(xercesc::Attributes const& attributes);
    void endDiscMeta();
    void endAlias();
    void endDescription();

    // The parent, nesting and illegal-parent checks of a child, then its flag.
    void open(Kind kind);
    void check(unsigned long line, bool condition, std::string const& message) const;

    DocumentKind const kind_;
    std::array<bool, KindCount> open_{};
    bool complete_ = false;
    std::shared_ptr<DiscMetaElement> root_;
    std::shared_ptr<MainTitleElement> mainTitle_;
    std::shared_ptr<SubTitleElement> subTitle_;
    std::shared_ptr<AliasElement> alias_;
    std::shared_ptr<DescriptionElement> description_;
    // The text of the open Alias or Description, converted once at its end.
    xercesc_x::xstring text_;
    bool textArrived_ = false;
};

class DiscMetaParser : public DocumentParser<DiscMetaElement> {
public:
    explicit DiscMetaParser(xercesc::SAX2XMLReader* parent);
    ~DiscMetaParser() override;

    // The tree of the document `in` holds, never empty; SDKException -2002
    // when the document is refused.
    static std::shared_ptr<DiscMetaElement> exec(std::istream& in);

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;
    void characters(XMLCh const* chars, XMLSize_t length) override;

private:
    DiscMetaReading reading_;
};

} // namespace ZENTCORE::GDXML::NS_DISCMETA
