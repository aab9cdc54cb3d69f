// The picture analysis over MPEG-2 elementary streams that ffmpeg made, held
// frame by frame against ffmpeg's own reading of the headers (trace_headers).
#include "ConverterLibrary/FourCharCode.h"
#include "ConverterLibrary/MPEG2Pictures.h"

#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MPEG2Frames.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// The header fields of one packet, each as trace_headers first gives it.
struct TracedPacket {
    long long size = 0;
    std::map<std::string, long long> fields;

    bool has(std::string const& name) const { return fields.count(name) != 0; }
    long long operator[](std::string const& name) const
    {
        // Looks up without inserting. A missing field reads as -1, which no header field can hold,
        // so comparisons with 0 or 1 are false for it.
        auto const found = fields.find(name);
        return found == fields.end() ? -1 : found->second;
    }
};

// Lines such as
//   [trace_headers @ 0x...] Packet: 68843 bytes, key frame, ...
//   [trace_headers @ 0x...] 8           temporal_reference     0000000000 = 0
// The headers given before the first packet (the stream's extradata) are
// passed over.
std::vector<TracedPacket> traceHeaders(std::string const& path)
{
    // The stream is copied, not decoded, so the filter sees the packets as they are in the file,
    // and the null output throws them away.
    CommandOutput const output =
        runCommand("ffmpeg -hide_banner -nostats -i '" + path + "' -c copy -bsf:v trace_headers -f null -", true);
    // An ASSERT would not compile in a function that returns a value, so after a failure the
    // callers get whatever packets were parsed.
    EXPECT_EQ(output.status, 0) << output.text;
    std::vector<TracedPacket> packets;
    for (std::string const& line : output.lines) {
        auto const tag = line.find("[trace_headers @ ");
        // If there is no tag, this search starts at npos and finds nothing, so one test covers
        // both.
        auto const end = line.find("] ", tag);
        if (tag == std::string::npos || end == std::string::npos)
            continue;
        std::istringstream in(line.substr(end + 2));
        std::string first;
        in >> first;
        // The first word is either "Packet:", which opens a new entry, or a field's bit position,
        // which is dropped.
        if (first == "Packet:") {
            packets.emplace_back();
            in >> packets.back().size;
            continue;
        }
        std::string name, bits, equals;
        long long value = 0;
        // A field line reads as name, bits, "=" and value: temporal_reference, 0000000000, =, 0.
        // Titles and other lines without that shape fail here and are skipped.
        if (packets.empty() || !(in >> name >> bits >> equals >> value) || equals != "=")
            continue;
        // emplace keeps the first value of a repeated name. In a packet that begins with a
        // sequence header, marker_bit is therefore the one next to the bit rate.
        packets.back().fields.emplace(name, value);
    }
    return packets;
}

// Scan, rate mode and bit rate are handed to the analysis as claims; size, frame rate code and
// scan are also held against ffmpeg's reading.
struct StreamCase {
    char const* file;
    unsigned width, height, frameRateCode;
    bool progressive;
    bool variableRate;
    int bitRate;
    char const* codec;
    // What the stream must hold for the case to test what it claims.
    bool openGOPs, bFrames;
};

// The sample flags a picture must get, from ffmpeg's reading of it.
std::uint32_t expectedFlags(long long type, bool closedGOPBefore)
{
    switch (type) {
    case 1:
        return closedGOPBefore ? 0x40000000 : 0x40010001;
    case 2:
        return 0x40000001;
    default:
        return 0x08000001;
    }
}

} // namespace

