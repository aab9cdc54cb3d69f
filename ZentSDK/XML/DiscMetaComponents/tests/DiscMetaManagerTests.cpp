// The disc metadata manager: every item accessor without a document, with a
// fresh one and with a full one, the refused values that leave the document
// as it was, and whole documents written, read and written again.
#include "TestSupport/Fixtures.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace ZENTCORE::GDXML;

namespace {

std::string fixture(char const* name)
{
    return readFileText(std::string(XML_FIXTURE_DIR "/") + name);
}

// Writes through the manager and runs xmllint on the result. An exception from serialize() passes
// through before the check, so a refusal can be wrapped in sdkFailure.
std::string written(DiscMetaManager& manager, wchar_t const* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    EXPECT_EQ(xmllintFindings(out.str()), "");
    return out.str();
}

void read(DiscMetaManager& manager, std::string const& document)
{
    std::istringstream in(document);
    manager.parse(in);
}

_ZENT_TIMESTAMP discStamp(short year, short month, short day, short hour = 0, short minute = 0, short second = 0)
{
    return {0, year, month, day, hour, minute, second, 0};
}

struct Call {
    // Goes into the trace, so that a failing expectation in the shared loop tells which accessor
    // it was.
    char const* name;
    std::function<void()> call;
};

// Each call fails with code -1 and the message.
void expectFailures(std::vector<Call> const& calls, std::string const& message)
{
    // The loop goes on after a failed expectation, so one run can report several accessors. Code
    // -1 marks an internal error, unlike the -2002 of a refused document.
    for (Call const& c : calls) {
        SCOPED_TRACE(c.name);
        SDKFailure const failure = sdkFailure(c.call);
        EXPECT_EQ(failure.code, -1);
        EXPECT_EQ(failure.text, "Internal ZentSDK error (" + message + ")");
    }
}

// A fresh document with its two required values set.
std::unique_ptr<DiscMetaManager> fresh()
{
    auto manager = std::make_unique<DiscMetaManager>();
    // Comes first because the two setters fill children that exist and do not make them.
    manager->createChildElements();
    // 32 digits in upper case, the form the getter gives, so it comes back unchanged.
    manager->setMidunIdRef(std::wstring(L"00112233445566778899AABBCCDDEEFF"));
    manager->setInitializedDate(std::wstring(L"2007-03-14T09:26:53Z"));
    return manager;
}

} // namespace

