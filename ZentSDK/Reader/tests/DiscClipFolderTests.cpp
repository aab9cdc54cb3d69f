// The disc clip fixtures every clip-reader test reads: each file held against
// its source and against tools that know nothing of the fixture (ffprobe for
// picture types, libavutil for timecode, xmllint for the documents), and the
// documents read back with the library's own readers.
#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include "KLV/KLVConstants.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "TestSupport/AvutilTimecode.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/Reader/MetadataPreprocessor/PicturePointerProcessor.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/XML/IndexFileManager.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace ZENTCORE;
using namespace ZENTCORE::GDXML;
using Bytes = std::vector<unsigned char>;

namespace {

// Gives all the octets asked for or none: at 90 of 100 octets a request for 20 returns an empty
// vector, not ten octets. A file that ends early therefore shows as a size or content mismatch.
Bytes sliceOf(Bytes const& bytes, std::uint64_t at, std::uint64_t count)
{
    if (at + count > bytes.size())
        return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// Reads up to eight octets, highest first: 02 32 80 gives 144000. With more than eight the leading
// ones would be shifted out. Reading past the end throws through at().
std::uint64_t readBigEndian(Bytes const& bytes, std::uint64_t at, unsigned n)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i)
        value = value << 8 | bytes.at(at + i);
    return value;
}

// 0x59 gives 5 * 10 + 9 = 59. The callers mask the flag bits off first, because they would be
// counted as tens.
unsigned fromBCD(unsigned char octet)
{
    return (octet >> 4 & 0x0F) * 10 + (octet & 0x0F);
}

// The label of the four SMPTE 12M octets: "hh:mm:ss:ff", ";" before the
// frames with the drop-frame flag.
std::string ltcLabel(unsigned char const* ltc)
{
    // The octets are stored frames first, so they are taken from the back. The masks strip the
    // flags that share an octet with the tens digit: 69 56 34 12 becomes "12:34:56;29", where 0x40
    // in the first octet selects the semicolon.
    char label[16];
    std::snprintf(label, sizeof label, "%02u:%02u:%02u%c%02u", fromBCD(ltc[3] & 0x3F), fromBCD(ltc[2] & 0x7F),
                  fromBCD(ltc[1] & 0x7F), (ltc[0] & 0x40) != 0 ? ';' : ':', fromBCD(ltc[0] & 0x3F));
    return label;
}

// The counterpart of ltcLabel for plain numbers. DiscTimecode is used here without a flag of its
// own, so the caller says whether the label is drop frame. Both functions write the same form,
// which lets avutilTimecodeFrame compare their results.
std::string timecodeLabel(DiscTimecode const& tc, bool dropFrame)
{
    char label[16];
    std::snprintf(label, sizeof label, "%02u:%02u:%02u%c%02u", tc.hours, tc.minutes, tc.seconds, dropFrame ? ';' : ':',
                  tc.frames);
    return label;
}

// Only addresses are collected, so the clips must live on inside discClipFixture; a fixture
// returned by value could not be used this way.
std::vector<DiscClip const*> family()
{
    std::vector<DiscClip const*> clips;
    for (std::string const& name : discClipFixtureNames())
        clips.push_back(&discClipFixture(name));
    return clips;
}

} // namespace

