/*
 * Checks which identity items a movie file holds after the toolkit's item writers or
 * addOutputMetadata have labelled the movie. The tests fill a new movie, write it to a temporary
 * folder and read the file back, so the comparisons are made on what was stored and not on the
 * movie in memory. Two lists come back, the classic user data items and the keyed metadata items,
 * and their order is part of what is tested. The variations at the end start from one full set of
 * clip metadata and change it case by case, to show which source wins and which items drop out.
 */
#include "ConverterLibrary/EngineBundle.h"
#include "ConverterLibrary/OutputMetadata.h"

#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Hex.h"
#include "TestSupport/TemporaryFolder.h"
#include "WrittenMovies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace QuickTime;
using Foundation::Data;
using Foundation::Dictionary;

namespace {

// What the movie says of itself once written.
MovieIdentity writtenIdentity(Movie movie)
{
    // The folder has to outlive the reading. The identity is returned by value and does not need
    // the file afterwards.
    TemporaryFolder const folder;
    std::string const path = folder.path() + "/movie.mov";
    EXPECT_EQ(writeMovieOnly(movie, path), noErr);
    return readMovieIdentity(path);
}

MovieIdentity identityOf(Lumo::OutputMetadataSources const& sources)
{
    // A new movie for each call, so items of one case cannot show up in another. It must live
    // until writtenIdentity has written it.
    OwnedMovie owner;
    Lumo::addOutputMetadata(owner.movie, sources);
    return writtenIdentity(owner.movie);
}

// The types alone, in file order. A '@' at the start stands for the byte 0xA9 that begins the
// classic text types.
std::vector<std::string> userDataTypes(MovieIdentity const& identity)
{
    std::vector<std::string> types;
    for (WrittenUserData const& item : identity.userData)
        types.push_back(item.type);
    return types;
}

// The first item of the type counts. "(none)" marks a missing item, which keeps it apart from one
// with an empty text.
std::string userText(MovieIdentity const& identity, std::string const& type)
{
    for (WrittenUserData const& item : identity.userData)
        if (item.type == type)
            return userDataText(item);
    return "(none)";
}

// Returns the first value under the key. A key may occur more than once, so tests that care about
// repeats compare the whole list.
std::optional<std::string> metadataValue(MovieIdentity const& identity, std::string const& key)
{
    for (auto const& [name, value] : identity.metadata)
        if (name == key)
            return value;
    return std::nullopt;
}

Foundation::Date utc(int year, unsigned month, unsigned day, int hour, int minute, int second)
{
    using namespace std::chrono;
    // The parameters hide the chrono types of the same names, hence the full std::chrono:: names.
    // sys_days counts days in UTC, so the time zone of the machine has no effect.
    return sys_days(year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day))) +
        hours(hour) + minutes(minute) + seconds(second);
}

// A clip's user metadata as the toolkit makes it.
Dictionary clipMetadata()
{
    // The four times all differ, and the two package identifiers differ in their last byte, so a
    // value written under the wrong key is noticed. EssenceFormat 2 is the one expected as "MPEG
    // HD" in the '©fmt' item.
    return Dictionary{
        {"EssenceFormat", 2},
        {"MaterialPackageUID", Data{0x06, 0x0A, 0x2B, 0x34, 0xAB}},
        {"SourcePackageUID", Data{0x06, 0x0A, 0x2B, 0x34, 0xCD}},
        {"MaterialPackageName", "Clip0001"},
        {"MaterialCreationTime", utc(2007, 3, 1, 12, 34, 56)},
        {"MaterialModificationTime", utc(2007, 3, 2, 1, 2, 3)},
        {"SourcePackageName", "Source0001"},
        {"SourceCreationTime", utc(2006, 12, 31, 23, 59, 59)},
        {"SourceModificationTime", utc(2007, 1, 1, 0, 0, 0)},
        {"ProductIdentification",
            Dictionary{{"CompanyName", "Maker"}, {"ProductName", "CAM-100"}, {"VersionString", "1.10"},
                {"ProductUID", Data{0x01, 0x02, 0xFE, 0xFF}}}},
        {"Derived", Dictionary{{"DeviceModelName", ""}}},
    };
}

// The title and its alias differ, so their two keys can be told apart. The alias holds &#xE9;,
// which becomes the UTF-8 bytes C3 A9 and keeps it out of the ASCII-only user data. The date has
// an offset other than UTC to show that the offset is kept.
char const Document[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:example:nrt" xmlns:lib="urn:example:lib" lastUpdate="2006-11-02T08:15:30+09:00">
<TargetMaterial status="original"/>
<Title usAscii="Interview"><lib:Alias>Interview &#xE9;t&#xE9;</lib:Alias></Title>
<Creator name="Someone"/>
<Description>Second take</Description>
</NonRealTimeMeta>
)";

