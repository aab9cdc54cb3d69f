// The elements of the disc metadata document: what each writes, in which
// order, with and without a prefix, and what their setters refuse.
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaElement.h"
#include "ZentSDK/XML/GenericXMLManager.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_DISCMETA;

namespace {

// The xmllint check is an expectation, so a finding is reported and the text still returned. When
// writeDocument throws, the exception leaves before the check, which the sdkFailure callers below
// rely on.
std::string written(DiscMetaElement& root, wchar_t const* prefix)
{
    std::ostringstream out;
    writeDocument(out, &root, prefix, DiscMetaDocument);
    EXPECT_EQ(xmllintFindings(out.str()), "");
    return out.str();
}

// Aggregate order: a 0 ahead of the year and another after the second, with the time of day
// defaulting to midnight.
_ZENT_TIMESTAMP stamp(short year, short month, short day, short hour = 0, short minute = 0, short second = 0)
{
    return {0, year, month, day, hour, minute, second, 0};
}

std::shared_ptr<AliasElement> alias(std::wstring const& text, std::wstring const& lang = L"")
{
    auto element = std::make_shared<AliasElement>();
    element->setValue(text);
    // An empty language is not set at all, so that the element is written without xml:lang instead
    // of with an empty one.
    if (!lang.empty())
        element->setXmlLang(lang);
    return element;
}

// A null alias is passed on and gives a title without an Alias, written as one empty tag.
template <class Title>
std::shared_ptr<Title> title(std::wstring const& text, std::shared_ptr<AliasElement> const& alias = nullptr)
{
    auto element = std::make_shared<Title>();
    element->setUsAscii(text);
    element->setAlias(alias);
    return element;
}

std::shared_ptr<UserSpecificDateElement> date(std::wstring const& type, std::wstring const& value)
{
    auto element = std::make_shared<UserSpecificDateElement>();
    element->setType(type);
    element->setValue(value);
    return element;
}

// A root with its two required children set.
std::shared_ptr<DiscMetaElement> minimal()
{
    auto root = std::make_shared<DiscMetaElement>();
    // Makes the two children without values; the getters below would otherwise have nothing to
    // return.
    root->createChildElements();
    root->getMidunIdRef()->setValue(std::wstring(L"abc"));
    root->getInitializedDate()->setValue(stamp(2007, 3, 14, 9, 26, 53));
    return root;
}

} // namespace

TEST(DiscMetaElements, ANewRootIsWrittenOnceItsTwoValuesAreSet)
{
    DiscMetaElement root;
    EXPECT_EQ(root.getXmlns(), L"urn:schemas-glimmerDisc:discMeta:ver.1.00");
    EXPECT_EQ(root.getAbbreviatedXmlns(), L"dm");
    EXPECT_EQ(root.getXmlnsLib(), L"urn:schemas-glimmerDisc:lib");
    root.createChildElements();
    // Both missing values give the same message, so the place tells them apart. MidunIdRef is
    // written first and its hexBinary type fails first; once it has a value, the failure moves on
    // to the date type of InitializedDate.
    SDKFailure failure = sdkFailure([&] { written(root, nullptr); });
    EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");
    EXPECT_TRUE(failure.place.starts_with(placeOf("HexBinaryType.h"))) << failure.place;
    root.getMidunIdRef()->setValue(std::wstring(L"abc"));
    failure = sdkFailure([&] { written(root, nullptr); });
    EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");
    EXPECT_TRUE(failure.place.starts_with(placeOf("DateTimeType.h"))) << failure.place;
    root.getInitializedDate()->setValue(std::wstring(L"2007-03-14T09:26:53Z"));
    // The three digits given come out in upper case, filled with zeros on the right.
    EXPECT_EQ(written(root, nullptr),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\" "
              "xmlns:lib=\"urn:schemas-glimmerDisc:lib\">\n"
              "\t<MidunIdRef value=\"ABC00000000000000000000000000000\"/>\n"
              "\t<InitializedDate value=\"2007-03-14T09:26:53Z\"/>\n"
              "</DiscMeta>\n");

    // New required children in place of the old; the others stay.
    root.setUserDiscId(std::make_shared<UserDiscIdElement>());
    // Holding the old pointer keeps the old object alive, so the new one cannot take its address
    // and the comparison below proves that the child was replaced and not just cleared.
    auto const reference = root.getMidunIdRef();
    root.createChildElements();
    EXPECT_NE(root.getMidunIdRef(), reference);
    EXPECT_TRUE(root.getMidunIdRef()->isValueEmpty());
    EXPECT_TRUE(root.getInitializedDate()->isValueEmpty());
    EXPECT_TRUE(root.hasUserDiscId());
}