// Checks the fixed table of fixtures first and then the sizes of the files on disc. clipBegin
// counts the frames stored ahead of the clip's first one, so hd_2997_2ch has 310 frames but a
// duration of 308.
TEST(DiscClipFixtures, EveryFileHasItsLayoutsSizeAndNoneEndsOnABlock)
{
    struct Member {
        char const* name;
        unsigned frames, clipBegin, channels;
    } const members[] = {{"hd_25_4ch", 250, 0, 4},  {"hd_25_8ch_anc", 250, 0, 8}, {"hd_2997_2ch", 310, 2, 2},
                         {"d10_50_625", 100, 0, 4}, {"d10_30_525", 100, 0, 8},    {"dv_625", 100, 0, 4},
                         {"dv_525", 100, 0, 4}};
    for (Member const& member : members) {
        DiscClip const& clip = discClipFixture(member.name);
        EXPECT_EQ(clip.frames, member.frames) << member.name;
        EXPECT_EQ(clip.duration, member.frames - member.clipBegin) << member.name;
        EXPECT_EQ(clip.audioPaths.size(), member.channels) << member.name;
    }
    for (DiscClip const* clip : family()) {
        SCOPED_TRACE(clip->disc);
        std::vector<std::pair<std::string, std::uint64_t>> files{{clip->videoPath, clip->videoSize},
                                                                 {clip->rtMetaPath, clip->rtMetaSize}};
        for (std::size_t c = 0; c < clip->audioPaths.size(); ++c)
            files.emplace_back(clip->audioPaths[c], clip->audioSizes[c]);
        if (clip->hd)
            files.emplace_back(clip->pictPtrPath, clip->pictPtrSize);
        // The documents' sizes are taken from the files themselves, so for them only the block
        // check in the loop below says something new.
        for (std::string const& document : {clip->indexPath, clip->discMetaPath, clip->nrtMetaPath})
            files.emplace_back(document, std::filesystem::file_size(document));
        for (auto const& [path, size] : files) {
            EXPECT_EQ(std::filesystem::file_size(path), size) << path;
            // A size that is a multiple of 65536 would leave no partly filled last block, and
            // tests reading these files would then miss that case.
            EXPECT_NE(size % 65536, 0u) << path;
        }
        // The realtime metadata file is a header and one record of 6144 octets per frame: 250
        // frames add 1536000 octets.
        EXPECT_EQ(clip->rtMetaSize, static_cast<std::uint64_t>(clip->spec.rtmetaHeader) + 6144ULL * clip->frames);
        // D-10 and DV edit units share one size within a clip, so the file size is a plain
        // product. HD elements have sizes of their own and are followed one by one in the next
        // test.
        if (!clip->hd) {
            EXPECT_EQ(clip->videoSize, static_cast<std::uint64_t>(clip->spec.videoHeader) +
                                           clip->pictureEditUnitSize * clip->frames);
        }
    }
}

TEST(DiscClipFixtures, VideoFilesHoldTheSourcePictures)
{
    for (DiscClip const* clip : family()) {
        SCOPED_TRACE(clip->disc);
        Bytes const video = readFileBytes(clip->videoPath);
        Bytes const source = readFileBytes(clip->spec.source);
        KLVKey const key = clip->hd ? MPEGFrameWrappedPictureElementKey
                           : clip->d10 ? D10PictureElementKey
                                       : DVFrameWrappedElementKey;
        // Where the next element has to start. Elements follow each other without gaps from the
        // end of the header, so a wrong size in one picture shows at the offset of the next.
        std::uint64_t next = static_cast<std::uint64_t>(clip->spec.videoHeader);
        for (std::size_t i = 0; i < clip->pictures.size(); ++i) {
            DiscPicture const& picture = clip->pictures[i];
            ASSERT_EQ(picture.elementOffset, next) << i;
            next += picture.elementSize;
            Bytes const element = sliceOf(video, picture.elementOffset, picture.elementSize);
            ASSERT_EQ(element.size(), picture.elementSize) << i;
            ASSERT_EQ(KLVKey(element.data()), key) << i;
            // 0x83 means that three length octets follow, which makes key and length 20 octets
            // together. The fixed offsets 17 and 20 used below rest on this.
            ASSERT_EQ(element[16], 0x83) << i;
            ASSERT_EQ(readBigEndian(element, 17, 3), picture.valueSize) << i;
            if (clip->dv) {
                // The first video and VAUX payloads of the frame's first DIF
                // sequence: DIF blocks 7 and 3.
                std::uint64_t const frame = picture.sourceOffset;
                // The VAUX area's distance from the start of the value. The video payloads fill
                // only 12 * 135 * 77 = 124740 of the 124928 octets at 625 lines and 103950 of the
                // 104448 at 525, so the offset cannot be derived from the payload count alone.
                std::size_t const vaux = clip->editRate.denominator == 1 ? 124928 : 104448;
                ASSERT_EQ(sliceOf(element, 20, 77), sliceOf(source, frame + 7 * 80 + 3, 77)) << i;
                ASSERT_EQ(sliceOf(element, 20 + vaux, 77), sliceOf(source, frame + 3 * 80 + 3, 77)) << i;
            } else {
                ASSERT_EQ(sliceOf(element, 20, picture.sourceSize),
                          sliceOf(source, picture.sourceOffset, picture.sourceSize))
                    << i;
                // D-10 pictures are padded with zero octets to the picture size.
                Bytes const padding = sliceOf(element, 20 + picture.sourceSize, picture.valueSize - picture.sourceSize);
                // Compares the number of zero octets with the size, so a picture that fills its
                // value exactly, with no padding, passes as well.
                ASSERT_EQ(std::count(padding.begin(), padding.end(), 0), static_cast<long>(padding.size())) << i;
            }
            ASSERT_EQ(sliceOf(element, 20, picture.valueSize), clip->pictureValue(i)) << i;
            // The rest of the element is one fill item.
            std::uint64_t const fill = 20 + picture.valueSize;
            // An element that ends with its value has no fill item. Otherwise one item must reach
            // the end exactly: for a value ending at 1000 in an element of 1200 octets, the fill's
            // length has to read 1200 - 1000 - 20 = 180.
            if (fill < picture.elementSize) {
                ASSERT_EQ(KLVKey(element.data() + fill), FillItemKey) << i;
                ASSERT_EQ(fill + 20 + readBigEndian(element, fill + 17, 3), picture.elementSize) << i;
            }
        }
    }
}