// Asked of the engine rather than typed in, so a new version does not break the tests. At
// namespace scope the lambdas below can use it without a capture.
std::string const version = LumoConverterExtensions::displayVersion(ConverterLibrary::engineBundle());

} // namespace

TEST(MovieUserData, ValuesAndASCIITextsAreWrittenAsItems)
{
    OwnedMovie owner;
    // A number is stored as its four bytes with no text header: the mode is the code 'prod', read
    // back below as 70726F64.
    EXPECT_EQ(Pald::AddMovieUserData(owner.movie, kQTApertureMode_ProductionAperture, fourCC("apmd")), noErr);
    // The literal is split because a hex escape takes in every hex digit that follows it. The text
    // has eight characters, which with the terminating zero give the length 0009 expected below.
    EXPECT_EQ(Pald::AddMovieUserData(owner.movie, std::string("HD-Cam 2"), fourCC("\xA9" "PRD")), noErr);
    // The explicit length 8 puts the zero and "here" into the string; without it the constructor
    // would stop at the zero and the case would test nothing.
    EXPECT_EQ(Pald::AddMovieUserData(owner.movie, std::string("cut\0here", 8), fourCC("\xA9" "inf")), noErr);
    // A missing value and one outside ASCII are not errors: the call returns noErr and adds no
    // item, so callers need not test their values first.
    for (std::optional<std::string> const& skipped :
        {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("Cam\xC3\xA9ra")})
        EXPECT_EQ(Pald::AddMovieUserData(owner.movie, skipped, fourCC("\xA9" "swr")), noErr);
    // A null movie is accepted in the same way, for numbers and for texts.
    EXPECT_EQ(Pald::AddMovieUserData(nullptr, 7u, fourCC("apmd")), noErr);
    EXPECT_EQ(Pald::AddMovieUserData(nullptr, std::string("x"), fourCC("\xA9" "nam")), noErr);

    MovieIdentity const identity = writtenIdentity(owner.movie);
    // No "@swr" may appear, which shows that the skipped values left nothing behind.
    ASSERT_EQ(userDataTypes(identity), (std::vector<std::string>{"apmd", "@PRD", "@inf"}));
    EXPECT_EQ(hexText(identity.userData[0].payload), "70726F64");
    // Length, language 0, then the text with its terminating zero.
    EXPECT_EQ(hexText(identity.userData[1].payload), "0009000048442D43616D203200");
    // What follows the zero inside the text does not come back.
    EXPECT_EQ(userDataText(identity.userData[2]), "cut");
}

TEST(MovieUserData, MetadataItemsKeepTheirOrderAndUTF8)
{
    OwnedMovie owner;
    // Unlike the user data items, metadata items take text outside ASCII.
    EXPECT_EQ(Pald::AddMovieQT7Metadata(owner.movie, std::string("Mat\xC3\xA9riel"), "org.example.name"), noErr);
    // A missing value or a missing key adds nothing and still returns noErr.
    EXPECT_EQ(Pald::AddMovieQT7Metadata(owner.movie, std::nullopt, "org.example.missing"), noErr);
    EXPECT_EQ(Pald::AddMovieQT7Metadata(owner.movie, std::string("no key"), ""), noErr);
    EXPECT_EQ(Pald::AddMovieQT7Metadata(owner.movie, std::string(""), "org.example.empty"), noErr);
    // The key is used a second time on purpose: the new value is added as an item of its own and
    // does not replace the first.
    EXPECT_EQ(Pald::AddMovieQT7Metadata(owner.movie, std::string("1"), "org.example.name"), noErr);
    EXPECT_EQ(Pald::AddMovieQT7Metadata(nullptr, std::string("1"), "org.example.name"), noErr);
    EXPECT_EQ(writtenIdentity(owner.movie).metadata,
        (WrittenMetadata{
            {"org.example.name", "Mat\xC3\xA9riel"}, {"org.example.empty", ""}, {"org.example.name", "1"}}));
}

