// The volume documents of a disc folder written by the disc library's own
// managers, read as the application reads them; the generated MEDIAPRO.XML
// through the Zent reader, byte for byte what zentcat writes.
#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"

#include "TestSupport/Command.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

// Builds a disc folder from a spec of two clips and one edit list, then reads its index, its disc
// metadata, one clip's document and the generated profile through the application's accessors. The
// answers are checked against what the spec asked for, and the profile also against the command
// line tool's text. The temporary folder is declared first, so it outlives every path and document
// taken from it.
TEST(DiscVolumeDocuments, WhatTheLibraryWritesTheApplicationReads)
{
    TemporaryFolder const folder;
    DiscVolumeSpec spec;
    DiscVolumeClip first;
    first.title = L"Harbour";
    DiscVolumeClip second;
    second.id = L"C0002";
    second.fps = L"59.94i";
    second.videoCodec = L"Mivo50";
    second.aspectRatio = L"4:3";
    spec.clips = {first, second};
    spec.editlists = {DiscVolumeEditlist{}};
    spec.userDiscId = L"Volume 7";
    DiscVolume const disc = makeDiscVolume(spec, folder.path());

    std::shared_ptr<Foundation::XMLDocument> const index = LumoFileContentsReader(disc.indexPath).xmlDocument();
    std::vector<LumoMaterialInfo> const clips = LumoIndexXmlAccessors::indexMaterial(*index);
    // Asserted rather than expected, because clips[1] is indexed next. The index counts from 1, so
    // the second clip, at position 1 of the vector, has index 2.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[1].uri, "/Clip/C0002.MXF");
    EXPECT_EQ(clips[1].index, 2);
    ASSERT_TRUE(clips[1].umid.has_value());
    // 64 hexadecimal digits are the 32 bytes of a basic UMID. The first 20 digits, 10 bytes, are
    // compared as text; the rest is left open.
    EXPECT_EQ(clips[1].umid->size(), 64u);
    EXPECT_EQ(clips[1].umid->substr(0, 20), "060A2B34010101050101");
    std::vector<LumoMaterialInfo> const lists = LumoIndexXmlAccessors::indexEditLists(*index);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].uri, "/Edit/E0001E01.SMI");

    std::shared_ptr<Foundation::XMLDocument> const meta = LumoFileContentsReader(disc.discMetaPath).xmlDocument();
    EXPECT_EQ(LumoDiscMetaXmlAccessors::discMetaUserDiscId(*meta), "Volume 7");

    // A clip's M01.XML as the library writes it: its UMID, duration, the
    // rate of its LTC table and the title.
    std::string nrtPath;
    // Searched for by name, so the test does not depend on the folder the library puts the
    // document in. Were it not found, nrtPath would stay empty and the assertion's message would
    // show that.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(disc.folder))
        if (entry.path().filename() == "C0001M01.XML")
            nrtPath = entry.path().string();
    std::optional<LumoMetadataPackage> const package = MXFFileMetadata::fetchMetadataForXMLPath(nrtPath);
    ASSERT_TRUE(package.has_value()) << nrtPath;
    Foundation::Dictionary const& md = *package->mxfMetadata;
    EXPECT_EQ(Foundation::valueForKey(md, "MaterialPackageUID").is<std::string>(), true);
    // The first clip sets no rate of its own, so the spec's default shows here. 250 frames at 25 a
    // second are 10 seconds, which is the "00:00:10:00" expected of the displayed duration below.
    EXPECT_EQ(Foundation::valueForKey(md, "EditRateNumerator"), Foundation::Value(25));
    EXPECT_EQ(Foundation::valueForKey(md, "Duration"), Foundation::Value(250));
    Foundation::Dictionary const shown = MXFFileMetadata::displayPropertiesUsingMetadata(*package);
    EXPECT_EQ(Foundation::valueForKey(shown, "MXFClipDisplayTitle"), Foundation::Value("Harbour"));
    EXPECT_EQ(Foundation::valueForKey(shown, "MXFClipDisplayDuration"), Foundation::Value("00:00:10:00"));

    // The volume's generated MEDIAPRO.XML through the library, as zentcat
    // writes it, and its materials.
    std::string const profilePath = disc.folder + "/MEDIAPRO.XML";
    CommandOutput const cat =
        runCommand(std::string(ZENTCAT) + " --canonical '" + disc.folder + "' /MEDIAPRO.XML");
    ASSERT_EQ(cat.status, 0);
    LumoZentFileContentsReader zent(profilePath);
    std::optional<Foundation::Data> const bytes = zent.contents();
    ASSERT_TRUE(bytes.has_value());
    // Each mount stamps the profile with its own second.
    std::regex const stamp("createdAt=\"[^\"]*\"");
    EXPECT_EQ(std::regex_replace(std::string(bytes->begin(), bytes->end()), stamp, ""),
              std::regex_replace(cat.text, stamp, ""));
    // Proves that the pattern had something to remove. Without this, a change of the attribute's
    // name would turn the replacement above into a no-op, and the two texts would differ from one
    // second to the next.
    EXPECT_NE(cat.text.find("createdAt=\""), std::string::npos);
    std::shared_ptr<Foundation::XMLDocument> const profile = zent.xmlDocument();
    std::vector<LumoMaterialInfo> const materials = LumoMediaProXmlAccessors::mediaProMaterial(*profile);
    ASSERT_GE(materials.size(), 2u);
    EXPECT_EQ(materials[0].uri, "/Clip/C0001.MXF");
    // Both paths are absolute: the accessor finds the clip by the part below the disc folder and
    // gives its document under the same folder.
    EXPECT_EQ(LumoMediaProXmlAccessors::mediaProClipPathToXMLPath(*profile, disc.folder + "/Clip/C0001.MXF"),
              disc.folder + "/Clip/C0001M01.XML");
}
