// Movies written from essence that ffmpeg made, read back by ffprobe,
// ffmpeg and mediainfo: self-contained movies whose samples were appended to
// the movie file, reference movies whose alias points into the essence file,
// the description kinds, timecode, metadata, files past 4 GiB and long sound
// inserts.
#include "TestSupport/AtomWalker.h"
#include "TestSupport/Command.h"
#include "TestSupport/Essence.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Hex.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/PictureMovies.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

// Keeps size and hash but drops the timestamps, so a list taken from an elementary stream can be
// compared with one from a movie whose time scale differs. The order is that of the input, and two
// lists are equal only if count, order and bytes agree.
std::vector<std::string> sizesAndHashes(std::vector<PacketHash> const& packets)
{
    std::vector<std::string> lines;
    for (PacketHash const& packet : packets)
        lines.push_back(std::to_string(packet.size) + " " + packet.hash);
    return lines;
}

// The source's packets in display order, by the pictures' display indexes.
std::vector<std::string> inDisplayOrder(std::vector<std::string> const& decodeOrder, PictureTrack const& pictures)
{
    // Slot n receives the packet whose picture has display index n: decode order A, B, C with
    // indexes 2, 0, 1 gives B, C, A. at() throws for an index outside the list, and a negative one
    // becomes huge in the cast and throws too. A repeated index leaves an empty string behind,
    // which equals no "size hash" line. There must be at least as many frames as packets, since
    // frames[i] is not checked.
    std::vector<std::string> display(decodeOrder.size());
    for (std::size_t i = 0; i < decodeOrder.size(); ++i)
        display.at(static_cast<std::size_t>(pictures.frames[i].displayIndex)) = decodeOrder[i];
    return display;
}

// Takes the list by value, because the caller still needs its own copy in decode order. The sort
// is stable, so packets with the same pts stay in the order they were read.
std::vector<std::string> sortedByPresentation(std::vector<PacketHash> packets)
{
    std::stable_sort(packets.begin(), packets.end(),
                     [](PacketHash const& a, PacketHash const& b) { return a.pts < b.pts; });
    return sizesAndHashes(packets);
}

} // namespace

// Self-contained movies: DV, and MPEG-2 with B pictures in open and in
// closed groups. ffmpeg copies out the source's packets in decode order and,
// sorted by presentation time, in display order.
TEST(MovieFixtures, SelfContainedPicturesGiveTheSourcePackets)
{
    struct Case {
        std::string fixture;
        // A function rather than a finished track, so that the essence is indexed when its case
        // runs.
        std::function<PictureTrack()> pictures;
        std::string codecTag;
    };
    for (Case const& c : {Case{"qt_dv_625.dv", dvTrack, "dvcp"},
                          Case{"qt_mpeg2_open.m2v", [] { return mpeg2Track("qt_mpeg2_open.m2v"); }, "mp2v"},
                          Case{"qt_mpeg2_closed.m2v", [] { return mpeg2Track("qt_mpeg2_closed.m2v"); }, "mp2v"}}) {
        SCOPED_TRACE(c.fixture);
        PictureTrack const pictures = c.pictures();
        // The checks below compare lists made from the same pictures, so a track with few or no
        // frames could pass them while proving nothing.
        ASSERT_GE(pictures.frames.size(), 10u);
        std::vector<unsigned char> const essence = readFileBytes(fixturePath(c.fixture));
        std::string const path = selfContainedPictureMovie(scratchFolder("self-" + c.fixture), pictures, essence);

        auto const probe = ffprobeValues(path, "-count_packets -show_streams");
        EXPECT_EQ(probe.at("streams.stream.0.codec_tag_string"), c.codecTag);
        EXPECT_EQ(probe.at("streams.stream.0.width"), std::to_string(pictures.width));
        EXPECT_EQ(probe.at("streams.stream.0.height"), std::to_string(pictures.height));
        // With -count_packets ffprobe reads the stream to its end, so this is the number of
        // packets that could be taken out, not a count copied from a header.
        EXPECT_EQ(probe.at("streams.stream.0.nb_read_packets"), std::to_string(pictures.frames.size()));

        std::vector<std::string> const source = sizesAndHashes(framemd5Packets(fixturePath(c.fixture)));
        std::vector<PacketHash> const written = framemd5Packets(path);
        // Decode order first: this shows that the sample table leads to the right bytes, but it
        // would pass even with wrong display times.
        EXPECT_EQ(sizesAndHashes(written), source);
        // The display times are tested here: sorting by pts must give the order that the display
        // indexes give. With B pictures the two orders differ, so a missing or wrong display
        // offset fails only in this line.
        EXPECT_EQ(sortedByPresentation(written), inDisplayOrder(source, pictures));
        if (c.fixture == "qt_mpeg2_closed.m2v") {
            // Key frames are the sync samples: the I pictures of closed groups.
            auto const packets = runCommand("ffprobe -v error -show_entries packet=flags -of csv=p=0 '" + path + "'");
            std::string keys, expected;
            // One character for each packet, so a mismatch prints as two strings that can be laid
            // side by side. ffprobe's flags field holds a K for a key packet.
            for (std::string const& flags : packets.lines)
                keys += flags.find('K') != std::string::npos ? 'K' : '_';
            // Both strings run in decode order. The bitwise & binds tighter than ?:, so the flag
            // is tested first: a frame marked as not sync gives an underscore, and one without the
            // mark gives K.
            for (EssenceFrame const& frame : pictures.frames)
                expected += pictureFlags(frame) & mediaSampleNotSync ? '_' : 'K';
            EXPECT_EQ(keys, expected);
        }
    }
}

