// DV frames rebuilt from the payloads a disc clip's video file keeps: every
// DIF block read back by its ID, the subcode's sync blocks decoded into their
// absolute track numbers, flags and packs, and the element around the frame.
#include "KLV/Assertion.h"
#include "ReaderTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Hex.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/BareFullDVFrame.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVVideoRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

using Bytes = std::vector<unsigned char>;

// The figures in which the two line systems differ. pictureElementSize counts the whole element,
// so it exceeds the sequences * 12000 octets of the frame itself; the surplus holds the 20 octets
// of key and length and a fill item. Three tracks span two DIF sequences, hence 18 tracks for 12
// sequences and 15 for 10.
struct LineSystem {
    char const* name;
    tolk::DVLINESYSTEM system;
    MXFRational rate;
    unsigned sequences;
    unsigned tracksPerFrame;
    long long pictureElementSize;
    char const* elementHeader;
};

// In elementHeader the octet 83 behind the 16-octet key announces a length in three octets: 02 32
// 80 is 144000 = 12 * 12000, and 01 D4 C0 is 120000 = 10 * 12000. The length covers the DIF frame
// alone, not the fill. Tests below take LineSystems[0] as 625/50, so the order of the entries
// matters.
LineSystem const LineSystems[] = {
    {"625/50", tolk::DV_625_50, {25, 1}, 12, 18, 144384, "06.0E.2B.34.01.02.01.01.0D.01.03.01.18.01.01.00 83 02 32 80"},
    {"525/60", tolk::DV_525_60, {30000, 1001}, 10, 15, 120320,
     "06.0E.2B.34.01.02.01.01.0D.01.03.01.18.01.01.00 83 01 D4 C0"},
};

// A stored edit unit whose every payload octet tells where it belongs.
Bytes storedEditUnit(LineSystem const& ls, unsigned salt)
{
    // Octets that the loops leave alone, the first 20 among them, keep 0xEE, so a renderer reading
    // at a shifted offset meets values that break the pattern.
    Bytes stored(tolk::storedEditUnitSize(ls.system), 0xEE);
    // One sequence stores 135 video payloads of 77 octets, 10395 in all. Neighbouring payloads
    // differ by 3 and neighbouring sequences by 7 in the same octet, modulo 256, so swapping
    // neighbours shows up. The salt sets one edit unit's data apart from the next one's.
    for (unsigned s = 0; s < ls.sequences; ++s)
        for (unsigned i = 0; i < 135; ++i)
            for (unsigned k = 0; k < 77; ++k)
                stored[20 + s * 10395 + i * 77 + k] = static_cast<unsigned char>(s * 7 + i * 3 + k + salt);
    // The VAUX payloads lie behind the whole video area, three to a sequence. Their place comes
    // from storedVideoSize and not from the end of the last video payload, so a gap between the
    // two areas is allowed for.
    std::size_t const vaux = 20 + tolk::storedVideoSize(ls.system);
    for (unsigned s = 0; s < ls.sequences; ++s)
        for (unsigned v = 0; v < 3; ++v)
            for (unsigned k = 0; k < 77; ++k)
                stored[vaux + (3 * s + v) * 77 + k] = static_cast<unsigned char>(0x80 + s * 5 + v * 11 + k + salt);
    return stored;
}

// Must use the same offsets as storedEditUnit: sequence 1, payload 2 starts at 20 + 10395 + 154 =
// 10569.
unsigned char const* videoPayload(Bytes const& stored, unsigned s, unsigned i)
{
    return stored.data() + 20 + s * 10395 + i * 77;
}