TEST(DiscMetaManager, WithoutADocumentEveryAccessorFailsButTheListClears)
{
    DiscMetaManager m;
    std::wstring const t = L"t";
    // The text t is neither hexBinary nor a date, and still the message is about the root: the
    // root is looked for before a value is parsed. The indexed getters likewise fail on the root
    // and not on the index 0.
    expectFailures(
        {
            {"getXmlns", [&] { m.getXmlns(); }},
            {"getAbbreviatedXmlns", [&] { m.getAbbreviatedXmlns(); }},
            {"getXmlnsLib", [&] { m.getXmlnsLib(); }},
            {"setMidunIdRef text", [&] { m.setMidunIdRef(t); }},
            {"setMidunIdRef bytes", [&] { m.setMidunIdRef(std::vector<unsigned char>{1}); }},
            {"getMidunIdRef", [&] { m.getMidunIdRef(); }},
            {"getMidunIdRefAsVector", [&] { m.getMidunIdRefAsVector(); }},
            {"setInitializedDate text", [&] { m.setInitializedDate(t); }},
            {"setInitializedDate stamp", [&] { m.setInitializedDate(discStamp(2007, 1, 1)); }},
            {"getInitializedDate", [&] { m.getInitializedDate(); }},
            {"getInitializedDateAsTimeStamp", [&] { m.getInitializedDateAsTimeStamp(); }},
            {"testMainTitle", [&] { m.testMainTitle(); }},
            {"clearMainTitle", [&] { m.clearMainTitle(); }},
            {"setMainTitle", [&] { m.setMainTitle(t); }},
            {"getMainTitle", [&] { m.getMainTitle(); }},
            {"setMainTitleAlias", [&] { m.setMainTitleAlias(t, t); }},
            {"getMainTitleAlias", [&] { m.getMainTitleAlias(); }},
            {"getMainTitleAliasXmlLang", [&] { m.getMainTitleAliasXmlLang(); }},
            {"getNumberOfSubTitle", [&] { m.getNumberOfSubTitle(); }},
            {"push_backSubTitle", [&] { m.push_backSubTitle(t); }},
            {"push_backSubTitle with alias", [&] { m.push_backSubTitle(t, t, t); }},
            {"getSubTitle", [&] { m.getSubTitle(0); }},
            {"getSubTitleAlias", [&] { m.getSubTitleAlias(0); }},
            {"getSubTitleAliasXmlLang", [&] { m.getSubTitleAliasXmlLang(0); }},
            {"testDiscKeyFrame", [&] { m.testDiscKeyFrame(); }},
            {"clearDiscKeyFrame", [&] { m.clearDiscKeyFrame(); }},
            {"setDiscKeyFrame text", [&] { m.setDiscKeyFrame(L"C0001", L"1"); }},
            {"setDiscKeyFrame number", [&] { m.setDiscKeyFrame(L"C0001", 1u); }},
            {"getDiscKeyFrameClipId", [&] { m.getDiscKeyFrameClipId(); }},
            {"getDiscKeyFrameFrameCount", [&] { m.getDiscKeyFrameFrameCount(); }},
            {"getDiscKeyFrameFrameCountAsString", [&] { m.getDiscKeyFrameFrameCountAsString(); }},
            {"getNumberOfUserSpecificDate", [&] { m.getNumberOfUserSpecificDate(); }},
            {"push_backUserSpecificDate text", [&] { m.push_backUserSpecificDate(t, L"2007-03-14T09:26:53Z"); }},
            {"push_backUserSpecificDate stamp", [&] { m.push_backUserSpecificDate(t, discStamp(2007, 1, 1)); }},
            {"getUserSpecificDateType", [&] { m.getUserSpecificDateType(0); }},
            {"getUserSpecificDate", [&] { m.getUserSpecificDate(0); }},
            {"getUserSpecificDateAsTimeStamp", [&] { m.getUserSpecificDateAsTimeStamp(0); }},
            {"testUserDiscId", [&] { m.testUserDiscId(); }},
            {"clearUserDiscId", [&] { m.clearUserDiscId(); }},
            {"setUserDiscId", [&] { m.setUserDiscId(t); }},
            {"getUserDiscId", [&] { m.getUserDiscId(); }},
            {"testDescription", [&] { m.testDescription(); }},
            {"clearDescription", [&] { m.clearDescription(); }},
            {"setDescription", [&] { m.setDescription(t); }},
            {"getDescription", [&] { m.getDescription(); }},
            {"serialize", [&] { written(m, nullptr); }},
        },
        "no root element");
    // Clearing a list without a document does nothing, and does not make a root on the way.
    m.clearSubTitle();
    m.clearUserSpecificDate();
    EXPECT_EQ(m.getRoot(), nullptr);

    // A bare root has neither required child.
    m.createRoot();
    // createRoot() makes no children, and the setters fill a child without making one, so they
    // fail like the getters. The values are valid, which leaves the missing child as the one
    // reason.
    expectFailures({{"getMidunIdRef", [&] { m.getMidunIdRef(); }},
                    {"setMidunIdRef", [&] { m.setMidunIdRef(std::wstring(L"00")); }}},
                   "no midunIdRef element");
    expectFailures({{"setInitializedDate", [&] { m.setInitializedDate(std::wstring(L"2007-03-14T09:26:53Z")); }},
                    {"getInitializedDateAsTimeStamp", [&] { m.getInitializedDateAsTimeStamp(); }}},
                   "no initializedDate element");
}