// Reference movies: a movie-only file whose alias points into the essence
// file in the same folder, one folder up, in a sibling folder or one folder
// down; ffmpeg follows it without being allowed absolute paths.
TEST(MovieFixtures, ReferenceMoviesFollowTheirAliasFromWhereverTheyLie)
{
    struct Case {
        std::string essence;
        std::string movie;
        // Levels from the movie up to the folder both files share, then from that folder to the
        // essence. A file lying directly in the shared folder counts as 1, so movies/movie.mov
        // with media/clip.dv gives {2, 2}, and with clip.dv it gives {2, 1}.
        std::pair<int, int> levels;
    };
    PictureTrack const pictures = dvTrack();
    std::vector<std::string> const source = sizesAndHashes(framemd5Packets(fixturePath("qt_dv_625.dv")));
    for (Case const& c : {Case{"clip.dv", "movie.mov", {1, 1}}, Case{"clip.dv", "movies/movie.mov", {2, 1}},
                          Case{"media/clip.dv", "movies/movie.mov", {2, 2}},
                          Case{"media/clip.dv", "movie.mov", {1, 2}}}) {
        SCOPED_TRACE(c.movie + " -> " + c.essence);
        // The same folder name serves each case, and copy_file throws if its destination exists.
        // The folder must therefore come back without the clip.dv of the case before.
        std::string const folder = scratchFolder("reference");
        std::string const essencePath = folder + "/" + c.essence;
        std::string const moviePath = folder + "/" + c.movie;
        // Essence and movie may need different parent folders. create_directories accepts a folder
        // that is already there, so the cases that share one parent need no branch.
        fs::create_directories(fs::path(essencePath).parent_path());
        fs::create_directories(fs::path(moviePath).parent_path());
        fs::copy_file(fixturePath("qt_dv_625.dv"), essencePath);

        referencePictureMovie(moviePath, pictures, essencePath);

        auto const atoms = walkAtoms(moviePath);
        // The payload starts with 4 bytes of version and flags and the 4-byte entry count. The
        // first entry follows at 8: its size at 8, its type at 12, its own version and flags at
        // 16, and the alias record from 20 on.
        auto const dref = firstAtomAt(atoms, "moov/trak/mdia/minf/dinf/dref");
        ASSERT_TRUE(dref);
        // One 'alis' entry larger than the 150-byte fixed record, with the
        // levels between movie and essence.
        EXPECT_EQ(beField(dref->payload, 4, 4), 1u);
        EXPECT_EQ(beField(dref->payload, 12, 4), fourCC("alis"));
        // The entry size includes its own 12 bytes of size, type, version and flags, hence 150 +
        // 12. Being larger than that means variable data follows the fixed part of the alias.
        EXPECT_GT(beField(dref->payload, 8, 4), 150u + 12u);
        // The two level counts are 16-bit fields at 130 and 132 within the alias record, which
        // itself starts at 20. They let a reader climb from the movie and descend to the essence
        // without an absolute path.
        EXPECT_EQ(beField(dref->payload, 20 + 130, 2), static_cast<unsigned>(c.levels.first));
        EXPECT_EQ(beField(dref->payload, 20 + 132, 2), static_cast<unsigned>(c.levels.second));
        // ffmpeg leaves external data references closed unless enable_drefs is set. Equal packets
        // therefore mean that it found the essence through the alias, since the movie file holds
        // no pictures.
        EXPECT_EQ(sizesAndHashes(framemd5Packets(moviePath, "-enable_drefs 1")), source);
    }
}

namespace {

// A self-contained movie of the DV pictures whose one description has gone
// through `describe` first.
std::string describedPictureMovie(std::string const& name, std::function<void(ImageDescriptionHandle)> const& describe)
{
    return selfContainedPictureMovie(scratchFolder(name), dvTrack(), readFileBytes(fixturePath("qt_dv_625.dv")),
                                     describe);
}

template <class Extension>
std::function<void(ImageDescriptionHandle)> withProperty(QTPropertyID id, Extension value)
{
    // The value is captured by copy, so the returned function stays usable after the argument has
    // gone. An ASSERT leaves only the function it stands in: a refused property ends this lambda
    // and marks the test failed, but the movie is still written.
    return [id, value](ImageDescriptionHandle description) {
        ASSERT_EQ(ICMImageDescriptionSetProperty(description, kQTPropertyClass_ImageDescription, id, sizeof value,
                                                 &value),
                  noErr);
    };
}

} // namespace

// Each picture description extension as ffprobe reports it.
TEST(MovieFixtures, PictureExtensionsReachFfprobe)
{
    struct Case {
        std::string name;
        std::function<void(ImageDescriptionHandle)> describe;
        // Keys are given without their "streams.stream.0." prefix, which the loop adds. Only the
        // keys listed are compared, so a case names just what its extension decides.
        std::map<std::string, std::string> expected;
    };
    // The field count comes first, then the detail that gives the order of two fields: 9 must come
    // back as "tb" and 14 as "bt". With one field the stream is progressive and the detail is 0.
    auto const fiel = [](UInt8 fields, UInt8 detail) {
        return withProperty(kICMImageDescriptionPropertyID_FieldInfo, FieldInfoImageDescriptionExtension2{fields, detail});
    };
    // The three codes stay in the order primaries, transfer, matrix. The cases 5-1-6 and 6-1-6
    // differ only in the first, so they show that the primaries are not mixed up with the matrix.
    auto const nclc = [](UInt16 primaries, UInt16 transfer, UInt16 matrix) {
        return withProperty(kICMImageDescriptionPropertyID_NCLCColorInfo,
                            NCLCColorInfoImageDescriptionExtension{fourCC("nclc"), primaries, transfer, matrix});
    };
    for (Case const& c : {
             Case{"pasp", withProperty(kICMImageDescriptionPropertyID_PixelAspectRatio,
                                       PixelAspectRatioImageDescriptionExtension{59, 54}),
                  {{"sample_aspect_ratio", "59:54"}}},
             Case{"fiel-2-9", fiel(2, 9), {{"field_order", "tb"}}},
             Case{"fiel-2-14", fiel(2, 14), {{"field_order", "bt"}}},
             Case{"fiel-1-0", fiel(1, 0), {{"field_order", "progressive"}}},
             Case{"nclc-5-1-6", nclc(5, 1, 6),
                  {{"color_primaries", "bt470bg"}, {"color_transfer", "bt709"}, {"color_space", "smpte170m"}}},
             Case{"nclc-6-1-6", nclc(6, 1, 6),
                  {{"color_primaries", "smpte170m"}, {"color_transfer", "bt709"}, {"color_space", "smpte170m"}}},
             Case{"nclc-1-1-1", nclc(1, 1, 1),
                  {{"color_primaries", "bt709"}, {"color_transfer", "bt709"}, {"color_space", "bt709"}}},
         }) {
        SCOPED_TRACE(c.name);
        std::string const path = describedPictureMovie("picture-" + c.name, c.describe);
        auto const probe = ffprobeValues(path, "-show_streams");
        // at() throws when ffprobe reports no such key, so a lost extension fails the test instead
        // of being passed over.
        for (auto const& [key, value] : c.expected)
            EXPECT_EQ(probe.at("streams.stream.0." + key), value) << key;
    }
}

