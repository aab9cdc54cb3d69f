// The disc metadata of a volume (DISCMETA.XML): reads and writes the
// document and reads, sets, tests and clears its items as texts, bytes,
// numbers and time stamps, without handing out elements.
//
// Every accessor needs a root ("no root element"), except the two list
// clears, which do nothing without one. MidunIdRef and InitializedDate are
// never made here ("no midunIdRef element", "no initializedDate element");
// the optional single items are made by their setters; the lists grow by
// their appenders, and their indexed getters check the index ("sub title
// index = 2/2"). Every failure is SDKException -1; a value type's message
// keeps the type's file and line.
//
// A setter checks all its values before it changes the tree, so a refused
// value leaves the document as it was: no new element, no half-set one.
//
// The volume's label is getUserDiscId when testUserDiscId, else empty.
#pragma once

#include "ZentSDK/XML/DiscMetaComponents/DiscMetaElement.h"
#include "ZentSDK/XML/GenericXMLManager.h"

#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

class DiscMetaManager : public GenericXMLManager<NS_DISCMETA::DiscMetaElement> {
public:
    DiscMetaManager();
    ~DiscMetaManager() override;

    // The tree read from `in` replaces the root; a refused document keeps it.
    void parse(std::istream& in) override;
    // Writes nothing on failure (no root, a required value not set).
    void serialize(std::ostream& out, wchar_t const* prefix) override;
    // createRoot gives a new, empty root; createChildElements, a root when
    // there is none and then new, unset MidunIdRef and InitializedDate.
    virtual std::wstring const& getXmlns() const;
    virtual std::wstring const& getAbbreviatedXmlns() const;
    virtual std::wstring const& getXmlnsLib() const;

    virtual void setMidunIdRef(std::wstring const& hex);
    // The first 16 bytes, a shorter vector zero-filled; an empty one is
    // refused ("invalid value").
    virtual void setMidunIdRef(std::vector<unsigned char> const& bytes);
    virtual std::wstring getMidunIdRef() const;
    virtual std::vector<unsigned char> getMidunIdRefAsVector() const;

    virtual void setInitializedDate(std::wstring const& dateTime);
    // Checked: "invalid time stamp value" for a record that is not a valid
    // date and time.
    virtual void setInitializedDate(_ZENT_TIMESTAMP const& stamp);
    virtual std::wstring getInitializedDate() const;
    virtual _ZENT_TIMESTAMP getInitializedDateAsTimeStamp() const;

    virtual bool testMainTitle() const;
    virtual void clearMainTitle();
    virtual void setMainTitle(std::wstring const& title);
    // Empty when there is no MainTitle.
    virtual std::wstring getMainTitle() const;
    // Makes the MainTitle (its text unset) and its Alias as needed.
    virtual void setMainTitleAlias(std::wstring const& alias, std::wstring const& xmlLang);
    virtual std::wstring getMainTitleAlias() const;
    virtual std::wstring getMainTitleAliasXmlLang() const;

    virtual unsigned long getNumberOfSubTitle() const;
    virtual void clearSubTitle();
    virtual void push_backSubTitle(std::wstring const& title);
    virtual void push_backSubTitle(std::wstring const& title, std::wstring const& alias, std::wstring const& xmlLang);
    virtual std::wstring getSubTitle(unsigned long index) const;
    virtual std::wstring getSubTitleAlias(unsigned long index) const;
    virtual std::wstring getSubTitleAliasXmlLang(unsigned long index) const;

    virtual bool testDiscKeyFrame() const;
    virtual void clearDiscKeyFrame();
    // A canonical clip id ("invalid id") and a decimal frame count.
    virtual void setDiscKeyFrame(std::wstring const& clipId, std::wstring const& frameCount);
    virtual void setDiscKeyFrame(std::wstring const& clipId, unsigned int frameCount);
    virtual std::wstring getDiscKeyFrameClipId() const;
    virtual unsigned int getDiscKeyFrameFrameCount() const;
    virtual std::wstring getDiscKeyFrameFrameCountAsString() const;

    virtual unsigned long getNumberOfUserSpecificDate() const;
    virtual void clearUserSpecificDate();
    virtual void push_backUserSpecificDate(std::wstring const& type, std::wstring const& dateTime);
    // Checked like setInitializedDate.
    virtual void push_backUserSpecificDate(std::wstring const& type, _ZENT_TIMESTAMP const& stamp);
    virtual std::wstring getUserSpecificDateType(unsigned long index) const;
    virtual std::wstring getUserSpecificDate(unsigned long index) const;
    virtual _ZENT_TIMESTAMP getUserSpecificDateAsTimeStamp(unsigned long index) const;

    virtual bool testUserDiscId() const;
    virtual void clearUserDiscId();
    virtual void setUserDiscId(std::wstring const& id);
    // Empty when there is no UserDiscId.
    virtual std::wstring getUserDiscId() const;

    virtual bool testDescription() const;
    virtual void clearDescription();
    virtual void setDescription(std::wstring const& text);
    // Empty when there is no Description or its text is not set.
    virtual std::wstring getDescription() const;

private:
    NS_DISCMETA::DiscMetaElement& root() const;
    NS_DISCMETA::MidunIdRefElement& midunIdRef() const;
    NS_DISCMETA::InitializedDateElement& initializedDate() const;
    NS_DISCMETA::DiscKeyFrameElement& discKeyFrame() const;
    NS_DISCMETA::SubTitleElement& subTitle(unsigned long index) const;
    NS_DISCMETA::UserSpecificDateElement& userSpecificDate(unsigned long index) const;
    void attachDiscKeyFrame(IdType const& clipId, IntegerType<unsigned int> const& frameCount);
    void appendUserSpecificDate(std::wstring const& type, DateTimeType const& value);

    // What the getters of an absent optional item give.
    std::wstring const empty_;
};

} // namespace ZENTCORE::GDXML
