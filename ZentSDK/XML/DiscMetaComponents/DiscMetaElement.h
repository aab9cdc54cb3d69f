// The root of the disc metadata document. Its children are written in a
// fixed order, whatever order they were read or set in:
//
//   <DiscMeta xmlns="urn:schemas-glimmerDisc:discMeta:ver.1.00" xmlns:lib="urn:schemas-glimmerDisc:lib">
//     <MidunIdRef value="..."/>                required
//     <InitializedDate value="..."/>           required
//     <MainTitle usAscii="..."> <lib:Alias xml:lang="...">...</lib:Alias> </MainTitle>
//     <SubTitle usAscii="..."/>  ...           any number, in list order
//     <DiscKeyFrame clipId="C0001" frameCount="0"/>
//     <UserSpecificDate type="..." value="..."/>  ...
//     <UserDiscId value="..."/>
//     <Description>...</Description>
//   </DiscMeta>
//
// With a prefix (the media profile embeds the document under "dm") every
// name but lib:Alias carries it, the root declares "xmlns:" and the prefix,
// and each lib:Alias declares "xmlns:lib" again.
#pragma once

#include "ZentSDK/XML/DiscMetaComponents/DiscMetaChildElements.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::NS_DISCMETA {

class DiscMetaElement : public GenericXMLElement {
public:
    DiscMetaElement();
    ~DiscMetaElement() override;

    // New, unset MidunIdRef and InitializedDate in place of any held; the
    // other children stay.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;
    // Has the next serialize let go of each child as soon as it is written,
    // for an owner that writes the tree once and reads nothing of it after
    // (the mount writes the disc metadata into the media profile's bytes):
    // a document's values and their written bytes are then never whole
    // together. `released`, when given, runs after each child is let go (the
    // owner may hand the memory back to the system at once). The root has
    // no children after that write, and writes as before from then on; a
    // child held elsewhere too stays whole there.
    void releaseChildrenAsWritten(std::function<void()> released = {});

    virtual std::wstring const& getXmlns() const;
    virtual std::wstring const& getAbbreviatedXmlns() const;
    virtual std::wstring const& getXmlnsLib() const;

    ZENT_XML_CHILD_FAMILY(has, MidunIdRef, MidunIdRefElement, midunIdRef_)
    ZENT_XML_CHILD_FAMILY(has, InitializedDate, InitializedDateElement, initializedDate_)
    ZENT_XML_CHILD_FAMILY(has, MainTitle, MainTitleElement, mainTitle_)
    ZENT_XML_LIST_FAMILY(SubTitle, SubTitleElement, subTitles_)
    ZENT_XML_CHILD_FAMILY(has, DiscKeyFrame, DiscKeyFrameElement, discKeyFrame_)
    ZENT_XML_LIST_FAMILY(UserSpecificDate, UserSpecificDateElement, userSpecificDates_)
    ZENT_XML_CHILD_FAMILY(has, UserDiscId, UserDiscIdElement, userDiscId_)
    ZENT_XML_CHILD_FAMILY(has, Description, DescriptionElement, description_)

private:
    std::wstring xmlns_;
    std::wstring abbreviatedXmlns_;
    std::wstring xmlnsLib_;
    std::shared_ptr<MidunIdRefElement> midunIdRef_;
    std::shared_ptr<InitializedDateElement> initializedDate_;
    std::shared_ptr<MainTitleElement> mainTitle_;
    std::vector<std::shared_ptr<SubTitleElement>> subTitles_;
    std::shared_ptr<DiscKeyFrameElement> discKeyFrame_;
    std::vector<std::shared_ptr<UserSpecificDateElement>> userSpecificDates_;
    std::shared_ptr<UserDiscIdElement> userDiscId_;
    std::shared_ptr<DescriptionElement> description_;
    bool releaseAsWritten_ = false;
    std::function<void()> released_;
};

} // namespace ZENTCORE::GDXML::NS_DISCMETA