namespace {

struct SoundEssence {
    std::string fixture;
    // ffmpeg's raw format of the fixture, for hashing it.
    std::string rawFormat;
    // Audio frames per second. It also becomes the time scale of the media, so that one frame
    // lasts exactly one unit.
    unsigned rate;
    int channels;
    // Bytes for one sample of all channels together: 3 for mono 24-bit sound, 8 for eight A-law
    // channels of one byte each.
    unsigned bytesPerFrame;
};

// A self-contained movie of one sound track: the essence appended in blocks
// of 40 ms, one sample per audio frame.
std::string soundMovie(std::string const& name, SoundEssence const& sound, SampleDescriptionHandle description)
{
    std::string const path = scratchFolder("sound-" + name) + "/movie.mov";
    // The file has to exist before the data reference to it is made and before samples are
    // appended through that reference.
    createMovieDataFile(path);
    MovieOwner owner;
    // A sound track has no width or height. Its volume is an 8.8 fixed-point number, so 0x0100 is
    // 1.0, full volume.
    Track const track = NewMovieTrack(owner.movie, 0, 0, 0x0100);
    HandleOwner const self = fileDataReference(path);
    Media const media = NewTrackMedia(track, SoundMediaType, static_cast<TimeScale>(sound.rate), self.handle(),
                                      AliasDataHandlerSubType);
    std::vector<unsigned char> const essence = readFileBytes(fixturePath(sound.fixture));
    // 40 ms is a twenty-fifth of a second: 48000 / 25 = 1920 frames of 2 bytes give 3840 bytes,
    // and 8000 / 25 = 320 frames of 8 bytes give 2560. Multiplying by whole frames keeps a block
    // from splitting one.
    std::size_t const block = sound.rate / 25 * sound.bytesPerFrame;
    for (std::size_t at = 0; at < essence.size(); at += block) {
        // The last block may be shorter than the others; without the limit it would read past the
        // end of the essence.
        std::size_t const size = std::min(block, essence.size() - at);
        // Each sample lasts 1 unit, and the number of samples is the block size divided by the
        // frame size, so the fixture must hold whole frames. EXPECT is used because this function
        // returns a value, which ASSERT does not allow.
        EXPECT_EQ(AddMediaSample2(media, essence.data() + at, size, 1, 0, description, size / sound.bytesPerFrame, 0,
                                  nullptr),
                  noErr);
    }
    // The edit can cover the whole media only after the last sample has been added. The movie is
    // then finished, and the comparison with the file comes last, while the owner still holds the
    // model it is compared with.
    insertWhole(track);
    EXPECT_EQ(finishMovieDataFile(owner.movie, path), noErr);
    expectReadBackEqual(owner.movie, path);
    return path;
}

SoundDescriptionOwner fromStreamDescription(AudioStreamBasicDescription const& format,
                                            AudioChannelLayout const* layout = nullptr, ByteCount layoutSize = 0)
{
    // Starts as null because EXPECT records a failure without leaving the function, and the handle
    // is then still passed on.
    SoundDescriptionHandle handle = nullptr;
    EXPECT_EQ(QTSoundDescriptionCreate(&format, layout, layoutSize, nullptr, 0, kQTSoundDescriptionKind_Movie_Version2,
                                       &handle),
              noErr);
    return SoundDescriptionOwner(handle);
}

SoundDescriptionOwner linearPCM(unsigned bytes, UInt32 flags)
{
    // Uncompressed mono: a packet is one frame, so bytes per packet and bytes per frame are equal,
    // and the bits follow from the bytes, 3 giving 24. The byte order comes from the flags alone.
    return fromStreamDescription(
        AudioStreamBasicDescription{48000.0, kAudioFormatLinearPCM, flags, bytes, 1, bytes, 1, bytes * 8, 0});
}

// Eight A-law channels labelled left and right in turn, as the proxy
// conversion describes them.
SoundDescriptionOwner eightChannelALaw()
{
    // The layout ends in an array of variable length, so its size is calculated for eight entries
    // and the struct is laid over raw bytes. The vector fills them with zero, which leaves the
    // layout tag at 0, meaning that the channel descriptions are to be used.
    std::vector<std::uint8_t> storage(AudioChannelLayoutSize(8));
    auto* layout = reinterpret_cast<AudioChannelLayout*>(storage.data());
    layout->mNumberChannelDescriptions = 8;
    for (UInt32 i = 0; i < 8; ++i)
        layout->mChannelDescriptions[i].mChannelLabel = i % 2 == 0 ? kAudioChannelLabel_Left : kAudioChannelLabel_Right;
    // Eight one-byte channels make a frame of 8 bytes, and a packet is one frame. The layout's
    // full size goes along, because sizeof the struct would not cover all eight descriptions.
    return fromStreamDescription(
        AudioStreamBasicDescription{8000.0, kAudioFormatALaw, kAudioFormatFlagsAreAllClear, 8, 1, 8, 8, 8, 0}, layout,
        storage.size());
}

} // namespace

