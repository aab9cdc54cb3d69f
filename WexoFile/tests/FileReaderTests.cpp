// The card clip reader over clips made by ffmpeg and our box writer, held
// against what ffprobe, ffmpeg and mediainfo read of the same files.
#include "WexoFile/TestSupport/CardClip.h"
#include "WexoFile/tests/CardFixtures.h"
#include "WexoFile/WexoFileClip.h"

#include "TestSupport/AtomWalker.h"
#include "TestSupport/Command.h"
#include "TestSupport/Contract.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <filesystem>
#include <set>

using namespace nsWexoFile;
using nsFrameParameters::FrameParameters;
using nsWexoException::WexoException;

namespace {

// Widens character by character without decoding, so it is right for ASCII paths only.
std::wstring wide(std::string const& text)
{
    return std::wstring(text.begin(), text.end());
}

// Open() has to come first, because the frame table is built from the boxes it reads. The clip is
// handed over by pointer since it can be neither copied nor moved.
std::unique_ptr<WexoFileClip> openClip(std::string const& path)
{
    auto clip = std::make_unique<WexoFileClip>(wide(path), L"");
    clip->Open();
    clip->InitialiseEssence();
    return clip;
}

// Reads the file directly, not through the clip reader, so the two can be compared. If the file
// ends early, the rest of the result stays zero.
std::vector<unsigned char> fileBytes(std::string const& path, std::uint64_t offset, std::uint64_t size)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<unsigned char> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
}

// Every frame's essence: the pictures in decode order, and per track the
// channels interleaved again as 16-bit little-endian samples.
struct ReadEssence {
    std::vector<std::vector<unsigned char>> pictures;
    std::vector<std::vector<unsigned char>> sound;
};

// Puts the channels of a track back together so that the result can be compared with interleaved
// sound. The same buffers serve for every frame, so their contents are copied out before the next
// read.
ReadEssence readAll(WexoFileClip& clip)
{
    ReadEssence essence;
    auto const& tracks = clip.AudioDescriptors();
    essence.sound.resize(tracks.size());
    auto video = std::make_shared<WexoFileBuffer>();
    std::vector<std::shared_ptr<WexoFileBuffer>> audio;
    // GetFrameData() wants a buffer for every channel of every track and refuses fewer.
    for (unsigned c = 0; c < clip.NumberOfChannels(); ++c)
        audio.push_back(std::make_shared<WexoFileBuffer>());
    for (unsigned n = 0; n < clip.NumberOfFrames(); ++n) {
        clip.GetFrameData(n, PaldEssenceFormat::MPEGHD, video, audio);
        essence.pictures.push_back(video->buffer);
        std::size_t channel = 0;
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            // `channel` is the index of the track's first buffer, the sum of the channels of the
            // tracks before it. With a stereo and then a mono track, the mono sound is in buffer
            // 2.
            auto const& left = audio[channel]->buffer;
            // A mono track has no second buffer, and past the last track the index would be out of
            // range. `right` then stands for `left` and is not read.
            auto const& right = tracks[k].channels == 2 ? audio[channel + 1]->buffer : left;
            // Goes by whole samples of two bytes. A stereo track comes out as two bytes of left,
            // two of right, and so on.
            for (std::size_t s = 0; s + 1 < left.size(); s += 2) {
                essence.sound[k].insert(essence.sound[k].end(), {left[s], left[s + 1]});
                if (tracks[k].channels == 2)
                    essence.sound[k].insert(essence.sound[k].end(), {right[s], right[s + 1]});
            }
            channel += tracks[k].channels;
        }
    }
    return essence;
}

} // namespace

class CardAgainstFfmpeg : public testing::TestWithParam<std::size_t> {};