// The picture pointers, read by the reader's own processor, point at the
// pictures; their types in display order are the ones ffprobe decodes.
TEST(DiscClipFixtures, PicturePointersPointAtThePicturesInDisplayOrder)
{
    // Only the HD clips have a picture pointer file, so only two of them are used here.
    for (std::string const name : {"hd_25_4ch", "hd_2997_2ch"}) {
        SCOPED_TRACE(name);
        DiscClip const& clip = discClipFixture(name);
        Bytes const video = readFileBytes(clip.videoPath);
        auto const table = NS_ClipReader::PicturePointerProcessor::create(
            std::make_shared<std::ifstream>(clip.pictPtrPath, std::ios::binary));
        ASSERT_EQ(table->getNumberOfFrames(), clip.frames);
        std::vector<std::int64_t> offsets;
        for (NS_ClipReader::PictureTableElement const& entry : table->getPictureTableArray()) {
            auto const at = static_cast<std::uint64_t>(entry.streamOffset);
            ASSERT_EQ(KLVKey(sliceOf(video, at, 16).data()), MPEGFrameWrappedPictureElementKey) << at;
            // Reads the length from the element itself and turns it into the full element size
            // with the reader's own getPictureSize, so that the table entry is held against the
            // video file and not against the fixture's figures.
            ASSERT_EQ(NS_ClipReader::getPictureSize(static_cast<unsigned>(readBigEndian(video, at + 17, 3))),
                      entry.elementSize)
                << at;
            offsets.push_back(entry.streamOffset);
        }
        // The table is in stored order: each element ends where the next begins.
        for (std::size_t i = 0; i + 1 < offsets.size(); ++i)
            ASSERT_EQ(offsets[i] + table->getPictureTable(static_cast<unsigned>(i)).elementSize, offsets[i + 1]) << i;
        EXPECT_EQ(offsets.front(), clip.spec.videoHeader);

        Bytes const pointers = readFileBytes(clip.pictPtrPath);
        std::string types;
        // Behind 8 leading octets the file is a row of 8-octet little-endian words, which is why
        // the inner loop starts at the highest octet. This pass reads the raw words in file order,
        // which is display order, unlike the stored order of the table above.
        for (std::size_t at = 8; at + 8 <= pointers.size(); at += 8) {
            std::uint64_t word = 0;
            for (int i = 7; i >= 0; --i)
                word = word << 8 | pointers[at + static_cast<std::size_t>(i)];
            // Bits 38 and 39 give the picture type: 0 is I, 2 is P, and both 1 and 3 count as B.
            // Bits 0 to 37 hold the position and the 23 bits from 40 on the size.
            types += "IBPB"[word >> 38 & 3];
            // The record's position is its picture's data, behind the key and
            // a length that is the record's size.
            std::uint64_t const position = word & ((1ULL << 38) - 1);
            ASSERT_EQ(KLVKey(sliceOf(video, position - 20, 16).data()), MPEGFrameWrappedPictureElementKey) << at;
            ASSERT_EQ(readBigEndian(video, position - 3, 3), word >> 40 & 0x7FFFFF) << at;
        }
        // Flat keys sort as text: order the frames by their number.
        std::map<unsigned, char> byFrame;
        for (auto const& [key, value] : ffprobeValues(clip.spec.source, "-show_frames -show_entries frame=pict_type")) {
            // 13 is the length of "frames.frame.", so the rest of the key starts with the frame
            // number. stoul stops at the dot behind it. Without the numeric map, frame 10 would
            // sort ahead of frame 2.
            std::size_t const number = key.find("frames.frame.") == 0 ? 13 : std::string::npos;
            if (number != std::string::npos && key.ends_with(".pict_type"))
                byFrame[static_cast<unsigned>(std::stoul(key.substr(number)))] = value.at(0);
        }
        std::string probed;
        for (auto const& [frame, type] : byFrame)
            probed += type;
        // Comparing whole strings checks the number of frames along with the order of the types.
        EXPECT_EQ(types, probed);
        EXPECT_EQ(table->getBPictureCount(), 2);
    }
}