// Each sound description kind as ffprobe reports it, and the sound bytes
// copied out as they went in.
TEST(MovieFixtures, SoundDescriptionsReachFfprobe)
{
    struct Case {
        std::string name;
        SoundEssence essence;
        // Makes a new description for each case when the loop reaches it; the loop body owns it
        // until the case ends.
        std::function<SoundDescriptionOwner()> describe;
        std::string codec;
        std::string bits;
    };
    // Fields in order: fixture, ffmpeg's raw format, rate, channels, bytes per frame. The last
    // must equal channels times bytes per sample, because soundMovie derives its block size and
    // sample count from it.
    SoundEssence const s16be{"qt_s16be.pcm", "s16be", 48000, 1, 2}, s24be{"qt_s24be.pcm", "s24be", 48000, 1, 3},
        s16le{"qt_s16le.pcm", "s16le", 48000, 1, 2}, s24le{"qt_s24le.pcm", "s24le", 48000, 1, 3},
        alaw2{"qt_alaw_2ch.alaw", "alaw", 8000, 2, 2}, alaw8{"qt_alaw_8ch.alaw", "alaw", 8000, 8, 8};
    // Signed integer is 4 and packed is 8, together 12; with big-endian, 2, in place of packed it
    // is 6. These sums are the 12 and 6 in the names of the lpcm cases. Little-endian has no flag
    // of its own: it is the absence of the big-endian one.
    constexpr UInt32 littleEndian = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    constexpr UInt32 bigEndian = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian;
    for (Case const& c : {
             Case{"twos-v1-16", s16be, [] { return soundDescriptionV1(fourCC("twos"), 1, 16, 48000, 2); }, "pcm_s16be",
                  "16"},
             Case{"twos-v1-24", s24be, [] { return soundDescriptionV1(fourCC("twos"), 1, 24, 48000, 3); }, "pcm_s24be",
                  "24"},
             Case{"lpcm-v2-12-16", s16le, [] { return linearPCM(2, littleEndian); }, "pcm_s16le", "16"},
             Case{"lpcm-v2-12-24", s24le, [] { return linearPCM(3, littleEndian); }, "pcm_s24le", "24"},
             Case{"lpcm-v2-6-16", s16be, [] { return linearPCM(2, bigEndian); }, "pcm_s16be", "16"},
             Case{"lpcm-v2-6-24", s24be, [] { return linearPCM(3, bigEndian); }, "pcm_s24be", "24"},
             Case{"alaw-v0-2", alaw2, [] { return soundDescriptionV0(fourCC("alaw"), 2, 8, 8000); }, "pcm_alaw", "8"},
             Case{"alaw-v2-8", alaw8, eightChannelALaw, "pcm_alaw", "8"},
         }) {
        SCOPED_TRACE(c.name);
        // Must stay alive until soundMovie returns, which uses the bare handle for each block it
        // appends.
        SoundDescriptionOwner const description = c.describe();
        std::string const path = soundMovie(c.name, c.essence, description.description());
        auto const probe = ffprobeValues(path, "-show_streams");
        EXPECT_EQ(probe.at("streams.stream.0.codec_name"), c.codec);
        EXPECT_EQ(probe.at("streams.stream.0.channels"), std::to_string(c.essence.channels));
        EXPECT_EQ(probe.at("streams.stream.0.sample_rate"), std::to_string(c.essence.rate));
        EXPECT_EQ(probe.at("streams.stream.0.bits_per_sample"), c.bits);

        // The raw fixtures have no header, so format, rate and channel count must be told to
        // ffmpeg, and they must stand before -i to apply to the input.
        std::string const raw = "-f " + c.essence.rawFormat + " -ar " + std::to_string(c.essence.rate) + " -ac " +
                                std::to_string(c.essence.channels);
        // Copying without decoding makes the hash cover the stored bytes. It is one hash over the
        // whole stream, so it does not matter that the raw reader and the movie reader cut the
        // sound into packets of different sizes.
        auto const sourceHash =
            runCommand("ffmpeg -v error " + raw + " -i '" + fixturePath(c.essence.fixture) + "' -c copy -f md5 -");
        auto const writtenHash = runCommand("ffmpeg -v error -i '" + path + "' -map 0:a -c copy -f md5 -");
        // If both commands failed, two empty results would be equal and the comparison would pass.
        ASSERT_FALSE(sourceHash.lines.empty());
        EXPECT_EQ(writtenHash.lines, sourceHash.lines);
    }
}

// The elementary stream descriptor of MPEG-4 visual pictures: its decoder
// configuration reaches ffprobe as the stream's extradata.
TEST(MovieFixtures, ElementaryStreamDescriptorGivesTheDecoderConfiguration)
{
    // Taken from the essence itself, so the expected bytes do not pass through the writing code
    // under test.
    std::vector<unsigned char> const configuration =
        mpeg4DecoderConfiguration(readFileBytes(fixturePath("qt_mpeg4.m4v")));
    ASSERT_FALSE(configuration.empty());
    std::string const path = mpeg4PictureMovie(scratchFolder("esds"), Mpeg4Configuration::StreamAndDescription);
    auto const probe = ffprobeValues(path, "-show_streams");
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "mpeg4");
    EXPECT_EQ(probe.at("streams.stream.0.extradata_size"), std::to_string(configuration.size()));
    // The hex dump of the extradata: "00000000: 0000 01b0 0100 ...  ....".
    std::string dumped;
    // Dump lines are picked out by their form: eight hex digits, then a colon at index 8. The
    // digits start at index 10, and sixteen bytes take eight groups of four with seven spaces
    // between, 8 * 4 + 7 = 39 characters. Taking no more keeps the printable text at the end of
    // the line out of the result.
    for (std::string const& line :
         runCommand("ffprobe -v error -show_streams -show_data -of default '" + path + "'").lines)
        if (line.size() > 10 && line[8] == ':' && line.find_first_not_of("0123456789abcdef") == 8)
            for (char const c : line.substr(10, 39))
                if (c != ' ')
                    dumped += c;
    std::string expected = hexText(configuration);
    // Reduces the expected text to bare lowercase digits, the form the dump was brought to. The
    // cast to unsigned char is needed because isxdigit is undefined for negative values.
    std::erase_if(expected, [](char c) { return !std::isxdigit(static_cast<unsigned char>(c)); });
    std::transform(expected.begin(), expected.end(), expected.begin(), [](char c) { return std::tolower(c); });
    EXPECT_EQ(dumped, expected);
}