// Builds a fixture's clip and holds the reader against three other sources: ffprobe and mediainfo
// for structure, ffmpeg for decoded sound, and the positions noted while the clip was made. It
// goes from the frame count to the frame table and then the essence, since the later loops run
// over the earlier counts.
TEST_P(CardAgainstFfmpeg, FramesAndSoundAgree)
{
    auto const& fixture = cardFixtures()[GetParam()];
    SCOPED_TRACE(fixture.name);
    TemporaryFolder folder;
    CardClip const made = makeCardClip(specOf(fixture), folder.path() + "/clip.mp4");
    auto const clip = openClip(made.path);
    std::string const quoted = "'" + made.path + "'";

    // Frame count and duration.
    auto const stream = ffprobeValues(made.path, "-count_packets -select_streams v:0 -show_entries "
                                                 "stream=nb_read_packets,duration,codec_name");
    // Must hold before going on, because the loops below look up one packet for every frame.
    ASSERT_EQ(std::to_string(clip->NumberOfFrames()), stream.at("streams.stream.0.nb_read_packets"));
    EXPECT_EQ(stream.at("streams.stream.0.codec_name"), "mpeg2video");
    // Frames times sample duration over time scale gives seconds: 30 frames of 1001 at 30000 are
    // 1.001 s. The tolerance allows for the rounding of the printed value.
    double const duration = static_cast<double>(clip->DurationInFrames()) * clip->SampleDuration() /
                            clip->TimeScale();
    EXPECT_NEAR(duration, std::stod(stream.at("streams.stream.0.duration")), 1e-5);
    EXPECT_EQ(clip->OriginInFrames(), made.shift);

    // The frame table: positions, sizes and key flags of the packets,
    // coding types of the decoded pictures.
    auto const packets = ffprobeValues(made.path, "-select_streams v:0 -show_entries packet=pos,size,flags");
    auto const pictures = ffprobeValues(made.path, "-select_streams v:0 -show_entries frame=pkt_pos,pict_type");
    // Keyed by file position, because decoded pictures are listed in display order while the frame
    // table is in decode order. With B pictures the two differ, so an index cannot pair them.
    std::map<std::string, std::string> typeAt;
    for (std::size_t f = 0; pictures.contains("frames.frame." + std::to_string(f) + ".pkt_pos"); ++f) {
        std::string const key = "frames.frame." + std::to_string(f);
        typeAt[pictures.at(key + ".pkt_pos")] = pictures.at(key + ".pict_type");
    }
    // Two pictures reported at one position would fall together in the map and leave it smaller
    // than the clip.
    EXPECT_EQ(typeAt.size(), clip->NumberOfFrames());
    for (unsigned n = 0; n < clip->NumberOfFrames(); ++n) {
        SCOPED_TRACE(n);
        FrameParameters p;
        clip->GetFrameParameters(n, PaldEssenceFormat::MPEGHD, p);
        std::string const key = "packets.packet." + std::to_string(n);
        EXPECT_EQ(std::to_string(p.videoOffset), packets.at(key + ".pos"));
        EXPECT_EQ(std::to_string(p.videoSize), packets.at(key + ".size"));
        EXPECT_EQ(p.pictureType == 1, packets.at(key + ".flags").starts_with("K"));
        // The brackets give an empty string for a position the map lacks, so the comparison below
        // fails with a message and nothing throws.
        std::string const type = typeAt[std::to_string(p.videoOffset)];
        // The string serves as a table from type number to letter: 1 is I, 2 is B, 3 is P. A type
        // of 0 shows as a question mark, which matches no picture.
        EXPECT_EQ(std::string(1, "?IBP"[p.pictureType]), type);
        std::uint32_t const flags = p.pictureType == 1 ? (n == 0 ? 0x40000000u : 0x40010001u)
                                    : p.pictureType == 3 ? 0x40000001u
                                                          : 0x08000001u;
        EXPECT_EQ(p.flags, flags);
        ASSERT_EQ(p.audio.size(), made.spec.sound.size());
    }

    // Sound chunks where ffmpeg's sound packets begin.
    for (std::size_t k = 0; k < made.spec.sound.size(); ++k) {
        // ffprobe counts sound streams from 0 in file order, as AudioChunkOffsets() does, so `k`
        // names the same track in both.
        auto const sound = ffprobeValues(made.path, "-select_streams a:" + std::to_string(k) +
                                                        " -show_entries packet=pos");
        std::set<std::string> positions;
        for (auto const& [key, value] : sound)
            positions.insert(value);
        EXPECT_EQ(clip->AudioChunkOffsets(k), made.soundChunkOffsets[k]);
        // The check goes one way only. A packet may also begin inside a chunk, so there can be
        // positions that are no chunk's offset, but a chunk must begin with a packet.
        for (std::uint64_t offset : clip->AudioChunkOffsets(k))
            EXPECT_TRUE(positions.contains(std::to_string(offset))) << offset;
    }

    // The essence of every frame: the pictures as stored, the sound as
    // ffmpeg decodes it.
    ReadEssence const essence = readAll(*clip);
    // Stops at the first picture that differs, since a wrong offset would likely spoil those after
    // it too.
    for (unsigned n = 0; n < clip->NumberOfFrames(); ++n)
        ASSERT_EQ(essence.pictures[n], fileBytes(made.path, made.pictures[n].offset, made.pictures[n].size)) << n;
    for (std::size_t k = 0; k < made.spec.sound.size(); ++k) {
        // ffmpeg decodes the real sound of such a track while the reader gives silence, so the two
        // cannot be compared.
        if (made.spec.sound[k].sampleRate != 48000) {
            // Silence, as long as 48 kHz sound of the clip's frames.
            std::size_t const bytes = get48kHzSampleOffset(clip->EditRate(), made.spec.frames) *
                                      made.spec.sound[k].channels * 2;
            // For 30 frames at 30000/1001 the cadence gives 48048 samples, so a stereo track
            // yields 48048 x 2 x 2 = 192192 zero bytes.
            EXPECT_TRUE(essence.sound[k] == std::vector<unsigned char>(bytes, 0)) << "track " << k;
            continue;
        }
        // Raw signed 16-bit little-endian output has no header and interleaves the channels, the
        // layout readAll() builds, so the bytes compare directly.
        std::string const decoded = runCommand("ffmpeg -v error -i " + quoted + " -map 0:a:" + std::to_string(k) +
                                               " -f s16le -")
                                        .text;
        EXPECT_TRUE(essence.sound[k] == std::vector<unsigned char>(decoded.begin(), decoded.end()))
            << "track " << k << ": " << essence.sound[k].size() << " bytes read, " << decoded.size()
            << " decoded";
    }

    // mediainfo sees MPEG video of the clip's scan type.
    auto const info =
        runCommand("mediainfo --Inform='Video;%Format%/%ScanType%' " + quoted).lines;
    // Without a line of output front() would be undefined, so the test ends here.
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.front(), std::string("MPEG Video/") + (made.spec.interlaced ? "Interlaced" : "Progressive"));
}

