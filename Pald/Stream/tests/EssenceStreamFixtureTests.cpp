// Reads the ffmpeg-made clips through the reader with the index parser, the
// generic-container splitter and the SDTI-CP parser behind it, and compares
// packages, system items and index tables with what ffprobe reports.
#include "Stream/MXFGCSplitter.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/MXFReader.h"
#include "Stream/MXFSDTICPSystem.h"
#include "StreamTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

namespace {

// Turns a line such as "25/1" into {25, 1}. Without output, or without a slash in the first line,
// it returns a default rational, which the caller catches by asserting a nonzero denominator.
MXFRational ffprobeFrameRate(std::string const& path)
{
    CommandOutput const probe = runCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" + path + "'");
    std::vector<std::string> const& lines = probe.lines;
    if (lines.empty() || lines.front().find('/') == std::string::npos)
        return {};
    std::string const& rate = lines.front();
    return {std::stoi(rate.substr(0, rate.find('/'))), std::stoi(rate.substr(rate.find('/') + 1))};
}

// The video frames in presentation order: the file position of each frame's
// packet and its picture type.
std::vector<std::pair<unsigned long long, char>> ffprobeFrames(std::string const& path)
{
    std::vector<std::pair<unsigned long long, char>> frames;
    CommandOutput const probe = runCommand("ffprobe -v error -select_streams v:0 -show_frames -show_entries "
                                           "frame=pkt_pos,pict_type -of csv=p=0 '" + path + "'");
    for (std::string const& line : probe.lines) {
        std::size_t const comma = line.find(',');
        // Keeps only lines that start with a digit and have something after the comma, so stoull
        // has a number to read and line[comma + 1] stays in range. "1234,B" gives {1234, 'B'},
        // while "N/A,B" is dropped.
        if (line.empty() || line[0] < '0' || line[0] > '9' || comma == std::string::npos || comma + 1 >= line.size())
            continue;
        frames.emplace_back(std::stoull(line.substr(0, comma)), line[comma + 1]);
    }
    return frames;
}

// What mediainfo reads of each index table segment, in file order.
struct SegmentSeen {
    MXFRational editRate;
    // The -1 values remain when mediainfo prints no such line for the segment, which keeps a
    // missing line distinct from a printed 0.
    long long start = -1;
    long long duration = -1;
    long long editUnitByteCount = -1;