// Checks every block of frame `frame` against the stored payloads, the time
// code and the binary groups.
void expectFrame(LineSystem const& ls, unsigned char const* dif, Bytes const& stored, std::int64_t frame,
                 std::array<unsigned char, 4> const& timecode, std::array<unsigned char, 4> const& binaryGroup)
{
    std::size_t const vaux = 20 + tolk::storedVideoSize(ls.system);
    for (unsigned s = 0; s < ls.sequences; ++s) {
        unsigned char const* sequence = dif + s * 12000;
        unsigned video = 0, audio = 0;
        // A sequence is 150 blocks of 80 octets: one header, two subcode and three VAUX blocks,
        // then nine groups of one audio block and fifteen video blocks. Octet 0 holds the section
        // type in its top three bits, octet 1 the sequence number in its upper half, and octet 2
        // the block's number within its section.
        for (unsigned b = 0; b < 150; ++b) {
            unsigned char const* block = sequence + 80 * b;
            unsigned const sct = block[0] >> 5;
            unsigned const dbn = block[2];
            SCOPED_TRACE(std::string(ls.name) + " frame " + std::to_string(frame) + " sequence " + std::to_string(s) +
                         " block " + std::to_string(b));
            ASSERT_EQ(block[0] & 0x1F, 0x1F);
            ASSERT_EQ(block[1], s << 4 | 0x07);
            // The ASSERT macros leave this function at the first wrong block ID, because the
            // payload comparisons mean nothing once the layout has slipped.
            if (b == 0) {
                ASSERT_EQ(sct, 0u);
                EXPECT_EQ(hexText(block + 2, 78),
                          std::string(ls.system == tolk::DV_625_50 ? "00BF" : "003F") + "08787878" +
                              std::string(2 * 72, 'F'));
            } else if (b <= 2) {
                ASSERT_EQ(sct, 1u);
                ASSERT_EQ(dbn, b - 1);
            } else if (b <= 5) {
                ASSERT_EQ(sct, 2u);
                ASSERT_EQ(dbn, b - 3);
                ASSERT_TRUE(std::equal(block + 3, block + 80, stored.data() + vaux + (3 * s + dbn) * 77));
            } else if ((b - 6) % 16 == 0) {
                // Block 6 and each sixteenth block after it, up to 134, is audio. The rebuilt
                // frame carries no sound: five FF octets stand where the audio pack goes, followed
                // by 72 zero octets.
                ASSERT_EQ(sct, 3u);
                ASSERT_EQ(dbn, audio++);
                EXPECT_EQ(hexText(block + 3, 77), std::string(10, 'F') + std::string(144, '0'));
            } else {
                ASSERT_EQ(sct, 4u);
                ASSERT_EQ(dbn, video);
                ASSERT_TRUE(std::equal(block + 3, block + 80, videoPayload(stored, s, video)));
                ++video;
            }
        }
        // The loop checks only the blocks it meets, so the totals are checked too: 6 + 9 + 135 =
        // 150.
        EXPECT_EQ(video, 135u);
        EXPECT_EQ(audio, 9u);

        // The twelve sync blocks of the two subcode blocks.
        bool const fr = s < ls.sequences / 2;
        // Sync blocks 0, 1 and 2 deliver the track value one octet each, lowest first. Blocks 3 to
        // 11 must repeat the same three octets in the same order, which the else branch checks
        // against the value gathered so far.
        std::uint32_t track = 0;
        for (unsigned j = 0; j < 12; ++j) {
            unsigned char const* block = sequence + 80 * (1 + j / 6);
            // The sync blocks start behind the 3-octet block ID and take 8 octets each: two ID
            // octets, one FF octet and a 5-octet pack. Six fit in a subcode block, so j = 7 is the
            // second one of block 2.
            unsigned char const* sync = block + 3 + 8 * (j % 6);
            SCOPED_TRACE("sequence " + std::to_string(s) + " sync block " + std::to_string(j));
            EXPECT_EQ(sync[0] >> 7, fr ? 1 : 0);
            EXPECT_EQ(sync[0] & 0x70, j == 0 || j == 6 || j == 11 ? 0x00 : 0x70);
            EXPECT_EQ(sync[1] & 0x0F, static_cast<int>(j));
            EXPECT_EQ(sync[2], 0xFF);
            // The track octet is split over the two ID octets: its upper half sits in the low bits
            // of sync[0], its lower half in the high bits of sync[1]. For 82 40 this gives 0x24.
            unsigned const octet = (sync[0] & 0x0F) << 4 | sync[1] >> 4;
            if (j < 3)
                track |= octet << (8 * j);
            else
                EXPECT_EQ(octet, track >> (8 * (j % 3)) & 0xFF);
            std::string const timecodePack = "13" + hexText(timecode);
            // In the first half of the frame the six packs of a subcode block are time code,
            // binary group, time code, and the same again. In the second half only packs 0 and 3
            // carry the time code and the other four are blank.
            std::string const expected = j % 6 == 0 || j % 6 == 3 ? timecodePack
                                         : !fr                    ? "FFFFFFFFFF"
                                         : j % 3 == 1             ? "14" + hexText(binaryGroup)
                                                                  : timecodePack;
            EXPECT_EQ(hexText(sync + 3, 5), expected);
        }
        // Twice the absolute track number of the sequence's first track.
        EXPECT_EQ(track, 2 * (frame * ls.tracksPerFrame + (3 * s + 1) / 2));
        // 3 + 6 * 8 = 51 octets of a subcode block are in use; the 29 behind them are filled with
        // FF.
        EXPECT_EQ(hexText(sequence + 80 + 51, 29), std::string(58, 'F'));
        EXPECT_EQ(hexText(sequence + 160 + 51, 29), std::string(58, 'F'));
    }
}

} // namespace