// The range leaves out its upper end, so the indices run from 0 to the last row, and a new fixture
// is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Fixtures, CardAgainstFfmpeg, testing::Range<std::size_t>(0, cardFixtures().size()));

TEST(CardFileReader, RatesCadenceAndGroupLengths)
{
    struct EditRateRow {
        unsigned timeScale, duration;
        MXFRational rate;
    };
    // 25000/1000 and 50000/1000 come back reduced to 25/1 and 50/1. Other values keep their two
    // numbers, even the last row's 2997/100, which is none of the known rates.
    for (auto const& row : std::vector<EditRateRow>{{25000, 1000, {25, 1}},
                                                   {25, 1, {25, 1}},
                                                   {50000, 1000, {50, 1}},
                                                   {30000, 1001, {30000, 1001}},
                                                   {60000, 1001, {60000, 1001}},
                                                   {2997, 100, {2997, 100}}}) {
        MXFRational const rate = CalcEditRate(row.timeScale, row.duration);
        EXPECT_EQ(rate.numerator, row.rate.numerator) << row.timeScale;
        EXPECT_EQ(rate.denominator, row.rate.denominator) << row.timeScale;
    }
    struct FrameRateRow {
        MXFRational rate;
        int progressive, interlaced;
    };
    // {50, 2} must count as 25/1, so rates are compared by value and not number by number. {0, 0}
    // must give 0 like any other unknown rate.
    for (auto const& row : std::vector<FrameRateRow>{{{24000, 1001}, 1, 1},
                                                    {{25, 1}, 2, 3},
                                                    {{50, 2}, 2, 3},
                                                    {{30000, 1001}, 4, 5},
                                                    {{50, 1}, 6, 6},
                                                    {{60000, 1001}, 7, 7},
                                                    {{2997, 100}, 0, 0},
                                                    {{0, 0}, 0, 0}}) {
        EXPECT_EQ(nsWexoFile::FrameRate(row.rate, true), row.progressive) << row.rate.numerator;
        EXPECT_EQ(nsWexoFile::FrameRate(row.rate, false), row.interlaced) << row.rate.numerator;
    }

    // 48 kHz samples in frame n and before it.
    struct CadenceRow {
        MXFRational rate;
        unsigned frame, count;
        std::uint64_t first;
    };
    // At 30000/1001 five frames hold 8008 samples, as 1602, 1601, 1602, 1601, 1602. Frame 16 is
    // the second of the fourth group: it starts at 3 x 8008 + 1602 = 25626 and has 1601. At
    // 60000/1001 a group is 4004 samples, so frame 5 starts there.
    std::vector<CadenceRow> const cadence{
        {er30000_1001, 0, 1602, 0},     {er30000_1001, 1, 1601, 1602},  {er30000_1001, 2, 1602, 3203},
        {er30000_1001, 3, 1601, 4805},  {er30000_1001, 4, 1602, 6406},  {er30000_1001, 5, 1602, 8008},
        {er30000_1001, 16, 1601, 25626}, {er60000_1001, 7, 801, 5605},  {er60000_1001, 5, 800, 4004},
        {er24000_1001, 3, 2002, 6006},  {er25_1, 4, 1920, 7680},        {er50_1, 3, 960, 2880},
    };
    for (auto const& row : cadence) {
        EXPECT_EQ(get48kHzSampleCount(row.rate, row.frame), row.count) << row.rate.numerator << " " << row.frame;
        EXPECT_EQ(get48kHzSampleOffset(row.rate, row.frame), row.first) << row.rate.numerator << " " << row.frame;
    }
    // One channel of 1601 samples: two bytes each make 3202, three bytes each 4803.
    EXPECT_EQ(getAES3SoundSize(er30000_1001, 16, 1), 3202u);
    EXPECT_EQ(getAES3SoundSize(er30000_1001, 24, 1), 4803u);
    EXPECT_CONTRACT(get48kHzSampleCount({2997, 100}, 0), "valid frame rate");
    EXPECT_CONTRACT(get48kHzSampleOffset({0, 0}, 0), "valid frame rate");

    struct GroupRow {
        char const* name;
        std::function<void(CardClipSpec&)> change;
        int maxGOP;
    };
    // The last column is the longest GOP. It depends on picture size, rate and scan, and 0 marks a
    // format for which MaxGOP() must fail its contract.
    std::vector<GroupRow> const groups{
        {"1920 x 1080 29.97i", {}, 18},
        {"1440 x 1080 25i",
         [](CardClipSpec& s) {
             s.width = 1440;
             s.rateNumerator = 25;
             s.rateDenominator = 1;
             s.megabitsPerSecond = 25;
             s.formatFps = L"50i";
         },
         15},
        {"1280 x 720 59.94p",
         [](CardClipSpec& s) {
             s.width = 1280;
             s.height = 720;
             s.rateNumerator = 60000;
             s.interlaced = false;
             s.formatFps = L"59.94p";
         },
         36},
        {"1440 x 1080 29.97p",
         [](CardClipSpec& s) {
             s.width = 1440;
             s.interlaced = false;
             s.formatFps = L"29.97p";
         },
         0},
    };
    for (auto const& row : groups) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        CardClipSpec spec;
        spec.frames = 15;
        if (row.change)
            row.change(spec);
        CardClip const made = makeCardClip(spec, folder.path() + "/clip.mp4");
        WexoFileClip clip(wide(made.path), L"");
        // Open() alone is enough, because the longest GOP comes from the format and not from the
        // frame table.
        clip.Open();
        if (row.maxGOP != 0)
            EXPECT_EQ(clip.MaxGOP(), row.maxGOP);
        else
            EXPECT_CONTRACT(clip.MaxGOP(), "supported video resolution for GOP");
    }
}

