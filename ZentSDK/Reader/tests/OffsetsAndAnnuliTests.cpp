// Where edit units lie in a clip's separate files, the 64 KiB blocks that
// hold them, and the annuli of each file: the audio cadences, the byte
// extents of every kind of file inside, at and past the end, the edit units
// inside a byte range, and the annulus walks of video and of the other files.
#include "ZentSDK/Reader/RealtimeFileReader/AnnuliData.h"
#include "ZentSDK/Reader/RealtimeFileReader/AudioOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/HDVideoOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/RTMetaOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/SDVideoOffsetCalculator.h"

#include "FakeHDClip.h"
#include "ReaderTestSupport.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <tuple>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;

namespace {

// Extents are compared as text, so a single expectation checks start and size together and a
// mismatch prints both pairs.
std::string text(ByteExtent e)
{
    return "{" + std::to_string(e.start) + ", " + std::to_string(e.size) + "}";
}

std::string text(EditUnitExtent e)
{
    return "{" + std::to_string(e.start) + ", " + std::to_string(e.size) + "}";
}

// Joins the annuli in order into one string, so a missing, extra or shifted annulus changes the
// result; no annuli give an empty string. The loop must stop below the count, because getAnnulus
// refuses the number equal to it.
std::string annuliText(AnnuliData const& annuli)
{
    std::string all;
    for (unsigned n = 0; n < annuli.getNumberOfAnnuli(); ++n)
        all += text(annuli.getAnnulus(n));
    return all;
}

// HD: three pictures of 30000 bytes from 65536 (the last ends at 155536);
// SD: four edit units of 250368 bytes from 65536; real-time metadata:
// records of 6144 bytes from 1024.
std::tuple<std::shared_ptr<OffsetCalculator>, std::shared_ptr<OffsetCalculator>, std::shared_ptr<OffsetCalculator>>
videoAndRtmeta()
{
    auto const facts = std::make_shared<FakeClip>(MXFRational{25, 1}, 3, [](unsigned) { return true; }, 2, 0, 4000,
                                                  30000);
    return {HDVideoOffsetCalculator::create(facts), SDVideoOffsetCalculator::create(4, 65536, 250368),
            RTMetaOffsetCalculator::create(6144, 1024)};
}

} // namespace