// Each channel's file is a header and one element of PCM. The test holds the sample count against
// the rate, the element against the file and the samples against channelPCM.
TEST(DiscClipFixtures, AudioFilesHoldEachChannelsSamplesAtTheRatesCadence)
{
    for (DiscClip const* clip : family()) {
        SCOPED_TRACE(clip->disc);
        // 48 kHz over the clip's edit units, whatever the cadence.
        EXPECT_EQ(clip->samples * clip->editRate.numerator,
                  48000ULL * clip->frames * static_cast<std::uint64_t>(clip->editRate.denominator));
        Bytes first;
        for (std::size_t c = 0; c < clip->audioPaths.size(); ++c) {
            Bytes const file = readFileBytes(clip->audioPaths[c]);
            auto const header = static_cast<std::uint64_t>(clip->spec.audioHeader);
            std::uint64_t const length = clip->samples * clip->bytesPerSample(static_cast<unsigned>(c));
            // The sample size follows the end of the codec's name: three octets where it ends in
            // 24, otherwise two.
            EXPECT_EQ(clip->bytesPerSample(static_cast<unsigned>(c)),
                      clip->spec.audioCodecs[c].ends_with(L"24") ? 3u : 2u);
            // The header ends with the key and length of the one element.
            ASSERT_EQ(file.at(header - 9), 0x88);
            EXPECT_EQ(readBigEndian(file, header - 8, 8), length);
            Bytes const pcm = sliceOf(file, header, length);
            EXPECT_EQ(pcm, clip->channelPCM(static_cast<unsigned>(c)));
            // Channel 0 serves as the reference for the others. If the channels had the same
            // samples, a reader that mixed up its audio files would go unnoticed.
            if (c == 0)
                first = pcm;
            else
                EXPECT_NE(pcm, first) << "channel " << c << " repeats channel 0";
        }
    }
    DiscClip const& ntsc = discClipFixture("hd_2997_2ch");
    // At 30000/1001 a frame lasts 1601.6 samples, so single frames get whole counts that even out
    // over five: 5 * 1601.6 = 8008. The first frame takes 1602, and 310 frames make 62 such
    // groups.
    EXPECT_EQ(ntsc.sampleOffset(1), 1602u);
    EXPECT_EQ(ntsc.sampleOffset(5), 8008u);
    EXPECT_EQ(ntsc.samples, 62u * 8008u);
}

