// The elements of the media profile: their first state, their lists, and
// what each writes, in which order and under which conditions.
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaElement.h"
#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileElement.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_MEDIAPRO;

namespace {

// An array, not a pointer, so that sizeof gives its size at compile time. That size counts the
// terminating zero, hence the "- 1" wherever the length of the text is needed.
constexpr char Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// What the element writes as the root of a document, after the declaration.
std::string writtenAlone(GenericXMLElement& element, wchar_t const* prefix = nullptr)
{
    // The whole document goes through writeDocument, so escaping, indentation and namespace
    // handling are the same as for a real root. A null prefix means that the element names stand
    // without one.
    std::ostringstream out;
    writeDocument(out, &element, prefix, MediaProfileDocument);
    std::string const text = out.str();
    // This expectation does not stop the function. If the text were shorter than the declaration,
    // the substr at the end would throw std::out_of_range and the test would fail there.
    EXPECT_TRUE(text.starts_with(Declaration)) << text;
    // An element with nothing to say leaves the bare declaration, which is no well-formed document
    // because it has no root. The check by xmllint therefore runs only when something follows the
    // declaration.
    if (text.size() > sizeof Declaration - 1) {
        EXPECT_EQ(xmllintFindings(text), "");
    }
    return text.substr(sizeof Declaration - 1);
}

// Gives consecutive byte values, so that a swapped or lost byte shows in the hexadecimal text:
// bytes(8, 0xF8) is F8, F9 and so on up to FF. The cast keeps the low eight bits, so a longer run
// would go on at 00.
std::vector<unsigned char> bytes(std::size_t count, unsigned char first)
{
    std::vector<unsigned char> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<unsigned char>(first + i);
    return values;
}

// 64 hexadecimal digits for 32 bytes, in two adjacent literals that the compiler joins. The second
// half has a different value in each byte and ends in FF, which the UMID test relies on to see a
// change of the last byte.
std::wstring const Umid64 = L"060A2B340101010501010D4313000000"
                            L"00112233445566778899AABBCCDDEEFF";

// Every attribute of the material base set.
void setBase(MediaProfileMaterialBase& element)
{
    // Takes the common base, so that proxy, component and material can all be filled by it. The
    // frame rate is left to the caller, since a material holds a list of rates where the other two
    // are given a single one.
    element.setUriAttribute(L"/Sub/C0001S01.MXF");
    element.setType(NS_FILETYPE::FILETYPE_MP4);
    element.setVideoType(NS_VIDEOCODEC::VIDEOCODEC_GD_PROXY_VIDEO);
    // The two blanks are deliberate: the expected text in BaseAttributes has one, which shows that
    // the list is split into words and joined again rather than kept as given.
    element.push_backAudioTypeValues(L"A-Law  LPCM24");
    element.setDur(L"300");
    element.setCh(L"2");
    element.setAspectRatio(NS_ASPECTRATIO::ASPECTRATIO_16_9);
    element.setOffset(7u);
    element.setUmid(Umid64);
}

// What setBase leads to is split in two, because fps, dur and ch are written between audioType and
// aspectRatio, and fps differs from case to case.
std::string const BaseAttributes = "videoType=\"GD_Proxy_Video\" audioType=\"A-Law LPCM24\"";
// Copying wide characters one by one into a narrow string works here because hexadecimal digits
// are ASCII. Umid64 must stay defined above this line: objects of one source file are initialized
// in the order of their definitions.
std::string const Tail = "aspectRatio=\"16:9\" offset=\"7\" umid=\"" + std::string(Umid64.begin(), Umid64.end()) + "\"";

} // namespace