// Two edit units of each line system: the second's track numbers continue
// from the first's, its sequence numbers restart at 0, and the LTC's flag
// bits reach the packs unchanged.
TEST(DVVideoRenderer, RebuildsWholeFramesBehindTheElementKey)
{
    for (LineSystem const& ls : LineSystems) {
        auto const renderer = DVVideoRenderer::create(ls.rate, {16, 9}, ls.pictureElementSize);
        for (unsigned eu = 0; eu < 2; ++eu) {
            Bytes const stored = storedEditUnit(ls, eu);
            // The time code octets run frames, seconds, minutes, hours in BCD. Flag bits are set
            // on top of the frames and seconds, so a renderer that decoded and encoded the digits
            // again without the flags would fail in expectFrame.
            SMPTE331MTimecodeValue const ltc{{static_cast<unsigned char>(0xC0 | eu), 0x80 | 0x59, 0x59, 0x23},
                                             {0x12, 0x34, 0x56, static_cast<unsigned char>(0x78 + eu)}};
            // The four extra octets are a guard behind the element: the first of them must still
            // be 0xAA after rendering.
            Bytes out(static_cast<std::size_t>(ls.pictureElementSize) + 4, 0xAA);
            ASSERT_EQ(renderer->renderEditUnit(eu, ltc, stored.data(), static_cast<long long>(stored.size()),
                                               out.data()),
                      ls.pictureElementSize);
            EXPECT_EQ(out[static_cast<std::size_t>(ls.pictureElementSize)], 0xAA);
            EXPECT_EQ(hexText(out.data(), 20), hexText(hexBytes(ls.elementHeader)));
            std::size_t const frameEnd = 20 + (ls.sequences * 12000);
            long long const fill = ls.pictureElementSize - static_cast<long long>(frameEnd);
            EXPECT_EQ(fill, ls.system == tolk::DV_625_50 ? 364 : 300);
            EXPECT_EQ(hexText(out.data() + frameEnd, 20),
                      hexText(hexBytes("06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00 83 00 01")) +
                          hexText(Bytes{static_cast<unsigned char>(fill - 20 - 256)}));
            expectFrame(ls, out.data() + 20, stored, eu, ltc.timecode, ltc.binaryGroups);
        }
    }
}

// The worked values: at 625/50 edit unit 0's sequence 1 starts at track 2
// (A = 4: sync blocks 0, 3, 6 and 9 carry 0x40 | j, the rest j), edit unit
// 1's sequence 0 at track 18.
TEST(DVVideoRenderer, SubcodeTrackNumbersOfTheFirstEditUnits)
{
    LineSystem const& ls = LineSystems[0];
    auto const renderer = DVVideoRenderer::create(ls.rate, {4, 3}, ls.pictureElementSize);
    Bytes const stored = storedEditUnit(ls, 0);
    Bytes out(static_cast<std::size_t>(ls.pictureElementSize));
    renderer->renderEditUnit(0, {}, stored.data(), static_cast<long long>(stored.size()), out.data());
    std::string ids0, ids1;
    for (unsigned j = 0; j < 12; ++j) {
        unsigned char const* sync = out.data() + 20 + 12000 + 80 * (1 + j / 6) + 3 + 8 * (j % 6);
        ids0 += hexText(sync, 2) + " ";
    }
    // The first digit joins the half-frame flag, 8, with the bits 0x70 that are set except in sync
    // blocks 0, 6 and 11, so it reads 8 there and F elsewhere. The third digit is the 4 of the
    // track value, present where j is a multiple of three.
    EXPECT_EQ(ids0, "8040 F001 F002 F043 F004 F005 8046 F007 F008 F049 F00A 800B ");
    renderer->renderEditUnit(1, {}, stored.data(), static_cast<long long>(stored.size()), out.data());
    for (unsigned j = 0; j < 3; ++j)
        ids1 += hexText(out.data() + 20 + 80 + 3 + 8 * j, 2) + " ";
    EXPECT_EQ(ids1, "8240 F001 F002 "); // A = 36 = 0x24
}