TEST(DiscClipFixtures, RealtimeRecordsCountTimecodeFromTheStart)
{
    for (DiscClip const* clip : family()) {
        SCOPED_TRACE(clip->disc);
        Bytes const file = readFileBytes(clip->rtMetaPath);
        bool const dropFrame = clip->editRate.denominator == 1001;
        // libavutil turns the label into a frame count, so the expected time code owes nothing to
        // the fixture's own arithmetic.
        int const start = avutilTimecodeFrame(clip->editRate.numerator, clip->editRate.denominator,
                                              timecodeLabel(clip->spec.startTimecode, dropFrame));
        // The frame count of a day is the number of its last label plus one: at 25 frames per
        // second 23:59:59:24 is 2159999, which makes 2160000. The label without drop frame ends in
        // 24 and so suits clips at 25 frames per second only.
        int const perDay = avutilTimecodeFrame(clip->editRate.numerator, clip->editRate.denominator,
                                               dropFrame ? "23:59:59;29" : "23:59:59:24") + 1;
        for (unsigned n = 0; n < clip->frames; ++n) {
            DiscRecord const& record = clip->records[n];
            // Record n starts n * 6144 octets behind the header. Inside it the LTC takes 8 octets
            // at 12, the extended UMID 64 at 24, and the ANC data item starts at 96.
            std::uint64_t const at = static_cast<std::uint64_t>(clip->spec.rtmetaHeader) + 6144ULL * n;
            ASSERT_EQ(sliceOf(file, at + 12, 8), Bytes(record.ltc.begin(), record.ltc.end())) << n;
            ASSERT_EQ(sliceOf(file, at + 24, 64), Bytes(record.umid.begin(), record.umid.end())) << n;
            // The remainder carries the count over midnight: a clip starting at frame 2159999 of a
            // 2160000-frame day has number 0 in its second record.
            ASSERT_EQ(avutilTimecodeFrame(clip->editRate.numerator, clip->editRate.denominator,
                                          ltcLabel(record.ltc.data())),
                      (start + static_cast<int>(n)) % perDay)
                << n;
            // The LTC's second four octets, at 12 + 4, are the binary groups, the same in each
            // record of a clip.
            ASSERT_EQ(sliceOf(file, at + 16, 4), Bytes(clip->spec.binaryGroups.begin(), clip->spec.binaryGroups.end()));
            // The extended UMID carries the clip's material number.
            ASSERT_EQ(sliceOf(file, at + 24 + 16, 16), Bytes(clip->clipUmid.data() + 16, clip->clipUmid.data() + 32));
            // A clip whose type has no data item keeps no ANC octets in its records, and the walk
            // through the elements below would have nothing to read.
            if (clip->s436mDataSize == 0) {
                ASSERT_TRUE(record.s436m.empty());
                continue;
            }
            // ANC elements of the asked sizes, then one fill item to the
            // item's size.
            Bytes const item = sliceOf(file, at + 96, clip->s436mDataSize);
            ASSERT_EQ(item, record.s436m) << n;
            std::uint64_t k = 0;
            for (unsigned size : clip->spec.ancPacketSizes) {
                ASSERT_EQ(KLVKey(item.data() + k), ANCDataElementKey) << n;
                // The sizes in the spec count whole elements, so the 20 octets of key and length
                // are added to the length read. k thus moves from one key to the next.
                ASSERT_EQ(20 + MXF::readMXFLength(item.data() + k), size) << n;
                k += size;
            }
            ASSERT_EQ(KLVKey(item.data() + k), FillItemKey) << n;
            // The fill must end exactly at the item's size, so that neither loose octets nor a
            // second fill item can follow.
            ASSERT_EQ(k + 20 + MXF::readMXFLength(item.data() + k), clip->s436mDataSize) << n;
        }
    }
}