// Everything a clip with user metadata and a document says, in order.
TEST(OutputMetadata, AClipsWholeIdentity)
{
    // No fileDocument is set here, so everything from the document comes from documentText.
    Lumo::OutputMetadataSources sources;
    sources.userMetadata = clipMetadata();
    sources.documentText = Document;
    sources.sourceMediaId = "DISC-0001";
    MovieIdentity const identity = identityOf(sources);

    EXPECT_EQ(userDataTypes(identity),
        (std::vector<std::string>{"@PRD", "@fmt", "@swr", "@inf", "apmd", "@aut", "@des"}));
    EXPECT_EQ(userText(identity, "@PRD"), "CAM-100");
    EXPECT_EQ(userText(identity, "@fmt"), "MPEG HD");
    EXPECT_EQ(userText(identity, "@swr"), "1.10");
    // The material package identifier as bare lower-case hex digits. The package items further
    // down carry the same digits after "0x".
    EXPECT_EQ(userText(identity, "@inf"), "060a2b34ab");
    EXPECT_EQ(userText(identity, "@aut"), "Someone");
    EXPECT_EQ(userText(identity, "@des"), "Second take");
    // The title alias is not ASCII: no '©nam'.

    ASSERT_FALSE(identity.metadata.empty());
    EXPECT_EQ(identity.metadata.front().first, "com.vorn.quel.mxf.nrtmetadata");
    // Only a fragment is looked for, so the test does not depend on how the rest of the document
    // is laid out.
    EXPECT_NE(identity.metadata.front().second.find("<Description>Second take</Description>"), std::string::npos);
    // begin() + 1 needs at least one item, which the ASSERT above makes sure of.
    WrittenMetadata const rest(identity.metadata.begin() + 1, identity.metadata.end());
    // Bytes become two lower-case digits each, so 01 02 FE FF gives "0x0102feff". The document's
    // date keeps its own clock time and offset: 08:15:30+09:00 becomes "08:15:30 +0900" and is not
    // converted to UTC.
    EXPECT_EQ(rest,
        (WrittenMetadata{
            {"com.vorn.quel.mxf.mediaid", "DISC-0001"},
            {"com.vorn.quel.mxf.umid", "060a2b34ab"},
            {"org.smpte.mxf.package.material.packageid", "0x060a2b34ab"},
            {"org.smpte.mxf.package.material.packagename", "Clip0001"},
            {"org.smpte.mxf.package.material.creationtime", "2007-03-01 12:34:56 +0000"},
            {"org.smpte.mxf.package.material.packagelastmodified", "2007-03-02 01:02:03 +0000"},
            {"org.smpte.mxf.package.source.packageid", "0x060a2b34cd"},
            {"org.smpte.mxf.package.source.packagename", "Source0001"},
            {"org.smpte.mxf.package.source.creationtime", "2006-12-31 23:59:59 +0000"},
            {"org.smpte.mxf.package.source.packagelastmodified", "2007-01-01 00:00:00 +0000"},
            {"org.smpte.mxf.identification.applicationsuppliername", "Maker"},
            {"org.smpte.mxf.identification.applicationname", "CAM-100"},
            {"org.smpte.mxf.identification.applicationversionstring", "1.10"},
            {"org.smpte.mxf.identification.applicationproductid", "0x0102feff"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.title", "Interview"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.title.alias", "Interview \xC3\xA9t\xC3\xA9"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.description", "Second take"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.creator", "Someone"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.status", "original"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.lastupdate", "2006-11-02 08:15:30 +0900"},
            {"com.vorn.quel.skiffa.version", version},
        }));
}