// A timecode track of 29.97 drop frame whose one sample (held in memory
// through a handle reference) is 107892: ffprobe reads 01:00:00;00 and the
// reel name, and the sample's bytes lie in the written file.
TEST(MovieFixtures, TimecodeTrackGivesTimecodeAndReelName)
{
    std::string const path = scratchFolder("timecode") + "/movie.mov";
    createMovieDataFile(path);
    {
        // The scope ends the movie's life before the file is probed, so what follows depends on
        // the file alone.
        MovieOwner owner;
        // The movie and the media both use 2997 units a second, so the duration of 1000 means the
        // same in the sample and in the edit.
        SetMovieTimeScale(owner.movie, 2997);
        Track const track = NewMovieTrack(owner.movie, 0, 0, 0);
        HandleOwner const memory = handleDataReference();
        Media const media =
            NewTrackMedia(track, TimeCodeMediaType, 2997, memory.handle(), HandleDataHandlerSubType);
        // 100 units of 2997 a second make 29.97 frames a second, counted as 30. Drop frame skips
        // two numbers each minute except every tenth: an hour counts 30 * 3600 - 54 * 2 = 107892
        // frames, which is why the sample below reads 01:00:00;00.
        TimeCodeDescriptionOwner const description = timeCodeDescription(tcDropFrame | tc24HourMax, 2997, 100, 30);
        UserData reel = nullptr;
        ASSERT_EQ(NewUserData(&reel), noErr);
        HandleOwner const name = handleWith({'R', 'e', 'e', 'l', ' ', '7'});
        ASSERT_EQ(AddUserDataText(reel, name.handle(), fourCC("name"), 1, 0), noErr);
        // The reel name travels in the sample description, so it must be set before the sample is
        // added with that description.
        ASSERT_EQ(TCSetSourceRef(GetMediaHandler(media), description.get(), reel), noErr);
        DisposeUserData(reel);
        HandleOwner const frame = handleWith({0x00, 0x01, 0xA5, 0x74}); // 107892
        // The sample is one big-endian 32-bit frame number, 0x0001A574. Its 1000 units cover ten
        // frames of 100.
        ASSERT_EQ(AddMediaSample(media, frame.handle(), 0, 4, 1000, description.description(), 1, 0, nullptr), noErr);
        ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, 1000, fixed1), noErr);
        ASSERT_EQ(finishMovieDataFile(owner.movie, path), noErr);
        expectReadBackEqual(owner.movie, path);
    }
    auto const probe = ffprobeValues(path, "-show_streams");
    EXPECT_EQ(probe.at("streams.stream.0.codec_tag_string"), "tmcd");
    // The semicolon before the frames marks drop frame. Without the flag the same count would read
    // as a different time, 108 frames short of the hour.
    EXPECT_EQ(probe.at("streams.stream.0.tags.timecode"), "01:00:00;00");
    EXPECT_EQ(probe.at("streams.stream.0.tags.reel_name"), "Reel 7");

    auto const atoms = walkAtoms(path);
    auto const offsets = firstAtomAt(atoms, "moov/trak/mdia/minf/stbl/stco");
    ASSERT_TRUE(offsets);
    // The chunk offsets follow 4 bytes of version and flags and a 4-byte count, so the first one
    // is at 8. It counts from the start of the file.
    std::uint64_t const sampleAt = beField(offsets->payload, 8, 4);
    std::vector<unsigned char> const bytes = readFileBytes(path);
    // Checked with ASSERT because the next comparison reads four bytes at this position; a wrong
    // offset must end the test before that.
    ASSERT_LE(sampleAt + 4, bytes.size());
    EXPECT_EQ(hexText(bytes.data() + sampleAt, 4), hexText(std::vector<unsigned char>{0x00, 0x01, 0xA5, 0x74}));
    // The in-memory samples went into an 'mdat' of their own, before the
    // movie atom.
    EXPECT_EQ(atomsAt(atoms, "mdat").size(), 2u);
}