// Reads each clip's documents with the library's own parsers and compares them with the spec the
// clip was made from. xmllint looks at the same files first, so an error shared by the writer and
// those parsers can still show.
TEST(DiscClipFixtures, DocumentsAreCleanAndReadBackToTheSpec)
{
    for (DiscClip const* clip : family()) {
        SCOPED_TRACE(clip->disc);
        DiscClipSpec const& spec = clip->spec;
        for (std::string const& path : {clip->indexPath, clip->discMetaPath, clip->nrtMetaPath})
            EXPECT_EQ(xmllintFindings(readFileText(path)), "") << path;

        IndexFileManager index;
        {
            std::ifstream in(clip->indexPath, std::ios::binary);
            index.parse(in);
        }
        std::wstring const& id = spec.clipId;
        // Stops here if the index does not know the clip, since the queries that follow all go by
        // this ID.
        ASSERT_TRUE(index.testClip(id));
        EXPECT_EQ(index.getClipUmid(id), clip->clipUmid);
        EXPECT_EQ(index.getClipFps(id).toString(), spec.fps);
        // The duration leaves out the frames ahead of the clip's beginning, although the files
        // hold them.
        EXPECT_EQ(index.getClipDur(id), clip->duration);
        EXPECT_EQ(index.getClipCh(id), spec.audioCodecs.size());
        EXPECT_EQ(index.getClipAspectRatio(id).toString(), spec.aspectRatio);
        EXPECT_EQ(index.getVideoUmid(id), clip->videoUmid);
        EXPECT_EQ(index.getVideoType(id).toString(), spec.videoCodec);
        EXPECT_EQ(index.getVideoHeader(id), spec.videoHeader);
        EXPECT_EQ(index.getVideoClipBegin(id), spec.clipBegin);
        ASSERT_EQ(index.getNumberOfAudio(id), spec.audioCodecs.size());
        for (unsigned c = 0; c < spec.audioCodecs.size(); ++c) {
            EXPECT_EQ(index.getAudioType(id, c).toString(), spec.audioCodecs[c]);
            EXPECT_EQ(index.getAudioHeader(id, c), spec.audioHeader);
            // Track numbers run from 1 to 8 and then start again: channel 0 gives 1, channel 7
            // gives 8, and channel 8 would give 1.
            EXPECT_EQ(index.getAudioTrackDst(id, c).getTrackNumber(), static_cast<int>(c % 8 + 1));
            EXPECT_EQ(index.getAudioUmid(id, c), clip->audioUmids[c]);
        }
        EXPECT_EQ(index.getRtmetaType(id).toString(), spec.rtmetaType);
        EXPECT_EQ(index.getRtmetaHeader(id), spec.rtmetaHeader);
        EXPECT_EQ(index.getRtmetaS436MDataSize(id), clip->s436mDataSize);
        // HD clips list one metadata file more than the others. The XML document is entry 0 in
        // both cases.
        EXPECT_EQ(index.getNumberOfClipMeta(id), clip->hd ? 2u : 1u);
        EXPECT_EQ(index.getMetaFile(id, 0), spec.clipId + L"M01.XML");

        NonRealTimeMetaManager meta;
        {
            std::ifstream in(clip->nrtMetaPath, std::ios::binary);
            meta.parse(in);
        }
        EXPECT_EQ(meta.getUmidRef(), clip->clipUmid);
        EXPECT_EQ(meta.getDuration(), clip->duration);
        EXPECT_EQ(meta.isDropFrame(), clip->editRate.denominator == 1001);
        // The clip's timecode starts after its GOP precharge.
        bool const dropFrame = clip->editRate.denominator == 1001;
        // Taken from the record at clipBegin: with a clipBegin of 2, the document's start is the
        // time code of the third record, not of the first.
        int const start = avutilTimecodeFrame(clip->editRate.numerator, clip->editRate.denominator,
                                              ltcLabel(clip->records[spec.clipBegin].ltc.data()));
        EXPECT_EQ(static_cast<int>(meta.getStartTimecode()), start);
        EXPECT_EQ(dropFrame, (clip->records[0].ltc[0] & 0x40) != 0);
        // A year of 0 in the spec stands for no date given, and then there is nothing to compare.
        if (spec.lastUpdate.year != 0) {
            EXPECT_EQ(meta.getMetadataLastUpdate().year, spec.lastUpdate.year);
        }
        // A "none" entry only closes the packet before it.
        std::size_t packets = 0;
        // Only "start" and "spot" entries are packets that can be read back. Each is looked up by
        // its frame count and must return the key followed directly by the length and value
        // octets. The final count makes sure that no other entry was taken for a packet.
        for (DiscKlvPacket const& packet : spec.klvPackets) {
            if (packet.status != L"start" && packet.status != L"spot")
                continue;
            ++packets;
            Bytes expected = packet.key;
            expected.insert(expected.end(), packet.lengthValue.begin(), packet.lengthValue.end());
            EXPECT_EQ(meta.getKlvPacket(packet.frameCount), expected) << packet.frameCount;
        }
        EXPECT_EQ(meta.getNumberOfKlvPackets(), packets);

        DiscMetaManager discMeta;
        std::ifstream in(clip->discMetaPath, std::ios::binary);
        EXPECT_NO_THROW(discMeta.parse(in));
    }
}