TEST(MediaProfileElements, StartInTheStateTheDocumentNeeds)
{
    MediaProfileElement root;
    EXPECT_EQ(root.getName(), L"MediaProfile");
    EXPECT_EQ(root.getXmlns(), L"http://xmlns.vorn.com/pro/metadata/mediaprofile");
    EXPECT_EQ(root.getAbbreviatedXmlns(), L"mp");
    EXPECT_EQ(root.getVersion(), L"1.00");
    EXPECT_TRUE(root.isCreatedAtEmpty());
    EXPECT_FALSE(root.testProperties());
    EXPECT_FALSE(root.testContents());
    // Creates the required part of the tree and no more: Properties with its System. Attached,
    // Metadata and Contents are optional and have to be added by the caller.
    root.createChildElements();
    ASSERT_TRUE(root.testProperties());
    EXPECT_TRUE(root.getProperties()->testSystem());
    EXPECT_FALSE(root.getProperties()->testAttached());
    EXPECT_EQ(root.getProperties()->getNumberOfMetadata(), 0u);
    EXPECT_FALSE(root.testContents());

    // Attached differs from its siblings in that its media kind is set from the start. The other
    // three begin with the value 0, which stands for "not set" and cannot be read as text.
    AttachedElement attached;
    EXPECT_FALSE(attached.isMediaKindEmpty());
    EXPECT_EQ(attached.getMediaKindAsString(), L"GlimmerDisc");
    EXPECT_EQ(ProxyElement().getMediaKind().getValue(), 0u);
    EXPECT_EQ(ComponentElement().getMediaKind().getValue(), 0u);
    EXPECT_EQ(RelevantInfoElement().getMediaKind().getValue(), 0u);
    EXPECT_EQ(xmlFailure([] { ProxyElement().getMediaKindAsString(); }), "value is not set");
}

TEST(MediaProfileElements, ListsOfAudioCodingsAndRates)
{
    MaterialElement material;
    // Asking an empty list for its single value gives "not set" instead of failing, and its text
    // is empty. Once there are entries, the same getter answers with the first one.
    EXPECT_EQ(material.getAudioTypeValue(), NS_AUDIOCODEC::AUDIOCODEC_NOT_SET);
    EXPECT_TRUE(material.getAudioType().isEmpty());
    EXPECT_EQ(material.getAudioTypeValuesAsString(), L"");
    material.push_backAudioTypeValues(L" LPCM16 \t A-Law\n");
    EXPECT_EQ(material.getAudioTypeValuesAsString(), L"LPCM16 A-Law");
    EXPECT_EQ(material.getAudioTypeValue(), NS_AUDIOCODEC::AUDIOCODEC_LPCM16);
    // The words before a refused one stay; unset entries are not written.
    EXPECT_EQ(xmlFailure([&] { material.push_backAudioTypeValues(L"LPCM24 lpcm16 LPCM16"); }), "invalid string");
    // The list now holds LPCM16, A-Law, LPCM24 and this unset entry, which makes a size of 4 but a
    // text of three words. The last LPCM16 of the refused string is missing because reading
    // stopped at "lpcm16"; case matters.
    material.push_backAudioType(AudioCodecType());
    EXPECT_EQ(material.getAudioTypeValues().size(), 4u);
    EXPECT_EQ(material.getAudioTypeValuesAsString(), L"LPCM16 A-Law LPCM24");

    material.push_backFpsValues(L"59.94i 29.97p");
    EXPECT_EQ(material.getFpsValuesAsString(), L"59.94i 29.97p");
    EXPECT_EQ(xmlFailure([&] { material.push_backFps(L"30p"); }), "invalid string");
    // Erasing by text checks the text first, so an unknown rate is an error even though it could
    // not be in the list. A known rate that is merely absent, such as 50i below, is accepted.
    EXPECT_EQ(xmlFailure([&] { material.eraseFps(L"30p"); }), "invalid string");
    material.push_backFps(NS_FPS::FPS_59_94I);
    material.push_backFps(FpsType(NS_FPS::FPS_25P));
    // The entries are now 59.94i, 29.97p, 59.94i and 25p. Equal rates may stand side by side, and
    // the erasing that follows depends on this order.
    EXPECT_EQ(material.getNumberOfFps(), 4u);
    // Only the first of two equal entries goes; an absent rate changes nothing.
    material.eraseFps(L"59.94i");
    EXPECT_EQ(material.getFpsValuesAsString(), L"29.97p 59.94i 25p");
    material.eraseFps(NS_FPS::FPS_50I);
    material.eraseFps(FpsType(NS_FPS::FPS_25P));
    EXPECT_EQ(material.getFpsValuesAsString(), L"29.97p 59.94i");
    material.clearFps();
    EXPECT_EQ(material.getNumberOfFps(), 0u);
    EXPECT_EQ(material.getFpsValuesAsString(), L"");
}