TEST(BareFullDVFrame, TimecodeFromItsFieldsAndRefusals)
{
    for (LineSystem const& ls : LineSystems) {
        for (bool const drop : {false, true}) {
            tolk::BareFullDVFrame frame(ls.system, tolk::DV_ONE_CHANNEL, drop, {16, 9}, true);
            Bytes const stored = storedEditUnit(ls, 3);
            Bytes dif(frame.frameSize());
            OutputBufferImpl out(dif.data(), static_cast<long long>(dif.size()));
            unsigned char const timecode[4] = {0, 0, 0, 0};
            unsigned char const binaryGroup[4] = {9, 8, 7, 6};
            frame.build(0, timecode, binaryGroup, stored.data(), &out);
            // This overload takes the time code as numbers and no binary groups. The check below
            // still expects 9, 8, 7, 6 from the build before it, so the order of the two calls
            // matters. The second frame also overwrites the first, as the buffer holds just one.
            frame.build(5, 12, 34, 56, 29, stored.data(), &out);
            // The drop-frame flag 0x40 joins the frames octet 0x29 only at 525/60. At 625/50 the
            // request for drop frame must leave no trace.
            std::array<unsigned char, 4> const expected{
                static_cast<unsigned char>(drop && ls.system == tolk::DV_525_60 ? 0x69 : 0x29), 0x56, 0x34, 0x12};
            expectFrame(ls, dif.data(), stored, 5, expected, {9, 8, 7, 6});
        }
    }

    tolk::BareFullDVFrame frame(tolk::DV_625_50, tolk::DV_ONE_CHANNEL, false, {4, 3}, true);
    Bytes const stored = storedEditUnit(LineSystems[0], 0);
    Bytes dif(frame.frameSize());
    OutputBufferImpl out(dif.data(), static_cast<long long>(dif.size()));
    OutputBufferImpl small(dif.data(), static_cast<long long>(dif.size()) - 1);
    unsigned char const four[4] = {};
    // Returns the assertion's text behind its first ": ", or an empty string when build accepts
    // the arguments, so that a missing refusal fails the comparison. Exceptions of other types
    // pass through and fail the test.
    auto const refusal = [&](unsigned char const* timecode, unsigned char const* binaryGroup,
                             unsigned char const* source, tolk::OutputBuffer* buffer) -> std::string {
        try {
            frame.build(0, timecode, binaryGroup, source, buffer);
        } catch (util::assertion_failure const& failure) {
            std::string const text = failure.what();
            return text.substr(text.find(": ") + 2);
        }
        return "";
    };
    // Each call spoils a single argument, so the message shows which check has fired. A buffer one
    // octet short is refused with the same text as a null one.
    EXPECT_EQ(refusal(nullptr, four, stored.data(), &out), "timecode pack is valid");
    EXPECT_EQ(refusal(four, four, nullptr, &out), "interleaved video buffer is valid");
    EXPECT_EQ(refusal(four, four, stored.data(), nullptr), "output buffer is valid");
    EXPECT_EQ(refusal(four, four, stored.data(), &small), "output buffer is valid");
    EXPECT_EQ(refusal(four, nullptr, stored.data(), &out), "Binary group specified is valid");
    EXPECT_THROW(tolk::BareFullDVFrame(tolk::DV_625_50, tolk::DV_TWO_CHANNELS, false, {4, 3}, true),
                 util::assertion_failure);
}

TEST(DVVideoRenderer, RefusesAStoredEditUnitShorterThanItsPayloads)
{
    for (LineSystem const& ls : LineSystems) {
        auto const renderer = DVVideoRenderer::create(ls.rate, {4, 3}, ls.pictureElementSize);
        Bytes const stored = storedEditUnit(ls, 0);
        Bytes out(static_cast<std::size_t>(ls.pictureElementSize), 0xAA);
        // One octet too few is the nearest case to a complete edit unit, so it pins the limit
        // exactly.
        auto const available = static_cast<long long>(stored.size()) - 1;
        EXPECT_EQ(sdkRefusal([&] { renderer->renderEditUnit(0, {}, stored.data(), available, out.data()); }),
                  "-2000: picture element size = " + std::to_string(available));
        // The output must be untouched: the size is checked before the first octet is written.
        EXPECT_EQ(out, Bytes(out.size(), 0xAA));
    }
}