TEST(OutputMetadata, PartialMetadataGivesTheItemsThereAre)
{
    // Made once for the two cases that use it. Their lambdas hold it by reference, so it must be
    // declared before the table.
    auto const fileDocument = std::make_shared<PaldMXFNRTMetadata>(std::string_view(Document));
    struct Case {
        char const* name;
        // Alters the sources of a full clip before they are written.
        std::function<void(Lumo::OutputMetadataSources&)> change;
        // Looks at the identity read back from the file. A failed ASSERT inside leaves only this
        // lambda, and the remaining cases still run.
        std::function<void(MovieIdentity const&)> check;
    } const cases[] = {
        {"a document text that does not parse gives way to the file's",
            [&](Lumo::OutputMetadataSources& s) {
                // Cut off in the middle of the tag, so that parsing fails and the file's own
                // document is used.
                s.documentText = "<NonRealTimeMeta";
                s.fileDocument = fileDocument;
            },
            [&](MovieIdentity const& m) {
                EXPECT_EQ(metadataValue(m, "com.vorn.quel.mxf.nrtmetadata"), fileDocument->XMLString());
                EXPECT_EQ(userText(m, "@aut"), "Someone");
            }},
        {"a non-ASCII product name is not written",
            [](Lumo::OutputMetadataSources& s) {
                // The name is changed in place, and the other product values stay as they were.
                s.userMetadata->at("ProductIdentification").as<Dictionary>()["ProductName"] = "Cam\xC3\xA9ra";
            },
            [](MovieIdentity const& m) {
                // The '©PRD' item is left out, with no other name put in its place, while the
                // metadata item below keeps the UTF-8 name.
                EXPECT_EQ(userText(m, "@PRD"), "(none)");
                EXPECT_EQ(userText(m, "@swr"), "1.10");
                EXPECT_EQ(metadataValue(m, "org.smpte.mxf.identification.applicationname"), "Cam\xC3\xA9ra");
            }},
        {"without a UMID neither the UMID nor the material package identifier",
            [](Lumo::OutputMetadataSources& s) { s.userMetadata->erase("MaterialPackageUID"); },
            [](MovieIdentity const& m) {
                // Three items come from the material identifier and all three go. The source
                // package's identifier does not depend on it.
                EXPECT_EQ(metadataValue(m, "com.vorn.quel.mxf.umid"), std::nullopt);
                EXPECT_EQ(metadataValue(m, "org.smpte.mxf.package.material.packageid"), std::nullopt);
                EXPECT_EQ(userText(m, "@inf"), "(none)");
                EXPECT_EQ(metadataValue(m, "org.smpte.mxf.package.source.packageid"), "0x060a2b34cd");
            }},
        {"the derived device model names the product",
            [](Lumo::OutputMetadataSources& s) {
                s.userMetadata->at("Derived").as<Dictionary>()["DeviceModelName"] = "Model X";
            },
            [](MovieIdentity const& m) {
                // The derived model wins over ProductName, but the version still comes from
                // VersionString.
                EXPECT_EQ(userText(m, "@PRD"), "Model X");
                EXPECT_EQ(userText(m, "@swr"), "1.10");
            }},
        {"a document with a package version names product and version",
            [](Lumo::OutputMetadataSources& s) {
                s.userMetadata->at("Derived").as<Dictionary>()["DeviceModelName"] = "Model X";
                // replace with a length of 0 inserts the text before <Creator and removes nothing.
                s.documentText = std::string(Document).replace(std::string(Document).find("<Creator"), 0,
                    "<Device modelName=\"CAM-9\"><Element hardware=\"PACKAGE-MAIN\" software=\"Version 2.05\"/>"
                    "</Device>");
            },
            [](MovieIdentity const& m) {
                // The document's model wins even over the derived one set above, and "Version
                // 2.05" is cut to "2.05". Only the user data items change; the metadata item keeps
                // the clip's "1.10".
                EXPECT_EQ(userText(m, "@PRD"), "CAM-9");
                EXPECT_EQ(userText(m, "@swr"), "2.05");
                EXPECT_EQ(metadataValue(m, "org.smpte.mxf.identification.applicationversionstring"), "1.10");
            }},
        {"a device model without a package version changes nothing",
            [](Lumo::OutputMetadataSources& s) {
                // The device has no Element with a package version here, so its model name is not
                // used either.
                s.documentText = std::string(Document).replace(
                    std::string(Document).find("<Creator"), 0, "<Device modelName=\"CAM-9\"/>");
            },
            [](MovieIdentity const& m) { EXPECT_EQ(userText(m, "@PRD"), "CAM-100"); }},
        {"an empty source medium identifier is not written",
            [](Lumo::OutputMetadataSources& s) { s.sourceMediaId = ""; },
            [](MovieIdentity const& m) { EXPECT_EQ(metadataValue(m, "com.vorn.quel.mxf.mediaid"), std::nullopt); }},
        {"a document without user metadata",
            [&](Lumo::OutputMetadataSources& s) {
                s.userMetadata.reset();
                s.fileDocument = fileDocument;
            },
            [](MovieIdentity const& m) {
                // "apmd" is absent as well, so that item too depends on the user metadata being
                // there.
                EXPECT_EQ(userDataTypes(m), (std::vector<std::string>{"@aut", "@des"}));
                // The nine are the document, the medium identifier, six values from the document
                // (title, alias, description, creator, status, last update) and the engine's
                // version. The ASSERT also guards the indexes below.
                ASSERT_EQ(m.metadata.size(), 9u);
                EXPECT_EQ(m.metadata[1],
                    (std::pair<std::string, std::string>{"com.vorn.quel.mxf.mediaid", "DISC-0001"}));
                EXPECT_EQ(m.metadata[2].first, "com.vorn.glimmerdisc.nonrealtimemeta.title");
            }},
        {"nothing but the engine's version",
            [](Lumo::OutputMetadataSources& s) { s = {}; },
            [](MovieIdentity const& m) {
                EXPECT_TRUE(m.userData.empty());
                EXPECT_EQ(m.metadata, (WrittenMetadata{{"com.vorn.quel.skiffa.version", version}}));
            }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the changes alter it in place. Neither document is set
        // by default, so a case that needs one brings its own.
        Lumo::OutputMetadataSources sources;
        sources.userMetadata = clipMetadata();
        sources.sourceMediaId = "DISC-0001";
        c.change(sources);
        c.check(identityOf(sources));
    }
}
