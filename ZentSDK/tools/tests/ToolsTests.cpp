// zentcat and zentls over a disc folder of fixture clips, run as a user runs
// them: the documents and the clips they write are the files on the disc, the
// generated media profile and the assembled clip files; the listing names
// every clip with the size written; ffprobe reads each clip written as MXF
// with the fixture's streams and the duration INDEX.XML and MEDIAPRO.XML give.
// Every failure prints the last error and exits non-zero.
#include "Foundation/Regex.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Command.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/AssembleClipFile.h"
#include "ZentSDK/TestSupport/DiscLinks.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace {

DiscEssenceClip const toolClips[] = {
    {"hd_2997_2ch", L"C0001", L"Hafen-\u00dcbersicht"},
    {"hd_25_8ch_anc", L"C0002", L"Ancillary"},
    {"d10_50_625", L"C0003", nullptr},
    {"dv_525", L"C0004", L"Dv"},
};

std::string quoted(std::string const& text)
{
    return "'" + text + "'";
}

// The disc of the clips, made once, with the folder the tests write to.
struct ToolDisc {
    TemporaryFolder folder;
    std::string out = folder.path() + "/out";
    DiscVolume disc;
    ToolDisc()
    {
        disc = makeDiscVolume(essenceDiscSpec(toolClips, FIXTURE_DIR), folder.path() + "/disc");
        std::filesystem::create_directories(out);
    }
};

ToolDisc const& toolDisc()
{
    static ToolDisc const disc;
    return disc;
}

// Runs zentcat with the options over the disc into `file`; its exit code.
int zentcat(std::string const& options, std::string const& path, std::string const& file)
{
    return runCommand(std::string(ZENTCAT) + " " + options + " " + quoted(toolDisc().disc.folder) + " " +
                      quoted(path) + " > " + quoted(file))
        .status;
}

bool sameFiles(std::string const& a, std::string const& b)
{
    return runCommand("cmp -s " + quoted(a) + " " + quoted(b)).status == 0;
}

// zentls's lines: name -> the other fields.
std::map<std::string, std::vector<std::string>> zentls(std::string const& options, std::string const& pattern)
{
    CommandOutput const listed =
        runCommand(std::string(ZENTLS) + " " + options + " " + quoted(toolDisc().disc.folder) + " " + quoted(pattern));
    EXPECT_EQ(listed.status, 0) << pattern;
    std::map<std::string, std::vector<std::string>> lines;
    for (std::string const& line : listed.lines) {
        std::vector<std::string> fields = splitText(line, '\t');
        EXPECT_EQ(fields.size(), 6u) << line;
        if (fields.size() != 6)
            continue;
        std::string const name = fields[0];
        fields.erase(fields.begin());
        lines[name] = fields;
    }
    return lines;
}

std::string clipName(DiscEssenceClip const& clip, bool canonical)
{
    return util::narrow(!canonical && clip.alias != nullptr ? clip.alias : clip.id) + ".MXF";
}

// The dur attribute of the media profile's Material of the clip file.
std::string materialDur(std::string const& profile, std::string const& name)
{
    std::size_t const at = profile.find("<Material uri=\"/Clip/" + name + "\"");
    if (at == std::string::npos)
        return "(no material)";
    std::string const element = profile.substr(at, profile.find('>', at) - at);
    std::smatch dur;
    return std::regex_search(element, dur, std::regex(" dur=\"([0-9]+)\"")) ? dur[1].str() : "(no dur)";
}

} // namespace