// The disc's DV clips: every edit unit rebuilt from its video file is the
// source DIF stream's frame in its video and VAUX blocks, and the frames
// written out as a DV file decode without error with the edit unit 0 LTC as
// their time code.
TEST(DVFramesFixtures, RebuiltFramesAreTheSourceFrames)
{
    for (std::string const name : {"dv_625", "dv_525"}) {
        SCOPED_TRACE(name);
        DiscClip const& clip = discClipFixture(name);
        // The rates are 25/1 and 30000/1001, so the denominator alone tells the line systems
        // apart.
        bool const lines625 = clip.editRate.denominator == 1;
        std::size_t const frameSize = lines625 ? 144000 : 120000;
        long long const elementSize = lines625 ? 144384 : 120320;
        Bytes const video = readFileBytes(clip.videoPath);
        Bytes const source = readFileBytes(clip.spec.source);
        std::size_t const sourceFrames = source.size() / frameSize;
        // Keeps the remainder taken by sourceFrames below from dividing by zero when the source
        // holds less than one frame.
        ASSERT_GT(sourceFrames, 0u);
        auto const renderer = DVVideoRenderer::create(clip.editRate, {4, 3}, elementSize);
        Bytes frames;
        Bytes element(static_cast<std::size_t>(elementSize));
        for (unsigned eu = 0; eu < clip.frames; ++eu) {
            DiscPicture const& picture = clip.pictures[eu];
            ASSERT_LE(picture.elementOffset + picture.elementSize, video.size());
            SMPTE331MTimecodeValue ltc;
            std::copy_n(clip.records[eu].ltc.begin(), 4, ltc.timecode.begin());
            std::copy_n(clip.records[eu].ltc.begin() + 4, 4, ltc.binaryGroups.begin());
            ASSERT_EQ(renderer->renderEditUnit(eu, ltc, video.data() + picture.elementOffset, picture.elementSize,
                                               element.data()),
                      elementSize);
            unsigned char const* dif = element.data() + 20;
            // A clip longer than its source starts the source over: with 50 source frames, edit
            // unit 60 would show frame 10.
            unsigned char const* original = source.data() + (eu % sourceFrames) * frameSize;
            for (std::size_t b = 0; b < frameSize / 80; ++b) {
                unsigned char const* block = dif + 80 * b;
                unsigned char const* expected = original + 80 * b;
                unsigned const sct = block[0] >> 5;
                ASSERT_EQ(sct, static_cast<unsigned>(expected[0] >> 5)) << "edit unit " << eu << " block " << b;
                ASSERT_EQ(block[1] >> 4, expected[1] >> 4) << "edit unit " << eu << " block " << b;
                ASSERT_EQ(block[2], expected[2]) << "edit unit " << eu << " block " << b;
                // Only VAUX and video payloads can match the source. Subcode is made anew from the
                // clip's time code and track numbers, and audio blocks are left without sound. Of
                // those other blocks just the section type, sequence number and block number are
                // compared.
                if (sct == 2 || sct == 4) {
                    ASSERT_TRUE(std::equal(block + 3, block + 80, expected + 3)) << "edit unit " << eu << " block " << b;
                }
            }
            // The bare DIF frame is kept, without the element's key, length and fill, since a DV
            // file is nothing but frames one after another.
            frames.insert(frames.end(), dif, dif + frameSize);
        }
        TemporaryFolder folder;
        std::string const file = folder.write("frames.dv", frames);
        // At this log level ffmpeg prints errors only, so empty text is expected along with status
        // 0.
        CommandOutput const decoded = runCommand("ffmpeg -v error -nostdin -f dv -i '" + file + "' -f null -", true);
        EXPECT_EQ(decoded.status, 0);
        EXPECT_EQ(decoded.text, "");
        DiscTimecode const& start = clip.spec.startTimecode;
        char timecode[16];
        std::snprintf(timecode, sizeof timecode, "%02u:%02u:%02u%c%02u", start.hours, start.minutes, start.seconds,
                      clip.videoIdentity.dropFrame ? ';' : ':', start.frames);
        // The format options drop the section wrapper and the key, so the output is the value and
        // a line break. The semicolon of a drop-frame label must come back as well.
        EXPECT_EQ(runCommand("ffprobe -v error -f dv -show_entries format_tags=timecode -of default=nw=1:nk=1 '" + file +
                             "'")
                      .text,
                  std::string(timecode) + "\n");
        // A frame dropped by the reader need not count as an error, so the packets are counted
        // too.
        EXPECT_EQ(ffprobeVideoPacketCount(file), clip.frames);
    }
}