TEST(DiscMetaManager, AFreshDocumentHasItsRequiredChildrenWithoutValues)
{
    DiscMetaManager m;
    m.createChildElements();
    EXPECT_EQ(m.getAbbreviatedXmlns(), L"dm");
    EXPECT_EQ(m.getXmlns(), L"urn:schemas-glimmerDisc:discMeta:ver.1.00");
    EXPECT_EQ(m.getXmlnsLib(), L"urn:schemas-glimmerDisc:lib");
    EXPECT_FALSE(m.testMainTitle());
    EXPECT_FALSE(m.testDiscKeyFrame());
    EXPECT_FALSE(m.testUserDiscId());
    EXPECT_FALSE(m.testDescription());
    // An absent optional item reads as the empty text, so a caller who must tell absent from empty
    // has to ask the test methods above.
    EXPECT_EQ(m.getMainTitle(), L"");
    EXPECT_EQ(m.getMainTitleAlias(), L"");
    EXPECT_EQ(m.getMainTitleAliasXmlLang(), L"");
    EXPECT_EQ(m.getUserDiscId(), L"");
    EXPECT_EQ(m.getDescription(), L"");
    EXPECT_EQ(m.getNumberOfSubTitle(), 0u);
    EXPECT_EQ(m.getNumberOfUserSpecificDate(), 0u);
    SDKFailure failure = sdkFailure([&] { m.getMidunIdRef(); });
    EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");
    EXPECT_TRUE(failure.place.starts_with(placeOf("HexBinaryType.h"))) << failure.place;
    failure = sdkFailure([&] { m.getInitializedDate(); });
    EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");
    EXPECT_TRUE(failure.place.starts_with(placeOf("DateTimeType.h"))) << failure.place;
    // The key frame getters differ from the other optional items: without the element they fail
    // instead of giving an empty text.
    expectFailures({{"getDiscKeyFrameClipId", [&] { m.getDiscKeyFrameClipId(); }},
                    {"getDiscKeyFrameFrameCount", [&] { m.getDiscKeyFrameFrameCount(); }}},
                   "no discKeyFrame element");

    // Not writable until both values are set; nothing is written before.
    std::ostringstream out;
    // Called directly and not through written(), because the stream has to be looked at after the
    // failure.
    EXPECT_EQ(sdkFailure([&] { m.serialize(out, nullptr); }).text, "Internal ZentSDK error (value is not set)");
    EXPECT_EQ(out.str(), "");
}

TEST(DiscMetaManager, SetsAndReadsEveryItem)
{
    auto const m = fresh();
    // The reference is 16 bytes long: of 20 bytes the last four are dropped, and 3 bytes give six
    // digits followed by 26 zeros.
    m->setMidunIdRef(std::vector<unsigned char>(20, 0x5A));
    EXPECT_EQ(m->getMidunIdRefAsVector(), std::vector<unsigned char>(16, 0x5A));
    m->setMidunIdRef(std::vector<unsigned char>{1, 2, 3});
    EXPECT_EQ(m->getMidunIdRef(), L"010203" + std::wstring(26, L'0'));
    // An empty vector is refused, not filled up with zeros like a short one.
    expectFailures({{"empty vector", [&] { m->setMidunIdRef(std::vector<unsigned char>()); }}}, "invalid value");
    expectFailures({{"odd digit", [&] { m->setMidunIdRef(std::wstring(L"0G")); }}}, "hexBinary, invalid character");
    EXPECT_EQ(m->getMidunIdRef(), L"010203" + std::wstring(26, L'0'));

    m->setInitializedDate(discStamp(2008, 2, 29, 23, 59, 59));
    EXPECT_EQ(m->getInitializedDate(), L"2008-02-29T23:59:59Z");
    EXPECT_EQ(m->getInitializedDateAsTimeStamp().day, 29);

    // Titles: the alias stays when the title text is set, both go with
    // the title.
    m->setMainTitleAlias(L"titre", L"fr");
    expectFailures({{"title text not set", [&] { m->getMainTitle(); }}}, "value is not set");
    m->setMainTitle(L"");
    EXPECT_TRUE(m->testMainTitle());
    EXPECT_EQ(m->getMainTitle(), L"");
    EXPECT_EQ(m->getMainTitleAlias(), L"titre");
    EXPECT_EQ(m->getMainTitleAliasXmlLang(), L"fr");
    m->clearMainTitle();
    EXPECT_FALSE(m->testMainTitle());
    EXPECT_EQ(m->getMainTitleAlias(), L"");

    m->push_backSubTitle(L"one", L"eins", L"de");
    m->push_backSubTitle(L"two");
    EXPECT_EQ(m->getNumberOfSubTitle(), 2u);
    EXPECT_EQ(m->getSubTitle(0), L"one");
    EXPECT_EQ(m->getSubTitleAlias(0), L"eins");
    EXPECT_EQ(m->getSubTitleAliasXmlLang(0), L"de");
    EXPECT_EQ(m->getSubTitle(1), L"two");
    EXPECT_EQ(m->getSubTitleAlias(1), L"");
    EXPECT_EQ(m->getSubTitleAliasXmlLang(1), L"");
    // Index and size as the message prints them: 2 is one past the last of two sub titles.
    expectFailures({{"getSubTitle", [&] { m->getSubTitle(2); }},
                    {"getSubTitleAlias", [&] { m->getSubTitleAlias(2); }},
                    {"getSubTitleAliasXmlLang", [&] { m->getSubTitleAliasXmlLang(2); }}},
                   "sub title index = 2/2");

    // Text and number forms reach the same element, and the second call overwrites both values of
    // the first. 4294967295 is the top of the 32-bit range, and 0 is accepted as well.
    m->setDiscKeyFrame(L"C0001", L"4294967295");
    EXPECT_EQ(m->getDiscKeyFrameFrameCount(), 4294967295u);
    m->setDiscKeyFrame(L"E0002", 0u);
    EXPECT_EQ(m->getDiscKeyFrameClipId(), L"E0002");
    EXPECT_EQ(m->getDiscKeyFrameFrameCountAsString(), L"0");

    expectFailures({{"getUserSpecificDate", [&] { m->getUserSpecificDate(0); }},
                    {"getUserSpecificDateType", [&] { m->getUserSpecificDateType(0); }},
                    {"getUserSpecificDateAsTimeStamp", [&] { m->getUserSpecificDateAsTimeStamp(0); }}},
                   "user specific date index = 0/0");
    // 06:00 at +09:00 is nine hours ahead of UTC, so the date reads back as 21:00Z on the day
    // before, the 14th.
    m->push_backUserSpecificDate(L"shot", L"2007-03-15T06:00:00+09:00");
    // A negative year passes, and the empty type counts as set.
    m->push_backUserSpecificDate(L"", discStamp(-44, 3, 15, 12));
    EXPECT_EQ(m->getUserSpecificDate(0), L"2007-03-14T21:00:00Z");
    EXPECT_EQ(m->getUserSpecificDateType(1), L"");
    EXPECT_EQ(m->getUserSpecificDateAsTimeStamp(1).year, -44);
    m->clearUserSpecificDate();
    EXPECT_EQ(m->getNumberOfUserSpecificDate(), 0u);

    // Present with the empty text: testDescription() tells this from an absent one,
    // getDescription() does not.
    m->setDescription(L"");
    EXPECT_TRUE(m->testDescription());
    EXPECT_EQ(m->getDescription(), L"");
    m->setDescription(L"quay & gates");
    EXPECT_EQ(m->getDescription(), L"quay & gates");
    m->clearDescription();
    EXPECT_FALSE(m->testDescription());
}