// At 30000/1001 an edit unit lasts 48000 * 1001 / 30000 = 1601.6 samples, so whole counts
// alternate and five units add up to 8008. At 60000/1001 it is 800.8, giving 4004 in five.
// 24000/1001 needs no cadence: 2002 samples come out whole. 50/2 must behave exactly as 25/1.
TEST(AudioOffsetCalculator, CadencesOfEveryRate)
{
    struct Case {
        MXFRational rate;
        std::vector<unsigned> samples; // edit units 0 to 5
        // Position in the five-unit cadence, counted from 1, so edit unit 5 is back at 1. It stays
        // 0 for rates whose edit units all hold the same number of samples.
        std::vector<unsigned> counts;
        long long fifth;               // first sample of edit unit 5
    } const cases[] = {
        {{30000, 1001}, {1602, 1601, 1602, 1601, 1602, 1602}, {1, 2, 3, 4, 5, 1}, 8008},
        {{60000, 1001}, {801, 801, 800, 801, 801, 801}, {1, 2, 3, 4, 5, 1}, 4004},
        {{25, 1}, {1920, 1920, 1920, 1920, 1920, 1920}, {0, 0, 0, 0, 0, 0}, 9600},
        {{50, 2}, {1920, 1920, 1920, 1920, 1920, 1920}, {0, 0, 0, 0, 0, 0}, 9600},
        {{24000, 1001}, {2002, 2002, 2002, 2002, 2002, 2002}, {0, 0, 0, 0, 0, 0}, 10010},
        // Integer rates whose edit unit holds whole samples.
        {{50, 1}, {960, 960, 960, 960, 960, 960}, {0, 0, 0, 0, 0, 0}, 4800},
        {{24, 1}, {2000, 2000, 2000, 2000, 2000, 2000}, {0, 0, 0, 0, 0, 0}, 10000},
        {{30, 1}, {1600, 1600, 1600, 1600, 1600, 1600}, {0, 0, 0, 0, 0, 0}, 8000},
        {{60, 1}, {800, 800, 800, 800, 800, 800}, {0, 0, 0, 0, 0, 0}, 4000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate.numerator) + "/" + std::to_string(c.rate.denominator));
        auto const audio = AudioOffsetCalculator::create(c.rate, {48000, 1}, 3, 32768);
        // Running sum of the table's sample counts, which gives each edit unit's expected first
        // sample without asking the calculator.
        long long sample = 0;
        for (unsigned n = 0; n < 6; ++n) {
            EXPECT_EQ(audio->getNumberOfAudioSamples(n), c.samples[n]) << n;
            EXPECT_EQ(audio->getAudioSequence(n), c.counts[n]) << n;
            EXPECT_EQ(audio->getSampleOffset(n), sample) << n;
            // The first and the last sample of a unit must both lead back to it. At 30000/1001
            // edit unit 1 holds samples 1602 to 3202, so an average of 1601.6 rounded the wrong
            // way would show up at one of these two ends.
            EXPECT_EQ(audio->getEditUnitFromSampleOffset(sample), n);
            EXPECT_EQ(audio->getEditUnitFromSampleOffset(sample + c.samples[n] - 1), n);
            // Three bytes per sample after the header: at 30000/1001 edit unit 1 starts at 32768 +
            // 3 * 1602 = 37574 and takes 3 * 1601 = 4803 bytes.
            EXPECT_EQ(text(audio->getExtentFromEditUnit(n)), text(ByteExtent{32768 + 3 * sample, 3LL * c.samples[n]}));
            sample += c.samples[n];
        }
        EXPECT_EQ(audio->sampleOffsetFromEditUnit(5), c.fifth);
        // A long clip: edit unit 10^6 by whole sequences.
        EXPECT_EQ(audio->getEditUnitFromSampleOffset(audio->getSampleOffset(1000000)), 1000000u);
    }
}

