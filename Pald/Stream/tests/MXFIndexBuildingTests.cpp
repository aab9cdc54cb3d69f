// Building the index of long-GOP MPEG-2 essence while it is written: reading
// picture headers, the GOP state and the entries it gives, the measuring of
// content packages, and a whole clip whose entries must point at its bytes.
#include "KLV/Assertion.h"
#include "Stream/MXFIndexBuilding.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "WritingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds the value the scanner would report for one picture. A gop of 0 and the default -1 give
// the same result, because closedGOP is the only field set from it, so the indexer cases below
// cannot tell an open GOP header from a missing one.
MPEG2PictureInfo info(unsigned type, unsigned temporalReference, bool sequenceHeader = false, int gop = -1)
{
    MPEG2PictureInfo picture;
    picture.sequenceHeader = sequenceHeader;
    picture.closedGOP = gop > 0;
    picture.pictureCodingType = static_cast<std::uint8_t>(type);
    picture.temporalReference = static_cast<std::uint16_t>(temporalReference);
    return picture;
}

// Turns a broken contract into its message so that the text can be compared. Only
// util::assertion_failure is caught; another exception escapes and fails the test. "no failure"
// can never pass for an expected message, since those start with "assertion failure: ".
std::string failureOf(std::function<void()> const& action)
{
    try {
        action();
    } catch (util::assertion_failure const& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(ScanMPEG2Picture, ReadsTheHeadersUpToTheFirstPicture)
{
    // A row holds either the expected result or the failure text without its prefix. The hex rows
    // can be worked by hand: after 00 00 01 00, the octets 00 58 hold ten bits of temporal
    // reference (1), then three bits of coding type (3, a B picture). FF F8 gives 1023 and 7 in
    // the same way; the scanner reports type 7 as it stands, and it is MPEGIndexer that refuses
    // it.
    struct Case {
        char const* name;
        Bytes bytes;
        std::optional<MPEG2PictureInfo> expected;
        char const* failure;
    } const cases[] = {
        {"sequence, closed GOP and I picture", syntheticPicture(1, 2, true, 1),
         MPEG2PictureInfo{true, true, false, 1, 2}, nullptr},
        {"broken link, B picture", hexBytes("00 00 01 B8 00 08 00 20 00 00 01 00 00 58"),
         MPEG2PictureInfo{false, false, true, 3, 1}, nullptr},
        {"picture header alone", syntheticPicture(2, 5, false, -1), MPEG2PictureInfo{false, false, false, 2, 5},
         nullptr},
        {"ten bits of temporal reference after leading zeros", hexBytes("00 00 00 00 01 00 FF F8"),
         MPEG2PictureInfo{false, false, false, 7, 1023}, nullptr},
        {"only the first picture counts", [] {
             Bytes bytes = syntheticPicture(1, 0, false, 0);
             // The second picture differs from the first in sequence header, closed GOP, type and
             // temporal reference, so a scan that ran on past the first picture header would show
             // in the result.
             Bytes const next = syntheticPicture(2, 3, true, 1);
             bytes.insert(bytes.end(), next.begin(), next.end());
             return bytes;
         }(),
         MPEG2PictureInfo{false, false, false, 1, 0}, nullptr},
        {"GOP header cut short", hexBytes("00 00 01 B8 00 08 00"), std::nullopt,
         "valid MPEG-2 group_of_pictures_header"},
        {"GOP header complete, no picture", hexBytes("00 00 01 B8 00 08 00 40"), std::nullopt,
         "valid MPEG-2 frame buffer"},
        {"picture header cut short", hexBytes("00 00 01 00 12"), std::nullopt, "valid MPEG-2 picture_header"},
        {"no picture header", hexBytes("00 00 01 B3 12 34 00 00 01 B5"), std::nullopt, "valid MPEG-2 frame buffer"},
        {"nothing", Bytes{}, std::nullopt, "valid MPEG-2 frame buffer"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(scanMPEG2Picture(c.bytes.data(), c.bytes.data() + c.bytes.size()), *c.expected);
        } else {
            // The two GOP rows mark the boundary: with three of the four octets after the start
            // code the GOP header itself fails, with all four the scan goes on and fails for want
            // of a picture.
            EXPECT_EQ(failureOf([&] { scanMPEG2Picture(c.bytes.data(), c.bytes.data() + c.bytes.size()); }),
                      std::string("assertion failure: ") + c.failure);
        }
    }
}

struct ExpectedEntry {
    std::size_t picture;
    unsigned flags;
    int temporalOffset;
    int keyFrameOffset;
};

// Pictures in stored order and the entries they give (for the listed ones).
TEST(MPEGIndexer, FollowsTheGOPStructure)
{
    // Picture k lies k entries after its key frame. At 128 the offset -128 still fits a signed
    // octet and the flags stay 0x22; at 129 the value is held at -128 and 0x08 joins the flags,
    // giving 0x2A.
    std::vector<MPEG2PictureInfo> longGOP{info(1, 0, true, 1)};
    for (unsigned k = 1; k <= 200; ++k)
        longGOP.push_back(info(2, k));
    // The P picture is stored at 1 but displayed last, at 200, after 199 B pictures. Entry 200
    // would need 1 - 200 = -199, so it is held at -128 and its flags go from 0x33 to 0x3B.
    std::vector<MPEG2PictureInfo> lateDisplay{info(1, 0, true, 1), info(2, 200)};
    for (unsigned k = 2; k <= 200; ++k)
        lateDisplay.push_back(info(3, k - 1));

    struct Case {
        char const* name;
        std::vector<MPEG2PictureInfo> pictures;
        std::vector<ExpectedEntry> expected;
    } const cases[] = {
        {"closed GOP I B B P B B with a sequence header",
         {info(1, 2, true, 1), info(3, 0), info(3, 1), info(2, 5), info(3, 3), info(3, 4)},
         {{0, 0xC0, 1, 0}, {1, 0x13, 1, -1}, {2, 0x13, -2, -2}, {3, 0x22, 1, -3}, {4, 0x33, 1, -4}, {5, 0x33, -2, -5}}},
        {"open GOP: its B pictures reach back to the previous key frame",
         {info(1, 0, true, 1), info(2, 1), info(1, 2, true, 0), info(3, 0), info(3, 1)},
         {{0, 0xC0, 0, 0}, {1, 0x22, 0, -1}, {2, 0x40, 1, 0}, {3, 0x33, 1, -3}, {4, 0x33, -2, -4}}},
        {"I picture with a sequence header and no GOP header keeps the key frame",
         {info(1, 0, true, 1), info(1, 0, true), info(3, 0)},
         {{1, 0x40, 0, 0}, {2, 0x33, 1, -2}}},
        {"I pictures only",
         {info(1, 0, true, 1), info(1, 0, true, 1), info(1, 0, true, 1)},
         {{0, 0xC0, 0, 0}, {1, 0xC0, 0, 0}, {2, 0xC0, 0, 0}}},
        {"key-frame offset beyond eight bits is clamped and flagged", longGOP,
         {{128, 0x22, 0, -128}, {129, 0x2A, 0, -128}, {200, 0x2A, 0, -128}}},
        {"temporal offset beyond eight bits is clamped and flagged", lateDisplay,
         {{100, 0x33, 1, -100}, {200, 0x3B, -128, -128}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MPEGIndexer indexer;
        std::vector<MXFIndexEntry> entries;
        for (MPEG2PictureInfo const& picture : c.pictures) {
            indexer.picture(picture);
            // The entry describes the latest picture, so it has to be taken before the next one is
            // passed in. Its temporal offset must therefore be right before the pictures it points
            // forward to have arrived.
            entries.push_back(indexer.entry());
        }
        for (ExpectedEntry const& e : c.expected) {
            SCOPED_TRACE("picture " + std::to_string(e.picture));
            MXFIndexEntry const& entry = entries.at(e.picture);
            EXPECT_EQ(entry.flags, e.flags);
            EXPECT_EQ(entry.temporalOffset, e.temporalOffset);
            EXPECT_EQ(entry.keyFrameOffset, e.keyFrameOffset);
            // Offsets inside a content package are not known from picture headers; MXFMPEGIndexer
            // adds them.
            EXPECT_TRUE(entry.sliceOffset.empty());
            EXPECT_TRUE(entry.posTable.empty());
        }
    }
}

TEST(MPEGIndexer, RefusesOtherPictureKindsWithoutChangingItsState)
{
    MPEGIndexer indexer;
    EXPECT_EQ(indexer.entry(), MXFIndexEntry{});
    indexer.picture(info(1, 2, true, 1));
    indexer.picture(info(3, 0));
    MXFIndexEntry const before = indexer.entry();
    // 0 and 4 lie on either side of the accepted types 1 to 3, and 7 is the largest value three
    // bits can hold.
    for (unsigned type : {0u, 4u, 7u})
        EXPECT_EQ(failureOf([&] { indexer.picture(info(type, 1)); }),
                  "assertion failure: expected MPEG-2 picture_coding_type");
    EXPECT_EQ(indexer.entry(), before);
    indexer.picture(info(3, 1));
    EXPECT_EQ(indexer.entry().temporalOffset, -2) << "the B picture displayed with the I picture";
}

// Content packages through the indexer into a body writer: the entries take
// the packages' positions and the offsets of their later elements; nothing
// else of the segment changes.
TEST(MXFMPEGIndexer, AddsOneEntryPerContentPackage)
{
    VerifiedKLVWriter out;
    MXFGCMuxer muxer(out.verifier);
    MXFIndexTableSegment segment;
    // These values make an overwritten field show in the final comparison with the copy. The
    // indexer fills this segment in place, so the segment has to outlive it.
    segment.indexStartPosition = 10;
    segment.indexSID = 7;
    segment.bodySID = 3;
    segment.sliceCount = 5;
    MXFIndexTableSegment const untouched = segment;
    MXFMPEGIndexer indexer(muxer.structureHandler(), muxer.essenceHandler(), muxer.locator(), segment);
    auto const position = [&] {
        return static_cast<unsigned long long>(static_cast<std::streamoff>(muxer.locator().getPosition()));
    };

    Bytes const iPicture = syntheticPicture(1, 2, true, 1, 100);
    Bytes const bPicture = syntheticPicture(3, 0, false, -1, 100);
    Bytes const notAPicture(100, 0x00);
    Bytes const sound(100, 0x33);
    // Writes six elements, each between startElement and endElement: a system item, a picture and
    // four sounds. The first begins the package and needs no offset, so an entry has five slice
    // offsets.
    auto const package = [&](KLVKey const& pictureKey, Bytes const& picture) {
        indexer.startContentPackage();
        indexer.startElement();
        indexer.startPaddedBlock(512);
        // The pack goes straight to the muxer; the indexer sees only the padded block and the
        // element around it.
        muxer.systemHandler().systemFixedLengthPack(SDTICPSystemMetadataPackKey, Bytes(57, 0));
        indexer.endPaddedBlock();
        indexer.endElement();
        indexer.startElement();
        indexer.pictureElement(pictureKey, picture.data(), picture.size());
        indexer.endElement();
        for (unsigned c = 0; c < 4; ++c) {
            indexer.startElement();
            indexer.soundElement(clipSoundKey(c, 4), sound.data(), sound.size());
            indexer.endElement();
        }
        indexer.endContentPackage();
    };

    indexer.start(512);
    package(MPEGFrameWrappedPictureElementKey, iPicture);
    unsigned long long const second = position();
    // Not the indexed picture key: passed on unread, and the entry repeats
    // the state of the last picture.
    package(MPEGClipWrappedPictureElementKey, notAPicture);
    unsigned long long const third = position();
    package(MPEGFrameWrappedPictureElementKey, bPicture);

    unsigned long long const end = position();
    // With the indexed key the octets are scanned before they are passed on, so the failure leaves
    // the output as it was. It adds no entry either: three are still expected below.
    EXPECT_EQ(failureOf([&] {
                  indexer.pictureElement(MPEGFrameWrappedPictureElementKey, notAPicture.data(), notAPicture.size());
              }),
              "assertion failure: valid MPEG-2 frame buffer");
    EXPECT_EQ(position(), end) << "a picture that fails is not written";
    indexer.end();

    // The picture follows the system item's 512 octets, four sound elements
    // of 120 octets the picture.
    auto const offsets = [](Bytes const& picture) {
        // Key and length take 20 octets before each value. A picture of 100 octets gives the
        // offsets 512, 632, 752, 872 and 992.
        unsigned const sound = 512 + 20 + static_cast<unsigned>(picture.size());
        return std::vector<unsigned>{512, sound, sound + 120, sound + 240, sound + 360};
    };
    // Checks the position against sizes alone, because the stream offsets expected below come from
    // the same locator.
    EXPECT_EQ(second, offsets(iPicture)[4] + 120u);
    ASSERT_EQ(segment.indexEntryArray.size(), 3u);
    // The third entry has the key-frame offset -1, not -2: the unread element in the second
    // package did not count as a picture.
    struct Expected {
        unsigned long long streamOffset;
        unsigned flags;
        int temporalOffset, keyFrameOffset;
        std::vector<unsigned> sliceOffsets;
    } const expected[] = {{0, 0xC0, 1, 0, offsets(iPicture)},
                          {second, 0xC0, 1, 0, offsets(notAPicture)},
                          {third, 0x13, 1, -1, offsets(bPicture)}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        MXFIndexEntry const& entry = segment.indexEntryArray[i];
        EXPECT_EQ(entry.streamOffset, expected[i].streamOffset);
        EXPECT_EQ(entry.flags, expected[i].flags);
        EXPECT_EQ(entry.temporalOffset, expected[i].temporalOffset);
        EXPECT_EQ(entry.keyFrameOffset, expected[i].keyFrameOffset);
        EXPECT_EQ(std::vector<unsigned>(entry.sliceOffset.begin(), entry.sliceOffset.end()), expected[i].sliceOffsets);
    }
    EXPECT_EQ(segment.indexDuration, 3);
    // With the entries and the duration reset, the comparison covers the rest of the segment.
    segment.indexEntryArray.clear();
    segment.indexDuration = 0;
    EXPECT_EQ(segment, untouched);
}

// A clip of three GOPs in three body partitions: each body partition after
// the first carries the entries of the one before, and every entry, in
// whichever partition, points at its own content package in the file.
TEST(MXFMPEGIndexer, EntriesPointAtTheirPackagesInEveryBodyPartition)
{
    LongGOPClip clip;
    clip.format = {352, 288, 4000000, 9};
    // Appends a GOP in stored order, each anchor ahead of the two B pictures displayed before it.
    // A length of 6 gives the temporal references 2, 0, 1, 5, 3, 4. The length must be a multiple
    // of three: 7 would append nine pictures.
    auto const gop = [&clip](bool closed, unsigned length) {
        clip.pictures.push_back(syntheticPicture(1, 2, true, closed ? 1 : 0, 3000));
        for (unsigned anchor = 3; anchor < length; anchor += 3) {
            clip.pictures.push_back(syntheticPicture(3, anchor - 3, false, -1, 700));
            clip.pictures.push_back(syntheticPicture(3, anchor - 2, false, -1, 700));
            clip.pictures.push_back(syntheticPicture(2, anchor + 2, false, -1, 1500));
        }
        clip.pictures.push_back(syntheticPicture(3, length - 3, false, -1, 700));
        clip.pictures.push_back(syntheticPicture(3, length - 2, false, -1, 700));
    };
    // The GOPs begin at pictures 0, 9 and 15, which is why the second segment must start at 9.
    gop(true, 9);
    gop(false, 6);
    gop(false, 9);

    std::ostringstream output;
    writeLongGOPClip(output, clip);
    std::string const file = output.str();
    ClipRead const read = readClip(file);

    // Comparing with an empty list, not just testing for one, prints the findings when the check
    // fails.
    EXPECT_EQ(read.findings, std::vector<std::string>{});
    EXPECT_GT(read.metadataSets, 10u);
    ASSERT_EQ(read.partitions.size(), 5u);
    EXPECT_EQ(read.randomIndex.size(), 5u);
    ASSERT_EQ(read.segments.size(), 3u);
    EXPECT_EQ(read.segments[1].indexStartPosition, 9);
    expectEntriesMatchBytes(file, read, clip);

    std::vector<unsigned> flags;
    for (MXFIndexEntry const& entry : read.segments[0].indexEntryArray)
        flags.push_back(entry.flags);
    // The first GOP is closed, so its two leading B pictures have 0x13; those after the first P
    // picture have 0x33.
    EXPECT_EQ(flags, (std::vector<unsigned>{0xC0, 0x13, 0x13, 0x22, 0x33, 0x33, 0x22, 0x33, 0x33}));
}

} // namespace
