// The document object of one SMIL document: reads a clip information or take
// information document with SMIParser, writes any SMIL tree (edit lists
// included), and answers what its users ask of the two information kinds.
//
// A parse remembers what it found: a clip information document's video
// source and non-real-time metadata reference, a take information
// document's take UMIDs. The UMID table grows with every take information
// parse and is never emptied. A parse whose search fails after reading
// (a clip information document without head: "no Head element") keeps the
// new root all the same.
//
// Every failure is SDKException: "no root element" (-1) when a query has no
// document; "no Body element", "no Par element", "no Video element", "no
// Head element", "no Metadata element", "no Ref element" (-1); "no src in
// Video", "no src in Ref", "invalid src in Ref" (-2013); a value type's
// XMLException ("value is not set") as -1 with its file and line; the
// reader's failures unchanged (-2013).
#pragma once

#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/SMIComponents/SMIElements.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

class SMIManager : public GenericXMLManager<NS_GD_EDL::SmilElement> {
public:
    SMIManager();
    ~SMIManager() override;

    // Reads `in` into a new root, then searches it (see above).
    void parse(std::istream& in) override;
    // A null prefix writes names without prefix. A prefixed document keeps
    // "smil" bare and declares "xmlns:" + prefix, which SMIParser does not
    // take for the document's namespace: only unprefixed output reads back.
    void serialize(std::ostream& out, wchar_t const* prefix) override;
    // A new, empty edit list root: no UMID, no children.
    void createRoot() override;
    void createChildElements() override;
    // The root's namespace text itself, valid while the root lives.
    virtual std::wstring const& getXmlns() const;
    virtual bool getIsClip() const;

    std::wstring getUMIDAsString() const;
    UMID getUmidAsUmid() const;
    // The src of the par's first video, as written.
    std::wstring getVideoSrc() const;
    // The src of the last NonRealTimeMeta ref of the head's first metadata;
    // "" when it has none.
    std::wstring getNonRealTimeMetadata() const;
    // Appends the src of each ref of the par, without its first 15
    // characters ("urn:smpte:umid:"), to the table.
    void generateTakeInfoUmidTable();
    std::wstring getClipInfoVideoSrc() const;
    std::wstring getClipInfoNonRealTimeMetadata() const;
    std::vector<std::wstring>& getTakeInfoRefUMIDs();

private:
    NS_GD_EDL::SmilElement& root() const;

    std::wstring clipInfoVideoSrc_;
    std::wstring clipInfoNonRealTimeMetadata_;
    std::vector<std::wstring> takeInfoRefUMIDs_;
};

} // namespace ZENTCORE::GDXML