TEST(DiscMetaManager, TheVolumeLabelIsTheUserDiscIdWhenThereIsOne)
{
    // The fallback makes an absent id and an empty one give the same label, so the test also asks
    // testUserDiscId() to see which it is.
    auto const label = [](DiscMetaManager const& m) { return m.testUserDiscId() ? m.getUserDiscId() : L""; };
    DiscMetaManager m;
    read(m, fixture("discmeta-full.xml"));
    EXPECT_EQ(label(m), L"HARBOUR-01");
    m.setUserDiscId(L"");
    EXPECT_TRUE(m.testUserDiscId());
    EXPECT_EQ(label(m), L"");
    m.clearUserDiscId();
    EXPECT_FALSE(m.testUserDiscId());
    EXPECT_EQ(label(m), L"");
}

TEST(DiscMetaManager, ARefusedValueLeavesTheDocumentAsItWas)
{
    auto const m = fresh();
    // Without a key frame: none is made.
    expectFailures({{"non-canonical clip id", [&] { m->setDiscKeyFrame(L"C0000", L"1"); }},
                    {"lower-case clip id", [&] { m->setDiscKeyFrame(L"c0001", 1u); }}},
                   "invalid id");
    // The clip id is valid here and the count is not, so both are checked before a key frame is
    // made.
    expectFailures({{"empty frame count", [&] { m->setDiscKeyFrame(L"C0001", L""); }}}, "invalid string length");
    EXPECT_FALSE(m->testDiscKeyFrame());
    // With one: it keeps both its values.
    m->setDiscKeyFrame(L"C0001", 5u);
    // C0002 is valid, and storing it before the count was checked would leave a mix of both calls.
    // The expectations below want C0001 with 5.
    expectFailures({{"frame count", [&] { m->setDiscKeyFrame(L"C0002", L"x"); }}}, "invalid string");
    expectFailures({{"clip id", [&] { m->setDiscKeyFrame(L"X0002", L"6"); }}}, "invalid id");
    EXPECT_EQ(m->getDiscKeyFrameClipId(), L"C0001");
    EXPECT_EQ(m->getDiscKeyFrameFrameCount(), 5u);

    // Time stamps are checked: nothing is stored, nothing appended.
    for (_ZENT_TIMESTAMP const bad : {discStamp(2007, 13, 1), discStamp(2007, 2, 29), discStamp(2007, 1, 1, 0, 60)}) {
        // The three stamps have month 13, 29 February in the common year 2007 and minute 60. The
        // append must fail before the list grows.
        expectFailures({{"setInitializedDate", [&] { m->setInitializedDate(bad); }},
                        {"push_backUserSpecificDate", [&] { m->push_backUserSpecificDate(L"t", bad); }}},
                       "invalid time stamp value");
    }
    expectFailures({{"push_backUserSpecificDate", [&] { m->push_backUserSpecificDate(L"t", L"2007-02-29T00:00:00Z"); }},
                    {"setInitializedDate", [&] { m->setInitializedDate(L"2007-02-29T00:00:00Z"); }}},
                   "day out of range");
    EXPECT_EQ(m->getInitializedDate(), L"2007-03-14T09:26:53Z");
    EXPECT_EQ(m->getNumberOfUserSpecificDate(), 0u);

    // The document is still written, and read back.
    DiscMetaManager again;
    // Reads the output too, since values that survived in memory could still have left a document
    // that its own reader refuses.
    read(again, written(*m, nullptr));
    EXPECT_EQ(again.getDiscKeyFrameFrameCount(), 5u);
}