TEST(DiscMetaElements, ChildrenAreWrittenInTheDocumentsOrderAndWithThePrefix)
{
    auto const root = minimal();
    // 36 digits go in and 32 are written: the last four, 0011, are cut off.
    root->getMidunIdRef()->setValue(std::wstring(L"00112233445566778899AABBCCDDEEFF0011"));
    // Set in another order than written.
    auto description = std::make_shared<DescriptionElement>();
    description->setValue(std::wstring(L"a < b & c"));
    root->setDescription(description);
    // One date goes in before the key frame and one after it; both come out behind it, in the
    // order they were added.
    root->push_backUserSpecificDate(date(L"shot", L"2007-03-15T06:00:00Z"));
    root->push_backSubTitle(title<SubTitleElement>(L"one", alias(L"eins", L"de")));
    auto keyFrame = std::make_shared<DiscKeyFrameElement>();
    keyFrame->setClipId(std::wstring(L"C0003"));
    // The largest value a 32-bit unsigned int holds, 2^32 - 1.
    keyFrame->setFrameCount(IntegerType<unsigned int>(4294967295u));
    root->setDiscKeyFrame(keyFrame);
    root->push_backUserSpecificDate(date(L"edited", L"2007-03-20T18:45:10Z"));
    root->push_backSubTitle(title<SubTitleElement>(L"two"));
    // An empty usAscii is a value like another: it is written as an empty attribute, while a
    // missing one would stop the writing.
    root->setMainTitle(title<MainTitleElement>(L"", alias(L"titre")));
    auto userDiscId = std::make_shared<UserDiscIdElement>();
    userDiscId->setValue(std::wstring(L"DISC-7"));
    root->setUserDiscId(userDiscId);

    // With a prefix both Aliases declare xmlns:lib for themselves, although the root has declared
    // it too.
    std::string const body = "\t<dm:MidunIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>\n"
                             "\t<dm:InitializedDate value=\"2007-03-14T09:26:53Z\"/>\n"
                             "\t<dm:MainTitle usAscii=\"\">\n"
                             "\t\t<lib:Alias xmlns:lib=\"urn:schemas-glimmerDisc:lib\">titre</lib:Alias>\n"
                             "\t</dm:MainTitle>\n"
                             "\t<dm:SubTitle usAscii=\"one\">\n"
                             "\t\t<lib:Alias xmlns:lib=\"urn:schemas-glimmerDisc:lib\" xml:lang=\"de\">eins</lib:Alias>\n"
                             "\t</dm:SubTitle>\n"
                             "\t<dm:SubTitle usAscii=\"two\"/>\n"
                             "\t<dm:DiscKeyFrame clipId=\"C0003\" frameCount=\"4294967295\"/>\n"
                             "\t<dm:UserSpecificDate type=\"shot\" value=\"2007-03-15T06:00:00Z\"/>\n"
                             "\t<dm:UserSpecificDate type=\"edited\" value=\"2007-03-20T18:45:10Z\"/>\n"
                             "\t<dm:UserDiscId value=\"DISC-7\"/>\n"
                             "\t<dm:Description>a &lt; b &amp; c</dm:Description>\n";
    EXPECT_EQ(written(*root, L"dm"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<dm:DiscMeta xmlns:dm=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\" "
                                     "xmlns:lib=\"urn:schemas-glimmerDisc:lib\">\n" +
                                         body + "</dm:DiscMeta>\n");

    // Without a prefix only the root declares the library namespace.
    std::string const plain = written(*root, nullptr);
    EXPECT_NE(plain.find("\t\t<lib:Alias xml:lang=\"de\">eins</lib:Alias>\n"), std::string::npos);
    // Searching again from one character past the first match would find a second declaration, if
    // there were one.
    EXPECT_EQ(plain.find("xmlns:lib", plain.find("xmlns:lib") + 1), std::string::npos);
    EXPECT_NE(plain.find("\t<DiscKeyFrame clipId=\"C0003\" frameCount=\"4294967295\"/>\n"), std::string::npos);
}

TEST(DiscMetaElements, OptionalTextsWithoutValueAreLeftOut)
{
    auto const root = minimal();
    // An Alias without text (or with the empty text, which its reader would
    // refuse) writes nothing, inside the title's start and end tags.
    auto const empty = std::make_shared<AliasElement>();
    // A language alone does not get an Alias written: the element goes, and its xml:lang with it.
    empty->setXmlLang(std::wstring(L"en"));
    root->setMainTitle(title<MainTitleElement>(L"t", empty));
    root->push_backSubTitle(title<SubTitleElement>(L"s", alias(L"")));
    // A UserDiscId without a value and a Description with the empty text vanish whole, start tag
    // included.
    root->setUserDiscId(std::make_shared<UserDiscIdElement>());
    auto description = std::make_shared<DescriptionElement>();
    description->setValue(std::wstring());
    root->setDescription(description);
    auto keyFrame = std::make_shared<DiscKeyFrameElement>();
    keyFrame->setClipId(std::wstring(L"E0001"));
    // Zero is a set value and is written, unlike a missing one.
    keyFrame->setFrameCount(std::wstring(L"0"));
    root->setDiscKeyFrame(keyFrame);
    EXPECT_EQ(written(*root, nullptr), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\" "
                                       "xmlns:lib=\"urn:schemas-glimmerDisc:lib\">\n"
                                       "\t<MidunIdRef value=\"ABC00000000000000000000000000000\"/>\n"
                                       "\t<InitializedDate value=\"2007-03-14T09:26:53Z\"/>\n"
                                       "\t<MainTitle usAscii=\"t\">\n"
                                       "\t</MainTitle>\n"
                                       "\t<SubTitle usAscii=\"s\">\n"
                                       "\t</SubTitle>\n"
                                       "\t<DiscKeyFrame clipId=\"E0001\" frameCount=\"0\"/>\n"
                                       "</DiscMeta>\n");

    // Required values stop the writing.
    root->getMainTitle()->clearUsAscii();
    // A title without usAscii is refused, not skipped, because the title itself is still there.
    EXPECT_EQ(sdkFailure([&] { written(*root, nullptr); }).text, "Internal ZentSDK error (value is not set)");
    // The title goes first, or its missing usAscii would fail before the new date, written later,
    // is reached.
    root->clearMainTitle();
    root->push_backUserSpecificDate(std::make_shared<UserSpecificDateElement>());
    EXPECT_EQ(sdkFailure([&] { written(*root, nullptr); }).text, "Internal ZentSDK error (value is not set)");
}

TEST(DiscMetaElements, GettersAndSettersOfTheValues)
{
    AliasElement alias;
    EXPECT_EQ(alias.getXmlLangAsString(), L"");
    EXPECT_EQ(alias.getValueAsString(), L"");
    DescriptionElement description;
    EXPECT_EQ(description.getValueAsString(), L"");
    UserDiscIdElement userDiscId;
    // Alias and Description give the empty text for a missing value, but UserDiscId fails.
    EXPECT_EQ(xmlFailure([&] { userDiscId.getValueAsString(); }), "value is not set");

    // Time stamps are checked as the date type checks them; a refused one
    // leaves the value as it was.
    InitializedDateElement initialized;
    UserSpecificDateElement user;
    // Month 13, 29 February in the common year 2006, year 0 and hour 24: one field out of range in
    // each stamp.
    for (_ZENT_TIMESTAMP const bad : {stamp(2007, 13, 1), stamp(2006, 2, 29), stamp(0, 1, 1), stamp(2007, 1, 1, 24)}) {
        EXPECT_EQ(xmlFailure([&] { initialized.setValue(bad); }), "invalid time stamp value");
        EXPECT_EQ(xmlFailure([&] { user.setValue(bad); }), "invalid time stamp value");
    }
    EXPECT_TRUE(initialized.isValueEmpty());
    EXPECT_TRUE(user.isValueEmpty());
    // 2004 is a leap year, so day 29 passes, and second 60 is accepted too. The refusals that
    // follow, from a stamp and from a text, leave this value in place.
    initialized.setValue(stamp(2004, 2, 29, 23, 59, 60));
    EXPECT_EQ(xmlFailure([&] { initialized.setValue(stamp(2004, 2, 30)); }), "invalid time stamp value");
    EXPECT_EQ(initialized.getValueAsString(), L"2004-02-29T23:59:60Z");
    EXPECT_EQ(initialized.getValueAsTimeStamp().day, 29);
    // The text form goes through its own parsing and names the field that is wrong, where the
    // stamp form gives one message for all four cases above.
    EXPECT_EQ(xmlFailure([&] { initialized.setValue(std::wstring(L"2004-02-30T00:00:00Z")); }), "day out of range");
    EXPECT_EQ(initialized.getValueAsString(), L"2004-02-29T23:59:60Z");

    DiscKeyFrameElement keyFrame;
    keyFrame.setClipId(std::wstring(L"C0001"));
    keyFrame.setFrameCount(std::wstring(L"12"));
    // C0000 is refused although it has the shape of C0001. 1000000000000 is beyond 4294967295, the
    // largest frame count written above.
    EXPECT_EQ(xmlFailure([&] { keyFrame.setClipId(std::wstring(L"C0000")); }), "invalid id");
    EXPECT_EQ(xmlFailure([&] { keyFrame.setFrameCount(std::wstring(L"1000000000000")); }), "value exceeds the limit");
    EXPECT_EQ(keyFrame.getClipIdAsString(), L"C0001");
    EXPECT_EQ(keyFrame.getFrameCountAsString(), L"12");

    // Lists give an empty pointer past their end.
    DiscMetaElement root;
    root.push_backSubTitle(title<SubTitleElement>(L"s"));
    EXPECT_NE(root.getSubTitle(0), nullptr);
    EXPECT_EQ(root.getSubTitle(1), nullptr);
    // An index into an empty list is past the end too, so 0 gives the empty pointer.
    EXPECT_EQ(root.getUserSpecificDate(0), nullptr);
    root.clearSubTitle();
    EXPECT_EQ(root.getNumberOfSubTitle(), 0u);
}