TEST(Tools, DocumentsAndClipsAreTheirFiles)
{
    ToolDisc const& tool = toolDisc();
    std::string const& out = tool.out;
    for (std::string const document : {"INDEX.XML", "DISCMETA.XML"}) {
        ASSERT_EQ(zentcat("", "/" + document, out + "/" + document), 0) << document;
        std::string const& original = document == "INDEX.XML" ? tool.disc.indexPath : tool.disc.discMetaPath;
        EXPECT_TRUE(sameFiles(out + "/" + document, original)) << document;
    }
    // The media profile the library generates for the alias naming. It is dated when the volume mounts, so
    // it is generated just before and just after zentcat's own mount: zentcat's bytes equal one of the two
    // (a second boundary can fall between the mounts).
    auto const generatedProfile = [&] {
        auto const disks = std::make_shared<ZENTCORE::VolumeManager>();
        auto const volume = disks->CreateVolume(tool.disc.root, _ZENT_NAMING_ARBITRARY);
        std::vector<unsigned char> const& generated = *volume->getMediaProfileBytes();
        std::string const profile(generated.begin(), generated.end());
        disks->CloseVolume(volume);
        return profile;
    };
    std::string const before = generatedProfile();
    ASSERT_EQ(zentcat("", "/MEDIAPRO.XML", out + "/MEDIAPRO.XML"), 0);
    std::string const after = generatedProfile();
    EXPECT_TRUE(sameFiles(out + "/MEDIAPRO.XML", tool.folder.write("before.xml", before)) ||
                sameFiles(out + "/MEDIAPRO.XML", tool.folder.write("after.xml", after)));

    auto const listed = zentls("", "Clip/*.MXF");
    EXPECT_EQ(listed.size(), std::size(toolClips));
    for (std::size_t i = 0; i < std::size(toolClips); ++i) {
        std::string const name = clipName(toolClips[i], false);
        DiscClip const& clip = tool.disc.essenceClips.at(i);
        std::string const written = out + "/" + name;
        ASSERT_EQ(zentcat("", "/Clip/" + name, written), 0) << name;
        std::string const assembled = out + "/assembled.mxf";
        assembleClipFile(clip, assembled, 0);
        EXPECT_TRUE(sameFiles(written, assembled)) << name;
        // Into a pipe (its pictures spliced) the same bytes as into the file.
        EXPECT_EQ(runCommand(std::string(ZENTCAT) + " " + quoted(tool.disc.folder) + " " + quoted("/Clip/" + name) +
                             " | cmp -s - " + quoted(assembled))
                      .status,
                  0)
            << name;

        auto const line = listed.find(name);
        ASSERT_NE(line, listed.end()) << name;
        EXPECT_EQ(line->second[1], std::to_string(std::filesystem::file_size(written))) << name;
        EXPECT_TRUE(std::regex_match(line->second[0], std::regex("0x[0-9a-f]{8}"))) << line->second[0];
        for (std::size_t stamp = 2; stamp < 5; ++stamp)
            EXPECT_TRUE(std::regex_match(line->second[stamp],
                                         std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z")))
                << name << ": " << line->second[stamp];

        // MXF with the fixture's streams, as long as the clip's dur at its rate
        // in INDEX.XML and in the media profile.
        auto const values = ffprobeValues(written, "-show_format -show_streams");
        auto const value = [&](std::string const& key) {
            auto const found = values.find(key);
            return found == values.end() ? std::string("(none)") : found->second;
        };
        EXPECT_EQ(value("format.format_name"), "mxf") << name;
        EXPECT_EQ(value("streams.stream.0.codec_type"), "video") << name;
        EXPECT_EQ(value("streams.stream.0.codec_name"), clip.dv ? "dvvideo" : "mpeg2video") << name;
        std::size_t const channels = clip.spec.audioCodecs.size();
        std::size_t const soundStreams = clip.d10 ? 1 : channels;
        std::string const pcm = clip.bytesPerSample(0) == 3 ? "pcm_s24le" : "pcm_s16le";
        for (std::size_t s = 1; s <= soundStreams; ++s)
            EXPECT_EQ(value("streams.stream." + std::to_string(s) + ".codec_name"), pcm) << name << " " << s;
        double const seconds =
            double(clip.duration) * clip.editRate.denominator / clip.editRate.numerator;
        EXPECT_NEAR(std::stod(value("format.duration")), seconds, 0.0005) << name;
        EXPECT_EQ(materialDur(before, name), std::to_string(clip.duration)) << name;
    }

    // By id, and in data-item mode.
    EXPECT_EQ(zentcat("--canonical", "/Clip/C0001.MXF", out + "/C0001.MXF"), 0);
    EXPECT_TRUE(sameFiles(out + "/C0001.MXF", out + "/" + clipName(toolClips[0], false)));
    auto const byId = zentls("--canonical", "Clip/*.MXF");
    for (DiscEssenceClip const& clip : toolClips)
        EXPECT_EQ(byId.count(clipName(clip, true)), 1u) << clipName(clip, true);
    ASSERT_EQ(zentcat("--data-item", "/Clip/Ancillary.MXF", out + "/items.mxf"), 0);
    assembleClipFile(tool.disc.essenceClips.at(1), out + "/assembled.mxf", _ZENT_DATA_ITEM_MODE_ON);
    EXPECT_TRUE(sameFiles(out + "/items.mxf", out + "/assembled.mxf"));
}

TEST(Tools, FailuresPrintTheLastErrorAndExitNonZero)
{
    std::string const disc = quoted(toolDisc().disc.folder);
    std::string const cat = ZENTCAT;
    std::string const ls = ZENTLS;
    TemporaryFolder folder;
    std::string const written = folder.path() + "/written";
    struct Case {
        std::string command;
        int status;
        // The program's own line on standard error, without the place in
        // the library's source that ends the last error's message.
        std::string message;
    } const cases[] = {
        {cat, 2, "usage: zentcat [--canonical] [--data-item] DISC PATH"},
        {cat + " --bogus " + disc + " /INDEX.XML", 2, "usage: zentcat [--canonical] [--data-item] DISC PATH"},
        {cat + " " + disc + " /INDEX.XML extra", 2, "usage: zentcat [--canonical] [--data-item] DISC PATH"},
        {ls + " --data-items " + disc + " '*'", 2, "usage: zentls [--canonical] [--data-item] DISC PATTERN"},
        {cat + " /nonexistent/disc /INDEX.XML", 1,
         "zentcat: /nonexistent/disc: File I/O error (/nonexistent/disc/MIDUN/DISCMETA.XML open error: No such file or "
         "directory)"},
        {ls + " /nonexistent/disc '*'", 1,
         "zentls: /nonexistent/disc: File I/O error (/nonexistent/disc/MIDUN/DISCMETA.XML open error: No such file or "
         "directory)"},
        {cat + " " + disc + " /Clip/C0009.MXF", 1, "zentcat: /Clip/C0009.MXF: No object found (/Clip/C0009.MXF)"},
        {cat + " " + disc + " /Clip", 1, "zentcat: /Clip: API call was not supported on the supplied handle (Read)"},
        {ls + " " + disc + " 'Clip/*.XYZ'", 1, "zentls: Clip/*.XYZ: File not found"},
        // An output that fails: a document written through its reads, a
        // clip's batches written straight.
        {cat + " " + disc + " /INDEX.XML > /dev/full", 1,
         "zentcat: /INDEX.XML: File write error (output: No space left on device)"},
        {cat + " " + disc + " " + quoted("/Clip/" + clipName(toolClips[0], false)) + " > /dev/full", 1,
         "zentcat: /Clip/" + clipName(toolClips[0], false) + ": File write error (output: No space left on device)"},
        // Into a regular file a thread of zentcat reads while it writes:
        // a read that fails there, and a write that fails as the file
        // reaches the size the shell allows, are said as above.
        {cat + " " + disc + " /Clip > " + quoted(written), 1,
         "zentcat: /Clip: API call was not supported on the supplied handle (Read)"},
        {"(trap '' XFSZ; ulimit -f 512; " + cat + " " + disc + " " +
             quoted("/Clip/" + clipName(toolClips[0], false)) + " > " + quoted(written) + ")",
         1, "zentcat: /Clip/" + clipName(toolClips[0], false) + ": File write error (output: File too large)"},
    };
    std::string const errors = folder.path() + "/errors";
    for (Case const& c : cases) {
        CommandOutput const run = runCommand(c.command + " 2>" + quoted(errors));
        EXPECT_EQ(run.status, c.status) << c.command;
        // Nothing reaches standard output.
        EXPECT_EQ(run.text, "") << c.command;
        std::vector<std::string> lines = runCommand("cat " + quoted(errors)).lines;
        // The library echoes each error; the program's own line comes last.
        ASSERT_FALSE(lines.empty()) << c.command;
        std::string const& line = lines.back();
        EXPECT_EQ(line.substr(0, line.rfind(" @")), c.message) << c.command;
    }
}

namespace {

// A program's run: its exit code, what it wrote and what it said on
// standard error.
struct ToolRun {
    int status;
    std::string out, errors;
};

ToolRun runTool(std::string const& program, std::string const& disc, std::string const& operand,
        std::string const& options = "")
{
    TemporaryFolder const folder;
    std::string const out = folder.path() + "/out", errors = folder.path() + "/errors";
    int const status = runCommand(program + " " + options + " " + quoted(disc) + " " + quoted(operand) + " > " +
                                  quoted(out) + " 2> " + quoted(errors))
                           .status;
    return {status, readFileText(out), readFileText(errors)};
}

// zentls's lines as name and size only: the stamps move whenever a file is
// put back.
std::vector<std::string> namesAndSizes(std::string const& listing)
{
    std::vector<std::string> kept;
    for (std::string const& line : splitText(listing, '\n')) {
        std::vector<std::string> const fields = splitText(line, '\t');
        kept.push_back(fields.size() == 6 ? fields[0] + " " + fields[2] : "(bad line) " + line);
    }
    return kept;
}

} // namespace

// Every file and folder the volume opens, replaced by a link to a copy of
// itself: inside the disc folder the link is followed and zentcat and
// zentls give what they gave before; out of it (relative, absolute, through
// a second link, to /dev/zero) the volume refuses it, as if it were absent.
TEST(Tools, LinksAreFollowedOnlyInsideTheDiscFolder)
{
    TemporaryFolder const folder;
    DiscVolumeSpec spec = essenceDiscSpec(std::span(toolClips, 1), FIXTURE_DIR);
    spec.clips[0].proxyFile = proxyFixture();
    DiscVolumeEditlist cut;
    cut.alias = L"Cut";
    spec.editlists = {cut};
    spec.general = {{"notes.txt", "notes"}};
    DiscVolume const disc = makeDiscVolume(spec, folder.path() + "/disc");
    DiscLinks links(disc.folder, folder.path() + "/elsewhere");
    std::string const cat = ZENTCAT, ls = ZENTLS;
    std::string const clip = "/Clip/" + clipName(toolClips[0], false);
    struct Kind {
        std::string relative; // in the disc folder
        std::string probe;    // the volume's file that shows it
        // Absent, the volume makes its own (the generated alias list):
        // zentcat succeeds with other bytes.
        bool optional = false;
    } const kinds[] = {
        {"MIDUN/INDEX.XML", "/INDEX.XML"},
        {"MIDUN/DISCMETA.XML", "/DISCMETA.XML"},
        {"MIDUN/ALIAS.XML", "/ALIAS.XML", true},
        {"MIDUN/CLPR/C0001/C0001M01.XML", "/Clip/Hafen-\u00dcbersichtM01.XML"},
        {"MIDUN/CLPR/C0001/C0001I01.PPN", clip},
        {"MIDUN/CLPR/C0001/C0001V01.MXF", clip},
        {"MIDUN/CLPR/C0001/C0001A02.MXF", clip},
        {"MIDUN/CLPR/C0001/C0001R01.BIM", clip},
        {"MIDUN/CLPR/C0001/C0001S01.MXF", "/Sub/Hafen-\u00dcbersichtS01.MXF"},
        {"MIDUN/EDTR/E0001/E0001E01.SMI", "/Edit/Cut.SMI"},
        {"General/notes.txt", "/General/notes.txt"},
        {"MIDUN/CLPR/C0001", clip},
        {"MIDUN/CLPR", clip},
        {"MIDUN/EDTR/E0001", "/Edit/Cut.SMI"},
        {"MIDUN", "/INDEX.XML"},
        {"General", "/General/notes.txt"},
    };
    for (Kind const& kind : kinds) {
        ToolRun const before = runTool(cat, disc.folder, kind.probe);
        ToolRun const listedBefore = runTool(ls, disc.folder, "*/*");
        ASSERT_EQ(before.status, 0) << kind.probe << ": " << before.errors;
        ASSERT_EQ(listedBefore.status, 0) << listedBefore.errors;
        ASSERT_FALSE(before.out.empty()) << kind.probe;
        for (DiscLink const link : discLinks()) {
            SCOPED_TRACE(kind.relative + ", " + nameOf(link));
            DiscLinks::Replaced const swapped = links.replace(kind.relative, link);
            ToolRun const now = runTool(cat, disc.folder, kind.probe);
            ToolRun const listed = runTool(ls, disc.folder, "*/*");
            if (leadsInside(link)) {
                EXPECT_EQ(now.status, 0) << now.errors;
                EXPECT_TRUE(now.out == before.out);
                EXPECT_EQ(now.errors, "");
                EXPECT_EQ(listed.status, 0) << listed.errors;
                EXPECT_EQ(namesAndSizes(listed.out), namesAndSizes(listedBefore.out));
                EXPECT_EQ(listed.errors, "");
            } else {
                EXPECT_EQ(now.status, kind.optional ? 0 : 1) << now.errors;
                EXPECT_FALSE(now.out == before.out);
                EXPECT_NE(namesAndSizes(listed.out), namesAndSizes(listedBefore.out)) << listed.errors;
            }
        }
    }
}

// The disc folders the build makes mount and list, each clip with the size
// zentcat writes, with and without data items; the end of a listing is no
// error on standard error.
TEST(Tools, EveryFixtureDiscMountsAndListsWhatZentcatWrites)
{
    std::string const cat = ZENTCAT, ls = ZENTLS;
    for (std::string const& name : discClipFixtureNames()) {
        std::string const disc = std::string(FIXTURE_DIR) + "/disc/" + name;
        DiscClipSpec const spec = discClipFixtureSpec(name, FIXTURE_DIR);
        std::string const id = util::narrow(spec.clipId);
        std::vector<std::size_t> sizes;
        for (std::string const options : {"", "--data-item"}) {
            SCOPED_TRACE(name + " " + options);
            ToolRun const listed = runTool(ls, disc, "Clip/*", options);
            EXPECT_EQ(listed.status, 0);
            EXPECT_EQ(listed.errors, "");
            std::vector<std::string> const lines = namesAndSizes(listed.out);
            ASSERT_EQ(lines.size(), 2u) << listed.out;
            EXPECT_TRUE(lines[1].starts_with(id + "M01.XML ")) << lines[1];
            ASSERT_TRUE(lines[0].starts_with(id + ".MXF ")) << lines[0];
            ToolRun const written = runTool(cat, disc, "/Clip/" + id + ".MXF", options);
            EXPECT_EQ(written.status, 0) << written.errors;
            EXPECT_GT(written.out.size(), 0u);
            EXPECT_EQ(lines[0], id + ".MXF " + std::to_string(written.out.size()));
            sizes.push_back(written.out.size());
        }
        // Data items only where the clip's real-time metadata carries them.
        if (sizes.size() == 2) {
            EXPECT_EQ(sizes[0] != sizes[1], spec.rtmetaType != L"basic") << name;
        }
    }
}

// General lists its files as the tree lists its own; a pattern that
// matches nothing there is not found.
TEST(Tools, GeneralListsItsFiles)
{
    TemporaryFolder const folder;
    DiscVolumeSpec spec;
    spec.general = {{"a.txt", "alpha"}, {"sub/b.txt", "bravo!"}};
    DiscVolume const disc = makeDiscVolume(spec, folder.path() + "/disc");
    std::string const ls = ZENTLS;
    ToolRun const all = runTool(ls, disc.folder, "General/*");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.errors, "");
    std::vector<std::string> const lines = namesAndSizes(all.out);
    ASSERT_EQ(lines.size(), 2u) << all.out;
    EXPECT_EQ(lines[0], "a.txt 5");
    EXPECT_TRUE(lines[1].starts_with("sub ")) << lines[1]; // a folder's size is its file system's
    EXPECT_EQ(namesAndSizes(runTool(ls, disc.folder, "General/*/*.TXT").out), std::vector<std::string>{"b.txt 6"});
    ToolRun const none = runTool(ls, disc.folder, "General/*.xml");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.errors.find("zentls: General/*.xml: File not found"), std::string::npos) << none.errors;
}
