// The identity of an MXF clip, read by the toolkit's object interface, in a
// movie written by the movie layer: ffprobe lists the metadata items as the
// clip's own probe reads them, mediainfo the user data items.
#include "ConverterLibrary/ApertureModes.h"
#include "ConverterLibrary/OutputMetadata.h"

#include "ConverterLibrary/EngineBundle.h"
#include "ConverterLibrary/ImageExtensions.h"

#include "ObjectAPI/PaldObjCAPI.h"
#include "TestSupport/AtomWalker.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "WrittenMovies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

using namespace QuickTime;

namespace {

// The clip the test movies take their identity from. The first test also reads it directly with
// ffprobe, so most of its expected values come from the clip instead of being typed in here.
char const ClipFixture[] = "conv_d10_named.mxf";

// Title and alias are plain ASCII here, so the alias can also be written as the classic '©nam'
// item, which mediainfo shows as "Movie name".
char const Document[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:example:nrt" xmlns:lib="urn:example:lib" lastUpdate="2007-03-02T09:00:00Z">
<TargetMaterial status="original"/>
<Title usAscii="Harbour at dawn"><lib:Alias>Harbour at dawn</lib:Alias></Title>
<Creator name="Camera One"/>
<Description>Wide shot from the pier</Description>
</NonRealTimeMeta>
)";

// The format tags ffprobe lists for a file, in order.
std::vector<std::pair<std::string, std::string>> formatTags(std::string const& path)
{
    // Only lines that start with "TAG:" count, so when a value runs over several lines just its
    // first line is kept. The split is at the first '=', which leaves later ones in the value:
    // "TAG:title=a=b" gives "title" and "a=b".
    std::vector<std::pair<std::string, std::string>> tags;
    for (std::string const& line :
        runCommand("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + path + "'").lines)
        if (line.starts_with("TAG:"))
            if (std::size_t const equals = line.find('='); equals != std::string::npos)
                tags.emplace_back(line.substr(4, equals - 4), line.substr(equals + 1));
    return tags;
}

// Gives the first value under the name. "(none)" stands for a missing tag, so a failed comparison
// shows it as such.
std::string tag(std::vector<std::pair<std::string, std::string>> const& tags, std::string const& name)
{
    auto const found = std::find_if(tags.begin(), tags.end(), [&](auto const& t) { return t.first == name; });
    return found == tags.end() ? "(none)" : found->second;
}

// The fields of mediainfo's General section: "Movie name : Harbour".
std::map<std::string, std::string> mediainfoGeneral(std::string const& path)
{
    // Reading stops at the first blank line, which ends the General section, so fields of the
    // track sections cannot get in. The heading has no " : " and is passed over.
    std::map<std::string, std::string> fields;
    for (std::string const& line : runCommand("mediainfo '" + path + "'").lines) {
        if (line.empty())
            break;
        std::size_t const colon = line.find(" : ");
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // mediainfo pads the names with spaces to line up the colons; without the trim, at("Movie
        // name") would find nothing.
        name.erase(name.find_last_not_of(' ') + 1);
        // emplace keeps the first value when a name comes twice.
        fields.emplace(name, line.substr(colon + 3));
    }
    return fields;
}

std::string lower(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The clip's movie: DV pictures labelled with the clip's identity, its
// aperture mode set as a conversion sets it.
std::string labelledMovie(std::string const& folder, OSStatus& modeStatus)
{
    PaldMXFMetadata const clip = PaldObjCAPI::readMetadataFromFile(fixturePath(ClipFixture));
    // EXPECT, not ASSERT, as in the other helpers that return a value: ASSERT leaves with a plain
    // return, which only void functions allow.
    EXPECT_TRUE(clip.user.has_value());
    Lumo::OutputMetadataSources sources;
    sources.userMetadata = clip.user;
    sources.fileDocument = clip.nrt;
    sources.documentText = Document;
    sources.sourceMediaId = "DISC-0001";
    std::string const path = folder + "/clip.mov";
    writeDVMovie(
        path,
        [](ImageDescriptionHandle description) {
            // This ratio makes the production aperture wider than the 720 stored pixels, so the
            // two widths can be told apart later. A failed ASSERT in this callback leaves only the
            // callback, not the test.
            Foundation::Data const aspect = Pald::extensionData(Pald::ImageExtensions::DV_625.pixelAspectRatio4x3);
            ASSERT_EQ(ICMImageDescriptionSetProperty(description, kQTPropertyClass_ImageDescription,
                          kICMImageDescriptionPropertyID_PixelAspectRatio, aspect.size(), aspect.data()),
                noErr);
        },
        [&](Movie movie) {
            Lumo::addOutputMetadata(movie, sources);
            // The status goes back to the caller unchecked because the tests expect different
            // results: noErr on a current system, paramErr on an older one.
            modeStatus = Pald::UpdateApertureDimensionsAndSetMode(movie, kQTApertureMode_ProductionAperture);
        });
    return path;
}

// Fixed-point widths of the track: its header's and its production
// aperture's (none when the track has no aperture dimensions).
std::pair<double, std::optional<double>> trackWidths(std::string const& path)
{
    std::vector<WalkedAtom> const atoms = walkAtoms(path);
    // Only the first track at this path is looked at, which is enough for a movie of pictures
    // alone.
    std::optional<WalkedAtom> const header = firstAtomAt(atoms, "moov/trak/tkhd");
    EXPECT_TRUE(header);
    if (!header)
        return {0, std::nullopt};
    // The width follows the matrix: at 76 in a version 0 header, 88 in a version 1.
    double const width = beField(header->payload, header->payload.at(0) == 0 ? 76 : 88, 4) / 65536.0;
    std::optional<WalkedAtom> const production = firstAtomAt(atoms, "moov/trak/tapt/prof");
    if (!production)
        return {width, std::nullopt};
    // The dimensions follow four bytes of version and flags. They are 16.16 fixed-point numbers,
    // hence the division by 65536.
    return {width, beField(production->payload, 4, 4) / 65536.0};
}

} // namespace

TEST(OutputMetadataFixtures, ClipIdentityReachesTheReaders)
{
    TemporaryFolder const folder;
    // Starts as a failure, so the check below also fails if the callback that sets it never runs.
    OSStatus modeStatus = -1;
    std::string const path = labelledMovie(folder.path(), modeStatus);
    EXPECT_EQ(modeStatus, noErr);

    // The clip as ffprobe reads it, apart from the toolkit.
    auto const clip = ffprobeValues(fixturePath(ClipFixture), "-show_format -show_streams");
    // ffprobe's identifiers are brought to lower case to match the written ones. They keep their
    // "0x", which substr(2) removes where the bare digits are expected.
    std::string const umid = lower(clip.at("format.tags.material_package_umid"));
    std::string const sourceUmid = lower(clip.at("streams.stream.0.tags.file_package_umid"));
    std::string productId = clip.at("format.tags.product_uid");
    // The written product identifier has no dashes, only "0x" and the digits.
    std::erase(productId, '-');
    // "2007-03-01T12:34:56.000000Z" in the date text form.
    std::string const stamp = clip.at("format.tags.modification_date");
    // Characters 0 to 9 are the date and 11 to 18 the time; the 'T', the fraction and the 'Z' are
    // dropped, and "+0000" states UTC.
    std::string const created = stamp.substr(0, 10) + " " + stamp.substr(11, 8) + " +0000";
    // This one stamp serves for all four package times below, creation and modification of both
    // packages, so it is pinned to a known value first.
    ASSERT_EQ(created, "2007-03-01 12:34:56 +0000");

    auto const tags = formatTags(path);
    // Metadata item keys are dotted names. Tags without a dot, such as those ffprobe makes from
    // the classic items, are left out.
    std::vector<std::pair<std::string, std::string>> keyed;
    for (auto const& t : tags)
        if (t.first.find('.') != std::string::npos)
            keyed.push_back(t);
    // front() on an empty vector is undefined, so the test must stop here.
    ASSERT_FALSE(keyed.empty());
    EXPECT_EQ(keyed.front().first, "com.vorn.quel.mxf.nrtmetadata");
    EXPECT_TRUE(keyed.front().second.starts_with("<?xml")) << keyed.front().second;
    // The document was checked by its beginning only, since formatTags keeps just its first line.
    // With it removed, the rest can be compared whole, so an extra, missing or misplaced item
    // fails.
    keyed.erase(keyed.begin());
    EXPECT_EQ(keyed,
        (std::vector<std::pair<std::string, std::string>>{
            {"com.vorn.quel.mxf.mediaid", "DISC-0001"},
            {"com.vorn.quel.mxf.umid", umid.substr(2)},
            {"org.smpte.mxf.package.material.packageid", umid},
            {"org.smpte.mxf.package.material.packagename", clip.at("format.tags.material_package_name")},
            {"org.smpte.mxf.package.material.creationtime", created},
            {"org.smpte.mxf.package.material.packagelastmodified", created},
            {"org.smpte.mxf.package.source.packageid", sourceUmid},
            {"org.smpte.mxf.package.source.packagename", clip.at("streams.stream.0.tags.file_package_name")},
            {"org.smpte.mxf.package.source.creationtime", created},
            {"org.smpte.mxf.package.source.packagelastmodified", created},
            {"org.smpte.mxf.identification.applicationsuppliername", clip.at("format.tags.company_name")},
            {"org.smpte.mxf.identification.applicationname", clip.at("format.tags.product_name")},
            {"org.smpte.mxf.identification.applicationversionstring", clip.at("format.tags.product_version")},
            {"org.smpte.mxf.identification.applicationproductid", "0x" + productId},
            {"com.vorn.glimmerdisc.nonrealtimemeta.title", "Harbour at dawn"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.title.alias", "Harbour at dawn"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.description", "Wide shot from the pier"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.creator", "Camera One"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.status", "original"},
            {"com.vorn.glimmerdisc.nonrealtimemeta.lastupdate", "2007-03-02 09:00:00 +0000"},
            {"com.vorn.quel.skiffa.version",
                LumoConverterExtensions::displayVersion(ConverterLibrary::engineBundle())},
        }));

    // The classic items as mediainfo names them ('©des' it does not show).
    auto const general = mediainfoGeneral(path);
    EXPECT_EQ(general.at("Product"), clip.at("format.tags.product_name"));
    EXPECT_EQ(general.at("Origin"), "D-10");
    EXPECT_EQ(general.at("Writing application"), clip.at("format.tags.product_version"));
    EXPECT_EQ(general.at("Movie_More"), umid.substr(2));
    EXPECT_EQ(general.at("Performer"), "Camera One");
    EXPECT_EQ(general.at("Movie name"), "Harbour at dawn");
    MovieIdentity const identity = readMovieIdentity(path);
    std::vector<std::string> types;
    for (WrittenUserData const& item : identity.userData)
        types.push_back(item.type);
    // The '@' stands for the byte 0xA9, the '©' of the classic types. The indexes used below
    // follow this order: 4 is "apmd", 6 is "@des".
    EXPECT_EQ(types, (std::vector<std::string>{"@PRD", "@fmt", "@swr", "@inf", "apmd", "@aut", "@des", "@nam"}));
    EXPECT_EQ(userDataText(identity.userData[6]), "Wide shot from the pier");
    EXPECT_EQ(identity.userData[4].payload, (std::vector<std::uint8_t>{'p', 'r', 'o', 'd'}));

    // The production aperture: 720 pixels of 59:54.
    auto const [width, production] = trackWidths(path);
    ASSERT_TRUE(production);
    // 720 * 59 / 54 is about 786.667. The fixed-point form is exact to 1/65536, well within the
    // tolerance.
    EXPECT_NEAR(*production, 720.0 * 59 / 54, 0.001);
    // Setting the mode also changes the track header, so both widths agree exactly.
    EXPECT_EQ(width, *production);
}

// On a system without aperture modes the mode is not set and the tracks
// keep their dimensions; the movie is labelled all the same.
TEST(OutputMetadataFixtures, OlderSystemsGetNoModeButTheLabels)
{
    // Answers every selector with noErr. The digits of a version are packed in hexadecimal, so
    // 0x1050 is system 10.5.0 and 0x07100000 is QuickTime 7.1. It has to be in place before
    // labelledMovie sets the mode.
    Pald::ScopedGestaltQuery const olderSystem([](OSType selector, SInt32* response) -> OSErr {
        *response = selector == gestaltQuickTime ? 0x07100000 : selector == gestaltSystemVersion ? 0x1050 : 0;
        return noErr;
    });
    TemporaryFolder const folder;
    // Starts as success, so paramErr below can only come from the call.
    OSStatus modeStatus = noErr;
    std::string const path = labelledMovie(folder.path(), modeStatus);
    EXPECT_EQ(modeStatus, paramErr);

    auto const [width, production] = trackWidths(path);
    // No aperture atom was written, and the header keeps the 720 stored pixels without the 59:54
    // correction.
    EXPECT_EQ(production, std::nullopt);
    EXPECT_EQ(width, 720.0);
    MovieIdentity const identity = readMovieIdentity(path);
    // Guards the index 4 used below.
    ASSERT_GE(identity.userData.size(), 5u);
    // The "apmd" item comes from addOutputMetadata, not from setting the mode, so it is there
    // although the mode was refused.
    EXPECT_EQ(identity.userData[4].type, "apmd");
    EXPECT_EQ(identity.userData[4].payload, (std::vector<std::uint8_t>{'p', 'r', 'o', 'd'}));
    EXPECT_EQ(tag(formatTags(path), "com.vorn.quel.mxf.mediaid"), "DISC-0001");
}