// Checks offsets against the cadence in numbers, where a chunk holds several frames and where the
// chunk length changes within the clip.
TEST(CardFileReader, SoundLiesByTheCadenceWithinItsChunk)
{
    TemporaryFolder folder;
    CardClipSpec runs;
    runs.frames = 69;
    runs.chunkRuns = {{1, 15}, {4, 12}};
    CardClip const made = makeCardClip(runs, folder.path() + "/runs.mp4");
    auto const clip = openClip(made.path);
    FrameParameters p;
    // Frame 16: chunk 1, the chunk's second frame.
    clip->GetFrameParameters(16, PaldEssenceFormat::MPEGHD, p);
    // Chunk 1 here counts from 0 and begins with frame 15. That frame starts a cadence group with
    // 1602 samples, at 4 bytes each 6408 bytes, and frame 16 follows with 1601 samples or 6404
    // bytes.
    EXPECT_EQ(p.audio[0].offset, made.soundChunkOffsets[0][1] + 6408);
    EXPECT_EQ(p.audio[0].size, 6404u);
    EXPECT_EQ(p.audio[0].sampleCount, 1601u);
    // Chunks 1 to 3 of 15 frames, then of 12.
    for (auto const& [frame, chunk] : std::vector<std::pair<unsigned, unsigned>>{{30, 2}, {45, 3}, {57, 4}}) {
        clip->GetFrameParameters(frame, PaldEssenceFormat::MPEGHD, p);
        // These frames open their chunks, so nothing is added to the chunk's offset. Frame 57 is 3
        // x 15 + 12, the first of the second chunk of 12.
        EXPECT_EQ(p.videoOffset, made.videoChunkOffsets[chunk]) << frame;
        EXPECT_EQ(p.audio[0].offset, made.soundChunkOffsets[0][chunk]) << frame;
    }

    // A track of another rate than 48 kHz reads as silence of the cadence's
    // length; a stereo frame of 6408 bytes gives two buffers of 3204.
    CardClipSpec other;
    other.frames = 15;
    other.sound = {{2, 48000}, {2, 44100}};
    CardClip const mixed = makeCardClip(other, folder.path() + "/mixed.mp4");
    auto const mixedClip = openClip(mixed.path);
    auto video = std::make_shared<WexoFileBuffer>();
    std::vector<std::shared_ptr<WexoFileBuffer>> audio;
    for (int c = 0; c < 4; ++c)
        audio.push_back(std::make_shared<WexoFileBuffer>());
    mixedClip->GetFrameData(0, PaldEssenceFormat::MPEGHD, video, audio);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(audio[c]->buffer.size(), 3204u) << c;
    // The first track has to hold real sound; otherwise the silence expected of the second would
    // prove nothing.
    EXPECT_NE(audio[0]->buffer, std::vector<unsigned char>(3204, 0));
    EXPECT_EQ(audio[2]->buffer, std::vector<unsigned char>(3204, 0));
    EXPECT_EQ(audio[3]->buffer, std::vector<unsigned char>(3204, 0));
}