// Metadata keys in the order added with their values, and the classic text
// items of the user data.
TEST(MovieFixtures, MetadataAndUserDataReachTheReaders)
{
    std::string const path = scratchFolder("metadata") + "/movie.mov";
    createMovieDataFile(path);
    // A list of pairs, not a map, since the order is compared as well. One value holds a two-byte
    // UTF-8 character, so its length in bytes differs from its length in characters.
    std::vector<std::pair<std::string, std::string>> const items{
        {"com.vorn.quel.mxf.umid", "060A2B340101010501010D4313000000"},
        {"org.smpte.mxf.package.material.packagename", "Mat\xC3\xA9riel"},
        {"com.vorn.quel.mxf.mediaid", "DISC-0001"},
    };
    {
        MovieOwner owner;
        PictureTrack const pictures = dvTrack();
        Track const track = newVideoTrack(owner.movie, pictures);
        HandleOwner const self = fileDataReference(path);
        Media const media = NewTrackMedia(track, VideoMediaType, pictureScale, self.handle(), AliasDataHandlerSubType);
        ImageDescriptionOwner const description = imageDescription(pictures.codec, 720, 576);
        appendPictures(media, pictures, readFileBytes(fixturePath("qt_dv_625.dv")), description);
        insertWhole(track);

        QTMetaDataRef metaData = nullptr;
        ASSERT_EQ(QTCopyMovieMetaData(owner.movie, &metaData), noErr);
        // Keys and values are passed with their lengths in bytes and without a terminator. The
        // loop order is the order expected back from ffprobe.
        for (auto const& [key, value] : items)
            ASSERT_EQ(QTMetaDataAddItem(metaData, kQTMetaDataStorageFormatQuickTime, kQTMetaDataKeyFormatQuickTime,
                                        reinterpret_cast<UInt8 const*>(key.data()), key.size(),
                                        reinterpret_cast<UInt8 const*>(value.data()), value.size(),
                                        kQTMetaDataTypeUTF8, nullptr),
                      noErr);
        QTMetaDataRelease(metaData);
        // This user data belongs to the movie, unlike the reel name's in the timecode test, which
        // was made with NewUserData. It is therefore not disposed of here.
        UserData const userData = GetMovieUserData(owner.movie);
        HandleOwner const title = handleWith({'C', 'l', 'i', 'p', ' ', 'O', 'n', 'e', 0});
        ASSERT_EQ(AddUserDataText(userData, title.handle(), fourCC("\xA9nam"), 1, 0), noErr);
        HandleOwner const format = handleWith({'D', 'V', 0});
        // The literal is split because f is a hex digit: written as one, the escape would run on
        // and take it in. The title's key needs no split, since n is not a hex digit.
        ASSERT_EQ(AddUserDataText(userData, format.handle(), fourCC("\xA9" "fmt"), 1, 0), noErr);
        HandleOwner const mode = handleWith({'p', 'r', 'o', 'd'});
        // Added as raw bytes, not through the text call used for the title and format, so no
        // language goes with it.
        ASSERT_EQ(AddUserData(userData, mode.handle(), fourCC("apmd")), noErr);
        ASSERT_EQ(finishMovieDataFile(owner.movie, path), noErr);
        expectReadBackEqual(owner.movie, path);
    }
    std::vector<std::pair<std::string, std::string>> tags;
    // Each tag comes as "TAG:key=value". The four characters of the prefix are cut off and the
    // line is split at the first equals sign, so a value may contain further ones.
    for (std::string const& line :
         runCommand("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + path + "'").lines)
        if (line.starts_with("TAG:"))
            if (std::size_t const equals = line.find('='); equals != std::string::npos)
                tags.emplace_back(line.substr(4, equals - 4), line.substr(equals + 1));
    std::vector<std::pair<std::string, std::string>> keyed;
    // Keeps only names with a dot, which all the added keys have. Other tags that ffprobe lists,
    // such as the file's brand, would otherwise spoil the comparison of the whole list.
    for (auto const& tag : tags)
        if (tag.first.find('.') != std::string::npos)
            keyed.push_back(tag);
    EXPECT_EQ(keyed, items);

    std::string const general = runCommand("mediainfo '" + path + "'").text;
    EXPECT_NE(general.find("Clip One"), std::string::npos) << general;
}

// Samples referenced past 4 GiB in a sparse file: 64-bit chunk offsets,
// and ffprobe finds each packet where the reference put it.
TEST(MovieFixtures, ReferencesPastFourGigabytesUseWideChunkOffsets)
{
    std::string const path = scratchFolder("wide") + "/movie.mov";
    createMovieDataFile(path);
    std::vector<unsigned char> const essence = readFileBytes(fixturePath("qt_dv_625.dv"));
    // 4294967296 + 4096 = 4294971392, which no longer fits an unsigned 32-bit offset. Every
    // picture lies at or after this point, so no chunk could use the narrow table.
    std::uint64_t const start = (std::uint64_t{1} << 32) + 4096;
    {
        int const file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        // Writing past the end leaves a hole that takes up little or no disk space, so the file is
        // over 4 GiB long without storing that much. A short write fails the test.
        ASSERT_EQ(::pwrite(file, essence.data(), essence.size(), static_cast<off_t>(start)),
                  static_cast<ssize_t>(essence.size()));
        ::close(file);
    }
    PictureTrack const pictures = dvTrack();
    {
        MovieOwner owner;
        Track const track = newVideoTrack(owner.movie, pictures);
        HandleOwner const self = fileDataReference(path);
        Media const media = NewTrackMedia(track, VideoMediaType, pictureScale, self.handle(), AliasDataHandlerSubType);
        ImageDescriptionOwner const description = imageDescription(pictures.codec, 720, 576);
        // Nothing is copied here: each sample only names a place in the file. The frame's offset
        // counts from the start of the essence, so the start is added, and the sum needs a 64-bit
        // long.
        for (EssenceFrame const& frame : pictures.frames)
            ASSERT_EQ(AddMediaSampleReference(media, static_cast<long>(start + frame.offset), frame.size,
                                              pictureDuration, description.description(), 1, 0, nullptr),
                      noErr);
        insertWhole(track);
        ASSERT_EQ(finishMovieDataFile(owner.movie, path), noErr);
        expectReadBackEqual(owner.movie, path);
    }
    auto const atoms = walkAtoms(path);
    // Both are checked because a track has one table or the other: wide offsets must replace the
    // narrow ones, not stand next to them.
    EXPECT_TRUE(firstAtomAt(atoms, "moov/trak/mdia/minf/stbl/co64"));
    EXPECT_FALSE(firstAtomAt(atoms, "moov/trak/mdia/minf/stbl/stco"));
    std::vector<std::string> positions;
    for (std::string const& line :
         runCommand("ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + path + "'").lines)
        positions.push_back(line);
    std::vector<std::string> expected;
    // The same sums that were given as references, as text and in decode order, the order in which
    // ffprobe lists the packets.
    for (EssenceFrame const& frame : pictures.frames)
        expected.push_back(std::to_string(start + frame.offset));
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(sizesAndHashes(framemd5Packets(path)), sizesAndHashes(framemd5Packets(fixturePath("qt_dv_625.dv"))));
    fs::remove(path);
}

// Ten minutes of sound inserted in the 1602/1601-sample pieces of 29.97
// pictures, after a one-second gap: one edit of the exact total behind an
// empty edit.
TEST(MovieFixtures, LongSoundInsertsDoNotDrift)
{
    std::string const path = scratchFolder("long-sound") + "/movie.mov";
    createMovieDataFile(path);
    std::vector<unsigned char> const essence = readFileBytes(fixturePath("qt_s16be.pcm"));
    std::int64_t total = 0;
    {
        int const file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // Only the longest piece is stored, 1602 frames of 2 bytes. Every reference below points
        // to the same bytes, so ten minutes of sound need a file of a few kilobytes.
        ASSERT_EQ(::write(file, essence.data(), 1602 * 2), 1602 * 2);
        ::close(file);
        MovieOwner owner;
        SetMovieTimeScale(owner.movie, 2997);
        Track const track = NewMovieTrack(owner.movie, 0, 0, 0x0100);
        HandleOwner const self = fileDataReference(path);
        Media const media = NewTrackMedia(track, SoundMediaType, 48000, self.handle(), AliasDataHandlerSubType);
        SoundDescriptionOwner const description = soundDescriptionV1(fourCC("twos"), 1, 16, 48000, 2);
        // Five pictures at 30000/1001 a second last 48000 * 5 * 1001 / 30000 = 8008 sound frames,
        // and 1602 * 3 + 1601 * 2 is 8008. No single whole number would fit each picture.
        constexpr int pattern[5] = {1602, 1601, 1602, 1601, 1602};
        // 18000000 / 1001 is cut down to 17982 whole pictures. The multiplications come first, so
        // nothing is lost before the one division.
        int const frames = 10 * 60 * 30000 / 1001;
        for (int i = 0; i < frames; ++i) {
            int const count = pattern[i % 5];
            TimeValue sampleTime = 0;
            ASSERT_EQ(AddMediaSampleReference(media, 4080, static_cast<unsigned long>(count) * 2, 1,
                                              description.description(), count, 0, &sampleTime),
                      noErr);
            // The first piece starts at 2997, one second in the movie's scale; -1 then means the
            // end of the track. The start in the media comes from sampleTime, and the length is
            // given in media units, so the exact count is passed in each time.
            ASSERT_EQ(InsertMediaIntoTrack(track, i == 0 ? 2997 : -1, sampleTime, count, fixed1), noErr);
            // The sum is 28799971 frames, or 1798198 movie units when rounded once. Rounding each
            // piece by itself would make 100 units of every one, 1798200 in all, and the track
            // would be two units too long.
            total += count;
        }
        // One edit for the gap, one for all the sound.
        EXPECT_EQ(GetTrackDuration(track), 2997 + (total * 2997 + 24000) / 48000);
        ASSERT_EQ(finishMovieDataFile(owner.movie, path), noErr);
        expectReadBackEqual(owner.movie, path);
    }
    auto const elst = firstAtomAt(walkAtoms(path), "moov/trak/edts/elst");
    ASSERT_TRUE(elst);
    // The edit count is at 4 and the first edit starts at 8: its duration, then its media time at
    // 12. A media time of -1 marks an empty edit, so the field is read back as a signed number.
    EXPECT_EQ(beField(elst->payload, 4, 4), 2u);
    EXPECT_EQ(static_cast<std::int32_t>(beField(elst->payload, 12, 4)), -1);

    auto const probe = ffprobeValues(path, "-show_streams");
    EXPECT_EQ(probe.at("streams.stream.0.start_time"), "1.000000");
    // Counted in the media's scale of 48000, where no rounding takes place, so it must equal the
    // sum exactly.
    EXPECT_EQ(probe.at("streams.stream.0.duration_ts"), std::to_string(total));
}

namespace {

// What movies are written from: the DV pictures in a movie file of their
// own, and a second of 16-bit sound held in memory (a handle reference),
// so that a copy takes samples from a file and from memory.
struct WrittenMovieSource {
    // Declared first and so destroyed last, after the movie that was opened from a file inside it.
    TemporaryFolder folder;
    PictureTrack pictures = dvTrack();
    std::string moviePath;
    std::shared_ptr<QTMovie> movie;
    HandleOwner memory = handleDataReference();
    std::vector<unsigned char> sound = readFileBytes(fixturePath("qt_s16be.pcm"));

    WrittenMovieSource()
    {
        // Source and exports lie in separate folders, so that a listing of "out" shows only what a
        // write left there.
        fs::create_directories(folder.path() + "/source");
        fs::create_directories(folder.path() + "/out");
        moviePath = selfContainedPictureMovie(folder.path() + "/source", pictures,
                                              readFileBytes(fixturePath("qt_dv_625.dv")));
        Foundation::Error error;
        movie = QTMovie::movieWithFile(moviePath, &error);
        EXPECT_TRUE(movie) << error.code;
        // A constructor cannot use ASSERT, so a failed open is recorded and the movie stays null.
        // Tests must check it before they use this source.
        if (!movie)
            return;
        // The track is added after the picture movie was written and opened again. The source file
        // therefore knows nothing of the sound, and a write has to fetch it from memory.
        Track const track = NewMovieTrack(movie->quickTimeMovie(), 0, 0, 0x0100);
        Media const media = NewTrackMedia(track, SoundMediaType, 48000, memory.handle(), HandleDataHandlerSubType);
        SoundDescriptionOwner const description = soundDescriptionV1(fourCC("twos"), 1, 16, 48000, 2);
        // At most one second: 48000 frames of 2 bytes, 96000 bytes. The minimum keeps resize from
        // lengthening a shorter fixture with silence.
        sound.resize(std::min<std::size_t>(sound.size(), 48000 * 2));
        EXPECT_EQ(AddMediaSample2(media, sound.data(), sound.size(), 1, 0, description.description(), sound.size() / 2,
                                  0, nullptr),
                  noErr);
        EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    }
    std::string target() const { return folder.path() + "/out/export.mov"; }
    // What the output folder holds.
    std::vector<std::string> outputNames() const
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(folder.path() + "/out"))
            names.push_back(entry.path().filename().string());
        // Directory entries come in no fixed order, so they are sorted to be comparable with a
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The input options are placed before -i, where they apply to the movie. A failed read yields an
// empty string, as error text is discarded, and that never equals a real hash.
std::string writtenSoundHash(std::string const& path, std::string const& inputOptions = "")
{
    auto const hash =
        runCommand("ffmpeg -v error " + inputOptions + " -i '" + path + "' -map 0:a -c copy -f md5 - 2>/dev/null");
    return hash.lines.empty() ? std::string() : hash.lines.front();
}

} // namespace

// Written movies: flattened, a file that plays alone with every picture and
// the sound; otherwise a movie that plays the source's pictures through its
// reference and carries the sound that was only in memory. Either replaces
// a file at the path whole, and the progress hears the phases in order.
TEST(MovieFixtures, WrittenMoviesAreSelfContainedOrReferToTheSource)
{
    struct Case {
        std::string name;
        bool flatten;
        bool targetExists;
    };
    // The one-second limit matches the cut made in WrittenMovieSource. at(0) throws if ffmpeg
    // printed nothing, so an empty expected hash cannot slip through.
    std::string const soundHash =
        runCommand("ffmpeg -v error -f s16be -ar 48000 -ac 1 -t 1 -i '" + fixturePath("qt_s16be.pcm") +
                   "' -c copy -f md5 -")
            .lines.at(0);
    for (Case const& c : {Case{"flattened over a file", true, true}, Case{"referring, new file", false, false}}) {
        SCOPED_TRACE(c.name);
        // New for each case, because the case deletes the source movie at its end.
        WrittenMovieSource source;
        ASSERT_TRUE(source.movie);
        if (c.targetExists)
            std::ofstream(source.target()) << "an older export";
        Foundation::Dictionary attributes;
        attributes[QTMovieFlatten] = Foundation::Value(c.flatten);
        std::vector<QTMovieOperationPhase> phases;
        std::vector<double> fractions;
        Foundation::Error error;
        ASSERT_TRUE(source.movie->writeToFile(
            source.target(), attributes,
            [&](QTMovieOperationPhase phase, double fraction, Foundation::Dictionary&) {
                // Phases and fractions are recorded side by side and judged after the write.
                // Returning true lets the write go on; the next test returns false to stop it.
                phases.push_back(phase);
                fractions.push_back(fraction);
                return true;
            },
            &error))
            << error.code;
        // Begin, at least one update and end. ASSERT is needed because the lines below take the
        // first and last elements and the range between them.
        ASSERT_GE(phases.size(), 3u);
        EXPECT_EQ(phases.front(), QTMovieOperationBeginPhase);
        EXPECT_EQ(phases.back(), QTMovieOperationEndPhase);
        EXPECT_TRUE(std::all_of(phases.begin() + 1, phases.end() - 1,
                                [](auto phase) { return phase == QTMovieOperationUpdatePercentPhase; }));
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        EXPECT_EQ(fractions.back(), 1.0);
        // The export is alone in its folder, so no working file was left beside it.
        EXPECT_EQ(source.outputNames(), std::vector<std::string>{"export.mov"});

        // Our reader finds both tracks and the durations.
        std::shared_ptr<QTMovie> const written = QTMovie::movieWithFile(source.target(), &error);
        ASSERT_TRUE(written) << error.code;
        EXPECT_EQ(written->tracks().size(), 2u);
        EXPECT_EQ(written->duration(), source.movie->duration());
        EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(written->quickTimeMovie(), 1))),
                  static_cast<long>(source.pictures.frames.size()));

        std::vector<std::string> const pictures = sizesAndHashes(framemd5Packets(fixturePath("qt_dv_625.dv")));
        // Only the referring movie needs external references. The flattened one is read without
        // the option, which shows that it depends on no other file.
        std::string const drefs = c.flatten ? "" : "-enable_drefs 1";
        auto const probe = ffprobeValues(source.target(), drefs + " -show_streams");
        EXPECT_EQ(probe.at("streams.stream.0.codec_tag_string"), "dvcp");
        // Each picture lasts 100 units of its media, so the duration is the frame count times 100.
        EXPECT_EQ(probe.at("streams.stream.0.duration_ts"), std::to_string(source.pictures.frames.size() * 100));
        EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "pcm_s16be");
        EXPECT_EQ(probe.at("streams.stream.1.duration_ts"), std::to_string(source.sound.size() / 2));
        EXPECT_EQ(sizesAndHashes(framemd5Packets(source.target(), drefs, "0:v")), pictures);
        EXPECT_EQ(writtenSoundHash(source.target(), drefs), soundHash);
        // The sound was in memory: both files hold it. Only the flattened
        // one plays its pictures once the source has gone.
        fs::remove(source.moviePath);
        // The sound must hash the same with the source gone, for the referring movie too, because
        // the write put those samples into the new file.
        EXPECT_EQ(writtenSoundHash(source.target(), drefs), soundHash);
        if (c.flatten) {
            EXPECT_EQ(sizesAndHashes(framemd5Packets(source.target(), drefs, "0:v")), pictures);
        } else {
            // framemd5 starts each packet line with its stream index, here "0,", while its header
            // lines start with '#'. No such line means that no picture could be read. The exit
            // status is not looked at.
            auto const left = runCommand("ffmpeg -v error " + drefs + " -i '" + source.target() +
                                             "' -map 0:v -c copy -f framemd5 - 2>/dev/null");
            EXPECT_TRUE(std::none_of(left.lines.begin(), left.lines.end(),
                                     [](std::string const& line) { return line.rfind("0,", 0) == 0; }));
        }
    }
}

