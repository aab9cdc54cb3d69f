// Splits the ffmpeg-made clips, as they are and behind a run-in, and compares
// the partitions with an independent reading by mediainfo.
#include "Stream/MXFReader.h"
#include "Stream/PartitionKeys.h"
#include "StreamTestSupport.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct PartitionSeen {
    std::string kind; // "Closed and Complete Header", as mediainfo names it
    unsigned long long offset = 0;
    unsigned long long packSize = 0; // pack and the fill directly after it
    unsigned long long kagSize = 0;
    unsigned long long bodySID = 0;
    unsigned long long indexSID = 0;

    friend bool operator==(PartitionSeen const&, PartitionSeen const&) = default;
};

std::ostream& operator<<(std::ostream& out, PartitionSeen const& p)
{
    return out << p.kind << " at " << p.offset << " (pack " << p.packSize << ", KAG " << p.kagSize << ", body SID "
               << p.bodySID << ", index SID " << p.indexSID << ")";
}

struct Split {
    std::vector<PartitionSeen> partitions;
    MXFRandomIndex randomIndex;
    std::vector<std::string> findings;
};

// mediainfo's top-level elements ("00A000 Random Index Pack (45 bytes)") and
// the lines directly below them ("000018  KAGSize:   512 (0x00000200)",
// "777211  PartitionArray - 1 (0x1) - 0 (12 bytes)").
Split mediainfoSplit(std::string const& path)
{
    Split split;
    enum { Other, InPartition, InRandomIndex } at = Other;
    unsigned long long lastEnd = 0;
    bool packEnded = false;
    for (MediainfoLine const& line : mediainfoDetails(path)) {
        if (line.depth == 0 && line.size >= 0) {
            unsigned long long const offset = static_cast<unsigned long long>(line.offset);
            unsigned long long const size = static_cast<unsigned long long>(line.size);
            // A fill item right after a partition pack belongs to the pack.
            if (packEnded && line.name == "Padding" && offset == lastEnd)
                split.partitions.back().packSize += size;
            packEnded = false;
            at = Other;
            std::size_t const pack = line.name.find(" Partition Pack");
            if (pack != std::string::npos) {
                split.partitions.push_back({line.name.substr(0, pack), offset, size});
                at = InPartition;
                packEnded = true;
            } else if (line.name == "Random Index Pack") {
                at = InRandomIndex;
            }
            lastEnd = offset + size;
            continue;
        }
        if (line.depth != 1)
            continue;
        std::istringstream fields(line.text);
        std::string name;
        fields >> name;
        if (at == InPartition && name.ends_with(":")) {
            unsigned long long value = 0;
            fields >> value;
            PartitionSeen& p = split.partitions.back();
            if (name == "KAGSize:")
                p.kagSize = value;
            else if (name == "BodySID:")
                p.bodySID = value;
            else if (name == "IndexSID:")
                p.indexSID = value;
        } else if (at == InRandomIndex && name == "PartitionArray") {
            // "- 1 (0x1) - 0 (12 bytes)": the body SID in decimal, the offset in hexadecimal.
            std::string dash, hex, offset;
            std::uint32_t bodySID = 0;
            fields >> dash >> bodySID >> hex >> dash >> offset;
            split.randomIndex.push_back({bodySID, std::stoull(offset, nullptr, 16)});
        }
    }
    return split;
}

std::string kindOf(KLVKey const& key)
{
    static char const* const statuses[] = {"", "Open and Incomplete", "Closed and Incomplete", "Open and Complete",
                                           "Closed and Complete"};
    std::string const kind = isHeaderPartitionKey(key) ? "Header" : isBodyPartitionKey(key) ? "Body" : "Footer";
    return std::string(statuses[key[14]]) + " " + kind;
}

class PartitionCollector : public DullMXFStructureHandler {
public:
    explicit PartitionCollector(Split& split) : split_(split) {}
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override
    {
        // The offset is the pack's own; the validator checks it against the
        // position the pack was read at, and reports a difference.
        split_.partitions.push_back(
            {kindOf(key), value.thisPartition, packSize, value.kagSize, value.bodySID, value.indexSID});
    }
    void randomIndex(MXFRandomIndex const& rip) override { split_.randomIndex = rip; }

private:
    Split& split_;
};

Split readSplit(std::string const& text)
{
    Split split;
    PartitionCollector collector(split);
    FindingLog findings(split.findings);
    MXFReader reader;
    reader.setStructureHandler(collector);
    reader.setErrorHandler(findings);
    std::istringstream in(text);
    reader.read(in);
    return split;
}

std::string const LaterVersion =
    "warning(B06C100D-7381-48EA-B385-B6C96CB6B2D1, later version - 1.3 (implemented 1.2))";
std::string const FillVersion =
    "warning(54F5F1D7-1D15-4112-9884-83E07C1C8B7C, unexpected fill item key version - 0x02)";

struct Fixture {
    char const* name;
    std::vector<std::string> findings;
};

// What the system reports about ffmpeg's files, each for a known reason:
// - FillVersion: ffmpeg writes fill items whose key has version octet 02; the
//   first comes right after the header partition pack, before that partition opens.
// - LaterVersion, once per partition: ffmpeg writes partition packs of
//   version 1.3, while this reader implements 1.2.
// Nothing else: offsets, footer announcements, KAG multiples, SIDs and the
// random index all agree with where the partitions really are.
Fixture const Fixtures[] = {
    {"d10_50_625.mxf", {FillVersion, LaterVersion, LaterVersion}},
    {"dv25_625.mxf", {FillVersion, LaterVersion, LaterVersion}},
    {"dv25_525.mxf", {FillVersion, LaterVersion, LaterVersion}},
    {"mpeg2_422_1080.mxf", {FillVersion, LaterVersion, LaterVersion, LaterVersion}},
};

} // namespace

TEST(MXFReaderFixtures, PartitionsAgreeWithMediainfoWithAndWithoutRunIn)
{
    for (Fixture const& fixture : Fixtures) {
        SCOPED_TRACE(fixture.name);
        std::string const path = fixturePath(fixture.name);
        std::string const bytes = readFileText(path);
        ASSERT_FALSE(bytes.empty());

        Split const independent = mediainfoSplit(path);
        ASSERT_GE(independent.partitions.size(), 2u);
        ASSERT_FALSE(independent.randomIndex.empty());

        Split const plain = readSplit(bytes);
        EXPECT_EQ(plain.partitions, independent.partitions);
        EXPECT_EQ(plain.randomIndex, independent.randomIndex);
        EXPECT_EQ(plain.findings, fixture.findings);

        // A run-in of bytes that partly look like a key changes nothing.
        std::string runIn;
        while (runIn.size() < 4000)
            runIn += std::string("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x00 run-in ", 19);
        Split const behindRunIn = readSplit(runIn + bytes);
        EXPECT_EQ(behindRunIn.partitions, plain.partitions);
        EXPECT_EQ(behindRunIn.randomIndex, plain.randomIndex);
        EXPECT_EQ(behindRunIn.findings, plain.findings);
    }
}