    friend bool operator==(SegmentSeen const&, SegmentSeen const&) = default;
};

// Lets GoogleTest print readable segments when a comparison fails. It sits in the namespace of
// SegmentSeen so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, SegmentSeen const& s)
{
    return out << s.editRate.numerator << "/" << s.editRate.denominator << " from " << s.start << " for "
               << s.duration << ", " << s.editUnitByteCount << " octets an edit unit";
}

// From "9FC34  Index Start Position - 0 (0x0) (12 bytes)" and the
// "Numerator:" and "Denominator:" lines below "Index Edit Rate".
std::vector<SegmentSeen> mediainfoSegments(std::string const& path)
{
    std::vector<SegmentSeen> segments;
    // Reads the number directly after the label. stoll stops at the first character that is not
    // part of it, so "0 (0x0) (12 bytes)" gives 0; a label with no number after it makes stoll
    // throw.
    auto const number = [](std::string const& line, char const* name) -> std::optional<long long> {
        std::size_t const at = line.find(name);
        if (at == std::string::npos)
            return std::nullopt;
        return std::stoll(line.substr(at + std::string(name).size()));
    };
    CommandOutput const details = runCommand("mediainfo --Details=1 '" + path + "'");
    for (std::string const& line : details.lines) {
        // The edit rate heading opens a new segment, and the values on later lines go to the
        // newest one. Anything before the first heading is skipped, so back() is never called on
        // an empty vector.
        if (line.find(" Index Edit Rate (") != std::string::npos)
            segments.emplace_back();
        if (segments.empty())
            continue;
        SegmentSeen& segment = segments.back();
        // A denominator of 0 marks the rate as still incomplete. Once it is set, further numerator
        // and denominator lines, which may belong to other items, can't overwrite the rate. Both
        // tests look at the denominator, so the numerator has to be printed first.
        if (auto const n = number(line, " Numerator: "); n && segment.editRate.denominator == 0)
            segment.editRate.numerator = static_cast<std::int32_t>(*n);
        if (auto const n = number(line, " Denominator: "); n && segment.editRate.denominator == 0)
            segment.editRate.denominator = static_cast<std::int32_t>(*n);
        if (auto const n = number(line, " Index Start Position - "))
            segment.start = *n;
        if (auto const n = number(line, " Index Duration - "))
            segment.duration = *n;
        if (auto const n = number(line, " Edit Unit Byte Count - "))
            segment.editUnitByteCount = *n;
    }
    return segments;
}

// What one pass over a clip gives.
struct Clip {
    // Offsets count within the body stream, not the file, which makes them comparable with the
    // index entries' stream offsets.
    std::vector<unsigned long long> packageOffsets;
    std::vector<std::size_t> packSizes;
    std::vector<MXFSDTICPSystemMetadata> packs;
    std::vector<MXFIndexTableSegment> segments;
    std::vector<std::string> findings;
};

// Tells the splitter the body SID of every partition.
struct BodySIDs : DullMXFStructureHandler {
    MXFGCSplitter& splitter;
    explicit BodySIDs(MXFGCSplitter& s) : splitter(s) {}
    void startPartition(KLVKey const&, MXFPartitionValue const& value, unsigned long long) override
    {
        // The reader announces a partition before its body, so the splitter knows the SID by the
        // time the body's items reach it.
        splitter.setBodySID(value.bodySID);
    }
};

// Where each content package starts in its body stream.
struct Packages : MXFGCStructureHandler {
    Clip& clip;
    MXFGCSplitter& splitter;
    Packages(Clip& c, MXFGCSplitter& s) : clip(c), splitter(s) {}
    void start(unsigned long long) override {}
    void end() override {}
    void startContentPackage() override
    {
        // The position has to be taken during this call, while the locator still stands at the
        // start of the package. The inner cast turns it into a plain offset before it becomes
        // unsigned.
        clip.packageOffsets.push_back(
            static_cast<unsigned long long>(static_cast<std::streamoff>(splitter.streamLocator().getPosition())));
    }
    void endContentPackage() override {}
    void startElement() override {}
    void endElement() override {}
    void startPaddedBlock(unsigned long long) override {}
    void endPaddedBlock() override {}
    void startAlignedBlock(unsigned long long) override {}
    void endAlignedBlock() override {}
};

// Notes the size of every system metadata pack on its way to the parser.
struct PackSizes : MXFGCSystemHandler {
    Clip& clip;
    MXFGCSystemHandler& next;
    PackSizes(Clip& c, MXFGCSystemHandler& n) : clip(c), next(n) {}
    // Passes on the parser's own answer, so that measuring the packs doesn't change which system
    // elements are collected.
    bool wantsSystem(KLVKey const& key) override { return next.wantsSystem(key); }
    void systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items) override
    {
        next.systemLocalSet(key, items);
    }
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override
    {
        // Notes the size of every fixed-length pack whatever its key, so the list can also hold
        // sizes other than that of the system metadata pack.
        clip.packSizes.push_back(value.size());
        next.systemFixedLengthPack(key, value);
    }
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& items) override
    {
        next.systemVariableLengthPack(key, items);
    }
};

// The far end of both parsing chains: the system parser delivers decoded packs here and the index
// parser delivers segments. Both arrive by const reference and are copied into the clip; the other
// events are ignored.
struct Decoded : MXFSDTICPSystemHandler, MXFIndexHandler {
    Clip& clip;
    explicit Decoded(Clip& c) : clip(c) {}
    void systemMetadata(MXFSDTICPSystemMetadata const& pack) override { clip.packs.push_back(pack); }
    void packageMetadata(MXFSystemLocalItems const&) override {}
    void pictureMetadata(MXFSystemLocalItems const&) override {}
    void soundMetadata(MXFSystemLocalItems const&) override {}
    void dataMetadata(MXFSystemLocalItems const&) override {}
    void controlData(unsigned int, std::vector<unsigned char> const&) override {}
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const& segment) override { clip.segments.push_back(segment); }
};