namespace {

// Overwrites bytes in place and leaves the file's length alone, so offsets found earlier stay
// right. Opening for reading as well as writing keeps the contents, which opening for writing
// alone would empty.
void patch(std::string const& path, std::uint64_t offset, std::vector<unsigned char> const& bytes)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> be32(std::uint32_t value)
{
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

// The payload offset of the index-th atom at the path.
std::uint64_t payloadAt(std::string const& path, std::string const& atomPath, std::size_t index = 0)
{
    // Atoms of the same path come in file order, so index 1 of a path inside "trak" is the second
    // track's, here the sound. A path that is not found throws, so that a test cannot patch the
    // wrong place unnoticed.
    auto const atoms = atomsAt(walkAtoms(path), atomPath);
    if (index >= atoms.size())
        throw std::runtime_error("no " + atomPath);
    return atoms[index].offset + atoms[index].headerSize;
}

} // namespace

// Each row damages one thing in a good clip and names the failure and the step that must report
// it. Later steps trust what earlier ones checked, so a check that moves to another step shows
// here as a wrong stage.
TEST(CardFileReader, DamagedStructureIsRefused)
{
    struct Row {
        char const* name;
        std::function<void(std::string const&)> damage;
        std::string failure;
        std::int32_t code;
        // Where it fails: 0 Open, 1 InitialiseEssence, 2 GetFrameData.
        int stage = 0;
    };
    // Makes a function that changes an atom's type and keeps its size, so the atom is passed over
    // or refused while those around it stay readable. The type is the last four bytes of an
    // eight-byte header, hence the payload offset less 4.
    auto const rename = [](char const* atom, char const* type) {
        // Captures by value, because the function returned outlives the call and the parameters of
        // this one.
        return [=](std::string const& path) {
            patch(path, payloadAt(path, atom) - 4, std::vector<unsigned char>(type, type + 4));
        };
    };
    std::string const stbl = "moov/trak/mdia/minf/stbl/";
    // The offsets count from the atom's payload. In hdlr the subtype is at 8; in stsc the first
    // run's chunk is at 8 and its samples per chunk at 12; in stco the count is at 4; in the sound
    // stsd the channels are at 32 and the sample size at 34.
    std::vector<Row> const rows{
        {"no mdat", rename("mdat", "free"), "mdat Existance", -303},
        {"no moov", rename("moov", "free"), "moov Existance", -303},
        {"no ftyp", rename("ftyp", "free"), "ftyp Existance", -303},
        {"two video tracks",
         [](std::string const& p) { patch(p, payloadAt(p, "moov/trak/mdia/hdlr", 1) + 8, be32(0x76696465)); },
         "Only one Video Tracks", -303},
        {"no sound track",
         [](std::string const& p) { patch(p, payloadAt(p, "moov/trak/mdia/hdlr", 1) + 8, be32(0x74657874)); },
         "soun TrackBoxSpecialisation", -303},
        {"no edit box", rename("moov/trak/edts", "tref"), "box specialisation", -302},
        {"an edit box without an edit list", rename("moov/trak/edts/elst", "free"), "EditListBoxSpecialisation", -303},
        {"an edit list without entries",
         [](std::string const& p) { patch(p, payloadAt(p, "moov/trak/edts/elst") + 4, be32(0)); },
         "EditListBoxSpecialisation entry", -303},
        {"24-bit sound",
         [&](std::string const& p) { patch(p, payloadAt(p, stbl + "stsd", 1) + 34, {0, 24}); }, "Audio Sample", -305},
        {"no meta",
         [](std::string const& p) {
             // Shortens the movie box by the size of its meta box. The meta bytes stay where they
             // are but now lie after the movie as a box of their own. This needs meta to be the
             // movie's last child.
             auto const atoms = walkAtoms(p);
             auto const moov = *firstAtomAt(atoms, "moov");
             auto const meta = *firstAtomAt(atoms, "moov/meta");
             patch(p, moov.offset, be32(static_cast<std::uint32_t>(moov.size - meta.size)));
         },
         "box specialisation", -302},
        {"fewer sound chunks than video chunks",
         [&](std::string const& p) { patch(p, payloadAt(p, stbl + "stco", 1) + 4, be32(2)); },
         "AudioChunks.size() == VideoChunks.size()", -304, 1},
        {"first run at chunk 2", [&](std::string const& p) { patch(p, payloadAt(p, stbl + "stsc") + 8, be32(2)); },
         "Sample to Chunk data for first chunk", -304, 1},
        {"a run of no samples", [&](std::string const& p) { patch(p, payloadAt(p, stbl + "stsc") + 12, be32(0)); },
         "Sample to Chunk data within chunk offsets", -304, 1},
        {"more chunks than offsets",
         [&](std::string const& p) { patch(p, payloadAt(p, stbl + "stsc") + 12, be32(1)); },
         "Sample to Chunk data within chunk offsets", -304, 1},
        {"three channels", [&](std::string const& p) { patch(p, payloadAt(p, stbl + "stsd", 1) + 32, {0, 3}); },
         "1 or 2 Channels per track", -301, 2},
        {"a second movie box, empty",
         [](std::string const& p) {
             // The length is given because the literal begins with zero bytes, at which a plain
             // string would end. The eight bytes are a header alone, a movie box without children.
             std::ofstream(p, std::ios::binary | std::ios::app).write("\0\0\0\x08moov", 8);
         },
         "Movie header type is 'mvhd'", -303},
        {"mdat cut short",
         [](std::string const& p) {
             // The media data lies at the end of the default clip, so its stated size now runs 100
             // bytes past the end of the file.
             std::filesystem::resize_file(p, std::filesystem::file_size(p) - 100);
         },
         "Box size within its parent", -303},
    };
    TemporaryFolder folder;
    CardClipSpec spec;
    spec.frames = 45;
    CardClip const made = makeCardClip(spec, folder.path() + "/clip.mp4");
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        std::string const path = folder.path() + "/damaged.mp4";
        // Every row starts again from the undamaged clip, so the damage of one does not carry over
        // to the next.
        std::filesystem::copy_file(made.path, path, std::filesystem::copy_options::overwrite_existing);
        row.damage(path);
        WexoFileClip clip(wide(path), L"");
        // Counts the steps that have finished, so in the handler it names the one that threw.
        int stage = 0;
        try {
            clip.Open();
            stage = 1;
            clip.InitialiseEssence();
            stage = 2;
            auto video = std::make_shared<WexoFileBuffer>();
            // Four buffers are more than the clip needs. With two, the row of three channels would
            // be refused for missing buffers before the channels of the track were looked at.
            std::vector<std::shared_ptr<WexoFileBuffer>> audio(4);
            for (auto& buffer : audio)
                buffer = std::make_shared<WexoFileBuffer>();
            clip.GetFrameData(0, PaldEssenceFormat::MPEGHD, video, audio);
            ADD_FAILURE() << "read";
        } catch (WexoException const& failure) {
            EXPECT_EQ("Condition Failure- " + row.failure, failure.what());
            EXPECT_EQ(row.code, failure.code());
            EXPECT_EQ(row.stage, stage);
        }
    }