TEST(DiscMetaManager, ADocumentReadsBackAsTheTreeItWasWrittenFrom)
{
    std::string const document = fixture("discmeta-full.xml");
    DiscMetaManager m;
    read(m, document);
    EXPECT_EQ(m.getMainTitleAlias(), L"Relev\u00e9 du port");
    EXPECT_EQ(m.getSubTitleAlias(1), L"\u4e8c\u65e5\u76ee");
    EXPECT_EQ(m.getNumberOfUserSpecificDate(), 3u);
    EXPECT_EQ(m.getDescription(), L"Survey of the east quay & the lock gates.");
    std::string const first = written(m, nullptr);

    // The writer puts the user dates after the key frame; nothing else
    // differs.
    std::string expected = canonicalForm(document);
    std::string const moved = "<UserSpecificDate type=\"shot\" value=\"2007-03-15T06:00:00Z\"></UserSpecificDate>";
    std::string const keyFrame = "<DiscKeyFrame clipId=\"C0003\" frameCount=\"1200\"></DiscKeyFrame>";
    // Stops the test if the pair is not there: replace() would be given npos and throw
    // std::out_of_range.
    ASSERT_NE(expected.find(moved + keyFrame), std::string::npos);
    expected.replace(expected.find(moved + keyFrame), moved.size() + keyFrame.size(), keyFrame + moved);
    EXPECT_EQ(canonicalForm(first), expected);

    // The cast gives the list one element type; a bare nullptr next to L"dm" would not let it be
    // deduced. Both forms must read into a tree that writes the same bytes without a prefix.
    for (wchar_t const* prefix : {static_cast<wchar_t const*>(nullptr), L"dm"}) {
        DiscMetaManager again;
        read(again, written(m, prefix));
        EXPECT_EQ(written(again, nullptr), first);
    }

    // A refused document keeps the tree.
    auto const tree = m.getRoot();
    // Cutting 20 characters off the end takes away the root's end tag, so parsing fails late,
    // after elements have been read. The manager must still hold the old tree, and the pointer
    // comparison shows that it was not swapped or rebuilt.
    SDKFailure const failure = sdkFailure([&] { read(m, document.substr(0, document.size() - 20)); });
    EXPECT_EQ(failure.code, -2002);
    EXPECT_EQ(failure.text, "Error in DISCMETA.XML content (unknown error on parsing DISCMETA)");
    EXPECT_EQ(m.getRoot(), tree);
}

