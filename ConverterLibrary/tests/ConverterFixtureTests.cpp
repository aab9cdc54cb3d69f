// Clips that ffmpeg made, converted through the factory and convertToFile
// and held against ffprobe's and ffmpeg's reading of both files: the
// streams and their descriptions, the essence byte for byte, the layout of
// the chunks, selections, spanned clips, and the ways a conversion ends.
#include "FakeImporters.h"

#include "ConverterLibrary/GDProxyConverters.h"
#include "ConverterLibrary/LumoConverterFactory.h"
#include "ProxyClips.h"
#include "WriterTestSupport.h"

#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "TestSupport/ReadingSource.h"
#include "TestSupport/SyntheticSource.h"
#include "TestSupport/AtomWalker.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// What the converted movie of one fixture must look like. Most text fields are compared with
// ffprobe's output as strings, so they have to be spelled exactly as ffprobe prints them, down to
// the trailing space in "dvc ".
struct ClipCase {
    char const* fixture;
    char const* codecTag;
    // As ffmpeg decodes the pictures.
    int width;
    int height;
    // Also fixes the stream numbers: the picture is stream 0, sound is 1 to soundTracks, and the
    // timecode comes right after, at soundTracks + 1.
    int soundTracks;
    char const* soundCodec;
    int bits;
    char const* fieldOrder;
    char const* sampleAspect;
    char const* primaries;
    char const* colorSpace;
    // The 'clap' record: width and height as fractions.
    std::array<int, 4> cleanAperture;
    // AES3 sound in one element, pictures stored as KLV items.
    bool d10;
    // Pictures a second, as a fraction.
    int rateNumerator;
    // Kept apart from the numerator so that durations come out right for NTSC rates: 50 pictures
    // at 30000/1001 last 1.668 seconds.
    int rateDenominator;
};

// The normal and the wide 625-line clips share one clean aperture, as only the pixel shape
// differs: 41472/59 pixels make 768 square ones at 59:54 and 1024 at 118:81, which over 576 lines
// is 4:3 and 16:9.
ClipCase const Clips[] = {
    {"conv_d10_50_4ch.mxf", "mx5p", 720, 608, 4, "pcm_s16be", 16, "tb", "59:54", "bt470bg", "smpte170m",
     {41472, 59, 576, 1}, true, 25, 1},
    {"conv_d10_50_8ch24_wide.mxf", "mx5p", 720, 608, 8, "pcm_s24be", 24, "tb", "118:81", "bt470bg", "smpte170m",
     {41472, 59, 576, 1}, true, 25, 1},
    {"conv_d10_30_525.mxf", "mx3n", 720, 512, 4, "pcm_s16be", 16, "bt", "10:11", "smpte170m", "smpte170m",
     {704, 1, 480, 1}, true, 30000, 1001},
    {"conv_dv25_625.mxf", "dvcp", 720, 576, 4, "pcm_s16le", 16, "bt", "59:54", "bt470bg", "smpte170m",
     {41472, 59, 576, 1}, false, 25, 1},
    {"conv_dv25_525.mxf", "dvc ", 720, 480, 4, "pcm_s16le", 16, "bt", "10:11", "smpte170m", "smpte170m",
     {704, 1, 480, 1}, false, 30000, 1001},
    {"conv_hdv_1440_25i.mxf", "hdv3", 1440, 1080, 4, "pcm_s16le", 16, "tb", "4:3", "bt709", "bt709",
     {1416, 1, 1062, 1}, false, 25, 1},
    {"conv_hd422_1920_25i.mxf", "xd5c", 1920, 1080, 2, "pcm_s24le", 24, "tb", "1:1", "bt709", "bt709",
     {1920, 1, 1080, 1}, false, 25, 1},
};

// How test names show a case.
void PrintTo(ClipCase const& c, std::ostream* out)
{
    *out << c.fixture;
}

std::string reasonOf(LumoConverter const& converter)
{
    // An empty text when the converter holds no exception, so it can be streamed into any failure
    // message.
    return converter.exception() ? converter.exception()->reason() : "";
}

// Converts the files into the path; the conversion's status.
int convert(std::vector<std::string> const& clips, std::string const& movie,
            std::function<void(LumoConverter&)> const& configure = {})
{
    LumoConverter::Importers importers;
    for (std::string const& clip : clips)
        importers.push_back(PaldObjCAPI::createWithFile(clip));
    std::shared_ptr<LumoConverter> const converter = LumoConverterFactory::createWithImporters(importers);
    // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded here,
    // and the status 1 then stops callers that assert on 0.
    EXPECT_TRUE(converter);
    if (!converter)
        return 1;
    // Runs between creation and conversion, so that a selection, for one, is in place before the
    // first edit unit is read.
    if (configure)
        configure(*converter);
    int const status = converter->convertToFile(movie);
    EXPECT_EQ(status, 0) << reasonOf(*converter);
    return status;
}