    // A rate the cadence does not know opens but is not indexed.
    std::string const path = folder.path() + "/rate.mp4";
    std::filesystem::copy_file(made.path, path);
    // Twelve bytes into the mdhd payload is the time scale, and twelve into that of stts the
    // sample duration, so the clip becomes 2997/100.
    patch(path, payloadAt(path, "moov/trak/mdia/mdhd") + 12, be32(2997));
    patch(path, payloadAt(path, stbl + "stts") + 12, be32(100));
    WexoFileClip clip(wide(path), L"");
    clip.Open();
    EXPECT_EQ(clip.EditRate().numerator, 2997);
    EXPECT_EQ(clip.EditRate().denominator, 100);
    EXPECT_EQ(clip.FrameRate(), 0);
    // The frame table needs the cadence to place the sound, so this is where an unknown rate is
    // refused.
    EXPECT_CONTRACT(clip.InitialiseEssence(), "valid frame rate");

    // A movie box that fails after a good one leaves nothing of either.
    std::string const twice = folder.path() + "/twice.mp4";
    std::filesystem::copy_file(made.path, twice);
    std::ofstream(twice, std::ios::binary | std::ios::app).write("\0\0\0\x08moov", 8);
    WexoFileClip replaced(wide(twice), L"");
    EXPECT_THROW(replaced.Open(), WexoException);
    try {
        // The first movie box was read in full before the second failed. A width returned here
        // would come from the first one, though Open() has thrown.
        replaced.TrackWidth();
        ADD_FAILURE() << "a width";
    } catch (WexoException const& failure) {
        EXPECT_EQ(failure.code(), -302);
    }