TEST(MediaProfileElements, AspectRatiosFromPairs)
{
    // Each pair must be an exact multiple of 4:3 or 16:9 to count as that ratio; 1920 by 1080 is
    // 120 times 16 by 9, while 2 by 1 fits neither. 0 by 0 fits both by cross multiplication (0 *
    // 3 = 0 * 4 and 0 * 9 = 0 * 16) and has to come out as 4:3.
    struct Case {
        unsigned int width, height;
        std::wstring text;
    } const cases[] = {
        {8, 6, L"4:3"},
        {1920, 1080, L"16:9"},
        {720, 540, L"4:3"},
        {1440, 1080, L"4:3"},
        {2, 1, L"mixed"},
        {0, 0, L"4:3"},
        {0, 5, L"mixed"},
        // Beyond the signed range, still the ratio it is.
        {4u * 1073741823u, 3u * 1073741823u, L"4:3"},
        {UINT_MAX, UINT_MAX - 1, L"mixed"},
    };
    for (Case const& c : cases) {
        // Names the pair in a failure message, since the expectation below is the same line for
        // every case.
        SCOPED_TRACE(std::to_string(c.width) + ":" + std::to_string(c.height));
        ProxyElement proxy;
        proxy.setAspectRatio(std::pair(c.width, c.height));
        EXPECT_EQ(proxy.getAspectRatioAsString(), c.text);
    }
    MaterialElement material;
    material.setAspectRatio(L"mixed");
    // A mixed ratio has no numbers and reads as 0:0. The way back is different: the pair 0:0 set
    // above gave 4:3, so a pair that was read cannot stand in for the ratio itself.
    EXPECT_EQ(material.getAspectRatioAsPair(), std::pair(0, 0));
    material.setAspectRatio(NS_ASPECTRATIO::ASPECTRATIO_16_9);
    EXPECT_EQ(material.getAspectRatioAsPair(), std::pair(16, 9));
}

TEST(MediaProfileElements, UmidsInTheirLongAndShortTexts)
{
    MaterialElement material;
    material.setUmid(Umid64);
    EXPECT_EQ(material.getUmidAsString(), Umid64);
    // The short text is the long one without its first 20 digits, which leaves 44 digits or 22
    // bytes.
    EXPECT_EQ(material.getUmidAsShortString(), Umid64.substr(20));
    // 10 and 34 digits, together the 44 of a short text. It begins like the tail of Umid64 and
    // then runs through the byte values downwards, so the two are easy to tell apart.
    std::wstring const other = L"0D43130000" L"00FFEEDDCCBBAA99887766554433221100";
    EXPECT_EQ(xmlFailure([&] { material.setUmidFromShortString(Umid64); }), "invalid string length");
    // Dropping one digit and adding "x" keeps the length at 44, so the text passes the length
    // check and is refused for its character. Neither refusal may touch the identifier already
    // held, as the next line checks.
    EXPECT_EQ(xmlFailure([&] { material.setUmidFromShortString(other.substr(1) + L"x"); }), "invalid character");
    EXPECT_EQ(material.getUmidAsString(), Umid64);
    material.setUmidFromShortString(other);
    EXPECT_EQ(material.getUmidAsShortString(), other);
    EXPECT_EQ(material.getUmidAsString(), Umid64.substr(0, 20) + other);
    // The last byte was FF under Umid64 and is 00 now, so the bytes have followed the text.
    EXPECT_EQ(material.getUmidValue()[31], 0x00);
}