std::string soundHash(std::string const& path, std::string const& selection)
{
    // Both sides are decoded to the same 32-bit samples before hashing. Little-endian sound in the
    // clip and big-endian sound in the movie therefore give equal hashes when the samples agree.
    CommandOutput const run =
        runCommand("ffmpeg -v error -i '" + path + "' " + selection + " -c:a pcm_s32le -f md5 -");
    EXPECT_EQ(run.status, 0) << run.text;
    return run.text;
}

// One packet as ffprobe reports it: its stream, its byte offset in the file and its length in
// bytes.
struct ProbedPacket {
    int stream;
    long long pos;
    long long size;
};

std::vector<ProbedPacket> packetsOf(std::string const& path)
{
    std::vector<ProbedPacket> packets;
    for (std::string const& line :
         runCommand("ffprobe -v error -show_entries packet=stream_index,pos,size -of csv=p=0 '" + path + "'").lines) {
        std::vector<std::string> const fields = splitText(line, ',');
        // The size stands before the position in ffprobe's lines, whatever the order asked for:
        // "0,144000,4080" is stream 0 with 144000 bytes at 4080. Lines with fewer fields are
        // passed over.
        if (fields.size() >= 3)
            packets.push_back({std::stoi(fields[0]), std::stoll(fields[2]), std::stoll(fields[1])});
    }
    // Callers look at how the file is laid out, so packets are put in order of position instead of
    // the order in which ffprobe lists them.
    std::sort(packets.begin(), packets.end(), [](ProbedPacket const& a, ProbedPacket const& b) { return a.pos < b.pos; });
    return packets;
}

class ConvertedClip : public testing::TestWithParam<ClipCase> {
protected:
    // GoogleTest makes a new fixture object for each test and parameter, so the tests can all
    // write to movie.mov without meeting each other's files.
    TemporaryFolder folder_;
};

} // namespace