    // Neither a missing file nor a FIFO opens (the FIFO without waiting).
    ASSERT_EQ(::mkfifo((folder.path() + "/fifo.mp4").c_str(), 0600), 0);
    // Nobody writes to the FIFO, so an open that waited for a writer would hang the test here.
    for (std::string const name : {"none.mp4", "fifo.mp4"}) {
        WexoFileClip absent(wide(folder.path() + "/" + name), L"");
        try {
            absent.Open();
            ADD_FAILURE() << "opened";
        } catch (WexoException const& failure) {
            EXPECT_EQ(std::string(failure.what()), "Condition Failure- cannot open " + folder.path() + "/" + name);
            EXPECT_EQ(failure.code(), -301);
        }
    }
}

TEST(CardFileReader, FrameRequestsAreChecked)
{
    TemporaryFolder folder;
    CardClipSpec spec;
    spec.frames = 15;
    CardClip const made = makeCardClip(spec, folder.path() + "/clip.mp4");
    auto const clip = openClip(made.path);
    ASSERT_EQ(clip->NumberOfFrames(), 15u);
    FrameParameters p;
    // The contract has two texts: D10 and DV are refused as not supported, Proxy as unknown.
    EXPECT_CONTRACT(clip->GetFrameParameters(0, PaldEssenceFormat::D10, p),
                    "GetVideoFrameParams Essence Format Supported");
    EXPECT_CONTRACT(clip->GetFrameParameters(0, PaldEssenceFormat::DV, p),
                    "GetVideoFrameParams Essence Format Supported");
    EXPECT_CONTRACT(clip->GetFrameParameters(0, PaldEssenceFormat::Proxy, p),
                    "GetVideoFrameParams Essence Format Unknown");

    // Contents that no read would give, so a buffer that was touched shows up.
    std::vector<unsigned char> const marker{7, 7, 7};
    // Makes a new buffer on every call, so that a write to one cannot show in another.
    auto const buffer = [&] {
        auto b = std::make_shared<WexoFileBuffer>();
        b->buffer = marker;
        return b;
    };
    struct Row {
        char const* name;
        unsigned frame;
        bool withVideo;
        std::vector<bool> audio;
        std::string failure;
        std::int32_t code;
    };
    // The clip has frames 0 to 14 and one stereo track, so 15 is the first index out of range and
    // two sound buffers are the fewest allowed.
    std::vector<Row> const rows{
        {"past the last frame", 15, true, {true, true}, "Frame index within the clip", -304},
        {"one buffer for two channels", 0, true, {true}, "Buffer for the picture and every channel", -301},
        {"an empty channel buffer", 0, true, {true, false}, "Buffer for the picture and every channel", -301},
        {"an empty picture buffer", 0, false, {true, true}, "Buffer for the picture and every channel", -301},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto video = row.withVideo ? buffer() : nullptr;
        std::vector<std::shared_ptr<WexoFileBuffer>> audio;
        for (bool present : row.audio)
            audio.push_back(present ? buffer() : nullptr);
        try {
            clip->GetFrameData(row.frame, PaldEssenceFormat::MPEGHD, video, audio);
            ADD_FAILURE() << "read";
        } catch (WexoException const& failure) {
            EXPECT_EQ("Condition Failure- " + row.failure, failure.what());
            EXPECT_EQ(row.code, failure.code());
        }
        // A refused request must leave the buffers as they were, so the checks have to come before
        // the first write. With one channel buffer missing, the picture must not have been filled
        // either.
        if (video) {
            EXPECT_EQ(video->buffer, marker);
        }
        for (auto const& b : audio) {
            if (b) {
                EXPECT_EQ(b->buffer, marker);
            }
        }
    }
    // More buffers than channels: the rest are left alone.
    auto video = buffer();
    std::vector<std::shared_ptr<WexoFileBuffer>> audio{buffer(), buffer(), buffer()};
    // Frame 14 is the last, so this also shows that the limit tested above is not one too low.
    clip->GetFrameData(14, PaldEssenceFormat::MPEGHD, video, audio);
    EXPECT_EQ(video->buffer.size(), made.pictures[14].size);
    EXPECT_EQ(audio[2]->buffer, marker);
}