// Rates are judged in lowest terms: 30000/1000 passes as 30/1 and 96000/2 as 48000/1, while
// 24000/1002 is reported as 4000/167. Whole samples alone do not qualify a rate, since 25/2 would
// give 3840 per edit unit and is still refused. 0/0 has to survive the reduction and be reported
// unchanged.
TEST(AudioOffsetCalculator, RefusesRatesItHasNoCadenceFor)
{
    struct Case {
        MXFRational edit, audio;
        unsigned bytes;
        char const* refusal;
    } const cases[] = {
        {{60000, 1}, {48000, 1}, 3, "-1: edit rate = 60000/1"},
        {{30000, 1000}, {48000, 1}, 3, ""}, // 30/1
        {{24000, 1002}, {48000, 1}, 3, "-1: edit rate = 4000/167"},
        {{25, 2}, {48000, 1}, 3, "-1: edit rate = 25/2"},
        {{29, 1}, {48000, 1}, 3, "-1: edit rate = 29/1"},
        {{0, 0}, {48000, 1}, 3, "-1: edit rate = 0/0"},
        {{25, 1}, {48000, 2}, 3, "-1: audio rate = 24000/1"},
        {{25, 1}, {96000, 2}, 3, ""},
        {{25, 1}, {48000, 7}, 3, "-1: audio rate = 48000/7"},
        {{25, 1}, {44100, 1}, 3, "-1: audio rate = 44100/1"},
        {{25, 1}, {48000, 1}, 0, "-1: bytes per audio sample = 0"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(sdkRefusal([&] { AudioOffsetCalculator::create(c.edit, c.audio, c.bytes, 0); }), c.refusal)
            << c.edit.numerator << "/" << c.edit.denominator;
    // rfind from position 0 can match only at the very start, so this is a prefix test: the place
    // must begin with the calculator's source file, and whatever follows it is left open.
    EXPECT_EQ(sdkFailure([] { AudioOffsetCalculator::create({50, 3}, {48000, 1}, 2, 0); }).place.rfind(
                  placeOf("AudioOffsetCalculator.cpp"), 0),
              0u);
}

// Header sizes come from the clip's index document unchecked: each layout
// refuses one it cannot place (negative, or offsets past 64 bits, or an
// audio header past 32 bits, which would otherwise be cut) and keeps the
// largest it can.
TEST(OffsetCalculators, RefuseHeadersOutsideTheirLayout)
{
    // The SD limit is exact: two edit units of 251904 bytes after a header of max - 503808 end at
    // max itself, and one byte more would overflow. The lambdas below name this variable without
    // capturing it, which compiles only while it is a const integer with a constant initializer.
    long long const max = std::numeric_limits<long long>::max();
    struct Case {
        char const* kind;
        // Held back as a callable so that the refusal happens inside sdkRefusal and one table can
        // serve three different factories.
        std::function<void()> create;
        std::string refusal;
    } const cases[] = {
        {"SD", [] { SDVideoOffsetCalculator::create(2, 9223372036854775000LL, 251904); },
         "-1: video header = 9223372036854775000"},
        {"SD", [] { SDVideoOffsetCalculator::create(2, -1, 251904); }, "-1: video header = -1"},
        {"SD", [] { SDVideoOffsetCalculator::create(2, max - 2 * 251904, 251904); }, ""},
        {"SD", [] { SDVideoOffsetCalculator::create(2, max - 2 * 251904 + 1, 251904); },
         "-1: video header = " + std::to_string(max - 2 * 251904 + 1)},
        {"rtmeta", [] { RTMetaOffsetCalculator::create(6144, -65536); }, "-1: rtmeta header = -65536"},
        {"rtmeta", [] { RTMetaOffsetCalculator::create(6144, max - 1000); },
         "-1: rtmeta header = " + std::to_string(max - 1000)},
        {"rtmeta", [] { RTMetaOffsetCalculator::create(6144, max - 6144 * (1LL << 33)); }, ""},
        {"audio", [] { AudioOffsetCalculator::create({25, 1}, {48000, 1}, 3, (1LL << 32) + 16384); },
         "-1: audio header = 4294983680"},
        {"audio", [] { AudioOffsetCalculator::create({25, 1}, {48000, 1}, 3, -1); }, "-1: audio header = -1"},
        {"audio", [] { AudioOffsetCalculator::create({25, 1}, {48000, 1}, 3, 0xFFFFFFFFLL); }, ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(sdkRefusal(c.create), c.refusal) << c.kind;
    // The largest audio header still places edit unit 0 after it.
    EXPECT_EQ(text(AudioOffsetCalculator::create({25, 1}, {48000, 1}, 3, 0xFFFFFFFFLL)->getExtentFromEditUnit(0)),
              "{4294967295, 5760}");
}

TEST(OffsetCalculators, ByteExtentsInsideAtAndPastTheEnd)
{
    // These bindings own the calculators; the table below keeps only raw pointers, so they must
    // outlive the loop.
    auto const [hd, sd, rtmeta] = videoAndRtmeta();
    auto const audio = AudioOffsetCalculator::create({30000, 1001}, {48000, 1}, 2, 8192);
    struct Case {
        OffsetCalculator const* calculator;
        // A run is cut at the end of the clip: {1, 5} of three HD pictures yields two, and a start
        // past the end moves back to the end, 155536, with size 0. The real-time metadata layout
        // is created without a count, so record 900 is still placed. Audio unit 7 is one sequence
        // plus two units, 8008 + 1602 + 1601 samples in, and any five units in a row hold 8008.
        EditUnitExtent run;
        ByteExtent bytes;
    } const cases[] = {
        {hd.get(), {0, 1}, {65536, 30000}},
        {hd.get(), {1, 2}, {95536, 60000}},
        {hd.get(), {1, 5}, {95536, 60000}},
        {hd.get(), {1, 0}, {95536, 0}},
        {hd.get(), {3, 1}, {155536, 0}},
        {hd.get(), {9, 4}, {155536, 0}},
        {sd.get(), {0, 1}, {65536, 250368}},
        {sd.get(), {3, 1}, {65536 + 3 * 250368, 250368}},
        {sd.get(), {2, 7}, {65536 + 2 * 250368, 2 * 250368}},
        {sd.get(), {2, 0}, {65536 + 2 * 250368, 0}},
        {sd.get(), {4, 1}, {65536 + 4 * 250368, 0}},
        {rtmeta.get(), {2, 3}, {1024 + 2 * 6144, 3 * 6144}},
        {rtmeta.get(), {900, 1}, {1024 + 900 * 6144, 6144}},
        {audio.get(), {1, 2}, {8192 + 2 * 1602, 2 * (1601 + 1602)}},
        {audio.get(), {7, 5}, {8192 + 2 * (8008 + 1602 + 1601), 2 * 8008}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(text(c.calculator->getExtentFromEditUnitExtent(c.run)), text(c.bytes)) << text(c.run);
    EXPECT_EQ(text(hd->getExtentFromEditUnit(2)), text(ByteExtent{125536, 30000}));
    EXPECT_EQ(text(sd->getExtentFromBlockExtent({2, 3})), text(ByteExtent{131072, 196608}));
}

// Only edit units that lie wholly inside the range count, and the start is the first unit
// beginning at or after the range's start. {70536, 30000} ends at 100536, before picture 1 ends at
// 125536, hence {1, 0}: an empty result still carries its start. Starts past the end stop at the
// number of units.
TEST(OffsetCalculators, EditUnitsInsideAByteRange)
{
    auto const [hd, sd, rtmeta] = videoAndRtmeta();
    auto const audio = AudioOffsetCalculator::create({25, 1}, {48000, 1}, 3, 32768);
    struct Case {
        OffsetCalculator const* calculator;
        ByteExtent bytes;
        EditUnitExtent units;
    } const cases[] = {
        {hd.get(), {0, 200000}, {0, 3}},
        {hd.get(), {0, 100}, {0, 0}},         // inside the header
        {hd.get(), {70536, 30000}, {1, 0}},   // starts inside picture 0, ends inside picture 1
        {hd.get(), {70536, 60000}, {1, 1}},
        {hd.get(), {95536, 30000}, {1, 1}},
        {hd.get(), {155536, 100}, {3, 0}},    // past the last picture
        {sd.get(), {65537, 2 * 250368}, {1, 1}},
        {sd.get(), {0, 65536 + 250368}, {0, 1}},
        {sd.get(), {0, 100}, {0, 0}},
        {sd.get(), {65536 + 5 * 250368, 100}, {4, 0}},
        {sd.get(), {0, 65536 + 9 * 250368}, {0, 4}},
        {rtmeta.get(), {1124, 2 * 6144}, {1, 1}},
        {rtmeta.get(), {1024, 6000}, {0, 0}}, // smaller than a record
        {rtmeta.get(), {0, 100}, {0, 0}},
        {rtmeta.get(), {0, 1024 + 3 * 6144}, {0, 3}},
        {audio.get(), {0, 32768 + 5760}, {0, 1}},
        {audio.get(), {32769, 11520}, {1, 1}},
        {audio.get(), {40000, 2}, {2, 0}},    // smaller than one sample
        {audio.get(), {100, 200}, {0, 0}},    // inside the header
    };
    for (Case const& c : cases)
        EXPECT_EQ(text(c.calculator->getEditUnitExtentFromExtent(c.bytes)), text(c.units)) << text(c.bytes);
    // A byte inside the header maps to sample 0, not to a negative sample.
    EXPECT_EQ(audio->sampleOffsetFromByteOffset(100), 0);
    EXPECT_EQ(audio->sampleOffsetFromByteOffset(32768 + 30), 10);
    // Six blocks are 393216 bytes: edit unit 0 ends at 315904 and fits, edit unit 1 would end at
    // 566272.
    EXPECT_EQ(text(sd->getEditUnitExtentFromBlockExtent({0, 6})), text(EditUnitExtent{0, 1}));
}

// Covering blocks are all those the bytes touch, inner blocks those they fill. {100, 196608} ends
// at 196708, so it touches blocks 0 to 3 but fills only 1 and 2. Two bytes astride a boundary
// touch two blocks and fill none, which leaves an empty inner extent at block 1.
TEST(OffsetCalculators, CoveringAndInnerBlocks)
{
    auto const rtmeta = RTMetaOffsetCalculator::create(6144, 1024);
    struct Case {
        ByteExtent bytes;
        BlockExtent covering, inner;
    } const cases[] = {
        {{65535, 2}, {0, 2}, {1, 0}},
        {{0, 65536}, {0, 1}, {0, 1}},
        {{65536, 3 * 65536}, {1, 3}, {1, 3}},
        {{100, 3 * 65536}, {0, 4}, {1, 2}},
        {{131072, 0}, {2, 0}, {2, 0}},
        {{(1LL << 32) * 65536 - 65536, 65536}, {0xFFFFFFFF, 1}, {0xFFFFFFFF, 1}},
    };
    for (Case const& c : cases) {
        BlockExtent const covering = rtmeta->getBlockExtentFromExtent(c.bytes);
        BlockExtent const inner = rtmeta->getInnerBlockExtentFromExtent(c.bytes);
        EXPECT_EQ(text(covering), text(c.covering)) << text(c.bytes);
        EXPECT_EQ(text(inner), text(c.inner)) << text(c.bytes);
    }
    // Records 10 to 20 span bytes 62464 to 130048, which lie in blocks 0 and 1.
    EXPECT_EQ(text(rtmeta->getBlockExtentFromEditUnitExtent({10, 11})), text(BlockExtent{0, 2}));
}

// A block shared by two annuli goes to the later one. Units 0 to 3 end at 160000, inside block 2,
// so the first annulus keeps blocks 0 and 1 and the second opens with block 2. The last annulus
// has no successor and takes its final block whole: 400000 bytes reach into block 6.
TEST(AnnuliData, VideoAnnuliEndWhereTheirLastEditUnitEnds)
{
    // Edit units of 40000 bytes from 0: edit unit 3 ends inside block 2.
    auto const video = SDVideoOffsetCalculator::create(10, 0, 40000);
    struct Case {
        // A clipBegin above 0 makes a first annulus of the units before it, and the reference
        // length counts from there: 2 with length 4 splits ten units into 0-1, 2-5 and 6-9. A
        // clipBegin equal to the duration therefore leaves a single annulus.
        unsigned duration, clipBegin, length;
        char const* annuli;
    } const cases[] = {
        {10, 0, 4, "{0, 2}{2, 2}{4, 3}"},
        {10, 2, 4, "{0, 1}{1, 2}{3, 4}"},
        {10, 10, 4, "{0, 7}"},
        {10, 0, 10, "{0, 7}"},
        {10, 0, 100, "{0, 7}"},
        {0, 0, 4, ""},
        {1, 0, 4, "{0, 1}"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(annuliText(*AnnuliData::createVideoAnnuliData(c.duration, c.clipBegin, c.length, video)), c.annuli)
            << c.duration << " " << c.clipBegin << " " << c.length;

    auto const annuli = AnnuliData::createVideoAnnuliData(10, 0, 4, video);
    unsigned const blocks[] = {0, 1, 2, 3, 4, 6, 7, 0xFFFFFFFF};
    // Blocks past the last annulus get the number of annuli, here 3, which getAnnulus refuses;
    // callers have to compare before using it as an index.
    unsigned const numbers[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (std::size_t i = 0; i < std::size(blocks); ++i)
        EXPECT_EQ(annuli->getAnnulusNumberFromBlock(blocks[i]), numbers[i]) << blocks[i];
    EXPECT_EQ(sdkRefusal([&] { annuli->getAnnulus(3); }), "-1: annulus number = 3/3");
    auto const none = AnnuliData::createVideoAnnuliData(0, 0, 4, video);
    EXPECT_EQ(none->getAnnulusNumberFromBlock(5), 0u);
    EXPECT_EQ(sdkRefusal([&] { none->getAnnulus(0); }), "-1: annulus number = 0/0");

    EXPECT_EQ(sdkRefusal([&] { AnnuliData::createVideoAnnuliData(3, 4, 4, video); }), "-1: clipBegin > duration");
    EXPECT_EQ(sdkRefusal([&] { AnnuliData::createRTMetaAudioAnnuliData(3, 4, 4, video, false, 0, 0); }),
              "-1: clipBegin > duration");
    EXPECT_EQ(sdkRefusal([&] { AnnuliData::createVideoAnnuliData(3, 0, 0, video); }),
              "-1: invalid reference annulus length");
    EXPECT_EQ(sdkRefusal([&] { AnnuliData::createRTMetaAudioAnnuliData(3, 0, 0, video, false, 0, 0); }),
              "-1: invalid reference annulus length");
    // A layout whose blocks go back (pictures out of order) or beyond the
    // 32-bit block numbers has no annuli.
    auto const huge = SDVideoOffsetCalculator::create(10, 1LL << 50, 40000);
    // The calculator accepts this header because its offsets fit 64 bits, but 2^50 / 65536 is
    // block 2^34, so the refusal comes only when annuli are made. The block number in the message
    // is left open.
    EXPECT_EQ(sdkRefusal([&] { AnnuliData::createVideoAnnuliData(10, 0, 4, huge); }).rfind("-1: annulus block = ", 0),
              0u);
}

// Here the shared block goes to the earlier annulus: units 0 to 3 end inside block 2 and the first
// annulus keeps it, {0, 3}. With alignment to video, unit 4 of the video starts at 65536 + 4 *
// 250368 = 1067008, inside block 16, so the first annulus ends with unit 2, at byte 120000, and
// has only blocks 0 and 1. The last annulus is not shortened.
TEST(AnnuliData, OtherFilesEndAtTheCoveringBlockAndGiveWayToSDVideo)
{
    auto const file = SDVideoOffsetCalculator::create(10, 0, 40000);
    struct Case {
        unsigned clipBegin;
        bool alignToVideo;
        // Layout of the video file that alignment looks at; it is separate from the layout of the
        // file being divided, whose edit units stay at 40000 bytes from 0.
        long long videoHeader, videoEditUnit;
        char const* annuli;
    } const cases[] = {
        {0, false, 0, 0, "{0, 3}{3, 2}{5, 2}"},
        {2, false, 0, 0, "{0, 2}{2, 2}{4, 3}"},
        // The video edit unit that opens the next annulus starts inside a
        // block: the annulus ends with the edit unit before its last.
        {0, true, 65536, 250368, "{0, 2}{2, 3}{5, 2}"},
        // ... and on a block boundary it keeps it.
        {0, true, 65536, 65536, "{0, 3}{3, 2}{5, 2}"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(annuliText(*AnnuliData::createRTMetaAudioAnnuliData(10, c.clipBegin, 4, file, c.alignToVideo,
                                                                        c.videoHeader, c.videoEditUnit)),
                  c.annuli)
            << c.clipBegin << " " << c.videoEditUnit;
}