// Clips added to one disc one after another share its INDEX.XML; the first
// clip's DISCMETA.XML stays. The damage helpers act on the copy only.
TEST(DiscClipFixtures, ClipsAddUpOnOneDisc)
{
    TemporaryFolder folder;
    std::string const disc = folder.path() + "/disc";
    DiscClipSpec dv = discClipFixtureSpec("dv_625", fixturePath(""));
    dv.clipId = L"C0101";
    dv.frames = 3;
    DiscClipSpec d10 = discClipFixtureSpec("d10_30_525", fixturePath(""));
    d10.clipId = L"C0102";
    d10.frames = 2;
    d10.seed = 9;
    d10.rtmetaType = L"s436m_anc2048";
    d10.ancPacketSizes = {100};
    DiscClip const first = makeDiscClip(dv, disc);
    // Kept as text before the second clip is added, because both clips report the same document
    // and it could no longer be compared afterwards.
    std::string const discMeta = readFileText(first.discMetaPath);
    DiscClip const second = makeDiscClip(d10, disc);
    dv.frames = 4;
    // The same clip ID is made again with four frames instead of three. The index must then hold
    // one entry for C0101 with the new duration, not two.
    DiscClip const again = makeDiscClip(dv, disc);
    EXPECT_EQ(readFileText(first.discMetaPath), discMeta);
    EXPECT_EQ(std::filesystem::file_size(again.videoPath), again.videoSize);

    IndexFileManager index;
    std::ifstream in(first.indexPath, std::ios::binary);
    index.parse(in);
    std::vector<std::wstring> ids = index.getClipIds();
    // Sorted so that the test does not depend on the order in which the index returns its clips.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"C0101", L"C0102"}));
    EXPECT_EQ(index.getClipDur(L"C0101"), 4u);
    EXPECT_EQ(index.getClipDur(L"C0102"), 2u);
    EXPECT_EQ(index.getClipUmid(L"C0102"), second.clipUmid);
    EXPECT_EQ(index.getRtmetaS436MDataSize(L"C0102"), 2048u);
    // The data item takes the type's size: one element, then the fill.
    Bytes const record =
        sliceOf(readFileBytes(second.rtMetaPath), static_cast<std::uint64_t>(d10.rtmetaHeader) + 96, 2048);
    EXPECT_EQ(record, second.records.at(0).s436m);
    EXPECT_EQ(KLVKey(record.data()), ANCDataElementKey);
    EXPECT_EQ(KLVKey(record.data() + 100), FillItemKey);
    // The element takes 100 octets and the fill's key and length 20 more, which leaves 2048 - 120
    // = 1928.
    EXPECT_EQ(MXF::readMXFLength(record.data() + 100), 2048u - 120u);
    EXPECT_NE(second.clipUmid, first.clipUmid);
    EXPECT_EQ(xmllintFindings(readFileText(first.indexPath)), "");

    // Specs that cannot make a clip are refused before anything is written.
    DiscClipSpec dropped = d10;
    dropped.clipId = L"C0103";
    // Drop frame leaves out the labels ;00 and ;01 at the start of each minute that is not a
    // multiple of ten, so 00:01:00;00 does not exist at this clip's rate.
    dropped.startTimecode = {0, 1, 0, 0};
    EXPECT_THROW(makeDiscClip(dropped, disc), std::runtime_error) << "a frame number drop frame skips";
    DiscClipSpec wide = d10;
    wide.clipId = L"C0103";
    // 2000 + 100 = 2100 octets do not fit into the 2048 of the data item.
    wide.ancPacketSizes = {2000, 100};
    EXPECT_THROW(makeDiscClip(wide, disc), std::runtime_error) << "ANC elements beyond the data item";
    // Both refused specs use the ID C0103, so one look covers them. The path is built from the
    // first clip's folder by replacing the last C0101 in it.
    EXPECT_FALSE(std::filesystem::exists(first.clipFolder.substr(0, first.clipFolder.rfind("C0101")) + "C0103"));

    // The copy has paths of its own. Each of the three helpers then damages a different file of
    // it, and the last two checks look at the same kinds of files in the clip it was copied from.
    DiscClip const copy = second.copyTo(folder.path() + "/copy");
    DiscClip::truncate(copy.videoPath, 100);
    DiscClip::patch(copy.rtMetaPath, 12, {0xAA});
    DiscClip::remove(copy.audioPaths[0]);
    EXPECT_EQ(std::filesystem::file_size(copy.videoPath), 100u);
    EXPECT_EQ(readFileBytes(copy.rtMetaPath).at(12), 0xAA);
    EXPECT_FALSE(std::filesystem::exists(copy.audioPaths[0]));
    EXPECT_EQ(std::filesystem::file_size(second.videoPath), second.videoSize);
    EXPECT_TRUE(std::filesystem::exists(second.audioPaths[0]));
}