// Builds the chain from its receiving end backwards, because each stage is given a reference to
// the one after it. System items run from reader to splitter, PackSizes, system parser and
// Decoded; index segments run from reader to index parser and Decoded. The system parser, splitter
// and index parser share one finding log. The stages refer to this function's local clip, so
// everything must be collected before the return.
Clip readClip(std::string const& path)
{
    Clip clip;
    FindingLog findings(clip.findings);
    Decoded decoded(clip);
    MXFSDTICPSystemParser system(decoded);
    system.setErrorHandler(findings);
    PackSizes sizes(clip, system);
    MXFGCSplitter splitter;
    Packages packages(clip, splitter);
    splitter.setStructureHandler(packages);
    splitter.setSystemHandler(sizes);
    splitter.setErrorHandler(findings);
    MXFIndexParser index(decoded);
    index.setErrorHandler(findings);
    BodySIDs bodySIDs(splitter);

    MXFReader reader;
    reader.setStructureHandler(bodySIDs);
    reader.setIndexHandler(index);
    reader.setEssenceHandler(splitter);
    std::ifstream in(path, std::ios::binary);
    reader.read(in);
    return clip;
}

} // namespace

// Packages against ffprobe's packet count, every system item decoded from
// its 57 octets with a continuity count that steps by one, and the index
// segments as mediainfo reads them, at the frame rate ffprobe reports.
TEST(EssenceStreamFixtures, PackagesSystemItemsAndIndexSegmentsMatchTheFile)
{
    for (char const* name : FixtureClips) {
        SCOPED_TRACE(name);
        std::string const path = fixturePath(name);
        Clip const clip = readClip(path);
        unsigned long long const packets = ffprobeVideoPacketCount(path);
        ASSERT_GT(packets, 0u);
        EXPECT_EQ(clip.packageOffsets.size(), packets);
        EXPECT_EQ(clip.packs.size(), packets);
        // Counts only the entries of the expected size, since the list may hold other fixed-length
        // packs too.
        EXPECT_EQ(std::count(clip.packSizes.begin(), clip.packSizes.end(), SDTICPSystemMetadataSize),
                  static_cast<long>(packets));
        // The cast makes the expected count wrap like the 16-bit field: if the first pack has
        // 65535, the second must have 0. Without packs the loop doesn't run, so packs[0] is not
        // touched.
        for (std::size_t i = 0; i < clip.packs.size(); ++i)
            EXPECT_EQ(clip.packs[i].continuityCount, static_cast<std::uint16_t>(clip.packs[0].continuityCount + i));
        EXPECT_EQ(clip.findings, std::vector<std::string>{});

        std::vector<SegmentSeen> segments;
        for (MXFIndexTableSegment const& segment : clip.segments)
            segments.push_back({segment.indexEditRate, segment.indexStartPosition, segment.indexDuration,
                                segment.editUnitByteCount});
        std::vector<SegmentSeen> const expected = mediainfoSegments(path);
        // Without this check, a mediainfo run that yields nothing would agree with a reader that
        // found no segments.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(segments, expected);
        MXFRational const frameRate = ffprobeFrameRate(path);
        // Rejects the default rational that ffprobeFrameRate returns when it can't read a rate,
        // before segments are compared with it.
        ASSERT_NE(frameRate.denominator, 0);
        for (SegmentSeen const& segment : segments)
            EXPECT_EQ(segment.editRate, frameRate);
    }
}