// A write that is stopped, or cut short by the file size limit (in a child
// process, which alone has the limit), leaves the file at the path byte for
// byte and nothing beside it.
TEST(MovieFixtures, AStoppedOrCutWriteLeavesTheTargetAsItWas)
{
    enum class Cut { ByProgress, BySizeLimit };
    for (Cut const cut : {Cut::ByProgress, Cut::BySizeLimit}) {
        SCOPED_TRACE(cut == Cut::ByProgress ? "stopped" : "cut");
        WrittenMovieSource source;
        ASSERT_TRUE(source.movie);
        std::ofstream(source.target()) << "an older export";
        // Lies outside "out", so the copy does not appear in the listing checked at the end.
        std::string const kept = source.folder.path() + "/kept";
        fs::copy_file(source.target(), kept);
        Foundation::Dictionary attributes{{QTMovieFlatten, Foundation::Value(true)}};
        bool endHeard = false;
        // Goes on at the begin phase and stops at the first percentage. The flag is only ever set,
        // not cleared, and shows that the end phase is also announced after a stop.
        auto const stopAtFirstFraction = [&endHeard](QTMovieOperationPhase phase, double, Foundation::Dictionary&) {
            endHeard = endHeard || phase == QTMovieOperationEndPhase;
            return phase != QTMovieOperationUpdatePercentPhase;
        };
        if (cut == Cut::ByProgress) {
            Foundation::Error error;
            EXPECT_FALSE(source.movie->writeToFile(source.target(), attributes, stopAtFirstFraction, &error));
            EXPECT_EQ(error.code, userCanceledErr);
            EXPECT_TRUE(endHeard);
        } else {
            // The limit is 65536 bytes, less than a single 625-line DV picture of 144000 bytes, so
            // a flattened write cannot finish. A flag set in the child would not reach this
            // process, so the outcome comes back as a number: 0 for a failure with ioErr, 1 if the
            // write succeeded, 2 for another error.
            EXPECT_EQ(runWithFileSizeLimit(64 * 1024,
                                           [&] {
                                               Foundation::Error error;
                                               bool const written =
                                                   source.movie->writeToFile(source.target(), attributes, {}, &error);
                                               return written ? 1 : error.code == ioErr ? 0 : 2;
                                           }),
                      0);
        }
        // cmp ends with status 0 only if both files have the same length and bytes.
        EXPECT_EQ(runCommand("cmp '" + kept + "' '" + source.target() + "'").status, 0);
        EXPECT_EQ(source.outputNames(), std::vector<std::string>{"export.mov"});
    }
}