TEST(MPEG2Streams, EveryFrameAgreesWithTraceHeaders)
{
    StreamCase const cases[] = {
        {"hd1440_25i_open.m2v", 1440, 1080, 3, false, false, 25000000, "hdv3", true, true},
        {"hd1440_2997i_closed.m2v", 1440, 1080, 4, false, false, 25000000, "hdv2", false, true},
        {"hd1440_25p_ip.m2v", 1440, 1080, 3, true, false, 25000000, "hdv7", true, false},
        {"hd1280_720_2997p.m2v", 1280, 720, 4, true, false, 25000000, "hdv1", true, true},
        {"hd1920_1080_25i_vbr.m2v", 1920, 1080, 3, false, true, 35000000, "xdv3", true, true},
        {"hd1440_25i_17500k.m2v", 1440, 1080, 3, false, true, 17500000, "xdv3", false, true},
    };
    for (StreamCase const& c : cases) {
        SCOPED_TRACE(c.file);
        std::string const path = fixturePath(c.file);
        // Not const, because GetCodecFromVideoFrame may rewrite a frame, as it does for the 17.5
        // Mb/s stream.
        std::vector<Bytes> frames = splitMPEG2Frames(readFileBytes(path));
        std::vector<TracedPacket> const packets = traceHeaders(path);
        ASSERT_GE(frames.size(), 12u);
        // Frames and packets are paired by index, so the counts must match here and the sizes must
        // match in each pair.
        ASSERT_EQ(frames.size(), packets.size());

        bool sawOpenGOP = false;
        bool sawB = false;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i);
            Bytes& frame = frames[i];
            TracedPacket const& traced = packets[i];
            ASSERT_EQ(static_cast<long long>(frame.size()), traced.size);

            std::uint32_t flags = 0;
            int type = 0, temporalReference = -1, gopStart = -1;
            ASSERT_EQ(Pald::HDV::DetermineMPEG2FrameType(
                          frame.data(), frame.size(), &flags, &type, &temporalReference, &gopStart),
                0);
            EXPECT_EQ(type, traced["picture_coding_type"]);
            EXPECT_EQ(temporalReference, traced["temporal_reference"]);
            // ffmpeg lists closed_gop only for a packet with a GOP header, so its presence, not
            // its value, marks the start.
            EXPECT_EQ(gopStart, traced.has("closed_gop") ? 1 : 0);
            EXPECT_EQ(flags, expectedFlags(traced["picture_coding_type"], traced["closed_gop"] == 1));
            // Without a GOP header the value is -1, which does not count as open.
            sawOpenGOP |= traced["closed_gop"] == 0;
            sawB |= type == 3;

            std::uint32_t codec = 0;
            ASSERT_EQ(Pald::HDV::GetCodecFromVideoFrame(
                          frame.data(), frame.size(), c.variableRate, c.progressive, c.bitRate, &codec),
                0);
            // Only frames with a sequence header can name a codec. For the others the call still
            // succeeds and leaves 0, and there are no sequence fields to compare.
            if (!traced.has("horizontal_size_value")) {
                EXPECT_EQ(codec, 0u) << "no sequence header, no codec";
                continue;
            }
            // The facts the codec rests on, as ffmpeg reads them.
            EXPECT_EQ(traced["horizontal_size_value"], c.width);
            EXPECT_EQ(traced["vertical_size_value"], c.height);
            EXPECT_EQ(traced["frame_rate_code"], c.frameRateCode);
            EXPECT_EQ(traced["progressive_sequence"], c.progressive ? 1 : 0);
            EXPECT_EQ(fourCharCodeText(codec), c.codec);
        }
        // Guards the fixture: a stream without the expected open GOPs or B pictures would pass the
        // loop without testing them. It also fails if they turn up where none are expected.
        EXPECT_EQ(sawOpenGOP, c.openGOPs);
        EXPECT_EQ(sawB, c.bFrames);
    }
}

// The 17.5 Mb/s stream says 43750 (x 400 b/s); analysed as variable-rate at
// 17,500,000 b/s its frames are rewritten to say 87500, and ffmpeg reads that.
TEST(MPEG2Streams, SeventeenAndAHalfMegabitStreamIsRewrittenTo35)
{
    std::string const path = fixturePath("hd1440_25i_17500k.m2v");
    for (TracedPacket const& packet : traceHeaders(path)) {
        // Packets without a sequence header have no rate to check.
        if (packet.has("bit_rate_value")) {
            ASSERT_EQ(packet["bit_rate_value"], 43750);
        }
    }

    Bytes const original = readFileBytes(path);
    Bytes rewritten;
    std::size_t headers = 0;
    for (Bytes& frame : splitMPEG2Frames(original)) {
        std::uint32_t codec = 0;
        Pald::HDV::GetCodecFromVideoFrame(frame.data(), frame.size(), true, false, 17500000, &codec);
        // The codec is nonzero only for a frame with a sequence header, so this counts the
        // headers.
        headers += codec != 0;
        rewritten.insert(rewritten.end(), frame.begin(), frame.end());
    }
    // Rewriting happens in place, so the joined frames must be as long as the file. The byte
    // comparison below relies on it.
    ASSERT_EQ(rewritten.size(), original.size());
    ASSERT_GT(headers, 1u);
    TemporaryFolder const folder;
    std::string const copy = folder.write("rewritten.m2v", rewritten);
    std::size_t traced = 0;
    for (TracedPacket const& packet : traceHeaders(copy)) {
        if (packet.has("bit_rate_value")) {
            EXPECT_EQ(packet["bit_rate_value"], 87500);
            // The marker bit shares a byte with the rate's last two bits and must survive the
            // rewriting.
            EXPECT_EQ(packet["marker_bit"], 1);
            ++traced;
        }
    }
    // ffmpeg must find as many headers as the analysis did, so the loop cannot pass by finding
    // none.
    EXPECT_EQ(traced, headers);
    // Three bytes of each sequence header changed, nothing else.
    std::size_t changed = 0;
    // Going from 43750 to 87500 turns 2A B9 into 55 73 and clears the top two bits of the third
    // byte. The bounds allow two or three changed bytes a header, so a change elsewhere in the
    // stream would exceed them.
    for (std::size_t i = 0; i < original.size(); ++i)
        changed += original[i] != rewritten[i];
    EXPECT_LE(changed, 3 * headers);
    EXPECT_GE(changed, 2 * headers);
}