// D-10 is indexed at a constant edit unit size: every package starts at its
// number times that size in the body stream.
TEST(EssenceStreamFixtures, D10PackagesLieOnTheConstantEditUnitGrid)
{
    std::string const path = fixturePath("d10_50_625.mxf");
    Clip const clip = readClip(path);
    // With exactly one segment, its edit unit size applies to all packages compared below.
    ASSERT_EQ(clip.segments.size(), 1u);
    std::uint32_t const editUnit = clip.segments[0].editUnitByteCount;
    // A size of 0 would make every expected offset 0 and the grid meaningless.
    ASSERT_NE(editUnit, 0u);
    ASSERT_EQ(clip.packageOffsets.size(), ffprobeVideoPacketCount(path));
    // With an edit unit of 1000 octets, for example, package 3 must start at 3000.
    for (std::size_t i = 0; i < clip.packageOffsets.size(); ++i)
        EXPECT_EQ(clip.packageOffsets[i], i * editUnit) << "package " << i;
}

// Long-GOP MPEG-2: one entry per edit unit, in stored order, at the stream
// offset of its content package, with the picture type of the frame stored
// there; entry d's temporal offset leads from display position d to the
// stored position of the frame displayed there.
TEST(EssenceStreamFixtures, MPEG2IndexEntriesAgreeWithThePictures)
{
    std::string const path = fixturePath("mpeg2_422_1080.mxf");
    Clip const clip = readClip(path);
    // The entries of all segments are joined in the order read, so that an index into this vector
    // serves as the number of the edit unit across the whole clip.
    std::vector<MXFIndexEntry> entries;
    for (MXFIndexTableSegment const& segment : clip.segments)
        entries.insert(entries.end(), segment.indexEntryArray.begin(), segment.indexEntryArray.end());

    std::vector<std::pair<unsigned long long, char>> const frames = ffprobeFrames(path);
    ASSERT_GT(frames.size(), 12u);
    // Equal sizes, checked here and on the next line, keep the indexing by display and by stored
    // position in range in both loops.
    ASSERT_EQ(entries.size(), frames.size());
    ASSERT_EQ(clip.packageOffsets.size(), frames.size());

    std::vector<unsigned long long> positions;
    for (auto const& frame : frames)
        positions.push_back(frame.first);
    // ffprobe lists frames in display order, so sorting their file positions gives the stored
    // order, and a frame's rank in it is its stored position. Positions 100, 300, 400, 200 for I,
    // B, B, P have ranks 0, 2, 3, 1, so the expected temporal offsets are 0, 1, 1 and -2.
    std::sort(positions.begin(), positions.end());
    std::vector<char> storedTypes(frames.size());
    std::set<char> typesSeen;
    for (std::size_t display = 0; display < frames.size(); ++display) {
        // Every position searched for is in the sorted list, so lower_bound finds it exactly.
        // Ranks are distinct only as long as no two frames share a position.
        auto const stored = static_cast<std::size_t>(
            std::lower_bound(positions.begin(), positions.end(), frames[display].first) - positions.begin());
        storedTypes[stored] = frames[display].second;
        typesSeen.insert(frames[display].second);
        EXPECT_EQ(entries[display].temporalOffset, static_cast<int>(stored) - static_cast<int>(display))
            << "display " << display;
    }
    // Makes sure the clip has all three picture types, so that each branch of the switch below is
    // exercised.
    EXPECT_EQ(typesSeen, (std::set<char>{'I', 'P', 'B'}));

    for (std::size_t stored = 0; stored < entries.size(); ++stored) {
        SCOPED_TRACE("stored " + std::to_string(stored));
        // Packages were noted in the order they were read, so the stored index selects the
        // matching one without any reordering.
        EXPECT_EQ(entries[stored].streamOffset, clip.packageOffsets[stored]);
        unsigned const prediction = entries[stored].flags & 0x30;
        switch (storedTypes[stored]) {
        case 'I':
            EXPECT_EQ(prediction, 0x00u);
            break;
        case 'P':
            EXPECT_EQ(prediction, 0x20u);
            break;
        // Takes the B pictures. Only bit 4 is required, so both 0x10 and 0x30 are accepted.
        default:
            EXPECT_NE(prediction & 0x10, 0u);
            break;
        }
    }
}