TEST_P(ConvertedClip, StreamsEssenceAndLayout)
{
    ClipCase const& c = GetParam();
    std::string const clip = fixturePath(c.fixture);
    std::string const movie = folder_.path() + "/movie.mov";
    ASSERT_EQ(convert({clip}, movie), 0);

    // One picture track, one mono track a channel, one timecode track that
    // starts where the clip's does.
    std::map<std::string, std::string> const probe =
        ffprobeValues(movie, "-count_packets -show_streams -show_format");
    // A missing key reads as "(none)" and fails the one comparison that wanted it, where probe.at
    // would throw and end the test.
    auto const value = [&](int stream, std::string const& key) {
        auto const found = probe.find("streams.stream." + std::to_string(stream) + "." + key);
        return found == probe.end() ? std::string("(none)") : found->second;
    };
    // The two beyond the sound tracks are the picture and the timecode.
    EXPECT_EQ(probe.at("format.nb_streams"), std::to_string(c.soundTracks + 2));
    EXPECT_EQ(value(0, "codec_tag_string"), c.codecTag);
    EXPECT_EQ(value(0, "width"), std::to_string(c.width));
    EXPECT_EQ(value(0, "height"), std::to_string(c.height));
    EXPECT_EQ(value(0, "nb_read_packets"), std::to_string(ffprobeVideoPacketCount(clip)));
    EXPECT_EQ(value(0, "field_order"), c.fieldOrder);
    EXPECT_EQ(value(0, "sample_aspect_ratio"), c.sampleAspect);
    EXPECT_EQ(value(0, "color_primaries"), c.primaries);
    // The transfer function is the same for every clip in the table, also where primaries and
    // matrix differ, and so has no column there.
    EXPECT_EQ(value(0, "color_transfer"), "bt709");
    EXPECT_EQ(value(0, "color_space"), c.colorSpace);
    for (int track = 1; track <= c.soundTracks; ++track) {
        EXPECT_EQ(value(track, "codec_name"), c.soundCodec);
        EXPECT_EQ(value(track, "channels"), "1");
        EXPECT_EQ(value(track, "sample_rate"), "48000");
        EXPECT_EQ(value(track, "bits_per_sample"), std::to_string(c.bits));
    }
    int const timecode = c.soundTracks + 1;
    EXPECT_EQ(value(timecode, "codec_tag_string"), "tmcd");
    EXPECT_EQ(value(timecode, "tags.timecode"), ffprobeTag(clip, "format", "timecode"));
    std::vector<WrittenTrack> const tracks = writtenTracks(movie);
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(cleanApertureOf(tracks.front().firstDescription), c.cleanAperture);

    // The pictures as they were: a D-10 picture is its KLV item (20 bytes
    // of key and length more) and decodes the same; the others are the
    // same bytes, in decode order and, sorted by time, in display order.
    std::vector<PacketHash> ours = framemd5Packets(movie, "", "0:v");
    // Both lists are in the order in which the packets are stored. The sizes are asserted equal
    // next, because the loops below index one list by the length of the other.
    std::vector<PacketHash> theirs = framemd5Packets(clip, "", "0:v");
    ASSERT_EQ(ours.size(), theirs.size());
    if (c.d10) {
        for (std::size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(ours[i].size, theirs[i].size + 20) << i;
        // The key and length are part of the movie's packets, so packet hashes cannot match for
        // D-10; the decoded pictures are compared instead.
        EXPECT_EQ(decodedPictureHashes(movie), decodedPictureHashes(clip));
    } else {
        // The first pass compares in stored order and then sorts both lists by time, so that the
        // second pass compares in display order. The sort after the second pass changes nothing.
        for (int order = 0; order < 2; ++order) {
            for (std::size_t i = 0; i < ours.size(); ++i) {
                EXPECT_EQ(ours[i].size, theirs[i].size) << i;
                EXPECT_EQ(ours[i].hash, theirs[i].hash) << i;
            }
            auto const byTime = [](PacketHash const& a, PacketHash const& b) { return a.pts < b.pts; };
            std::stable_sort(ours.begin(), ours.end(), byTime);
            std::stable_sort(theirs.begin(), theirs.end(), byTime);
        }
    }
    // Every channel's sound.
    for (int channel = 0; channel < c.soundTracks; ++channel) {
        std::string const n = std::to_string(channel);
        // D-10 carries its channels in a single stream, from which the pan filter takes one; the
        // other clips have a stream for each channel. The movie has a mono track per channel in
        // either case.
        std::string const source =
            c.d10 ? "-map 0:a -af 'pan=mono|c0=c" + n + "'" : "-map 0:a:" + n;
        EXPECT_EQ(soundHash(movie, "-map 0:a:" + n), soundHash(clip, source)) << channel;
    }

    // The file: the media-data header with its 64-bit size, the first chunk
    // at 4080, chunks on 512-byte steps, each picture chunk followed by one
    // chunk of every other track in track order.
    std::vector<std::uint8_t> const head = readFileBytes(movie);
    // Asserted, since the header bytes are read from this vector without further checks.
    ASSERT_GT(head.size(), 4080u);
    // A 32-bit size of 1 is QuickTime's sign that the real size follows the type as a 64-bit
    // number, which is read from offset 8 below.
    EXPECT_EQ(std::vector<std::uint8_t>(head.begin(), head.begin() + 8),
              (std::vector<std::uint8_t>{0, 0, 0, 1, 'm', 'd', 'a', 't'}));
    auto const moov = firstAtomAt(walkAtoms(movie), "moov");
    ASSERT_TRUE(moov);
    // The media data starts at offset 0, so its size is also the offset where it ends, and moov
    // must begin right there.
    EXPECT_EQ(beField(head, 8, 8), moov->offset);
    std::vector<ProbedPacket> const packets = packetsOf(movie);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.front().pos, 4080);
    // The stream of each chunk in file order, rebuilt from the packets, since ffprobe does not
    // report chunks.
    std::vector<int> runs;
    long long end = -1;
    for (ProbedPacket const& packet : packets) {
        // Packets of one stream that touch belong to the same chunk; a gap or a change of stream
        // starts the next. A picture of 144000 bytes at 4080 ends at 148080, which is no 512-byte
        // step from 4080, so the sound after it starts at 148464.
        if (packet.pos != end || runs.empty() || runs.back() != packet.stream) {
            // The steps count from the first chunk at 4080, not from the start of the file; 4080
            // itself is no multiple of 512.
            EXPECT_EQ((packet.pos - 4080) % 512, 0) << packet.pos;
            runs.push_back(packet.stream);
        }
        end = packet.pos + packet.size;
    }
    // Only whole rounds of tracks may occur. With four sound tracks the runs must read 0 to 5
    // again and again, the timecode closing each round.
    ASSERT_EQ(runs.size() % static_cast<std::size_t>(c.soundTracks + 2), 0u);
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], static_cast<int>(i % static_cast<std::size_t>(c.soundTracks + 2))) << i;
}

TEST_P(ConvertedClip, FramesTenToFiftyNine)
{
    ClipCase const& c = GetParam();
    std::string const clip = fixturePath(c.fixture);
    std::string const movie = folder_.path() + "/movie.mov";
    // Both ends of a selection are included, so 10 to 59 is 50 edit units.
    ASSERT_EQ(convert({clip}, movie, [](LumoConverter& converter) { converter.setSelection(10, 59); }), 0);
    std::vector<std::string> const all = decodedPictureHashes(clip);
    // The offset of 10 below and the 50 pictures expected both rest on a fixture of 60 pictures.
    ASSERT_EQ(all.size(), 60u);
    EXPECT_EQ(decodedPictureHashes(movie), std::vector<std::string>(all.begin() + 10, all.end()));
    std::map<std::string, std::string> const probe = ffprobeValues(movie, "-show_streams");
    // 2 seconds at 25 pictures a second, 1.668 at 30000/1001. The sound has to be cut to the same
    // span as the pictures, to within a millisecond.
    double const seconds = 50.0 * c.rateDenominator / c.rateNumerator;
    for (int track = 1; track <= c.soundTracks; ++track)
        EXPECT_NEAR(std::stod(probe.at("streams.stream." + std::to_string(track) + ".duration")), seconds, 0.001)
            << track;
}

