#include "ObjectAPI/PaldMXFIndexTable.h"

#include "FixtureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

struct Packet {
    long long pts = 0;
    long long position = 0;
    bool key = false;
};

// The packets of each stream in file order (decode order), as ffprobe sees them.
std::map<int, std::vector<Packet>> probePackets(std::string const& name)
{
    std::map<int, std::vector<Packet>> streams;
    CommandOutput const out = runCommand(
        "ffprobe -v error -show_entries packet=stream_index,pts,pos,flags -of csv=p=0 '" + fixturePath(name) + "'");
    for (std::string const& line : out.lines) {
        std::vector<std::string> const fields = splitText(line, ',');
        if (fields.size() < 4)
            continue;
        streams[std::stoi(fields[0])].push_back({std::stoll(fields[1]), std::stoll(fields[2]), fields[3][0] == 'K'});
    }
    return streams;
}

std::shared_ptr<PaldMXFIndexTableImpl> indexTableOf(std::string const& name)
{
    auto table = std::make_shared<PaldMXFIndexTableImpl>();
    auto populator = std::make_shared<PaldMXFIndexTablePopulator>(*table);
    readFixture(name, [&](PaldReader& reader) {
        reader.setStructureHandler(populator);
        reader.setIndexHandler(populator);
    });
    return table;
}

// ffmpeg's element order within an edit unit: system item, picture, sound.
constexpr std::int8_t Picture = 1;
constexpr std::int8_t Sound = 2;

} // namespace

TEST(IndexTableFixture, ConstantSizeTablesPointAtEveryElement)
{
    for (char const* name : {"d10_50_625.mxf", "dv25_625.mxf", "dv25_525.mxf"}) {
        SCOPED_TRACE(name);
        auto const table = indexTableOf(name);
        auto const packets = probePackets(name);
        std::vector<Packet> const& video = packets.at(0);
        std::vector<Packet> const& audio = packets.at(1);
        ASSERT_EQ(video.size(), audio.size());
        ASSERT_FALSE(video.empty());
        EXPECT_EQ(table->countOfEditUnit(), -1);
        ASSERT_EQ(table->countOfElementPerEditUnit(), 3);
        for (std::size_t eu = 0; eu < video.size(); ++eu) {
            SCOPED_TRACE(eu);
            long long const unit = static_cast<long long>(eu);
            EXPECT_EQ(table->fileOffsetForEditUnit(unit, Picture), video[eu].position);
            EXPECT_EQ(table->fileOffsetForEditUnit(unit, Sound), audio[eu].position);
            EXPECT_EQ(table->byteCountForEditUnit(unit, Picture), audio[eu].position - video[eu].position);
            EXPECT_EQ(table->flagsForEditUnit(unit), 0);
            EXPECT_EQ(table->displayOffsetForEditUnit(unit), 0);
        }
        // The last sound element ends where the next edit unit starts.
        EXPECT_EQ(table->fileOffsetForEditUnit(1, Sound) + table->byteCountForEditUnit(1, Sound),
                  table->fileOffsetForEditUnit(2, 0));
    }
}

TEST(IndexTableFixture, LongGOPOrderAgreesWithPresentationAndDecodeOrder)
{
    char const name[] = "mpeg2_422_1080.mxf";
    auto const table = indexTableOf(name);
    auto const packets = probePackets(name);
    std::vector<Packet> const& video = packets.at(0);
    std::vector<Packet> const& audio = packets.at(1);
    long long const count = static_cast<long long>(video.size());
    ASSERT_EQ(table->countOfEditUnit(), count);

    // The stored (decode) index of each display index: the packet whose
    // presentation time it is.
    std::vector<long long> decodeOf(video.size(), -1);
    for (long long d = 0; d < count; ++d)
        decodeOf.at(static_cast<std::size_t>(video[d].pts)) = d;
    // A picture is decoded from the last key frame stored before it, unless
    // it is shown before that key frame (a B picture that leads an open GOP
    // and refers into the GOP before): then from the key frame before.
    auto precharge = [&](long long display) {
        long long key = decodeOf[display];
        while (!video[key].key)
            --key;
        if (display < video[key].pts)
            for (--key; !video[key].key;)
                --key;
        return key;
    };

    for (long long x = 0; x < count; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(table->overrunDecodeIndexForDisplayIndex(x), std::max(x, decodeOf[x]));
        EXPECT_EQ(table->prechargeDecodeIndexForDisplayIndex(x), precharge(x));
        EXPECT_EQ(table->displayOffsetForEditUnit(x), video[x].pts - x);
        // Intra pictures are the key frames.
        EXPECT_EQ((table->flagsForEditUnit(x) & 0x30) == 0, video[x].key);
        // The stored offsets are those of the body stream: compared from the first edit unit.
        EXPECT_EQ(table->fileOffsetForEditUnit(x, Picture) - table->fileOffsetForEditUnit(0, Picture),
                  video[x].position - video[0].position);
        EXPECT_EQ(table->fileOffsetForEditUnit(x, Sound) - table->fileOffsetForEditUnit(0, Sound),
                  audio[x].position - audio[0].position);
        EXPECT_EQ(table->byteCountForEditUnit(x, Picture), audio[x].position - video[x].position);
        EXPECT_EQ(table->byteCountForEditUnit(x, Sound), -1);
    }
}