// The values of a document read, and are written back, as they were,
// whatever their characters and up to their limit: an alias's text, its
// language (an attribute) and the description, written back byte for byte
// and read again the same; one past the limit is refused with the tree kept.
// A text element must have a value, so the empty text is the attribute's
// alone.
TEST(DiscMetaManager, ValuesOfEveryKindOfTextReadAndWriteBackTheSame)
{
    std::size_t const limit = MaximumValueLength;
    // Written without the well-formedness check of `written` (the shape is
    // the fixture's, checked there): xmllint over megabytes of values took
    // seconds.
    auto const serialized = [](DiscMetaManager& manager) {
        std::ostringstream out;
        manager.serialize(out, nullptr);
        return out.str();
    };
    // The fill constructor of std::string repeats one char, while a character beyond ASCII takes
    // two to four bytes in UTF-8.
    auto const repeated = [](std::string const& unit, std::size_t count) {
        std::string text;
        text.reserve(unit.size() * count);
        for (std::size_t n = 0; n < count; ++n)
            text += unit;
        return text;
    };
    // One wchar_t for a character that takes two UTF-16 units: limit / 2 = 524288 of them come to
    // exactly 1048576 units.
    std::wstring pairs;
    for (std::size_t n = 0; n < limit / 2; ++n)
        pairs += L'\U0001F3A5';
    struct Case {
        char const* name;
        std::string utf8; // as the document holds it, escaped where it must be
        std::wstring value;
    } const cases[] = {
        {"ASCII", "Harbour 07 &amp; &lt;quay", L"Harbour 07 & <quay"},
        {"two-byte characters", "Relev\u00e9 du port", L"Relev\u00e9 du port"},
        {"three-byte characters", "\u4e8c\u65e5\u76ee", L"\u4e8c\u65e5\u76ee"},
        {"outside the Basic Multilingual Plane", "take \U0001F3A5 \U0010FFFD", L"take \U0001F3A5 \U0010FFFD"},
        {"empty", "", L""},
        {"ASCII at the limit", std::string(limit, 'a'), std::wstring(limit, L'a')},
        {"two-byte characters at the limit", repeated("\u00e9", limit), std::wstring(limit, L'\u00e9')},
        // The limit counts UTF-16 units: a pair each.
        {"pairs at the limit", repeated("\U0001F3A5", limit / 2), pairs},
    };
    // The document with `attribute` as the alias's language and `text` as
    // its text and the description.
    std::string const fixtureText = fixture("discmeta-full.xml");
    auto const document = [&](std::string const& attribute, std::string const& text) {
        std::string out = fixtureText;
        auto const put = [&](std::string const& from, std::string const& to) {
            std::size_t const at = out.find(from);
            // The expectation reports a fixture that has lost the passage; the condition after it
            // keeps replace() from throwing on npos, so the test goes on to its comparisons.
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                out.replace(at, from.size(), to);
        };
        put("xml:lang=\"fr\">Relev\u00e9 du port<", "xml:lang=\"" + attribute + "\">" + text + "<");
        // Searched for as the file has it, escapes included, so the replacement must come escaped
        // as well.
        put("Survey of the east quay &amp; the lock gates.", text);
        return out;
    };
    // The same as the writer writes it.
    std::string const writtenForm = [&] {
        DiscMetaManager m;
        // Two marker words stand where the values go. They must not occur elsewhere in the output,
        // because expectedWith() replaces them wherever it finds them.
        read(m, document("LANGUAGE", "TEXT"));
        return written(m, nullptr);
    }();
    auto const expectedWith = [&](std::string const& attribute, std::string const& text) {
        std::string out = writtenForm;
        // The search goes on behind the inserted value, so a long one is not scanned again. TEXT
        // is found twice, in the alias and in the description.
        for (auto const& [from, to] : {std::pair{std::string("LANGUAGE"), attribute}, std::pair{std::string("TEXT"), text}})
            for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
                out.replace(at, from.size(), to);
        return out;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty case tests the attribute alone; its text elements get a dash, since their
        // reader asks for a value.
        std::string const text = c.utf8.empty() ? "-" : c.utf8;
        std::wstring const textValue = c.value.empty() ? L"-" : c.value;
        DiscMetaManager m;
        read(m, document(c.utf8, text));
        // EXPECT_TRUE on a comparison, because EXPECT_EQ would print values of up to a million
        // characters when it fails.
        EXPECT_TRUE(m.getMainTitleAliasXmlLang() == c.value);
        EXPECT_TRUE(m.getMainTitleAlias() == textValue);
        EXPECT_TRUE(m.getDescription() == textValue);
        std::string const first = serialized(m);
        // Compared with the edited writer output and not with the input, whose element order the
        // writer changes.
        EXPECT_TRUE(first == expectedWith(c.utf8, text));
        DiscMetaManager again;
        read(again, first);
        EXPECT_TRUE(again.getMainTitleAliasXmlLang() == c.value);
        EXPECT_TRUE(again.getDescription() == textValue);
        EXPECT_TRUE(serialized(again) == first);
    }

    DiscMetaManager m;
    read(m, document("fr", "kept"));
    auto const tree = m.getRoot();
    // Both are one UTF-16 unit over: 1048577 letters, and 524288 pairs with one letter after them.
    // The second has just 524289 characters, so it would pass if characters were counted and not
    // units.
    for (std::string const& over : {std::string(limit + 1, 'a'), repeated("\U0001F3A5", limit / 2) + "a"}) {
        // Over the limit first in the attribute with a short text, then in the text with a short
        // attribute.
        for (auto const& place : {std::pair{over, std::string("x")}, std::pair{std::string("fr"), over}}) {
            SDKFailure const failure = sdkFailure([&] { read(m, document(place.first, place.second)); });
            EXPECT_EQ(failure.code, -2002);
            EXPECT_NE(failure.text.find("longer than 1048576 characters"), std::string::npos) << failure.text;
            EXPECT_EQ(m.getRoot(), tree);
            EXPECT_EQ(m.getDescription(), L"kept");
        }
    }
}