INSTANTIATE_TEST_SUITE_P(Clips, ConvertedClip, testing::ValuesIn(Clips),
                         [](testing::TestParamInfo<ClipCase> const& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the extension is dropped and hyphens are replaced.
                             std::string name = fs::path(info.param.fixture).stem().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ConvertedClips, ASpannedClipSkipsItsPlaceholder)
{
    TemporaryFolder folder;
    std::string const clip = fixturePath("conv_dv25_625.mxf");
    std::vector<std::string> const frames = decodedPictureHashes(clip);
    ASSERT_EQ(frames.size(), 60u);
    struct Case {
        char const* name;
        // No value means that setSelection is not called and the whole clip is converted.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> selection;
        std::vector<std::string> expected;
    };
    // 150 edit units go in, 60 and 30 and 60, but 120 pictures come out, since the placeholder
    // adds none.
    std::vector<std::string> twice = frames;
    twice.insert(twice.end(), frames.begin(), frames.end());
    // The selection spans 60 edit units, of which the placeholder takes 30; 10 pictures from the
    // first file and 20 from the second remain.
    std::vector<std::string> across(frames.begin() + 50, frames.end());
    across.insert(across.end(), frames.begin(), frames.begin() + 20);
    Case const cases[] = {
        {"whole", std::nullopt, twice},
        // 50 to 59 of the first file; 60 to 89 are the placeholder's; 90 to
        // 109 are 0 to 19 of the second.
        {"across the gap", std::pair{50, 109}, across},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each part has an importer of its own, even though both read the same file. Their order
        // in the list is their order in time, which the selection's numbers run through.
        LumoConverter::Importers importers{PaldObjCAPI::createWithFile(clip), placeholderOf(30),
                                           PaldObjCAPI::createWithFile(clip)};
        auto const converter = LumoConverterFactory::createWithImporters(importers);
        if (c.selection)
            converter->setSelection(c.selection->first, c.selection->second);
        std::string const movie = folder.path() + "/" + c.name + ".mov";
        ASSERT_EQ(converter->convertToFile(movie), 0) << reasonOf(*converter);
        EXPECT_EQ(decodedPictureHashes(movie), c.expected);
    }
}

TEST(ConvertedClips, CancelledAndCutShortClipsLeaveNoMovie)
{
    TemporaryFolder folder;
    std::string const clip = fixturePath("conv_d10_50_4ch.mxf");
    // Cancelled from another thread after the fifth edit unit.
    {
        auto const converter = LumoConverterFactory::createWithImporters({PaldObjCAPI::createWithFile(clip)});
        RecordingDelegate delegate;
        // The join makes the converting thread wait until cancel has returned. The request is
        // therefore in place before the sixth edit unit, and the count of five below does not
        // depend on timing.
        delegate.afterFrame = [&](std::uint64_t frame) {
            if (frame == 5)
                std::thread([&] { converter->cancel(); }).join();
        };
        converter->setDelegate(&delegate);
        // -128 is the status for a cancelled conversion, distinct from the one for a clip that
        // ends early.
        EXPECT_EQ(converter->convertToFile(folder.path() + "/cancelled.mov"), -128);
        EXPECT_EQ(delegate.did.size(), 5u);
        EXPECT_FALSE(fs::exists(folder.path() + "/cancelled.mov"));
    }
    // A copy that ends after the system, picture and sound items of 30
    // edit units.
    std::vector<unsigned char> bytes = readFileBytes(clip);
    std::vector<unsigned char> const systemItem{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                                0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
    auto at = bytes.begin();
    // Stops at the start of the 31st system item, so that cutting there keeps exactly units 0 to
    // 29.
    for (int unit = 0; unit <= 30; ++unit) {
        // From the second search on, the start moves one byte past the last match, or the same
        // item would be found again. The first search starts at the very beginning of the file.
        at = std::search(at + (unit == 0 ? 0 : 1), bytes.end(), systemItem.begin(), systemItem.end());
        ASSERT_NE(at, bytes.end()) << unit;
    }
    bytes.erase(at, bytes.end());
    std::string const cut = folder.write("cut.mxf", bytes);
    auto const converter = LumoConverterFactory::createWithImporters({PaldObjCAPI::createWithFile(cut)});
    // The clip still announces 60 edit units, and running out after 30 is an error, not a shorter
    // movie. The movie must be gone afterwards while the source clip stays.
    EXPECT_EQ(converter->convertToFile(folder.path() + "/cut.mov"), -19);
    EXPECT_EQ(reasonOf(*converter), "The media file ended after 30 of 60 edit units");
    EXPECT_FALSE(fs::exists(folder.path() + "/cut.mov"));
    EXPECT_TRUE(fs::exists(cut));
}

// ---- the disc proxy -------------------------------------------------------------------

namespace {

std::string md5Of(std::vector<std::uint8_t> const& bytes)
{
    // Put in the form in which ffmpeg's md5 output prints a hash, line end included, so that the
    // two compare as plain strings.
    return "MD5=" + md5Text(bytes.data(), bytes.size()) + "\n";
}

// The MD5 of a sound stream's bytes as they are stored.
std::string storedSoundHash(std::string const& path, int stream)
{
    // Copied, not decoded: the stored A-law bytes themselves are hashed, so that a change of
    // encoding would show, unlike in soundHash.
    CommandOutput const run =
        runCommand("ffmpeg -v error -i '" + path + "' -map 0:a:" + std::to_string(stream) + " -c copy -f md5 -");
    EXPECT_EQ(run.status, 0) << run.text;
    return run.text;
}

class ProxyMovie : public testing::TestWithParam<ProxyRate> {
protected:
    TemporaryFolder folder_;
};

} // namespace

TEST_P(ProxyMovie, PicturesSoundAndReferences)
{
    ProxyRate const& rate = GetParam();
    // The factory's choice for this clip puts all eight channels in one track. The stereo layout
    // is reached by making an MXFGDProxyConverter directly.
    for (bool discrete : {true, false}) {
        SCOPED_TRACE(discrete ? "eight channels in one track" : "stereo tracks");
        ProxyClip clip = makeProxyClip(rate);
        std::shared_ptr<LumoConverter> const converter =
            discrete ? LumoConverterFactory::createWithImporters({clip.file})
                     : std::make_shared<MXFGDProxyConverter>(LumoConverter::Importers{clip.file});
        // Every sample is reported; a thread that drains the references
        // meanwhile always finds whole edit units.
        RecordingDelegate delegate;
        std::vector<std::size_t> unitEnds;
        std::size_t reported = 0;
        // Keeps running totals, one for each edit unit: counts of 6 and 6 would store 6 and 12.
        // These are the only totals at which a drain may stop.
        delegate.onReferences = [&](int count) { unitEnds.push_back(reported += static_cast<std::size_t>(count)); };
        converter->setDelegate(&delegate);
        std::vector<LumoMediaReference> references;
        std::vector<std::size_t> drainEnds;
        // Written by this thread while the draining one reads it, hence atomic.
        std::atomic<bool> done{false};
        std::thread drain([&] {
            while (!done) {
                // Each call hands over what has gathered since the last one, so the batches put
                // together make the full list in order.
                std::vector<LumoMediaReference> batch = converter->mediaReferences();
                if (batch.empty())
                    continue;
                std::move(batch.begin(), batch.end(), std::back_inserter(references));
                // The total after this batch. If it is not among unitEnds, the batch broke off in
                // the middle of an edit unit.
                drainEnds.push_back(references.size());
            }
        });
        std::string const movie = folder_.path() + (discrete ? "/discrete.mov" : "/stereo.mov");
        int const status = converter->convertToFile(movie);
        done = true;
        // Joined before the status is asserted: leaving the test with a running std::thread object
        // would end the program. From here on the references belong to this thread alone.
        drain.join();
        ASSERT_EQ(status, 0) << reasonOf(*converter);
        // The draining thread may see done before it has fetched the last batch, so what is left
        // is collected here.
        for (LumoMediaReference& left : converter->mediaReferences())
            references.push_back(std::move(left));
        EXPECT_EQ(unitEnds.size(), clip.units);
        for (std::size_t end : drainEnds)
            EXPECT_NE(std::find(unitEnds.begin(), unitEnds.end(), end), unitEnds.end()) << end;

        std::map<std::string, std::string> const probe = ffprobeValues(movie, "-show_streams -show_format");
        int const soundTracks = discrete ? 1 : 4;
        EXPECT_EQ(probe.at("format.nb_streams"), std::to_string(soundTracks + 2));
        EXPECT_EQ(probe.at("streams.stream.0.codec_tag_string"), "mp4v");
        EXPECT_EQ(probe.at("streams.stream.0.width"), "352");
        EXPECT_EQ(probe.at("streams.stream.0.height"), "288");
        // The decoder configuration: the disc's headers for the rate, then
        // the stream's own.
        std::vector<std::uint8_t> configuration{0x00, 0x00, 0x01, 0xB0, 0x94, 0x00, 0x00, 0x01, 0xB5};
        // Picked by the numerator alone, the last pair serving the rate that is neither 25 nor
        // 30000. The bytes go between the common start and the headers of the clip's own stream.
        std::vector<std::uint8_t> const rateBytes = rate.numerator == 25      ? std::vector<std::uint8_t>{0x0C, 0x8F}
                                                    : rate.numerator == 30000 ? std::vector<std::uint8_t>{0x0D, 0x0F}
                                                                              : std::vector<std::uint8_t>{0x0E, 0x8F};
        configuration.insert(configuration.end(), rateBytes.begin(), rateBytes.end());
        configuration.insert(configuration.end(), clip.decoderInfo.begin(), clip.decoderInfo.end());
        EXPECT_EQ(extradataOf(movie), configuration);
        // One picture a slot: the raw stream's pictures where they were
        // kept, made non-coded ones (6 or 7 bytes) where not. The decoder
        // takes them all without complaint: a picture from each coded one,
        // and for each made one the picture before again (ffmpeg shows
        // those at a constant rate, up to the last coded picture).
        std::vector<long long> const pictures = packetSizes(movie, "v:0");
        ASSERT_EQ(pictures.size(), clip.pictureSlots.size());
        for (std::size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(pictures[i], clip.pictureSlots[i] != 0 ? clip.pictureSlots[i] : (rate.numerator == 25 ? 6 : 7)) << i;
        // A slot size of 0 marks a picture that the raw stream did not keep.
        auto const coded = static_cast<std::size_t>(std::count_if(clip.pictureSlots.begin(), clip.pictureSlots.end(),
                                                                  [](long long size) { return size != 0; }));
        EXPECT_EQ(decodedPictureHashes(movie, "-fps_mode passthrough").size(), coded);
        // The base of a reverse iterator points one past the element found, so the difference
        // counts the slots up to and including the last coded one. Slots of 900, 0, 800, 0, 0 give
        // 3 here and 2 for coded.
        auto const lastCoded = static_cast<std::size_t>(
            std::find_if(clip.pictureSlots.rbegin(), clip.pictureSlots.rend(), [](long long size) { return size != 0; }).base() -
            clip.pictureSlots.begin());
        // At a constant rate ffmpeg repeats a picture to fill each gap, but has nothing to make it
        // go on after the last coded picture.
        EXPECT_EQ(decodedPictureHashes(movie, "-fps_mode cfr").size(), lastCoded);
        // The player shows each coded picture as ffmpeg decodes it, in
        // order; a made one shows nothing new.
        std::vector<std::string> shown;
        for (std::string const& line :
             runCommand(std::string(QTPLAY_PROGRAM) + " '" + movie + "' --md5 --until-end").lines)
            shown.push_back(line.substr(line.rfind('\t') + 1));
        EXPECT_EQ(shown, decodedPictureHashes(movie, "-fps_mode passthrough"));
        EXPECT_EQ(probe.at("streams.stream." + std::to_string(soundTracks + 1) + ".tags.timecode"), "10:00:00:00");

        // The sound, element by element or interleaved frame by frame.
        if (discrete) {
            EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "pcm_alaw");
            EXPECT_EQ(probe.at("streams.stream.1.channels"), "8");
            std::vector<std::uint8_t> mixed;
            // Each step takes two bytes from every element, one A-law sample for each channel of
            // its pair, so four elements make a frame of eight bytes. All the elements have to be
            // as long as the first.
            for (std::size_t i = 0; 2 * i < clip.sound[0].size(); ++i)
                for (auto const& element : clip.sound) {
                    mixed.push_back(element[2 * i]);
                    mixed.push_back(element[2 * i + 1]);
                }
            EXPECT_EQ(storedSoundHash(movie, 0), md5Of(mixed));
        } else {
            for (int k = 0; k < 4; ++k) {
                std::string const n = std::to_string(k + 1);
                EXPECT_EQ(probe.at("streams.stream." + n + ".codec_name"), "pcm_alaw");
                EXPECT_EQ(probe.at("streams.stream." + n + ".channels"), "2");
                EXPECT_EQ(storedSoundHash(movie, k), md5Of(clip.sound[static_cast<std::size_t>(k)]));
            }
        }

        // The references say where every picture and sound lies.
        std::vector<ProbedPacket> const packets = packetsOf(movie);
        std::vector<ProbedPacket> videoPackets;
        // Copying keeps the order by position, so the n-th picture reference can be held against
        // the n-th video packet.
        std::copy_if(packets.begin(), packets.end(), std::back_inserter(videoPackets),
                     [](ProbedPacket const& p) { return p.stream == 0; });
        std::size_t picture = 0;
        std::size_t timecodes = 0;
        for (LumoMediaReference const& reference : references) {
            if (reference.type == "timecode") {
                // The frame number of the slot, counted from 10:00:00:00.
                ASSERT_TRUE(reference.reference.sample);
                // Ten hours are 36000 seconds: at a timecodeRate of 25 the first slot holds 900000
                // and the next 900001. EXPECT_EQ evaluates its arguments once, so the count goes
                // up by one for each reference.
                EXPECT_EQ(beField(*reference.reference.sample, 0, 4),
                          36000u * static_cast<unsigned>(rate.timecodeRate) + timecodes++);
                continue;
            }
            ASSERT_TRUE(reference.reference.offset && reference.reference.size);
            long long const offset = *reference.reference.offset;
            long long const size = *reference.reference.size;
            if (reference.type == "picture") {
                ASSERT_LT(picture, videoPackets.size());
                EXPECT_EQ(offset, videoPackets[picture].pos) << picture;
                EXPECT_EQ(size, videoPackets[picture].size) << picture;
                ++picture;
            } else if (reference.type == "sound") {
                // ffmpeg cuts a sound sample into packets: they fill it.
                long long covered = 0;
                // Sound references number their tracks from 0, while stream 0 is the picture,
                // hence the 1. Only packets wholly inside the sample are counted, so one that
                // crossed its edge would leave the sum short.
                for (ProbedPacket const& p : packets)
                    if (p.stream == 1 + *reference.index && p.pos >= offset && p.pos + p.size <= offset + size)
                        covered += p.size;
                EXPECT_EQ(covered, size) << offset;
            }
        }
        // Every slot must have been referred to once as a picture and once as a timecode, the made
        // pictures included.
        EXPECT_EQ(picture, clip.pictureSlots.size());
        EXPECT_EQ(timecodes, clip.pictureSlots.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ProxyMovie, testing::ValuesIn(ProxyRates),
                         [](testing::TestParamInfo<ProxyRate> const& info) { return std::string("at_") + info.param.name; });

namespace {

// Our writer's D-10 clip over ffmpeg's essence, each unit's AES3 element
// marking valid the channels that `mask` gives for it, as a recorder with
// fewer inputs than the descriptor's channels writes them.
class MaskingSource : public PaldSource {
public:
    MaskingSource(std::string const& clip, std::function<std::uint8_t(std::uint64_t)> mask)
        : inner_(clip, rewrapMetadata(PaldEssenceFormat::D10, 4, 16, -1), SoundLayout{true, 0, 0, 4}),
          mask_(std::move(mask))
    {
    }

    std::shared_ptr<PaldMasterMetadata> getMasterMetadata() override { return inner_.getMasterMetadata(); }
    // Reading has to run straight through: unit_ only counts the calls of nextEditUnit, and a jump
    // would put the masks on the wrong units.
    bool isSeekable() override { return false; }
    void seek(long long) override { util::assertion_fail("is seekable"); }
    bool nextEditUnit() override
    {
        // The count starts at the largest value, so the first call wraps it to 0. It has to move
        // before any buffer is asked for, as getD10SoundBuffer picks its mask by it.
        ++unit_;
        return inner_.nextEditUnit();
    }
    SMPTE326MDateTime getTimestamp() override { return inner_.getTimestamp(); }
    UMID getSystemData() override { return inner_.getSystemData(); }
    std::vector<unsigned char> getExtraData() override { return inner_.getExtraData(); }
    std::shared_ptr<PaldSourceBuffer> getD10PictureBuffer() override { return inner_.getD10PictureBuffer(); }
    std::shared_ptr<PaldSourceBuffer> getD10SoundBuffer() override
    {
        std::shared_ptr<PaldSourceBuffer> const sound = inner_.getD10SoundBuffer();
        // Works on a copy, leaving the inner source's buffer as it was. Only the byte of valid
        // flags changes, bit 0 for channel 0; the samples of a masked channel stay in the element,
        // so any silence in the movie comes from the converter obeying the flags.
        std::vector<unsigned char> bytes(sound->data(), sound->data() + sound->size());
        bytes.at(3) = mask_(unit_);
        return std::make_shared<SharedBytes>(std::move(bytes));
    }
    // A D-10 clip has its picture and sound in the two buffers above, so these three have nothing
    // to give.
    std::shared_ptr<PaldSourceBuffer> getDVBuffer() override { return nullptr; }
    std::shared_ptr<PaldSourceBuffer> getMPEGHDBuffer() override { return nullptr; }
    std::shared_ptr<PaldSourceBuffer> getAES3ChannelBuffer(unsigned) override { return nullptr; }

private:
    ReadingSource inner_;
    std::function<std::uint8_t(std::uint64_t)> mask_;
    // The unit being handed out, counted from 0.
    std::uint64_t unit_ = std::uint64_t(-1);
};

// A file's sound as big-endian 16-bit samples, selected by ffmpeg options.
std::vector<unsigned char> soundSamples(std::string const& path, std::string const& selection,
                                        std::string const& out)
{
    // With -y the output file is replaced, since callers use one file name for channel after
    // channel.
    CommandOutput const run = runCommand("ffmpeg -v error -y -i '" + path + "' " + selection +
                                         " -c:a pcm_s16be -f s16be '" + out + "'");
    EXPECT_EQ(run.status, 0) << run.text;
    return readFileBytes(out);
}

} // namespace

// A channel that an edit unit's AES3 element marks invalid is that unit's
// length of silence: every sound track as long as the pictures, the
// descriptor's four channels, the valid ones carrying their sound.
TEST(ConvertedClips, D10ChannelsMarkedInvalidAreSilent)
{
    TemporaryFolder folder;
    std::string const original = fixturePath("conv_d10_50_4ch.mxf");
    // The sound of each channel before any masking, from which the expected tracks are made by
    // blanking units.
    std::vector<std::vector<unsigned char>> channels;
    for (int c = 0; c < 4; ++c)
        channels.push_back(soundSamples(original, "-map 0:a -af 'pan=mono|c0=c" + std::to_string(c) + "'",
                                        folder.path() + "/channel.raw"));
    // At 25 units a second and 48000 samples a second a unit has 1920 samples of two bytes, 3840
    // in all.
    constexpr std::size_t UnitBytes = 1920 * 2;
    ASSERT_EQ(channels.front().size(), 60 * UnitBytes);

    // Bit n of a mask stands for channel n: 0x03 leaves channels 0 and 1, 0x0A channels 1 and 3.
    // The last case also has units with no valid channel at all, so a track cannot be dropped or
    // kept as a whole.
    struct Case {
        char const* name;
        std::function<std::uint8_t(std::uint64_t)> mask;
    } const cases[] = {
        {"all four valid", [](std::uint64_t) { return std::uint8_t{0x0F}; }},
        {"two inputs", [](std::uint64_t) { return std::uint8_t{0x03}; }},
        {"changing from unit to unit",
         [](std::uint64_t unit) { return std::array<std::uint8_t, 4>{0x03, 0x0F, 0x00, 0x0A}[unit % 4]; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const clip = folder.path() + "/clip.mxf";
        {
            // The block lets go of the source and the output stream before the clip is opened for
            // conversion.
            auto source = std::make_shared<MaskingSource>(original, c.mask);
            auto out = std::make_shared<std::ofstream>(clip, std::ios::binary);
            createPaldDriver(source)->drive(createPaldWriter(out));
        }
        std::string const movie = folder.path() + "/movie.mov";
        ASSERT_EQ(convert({clip}, movie), 0);
        std::vector<std::string> handlers;
        for (WrittenTrack const& track : writtenTracks(movie))
            handlers.push_back(track.handler);
        // The rewrap carries no timecode.
        EXPECT_EQ(handlers, (std::vector<std::string>{"vide", "soun", "soun", "soun", "soun"}));
        for (int channel = 0; channel < 4; ++channel) {
            SCOPED_TRACE(channel);
            std::vector<unsigned char> wanted = channels[static_cast<std::size_t>(channel)];
            // The shift binds tighter than the &: for 0x0A, channel 1 gives 5 & 1, which is valid,
            // and channel 0 gives 10 & 1, which is silent. Unit 2 would then blank bytes 7680 to
            // 11519.
            for (std::uint64_t unit = 0; unit < 60; ++unit)
                if ((c.mask(unit) >> channel & 1) == 0)
                    std::fill_n(wanted.begin() + static_cast<std::ptrdiff_t>(unit * UnitBytes), UnitBytes, 0);
            std::vector<unsigned char> const got =
                soundSamples(movie, "-map 0:a:" + std::to_string(channel), folder.path() + "/track.raw");
            // The length is checked by itself first: a converter that left out the invalid units
            // would give a shorter track.
            ASSERT_EQ(got.size(), wanted.size());
            // Compared as one truth value, because EXPECT_EQ would try to print vectors of 230400
            // bytes on a failure.
            EXPECT_TRUE(got == wanted);
        }
    }
}

// A 50 Mb/s 4:2:2 1080-line clip, a format the 4:2:2 table knows: its
// sequence headers, one before every I picture, say what the clip's
// metadata says, so neither the first conversion nor the next logs a word.
TEST(ConvertedClips, WhatEverySequenceHeaderSaysIsLoggedOnce)
{
    TemporaryFolder folder;
    std::string const clip = fixturePath("conv_hd422_1920_25i.mxf");
    std::size_t headers = 0;
    for (std::string const& line :
         runCommand("ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 '" + clip + "'")
             .lines)
        headers += line.starts_with("I");
    // With a single header, a message for each header could not be told from one for the whole
    // clip.
    ASSERT_GT(headers, 2u);
    // Run twice in one process, so that a message held back the first time or brought on by the
    // first run would show in the second.
    for (int conversion = 0; conversion < 2; ++conversion) {
        SCOPED_TRACE(conversion);
        testing::internal::CaptureStderr();
        int const status = convert({clip}, folder.path() + "/movie" + std::to_string(conversion) + ".mov");
        // Capturing is ended before the status is asserted, so that a failed conversion does not
        // leave stderr captured for the tests that follow.
        std::vector<std::string> const log = splitText(testing::internal::GetCapturedStderr(), '\n');
        ASSERT_EQ(status, 0);
        EXPECT_EQ(log, std::vector<std::string>{});
    }
}
