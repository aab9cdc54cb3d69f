// The documents a mount generates: MEDIAPRO.XML always, ALIAS.XML when the
// disc has none. Held byte for byte against golden files (with the clock
// fixed) and against xmllint's reading of them and of the disc's own
// documents.
#include "MountedDisc.h"

#include "Foundation/Clock.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "ZentSDK/TestSupport/WellFormed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include "Foundation/Regex.h"
#include <string>
#include <vector>

using namespace ZENTCORE;

namespace {

std::string text(FileStructureManager::Bytes const& bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::string readFile(std::string const& path)
{
    return readFileText(path);
}

std::string golden(std::string const& name)
{
    return readFile(std::string(GOLDEN_DIR) + "/" + name);
}

// xmllint's answer to an XPath query on a file: for attributes the values, in
// document order; for a string() the string.
std::vector<std::string> xpath(std::string const& file, std::string const& query)
{
    CommandOutput const output = runCommand("xmllint --xpath \"" + query + "\" '" + file + "' 2>/dev/null");
    std::vector<std::string> values;
    static std::regex const attribute(R"re(\w+="([^"]*)")re");
    for (std::string const& line : output.lines) {
        std::smatch match;
        if (std::regex_search(line, match, attribute))
            values.push_back(match[1]);
        else if (!line.empty())
            values.push_back(line);
    }
    return values;
}

std::string write(TemporaryFolder const& folder, std::string const& name, FileStructureManager::Bytes const& bytes)
{
    return folder.write(name, bytes);
}

// 2009-04-01 12:34:56 UTC.
Foundation::TimePoint const MountTime = std::chrono::system_clock::from_time_t(1238589296);

} // namespace

TEST(GeneratedDocuments, EqualTheirGoldenFilesInBothNamingModes)
{
    Foundation::ScopedClockSource const clock(std::make_shared<Foundation::FixedClockSource>(MountTime));
    MountedDisc const withList(threeClipDisc(true));
    MountedDisc const withoutList(threeClipDisc(false));
    EXPECT_EQ(text(*withList.mount(1)->getMediaProfileBytes()), golden("mediapro_canonical.xml"));
    EXPECT_EQ(text(*withList.mount(2)->getMediaProfileBytes()), golden("mediapro_alias.xml"));
    // The generated list is the same in both modes: it names the disc only.
    for (std::uint32_t const mode : {1u, 2u}) {
        auto const volume = withoutList.mount(mode);
        EXPECT_EQ(text(*volume->getAliasListBytes()), golden("alias_generated.xml")) << mode;
        EXPECT_EQ(volume->getAliasListSize(), volume->getAliasListBytes()->size());
        EXPECT_EQ(volume->getMediaProfileSize(), volume->getMediaProfileBytes()->size());
    }
}

TEST(GeneratedDocuments, MediaProfileAgreesWithTheDiscsDocuments)
{
    MountedDisc const disc(threeClipDisc(true));
    TemporaryFolder const out;
    struct Case {
        std::uint32_t mode;
        std::vector<std::string> uris;
    } const cases[] = {
        // C0002 has no M01.XML: no Material. An aliased edit list is named
        // without "E01".
        {1, {"/Clip/C0001.MXF", "/Clip/C0003.MXF", "/Edit/E0001E01.SMI", "/Edit/E0002E01.SMI"}},
        {2, {"/Clip/Harbour.MXF", "/Clip/Night.MXF", "/Edit/Cut.SMI", "/Edit/E0002E01.SMI"}},
    };
    std::string const midunId = xpath(disc.disc.indexPath, "/*/@midunId").at(0);
    for (Case const& c : cases) {
        auto const volume = disc.mount(c.mode);
        std::string const file = write(out, "MEDIAPRO" + std::to_string(c.mode) + ".XML", *volume->getMediaProfileBytes());
        std::string const label = "mode " + std::to_string(c.mode);
        EXPECT_EQ(xmllintFindings(text(*volume->getMediaProfileBytes())), "") << label;
        EXPECT_EQ(xpath(file, "//*[local-name()='Material']/@uri"), c.uris) << label;
        std::vector<std::string> const durs = {
            xpath(disc.disc.indexPath, "//*[local-name()='clip'][@clipId='C0001']/@dur").at(0),
            xpath(disc.disc.indexPath, "//*[local-name()='clip'][@clipId='C0003']/@dur").at(0),
            xpath(disc.disc.indexPath, "//*[local-name()='editlist'][@editlistId='E0001']/@dur").at(0),
            xpath(disc.disc.indexPath, "//*[local-name()='editlist'][@editlistId='E0002']/@dur").at(0)};
        EXPECT_EQ(xpath(file, "//*[local-name()='Material']/@dur"), durs) << label;
        EXPECT_EQ(xpath(file, "//*[local-name()='Attached']/@mediaId"), std::vector<std::string>{midunId}) << label;
        EXPECT_EQ(xpath(file, "//*[local-name()='System']/@systemId"), std::vector<std::string>{"0000000000000000"});
        EXPECT_EQ(xpath(file, "//*[local-name()='System']/@systemKind"), std::vector<std::string>{"TRX-Q9 ver.1.00"});
        EXPECT_EQ(xpath(file, "//*[local-name()='Material']/@audioType"),
                  (std::vector<std::string>{"LPCM16 LPCM24", "LPCM24"}))
            << label;
        // Offsets on clips, also 0, never on edit lists.
        EXPECT_EQ(xpath(file, "//*[local-name()='Material']/@offset"), (std::vector<std::string>{"0", "12"}));
        EXPECT_EQ(xpath(file, "//*[local-name()='Material']/@title"),
                  (std::vector<std::string>{"Harbour at dawn", "Rough cut"}));
    }

    // The disc metadata is embedded whole: the same canonical form once the
    // prefixes are gone.
    auto const volume = disc.mount(1);
    std::string const file = write(out, "MEDIAPRO.XML", *volume->getMediaProfileBytes());
    CommandOutput const embedded =
        runCommand("xmllint --xpath \"//*[local-name()='Metadata']/*\" '" + file + "' 2>/dev/null");
    auto const plain = [](std::string const& xml) {
        static std::regex const prefixes(R"re((</?)\w+:|\s+xmlns(:\w+)?="[^"]*")re");
        return std::regex_replace(canonicalForm(xml), prefixes, "$1");
    };
    std::string const own = plain(readFile(disc.disc.discMetaPath));
    EXPECT_FALSE(own.empty());
    EXPECT_EQ(plain(embedded.text), own);
}

// A clip has a proxy where its file is: Sub lists it then, and the media
// profile names it when INDEX.XML also gives its sub stream (the proxy's
// UMID). A clip without a sub stream entry mounts like any other.
TEST(GeneratedDocuments, ProxiesOnlyWhereTheirFilesAre)
{
    DiscVolumeSpec spec = threeClipDisc(false);
    spec.clips[2].subStream = false; // C0003: a file, no entry
    spec.clips[2].proxyFile = proxyFixture();
    DiscVolumeClip entryOnly;        // an entry, no file
    entryOnly.id = L"C0004";
    DiscVolumeClip neither;
    neither.id = L"C0005";
    neither.subStream = false;
    spec.clips.push_back(entryOnly);
    spec.clips.push_back(neither);
    MountedDisc const disc(spec);
    TemporaryFolder const out;
    auto const volume = disc.mount(1);
    std::string const file = write(out, "MEDIAPRO.XML", *volume->getMediaProfileBytes());
    EXPECT_EQ(xpath(file, "//*[local-name()='Material']/@uri"),
              (std::vector<std::string>{"/Clip/C0001.MXF", "/Clip/C0003.MXF", "/Clip/C0004.MXF", "/Clip/C0005.MXF",
                                        "/Edit/E0001E01.SMI", "/Edit/E0002E01.SMI"}));
    EXPECT_EQ(xpath(file, "//*[local-name()='Proxy']/@uri"), std::vector<std::string>{"/Sub/C0001S01.MXF"});
    std::vector<std::wstring> listed;
    for (auto const& node : volume->getRoot()->find(L"Sub", 1)->getSortedEntries(1))
        listed.push_back(node->getCanonicalName());
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"C0001S01.MXF", L"C0003S01.MXF"}));
}

TEST(GeneratedDocuments, DiscWithoutMaterialsHasNoContents)
{
    MountedDisc const disc(DiscVolumeSpec{});
    TemporaryFolder const out;
    auto const volume = disc.mount(2);
    std::string const profile = write(out, "MEDIAPRO.XML", *volume->getMediaProfileBytes());
    EXPECT_EQ(xpath(profile, "count(//*[local-name()='Contents'])"), std::vector<std::string>{"0"});
    std::string const aliases = write(out, "ALIAS.XML", *volume->getAliasListBytes());
    EXPECT_EQ(xmllintFindings(text(*volume->getAliasListBytes())), "");
    EXPECT_EQ(xpath(aliases, "/*/@midunIdRef"), xpath(disc.disc.indexPath, "/*/@midunId"));
    EXPECT_EQ(xpath(aliases, "count(/*/*/*)"), std::vector<std::string>{"0"});
}