// A write that lets go of the children as they are written (the mount's, into
// the media profile) writes the same bytes as any other, with and without a
// prefix; it leaves the root without children, runs the owner's callback once
// for each child it let go, keeps whole a child held elsewhere, and is one
// write only: the next writes keep what they write.
TEST(DiscMetaManager, AWriteThatLetsGoOfTheChildrenWritesTheSameBytes)
{
    std::string const full = fixture("discmeta-full.xml");
    std::string const minimal = [] {
        DiscMetaManager m;
        m.createChildElements();
        m.setMidunIdRef(L"00112233445566778899AABBCCDDEEFF");
        m.setInitializedDate(L"2007-03-14T09:26:53Z");
        return written(m, nullptr);
    }();
    struct Case {
        char const* name;
        std::string const& document;
        wchar_t const* prefix;
        // Direct children of the root, lists counted one by one; an Alias goes with its title and
        // is not counted. The full document has 11: the two required ones, a title, two sub
        // titles, a key frame, three dates, an id and a description.
        int children;
    } const cases[] = {
        {"every child", full, nullptr, 11},
        {"every child, with the media profile's prefix", full, L"dm", 11},
        {"the required children alone", minimal, nullptr, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference output comes from a manager of its own, since the releasing write uses up
        // its tree.
        DiscMetaManager kept;
        read(kept, c.document);
        std::string const expected = written(kept, c.prefix);

        DiscMetaManager m;
        read(m, c.document);
        // A second owner: letting go drops the root's reference, and the element lives on through
        // this one with its value.
        auto const heldElsewhere = m.getRoot()->getMidunIdRef();
        int released = 0;
        m.getRoot()->releaseChildrenAsWritten([&] { ++released; });
        std::ostringstream out;
        m.serialize(out, c.prefix);
        EXPECT_EQ(out.str(), expected);
        EXPECT_EQ(released, c.children);
        EXPECT_EQ(m.getRoot()->getMidunIdRef(), nullptr);
        EXPECT_EQ(m.getNumberOfSubTitle(), 0u);
        EXPECT_FALSE(m.testMainTitle());
        EXPECT_EQ(heldElsewhere->getValueAsString(), L"00112233445566778899AABBCCDDEEFF");

        // The released InitializedDate is not put back, and the writer goes on without it;
        // endDiscMeta() would refuse such a document, so it is not read back here.
        m.getRoot()->setMidunIdRef(heldElsewhere);
        m.push_backSubTitle(L"again");
        // Two writes, because a write that still let go would have the sub title in its own output
        // and lose it for the next.
        for (int write = 0; write < 2; ++write) {
            std::ostringstream again;
            m.serialize(again, c.prefix);
            EXPECT_NE(again.str().find("usAscii=\"again\""), std::string::npos) << write;
        }
        EXPECT_EQ(m.getNumberOfSubTitle(), 1u) << "the next writes keep their children";
        EXPECT_EQ(released, c.children);
    }
}