TEST(MediaProfileElements, WriteTheirAttributesInOrderWhenSetOrRequired)
{
    // The cases hold functions rather than finished elements: each element is built inside the
    // loop, under the trace of its own case. The pointer to the concrete element converts to the
    // base pointer on return.
    struct Case {
        char const* name;
        std::function<std::shared_ptr<GenericXMLElement>()> make;
        // A std::string and not a literal, because several expectations are put together at run
        // time from BaseAttributes and Tail.
        std::string written;
    };
    std::vector<Case> const cases = {
        {"component with uri and type only; the media name is never written",
         [] {
             auto component = std::make_shared<ComponentElement>();
             component->setType(L"BiM");
             component->setUriAttribute(L"/Clip/C0001.BIM");
             component->setMediaName(L"never");
             return component;
         },
         "<Component uri=\"/Clip/C0001.BIM\" type=\"BiM\"/>\n"},
        {"proxy with every attribute",
         [] {
             auto proxy = std::make_shared<ProxyElement>();
             setBase(*proxy);
             proxy->setMediaId(bytes(16, 0xA0));
             proxy->setMediaKind(L"TesselMemoryCard");
             proxy->setFps(L"29.97p");
             proxy->setMediaName(L"never");
             return proxy;
         },
         "<Proxy mediaId=\"A0A1A2A3A4A5A6A7A8A9AAABACADAEAF\" mediaKind=\"TesselMemoryCard\" "
         "uri=\"/Sub/C0001S01.MXF\" type=\"MP4\" " +
             BaseAttributes + " fps=\"29.97p\" dur=\"300\" ch=\"2\" " + Tail + "/>\n"},
        {"component with every attribute",
         [] {
             auto component = std::make_shared<ComponentElement>();
             setBase(*component);
             // One byte is enough to set the identifier: it is filled up to 16 bytes, so 32 digits
             // are written.
             component->setMediaId(L"00");
             // Unknown is a value like any other and is written. It is not the same as a media
             // kind that was left unset, which is omitted.
             component->setMediaKind(NS_MEDIAKINDTYPE::MEDIAKIND_UNKNOWN);
             component->setFps(NS_FPS::FPS_50I);
             return component;
         },
         "<Component mediaId=\"00000000000000000000000000000000\" mediaKind=\"Unknown\" uri=\"/Sub/C0001S01.MXF\" "
         "type=\"MP4\" " +
             BaseAttributes + " fps=\"50i\" dur=\"300\" ch=\"2\" " + Tail + "/>\n"},
        {"relevant info never writes its media name, duration and offset",
         [] {
             auto info = std::make_shared<RelevantInfoElement>();
             info->setUriAttribute(L"/Clip/C0001M01.XML");
             info->setType(NS_FILETYPE::FILETYPE_XML);
             info->setMediaName(L"never");
             // The setters accept a duration and an offset, yet neither reaches the document, so
             // setting them here raises no error and leaves no trace.
             info->setDur(L"1");
             info->setOffset(2u);
             return info;
         },
         "<RelevantInfo uri=\"/Clip/C0001M01.XML\" type=\"XML\"/>\n"},
        {"relevant info with medium",
         [] {
             auto info = std::make_shared<RelevantInfoElement>();
             // Type, uri, kind and identifier are set in the reverse of the order in which they
             // are written. The output order belongs to the element and does not follow the calls.
             info->setType(L"KLV");
             info->setUriAttribute(L"a&b");
             info->setMediaKind(NS_MEDIAKINDTYPE::MEDIAKIND_GLIMMERDISC);
             info->setMediaId(bytes(16, 1));
             return info;
         },
         "<RelevantInfo mediaId=\"0102030405060708090A0B0C0D0E0F10\" mediaKind=\"GlimmerDisc\" uri=\"a&amp;b\" "
         "type=\"KLV\"/>\n"},
        {"material without children: an empty fps list is written empty",
         [] {
             auto material = std::make_shared<MaterialElement>();
             material->setUriAttribute(L"/Edit/E0001E01.SMI");
             material->setType(NS_FILETYPE::FILETYPE_GD_EDL);
             // Zero is a set value, so dur and ch are written as "0". Left unset, ch would stop
             // the writing, as RequiredValuesStopTheWriting shows.
             material->setDur(IntegerType<unsigned int>(0));
             material->setCh(IntegerType<unsigned int>(0));
             return material;
         },
         "<Material uri=\"/Edit/E0001E01.SMI\" type=\"GD-EDL\" fps=\"\" dur=\"0\" ch=\"0\"/>\n"},
        {"material with every attribute and its children in the order of their kinds",
         [] {
             auto material = std::make_shared<MaterialElement>();
             setBase(*material);
             material->setTitle(L"T");
             // A repeated rate is kept and written twice; the list is not reduced to distinct
             // values.
             material->push_backFpsValues(L"59.94i 59.94i");
             material->setStatus(L"KEEP");
             auto info = std::make_shared<RelevantInfoElement>();
             info->setUriAttribute(L"r");
             info->setType(L"XML");
             // The children are added as relevant info, proxy, component, and written the other
             // way round. The grouping by kind is what the document's order asks for, whatever the
             // order of the calls.
             material->push_backRelevantInfo(info);
             auto proxy = std::make_shared<ProxyElement>();
             proxy->setUriAttribute(L"p");
             proxy->setType(L"MXF");
             material->push_backProxy(proxy);
             // A null child does no harm to the writing and leaves nothing in the output.
             material->push_backProxy(nullptr);
             auto component = std::make_shared<ComponentElement>();
             component->setUriAttribute(L"c");
             component->setType(L"PPN");
             material->push_backComponent(component);
             return material;
         },
         "<Material uri=\"/Sub/C0001S01.MXF\" title=\"T\" type=\"MP4\" " + BaseAttributes +
             " fps=\"59.94i 59.94i\" dur=\"300\" ch=\"2\" " + Tail +
             " status=\"KEEP\">\n"
             "\t<Component uri=\"c\" type=\"PPN\"/>\n"
             "\t<Proxy uri=\"p\" type=\"MXF\"/>\n"
             "\t<RelevantInfo uri=\"r\" type=\"XML\"/>\n"
             "</Material>\n"},
        {"properties without children",
         [] { return std::make_shared<PropertiesElement>(); }, "<Properties>\n</Properties>\n"},
        {"properties with an empty Metadata and an empty Contents beside it",
         [] {
             auto properties = std::make_shared<PropertiesElement>();
             properties->createChildElements();
             properties->getSystem()->setSystemId(bytes(8, 0xF8));
             properties->getSystem()->setSystemKind(L"kind");
             auto attached = std::make_shared<AttachedElement>();
             // Lower-case digits are accepted and come out in upper case, since the bytes are kept
             // and not the text.
             attached->setMediaId(L"0123456789abcdef0123456789ABCDEF");
             attached->setMediaName(L"never");
             properties->setAttached(attached);
             // A Metadata that holds no document is left out altogether, so no empty tag appears
             // after Attached.
             properties->push_backMetadata(std::make_shared<MetadataElement>());
             return properties;
         },
         "<Properties>\n"
         "\t<System systemId=\"F8F9FAFBFCFDFEFF\" systemKind=\"kind\"/>\n"
         "\t<Attached mediaId=\"0123456789ABCDEF0123456789ABCDEF\" mediaKind=\"GlimmerDisc\"/>\n"
         "</Properties>\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writtenAlone(*c.make()), c.written);
    }
    // Both write nothing when empty, unlike Properties, which writes its opening and closing tags
    // even without children.
    EXPECT_EQ(writtenAlone(*std::make_shared<ContentsElement>()), "");
    EXPECT_EQ(writtenAlone(*std::make_shared<MetadataElement>()), "");
}

TEST(MediaProfileElements, RequiredValuesStopTheWriting)
{
    struct Case {
        char const* name;
        std::function<std::shared_ptr<GenericXMLElement>()> make;
        // The header of the value type expected to raise the error. It tells which attribute was
        // missing, because the message is the same in all cases.
        char const* place;
    } const cases[] = {
        {"root without createdAt", [] { return std::make_shared<MediaProfileElement>(); }, "DateTimeType.h"},
        {"system without kind",
         [] {
             auto system = std::make_shared<SystemElement>();
             system->setSystemId(L"00");
             return system;
         },
         "StringType.h"},
        {"attached without medium identifier", [] { return std::make_shared<AttachedElement>(); },
         "HexBinaryType.h"},
        {"proxy without type",
         [] {
             auto proxy = std::make_shared<ProxyElement>();
             proxy->setUriAttribute(L"p");
             return proxy;
         },
         "FileType.h"},
        {"material without channels",
         [] {
             auto material = std::make_shared<MaterialElement>();
             material->setUriAttribute(L"m");
             material->setType(L"MXF");
             material->setDur(L"1");
             return material;
         },
         "IntegerType.h"},
        {"relevant info without uri",
         [] {
             auto info = std::make_shared<RelevantInfoElement>();
             info->setType(L"XML");
             return info;
         },
         "StringType.h"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds the element for the duration of the call, as writeDocument is given a bare
        // pointer.
        std::shared_ptr<GenericXMLElement> const element = c.make();
        std::ostringstream out;
        SDKFailure const failure = sdkFailure([&] { writeDocument(out, element.get(), nullptr, MediaProfileDocument); });
        EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");
        EXPECT_TRUE(failure.place.starts_with(placeOf(c.place))) << failure.place;
        // Not even the declaration has reached the stream. For the material, uri, type and dur
        // come before the missing ch, so a failure midway must not leave a partial document
        // behind.
        EXPECT_EQ(out.str(), "");
    }
}

TEST(MediaProfileElements, AnEmbeddedDocumentIsWrittenUnderItsOwnPrefixOrTheMediaProfiles)
{
    auto discMeta = std::make_shared<NS_DISCMETA::DiscMetaElement>();
    discMeta->createChildElements();
    discMeta->getMidunIdRef()->setValue(std::wstring(L"00"));
    discMeta->getInitializedDate()->setValue(std::wstring(L"2007-03-14T09:26:53Z"));
    auto root = std::make_shared<MediaProfileElement>();
    root->createChildElements();
    // The time is given with an offset and written in UTC: 09:26:53 less nine hours is 00:26:53Z,
    // as the expected head shows.
    root->setCreatedAt(L"2007-03-14T09:26:53+09:00");
    auto properties = root->getProperties();
    properties->getSystem()->setSystemId(L"00");
    properties->getSystem()->setSystemKind(L"k");
    auto metadata = std::make_shared<MetadataElement>();
    metadata->setType(L"t");
    // A null prefix is refused, while the empty one below is valid and means "none of its own".
    // The refused call must not have taken the document, hence the check for a null pointer after
    // it.
    EXPECT_EQ(xmlFailure([&] { metadata->setXMLMetadata(discMeta, nullptr); }), "invalid pointer");
    EXPECT_EQ(metadata->getXMLMetadata(), nullptr);
    metadata->setXMLMetadata(discMeta, L"");
    properties->push_backMetadata(metadata);

    std::string const head = "<MediaProfile xmlns=\"http://xmlns.vorn.com/pro/metadata/mediaprofile\" "
                             "createdAt=\"2007-03-14T00:26:53Z\" version=\"1.00\">\n"
                             "\t<Properties>\n"
                             "\t\t<System systemId=\"0000000000000000\" systemKind=\"k\"/>\n"
                             "\t\t<Metadata type=\"t\">\n";
    std::string const tail = "\t\t</Metadata>\n\t</Properties>\n</MediaProfile>\n";
    // No prefix of its own: the media profile's, here none.
    EXPECT_EQ(writtenAlone(*root), head +
                                       "\t\t\t<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\" "
                                       "xmlns:lib=\"urn:schemas-glimmerDisc:lib\">\n"
                                       "\t\t\t\t<MidunIdRef value=\"00000000000000000000000000000000\"/>\n"
                                       "\t\t\t\t<InitializedDate value=\"2007-03-14T09:26:53Z\"/>\n"
                                       "\t\t\t</DiscMeta>\n" +
                                       tail);
    // Its own prefix, whatever the media profile's.
    metadata->setXMLMetadata(discMeta, L"dm");
    // The Metadata in the tree is the same object as the local one, so the new prefix takes effect
    // without adding it again. The outer elements carry "mp", the embedded ones "dm", and the
    // declaration of "dm" stands on the embedded root.
    std::string const prefixed = writtenAlone(*root, L"mp");
    EXPECT_NE(prefixed.find("<mp:Metadata type=\"t\">\n\t\t\t<dm:DiscMeta xmlns:dm="), std::string::npos) << prefixed;
    EXPECT_NE(prefixed.find("<dm:MidunIdRef "), std::string::npos);
    metadata->clearXMLMetadata();
    EXPECT_EQ(metadata->getXMLMetadataPrefix(), L"");
    // The type "t" is still set, but without a document the element is not written. The search is
    // case-sensitive, so the "metadata" in the root's namespace does not match.
    EXPECT_EQ(writtenAlone(*root).find("Metadata"), std::string::npos);
}

TEST(MediaProfileElements, ATimeStampThatIsNoTimeIsRefused)
{
    MediaProfileElement root;
    // A valid time comes first, so that the loop can show that a refused stamp leaves it
    // unchanged.
    root.setCreatedAt(_ZENT_TIMESTAMP{0, 2007, 3, 14, 9, 26, 53, 0});
    // Three ways to be no time: a month 13, a 29 February in 2007, which is no leap year, and a
    // year 0. The second has each field within its usual range, so the day must be judged together
    // with month and year.
    for (_ZENT_TIMESTAMP const stamp : {_ZENT_TIMESTAMP{0, 2007, 13, 1, 0, 0, 0, 0},
                                        _ZENT_TIMESTAMP{0, 2007, 2, 29, 0, 0, 0, 0},
                                        _ZENT_TIMESTAMP{0, 0, 1, 1, 0, 0, 0, 0}}) {
        EXPECT_EQ(xmlFailure([&] { root.setCreatedAt(stamp); }), "invalid time stamp value");
        EXPECT_EQ(root.getCreatedAtAsString(), L"2007-03-14T09:26:53Z");
    }
    EXPECT_EQ(root.getCreatedAtAsTimeStamp().second, 53);
}
