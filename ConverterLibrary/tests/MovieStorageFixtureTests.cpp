// Movies written through the storage and media writers the way a converter
// drives them, held against ffprobe and ffmpeg: the file's header, where
// every chunk landed and in what order, the packets ffprobe finds (their
// places and sizes) and ffmpeg's hash of every packet, against the samples
// the test gave.
#include "WriterTestSupport.h"

#include "QuickTime/Samples.h"
#include "TestSupport/AtomWalker.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Packet {
    std::int64_t pos;
    std::int64_t size;
};

// ffprobe's packets of every stream, in file order per stream.
std::map<int, std::vector<Packet>> probedPackets(std::string const& path)
{
    CommandOutput const probe =
        runCommand("ffprobe -v error -show_entries packet=stream_index,pos,size -of csv=p=0 '" + path + "'");
    // EXPECT rather than ASSERT, which needs a function returning void; the lines that did arrive
    // are still read.
    EXPECT_EQ(probe.status, 0) << probe.text;
    std::map<int, std::vector<Packet>> packets;
    for (std::string const& line : probe.lines) {
        std::vector<std::string> const fields = splitText(line, ',');
        if (fields.size() != 3) {
            ADD_FAILURE() << "unexpected ffprobe line: " << line;
            continue;
        }
        // ffprobe prints these fields in its own order, stream index, size, position, whatever
        // order the request names. So the size is field 1 and the position field 2.
        packets[std::stoi(fields[0])].push_back({std::stoll(fields[2]), std::stoll(fields[1])});
    }
    return packets;
}

// Packets that follow each other in the file, joined.
std::vector<Packet> runsOf(std::vector<Packet> const& packets)
{
    // The last run grows while the next packet starts where it ends: 100@4080 and 50@4180 become
    // 150@4080, while a packet at 4608 starts a new run. The packets must come in file order.
    std::vector<Packet> runs;
    for (Packet const& packet : packets) {
        if (!runs.empty() && runs.back().pos + runs.back().size == packet.pos)
            runs.back().size += packet.size;
        else
            runs.push_back(packet);
    }
    return runs;
}

bool operator==(Packet const& a, Packet const& b)
{
    return a.pos == b.pos && a.size == b.size;
}

std::ostream& operator<<(std::ostream& out, Packet const& packet)
{
    return out << packet.size << "@" << packet.pos;
}

// What a converter of one format gives the writers.
struct Plan {
    char const* name;
    MXFMediaClass video;
    MXFMediaClass sound;
    MXFMediaClass timecode;
    OSType codec;
    // The same rate as timescale over sampleDuration: 25 for 2500/100, 29.97 for 2997/100.
    float editRate;
    TimeScale timescale;
    int sampleDuration;
    int channels;
    int bytesPerSample;
    int pictures;
    std::function<Bytes(int)> picture;
    int gopLength; // 0: no group starts
    std::function<std::size_t(int)> soundFrames;
    // Pictures in each picture chunk, when the test predicts them.
    std::vector<int> chunks;
};

// What was given and where it went. Pictures are kept one by one, since each is a packet of its
// own; sound and timecode are joined per stream, since their packets may be cut at other places
// than the samples. writes has the offset and length of the chunks in writing order.
struct Written {
    std::string path;
    std::vector<RecordingStorage::Write> writes;
    std::vector<Bytes> pictures;
    std::vector<Bytes> channels;
    Bytes timecodes;
};

// 0 marks a sync sample. In groups of 15, pictures 0, 15 and 30 get 0 and those between are marked
// as not sync; without groups every picture is a sync sample.
MediaSampleFlags flagsOf(int index, int gopLength)
{
    return gopLength == 0 || index % gopLength == 0 ? 0 : mediaSampleNotSync;
}

// Plays the converter: makes the tracks, ties sound and timecode to the picture media, feeds them
// picture by picture and closes the movie. The bytes given are kept along the way for checkMovie.
Written convert(Plan const& plan, std::string const& path)
{
    Written written;
    written.path = path;
    written.channels.resize(static_cast<std::size_t>(plan.channels));
    TestProvider provider;
    provider.editRate = plan.editRate;
    provider.timescale = plan.timescale;
    provider.sampleDuration = plan.sampleDuration;
    auto storage = std::make_shared<RecordingStorage>(path, &provider);
    SetMovieTimeScale(storage->movie(), plan.timescale);
    std::shared_ptr<MXFMedia> const video =
        storage->createVideoMediaOfWidth(720, 576, plan.timescale, plan.sampleDuration, plan.video);
    std::vector<std::shared_ptr<MXFMedia>> sounds;
    for (int channel = 0; channel < plan.channels; ++channel)
        sounds.push_back(storage->createSoundMediaOfSampleRate(48000, plan.sound));
    std::shared_ptr<MXFMedia> const timecode = storage->createTimecodeWithTimescale(plan.timescale, plan.timecode);
    // The picture media leads, and the others are tied to it before the first sample so that they
    // are flushed along with it. The channels are added before the timecode, the order checkMovie
    // expects of the chunks in a flush.
    auto const master = std::dynamic_pointer_cast<MXFChunkedMedia>(video);
    for (auto const& sound : sounds)
        master->addDependentChunkedMedia(sound);
    master->addDependentChunkedMedia(timecode);

    storage->beginEditingSession();
    for (int i = 0; i < plan.pictures; ++i) {
        Bytes const picture = plan.picture(i);
        written.pictures.push_back(picture);
        // A chunked writer hands back no record, in contrast to the direct writer tested further
        // down.
        EXPECT_FALSE(video->appendPictureSample(
            pictureSample(picture, plan.codec, plan.gopLength && i % plan.gopLength == 0, flagsOf(i, plan.gopLength))));
        for (int channel = 0; channel < plan.channels; ++channel) {
            // The seed differs for each picture and channel, 100016 for picture 1 and channel 0,
            // as long as there are at most 16 channels. Swapped channels or pictures therefore
            // show up in the hashes.
            Bytes const sound = sampleBytes(plan.soundFrames(i) * static_cast<std::size_t>(plan.bytesPerSample),
                                            static_cast<std::uint32_t>(100000 + i * 16 + channel));
            written.channels[static_cast<std::size_t>(channel)].insert(
                written.channels[static_cast<std::size_t>(channel)].end(), sound.begin(), sound.end());
            sounds[static_cast<std::size_t>(channel)]->appendSoundSample(soundSample(sound, plan.bytesPerSample));
        }
        // The cast cuts off the fraction, so half is added first: 29.97 becomes 30 timecode
        // frames.
        TimecodeSample sample = timecodeSample(static_cast<std::uint32_t>(90000 + i), plan.timescale,
                                               plan.sampleDuration, static_cast<int>(plan.editRate + 0.5f));
        // The four timecode bytes are copied before the sample is moved into the writer, because
        // the handle belongs to the sample.
        Handle const frame = sample.timecode.get();
        written.timecodes.insert(written.timecodes.end(), *frame, *frame + 4);
        timecode->appendTimecodeSample(std::move(sample));
    }
    storage->endEditingSession();
    storage->trimEmptyTracks();
    storage->updateMovieStorage();
    storage->closeMovieStorage();
    // Taken after closing, so that chunks written after the last append, such as the final 3 of
    // the 10 DV pictures, are in the list.
    written.writes = storage->writes;
    return written;
}

// Packet i of a stream holds bytes [at, at + size) of its samples joined.
void expectHashesOfSlices(std::vector<PacketHash> const& hashes, Bytes const& joined)
{
    // Packet sizes are ffmpeg's choice, so each is taken as it comes and that many of the given
    // bytes are hashed. The bound is checked before the bytes are read, and the comparison after
    // the loop catches packets missing at the end.
    std::size_t at = 0;
    for (PacketHash const& packet : hashes) {
        ASSERT_LE(at + static_cast<std::size_t>(packet.size), joined.size());
        EXPECT_EQ(packet.hash, md5Text(joined.data() + at, static_cast<std::size_t>(packet.size)));
        at += static_cast<std::size_t>(packet.size);
    }
    EXPECT_EQ(at, joined.size());
}

// Every media refers to the movie file itself (the in-memory references
// of the chunked movie are gone), so ffmpeg reads it without following
// references.
void expectSelfReferencesOnly(std::vector<WalkedAtom> const& atoms)
{
    std::vector<WalkedAtom> const drefs = atomsAt(atoms, "moov/trak/mdia/minf/dinf/dref");
    EXPECT_FALSE(drefs.empty());
    for (WalkedAtom const& dref : drefs) {
        // After four bytes of version and flags come the entry count at 4 and the first entry at
        // 8: size, type, flags. Flag 1 means that the data is in the same file, and 12 bytes leave
        // no room for an alias.
        ASSERT_EQ(beField(dref.payload, 4, 4), 1u);
        EXPECT_EQ(beField(dref.payload, 8, 4), 12u);
        EXPECT_EQ(beField(dref.payload, 12, 4), fourCC("alis"));
        EXPECT_EQ(beField(dref.payload, 16, 4), 1u);
    }
}

// Works from the outside in: the atoms and header, the places of the chunks, the packets inside
// them, and last the bytes and hashes. The exact packet places are checked for plans that list
// their chunks; the other checks hold for any plan.
void checkMovie(Plan const& plan, Written const& written)
{
    Bytes const file = [&] {
        std::vector<unsigned char> const bytes = readFileBytes(written.path);
        return Bytes(bytes.begin(), bytes.end());
    }();
    ASSERT_GT(file.size(), 4080u);

    // The header covers everything before the movie atom, which follows it.
    std::vector<WalkedAtom> const atoms = walkAtoms(written.path);
    ASSERT_EQ(atoms.size() >= 2 ? atoms[1].type : "", "moov");
    std::uint64_t const mediaEnd = atoms[1].offset;
    // A 32-bit size of 1 says that the real size follows the type as 64 bits. This atom starts at
    // 0, so its size is also the offset at which it ends.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0, 0, 0, 1, 'm', 'd', 'a', 't'}));
    EXPECT_EQ(beField(Bytes(file.begin() + 8, file.begin() + 16), 0, 8), mediaEnd);
    EXPECT_EQ(atoms[1].offset + atoms[1].size, file.size());
    expectSelfReferencesOnly(atoms);

    // Chunks one after the other from 4080, each padded to 512 bytes.
    std::int64_t next = 4080;
    for (auto const& write : written.writes) {
        EXPECT_EQ(write.offset, next);
        // Rounds up to whole blocks: eight D-10 pictures make 2000160 bytes and take up 2000384.
        // The last chunk is padded as well, since the movie atom has to start at the rounded end.
        next = write.offset + static_cast<std::int64_t>((write.length + 511) / 512 * 512);
    }
    EXPECT_EQ(static_cast<std::uint64_t>(next), mediaEnd);

    // Per flush the picture chunk, then every channel's, then the timecode's.
    std::map<int, std::vector<Packet>> const packets = probedPackets(written.path);
    // Stream 0 is the picture, then come the channels, then the timecode: stream 9 with eight
    // channels.
    int const timecodeStream = plan.channels + 1;
    if (!plan.chunks.empty()) {
        // One flush writes a picture chunk, one chunk per channel and a timecode chunk. D-10 has 8
        // + 2 = 10, so its three flushes make 30 writes.
        std::size_t const group = static_cast<std::size_t>(plan.channels) + 2;
        ASSERT_EQ(written.writes.size(), plan.chunks.size() * group);
        std::vector<Packet> pictures;
        std::vector<std::vector<Packet>> expected(static_cast<std::size_t>(plan.channels) + 2);
        int picture = 0;
        for (std::size_t chunk = 0; chunk < plan.chunks.size(); ++chunk) {
            std::int64_t at = written.writes[chunk * group].offset;
            std::uint64_t length = 0;
            // The picture number runs on across chunks, so 8, 8 and 4 cover pictures 0 to 7, 8 to
            // 15 and 16 to 19. Inside a chunk the pictures lie back to back; the padding comes
            // after the last.
            for (int k = 0; k < plan.chunks[chunk]; ++k, ++picture) {
                auto const size = static_cast<std::int64_t>(written.pictures[static_cast<std::size_t>(picture)].size());
                pictures.push_back({at, size});
                at += size;
                length += static_cast<std::uint64_t>(size);
            }
            EXPECT_EQ(written.writes[chunk * group].length, length);
            for (std::size_t stream = 1; stream < group; ++stream) {
                auto const& write = written.writes[chunk * group + stream];
                expected[stream].push_back({write.offset, static_cast<std::int64_t>(write.length)});
            }
        }
        // Pictures must match packet by packet. The other streams are joined into runs first,
        // because one chunk may be reported as several packets; slot 0 of expected stays empty.
        EXPECT_EQ(packets.at(0), pictures);
        for (int stream = 1; stream <= timecodeStream; ++stream)
            EXPECT_EQ(runsOf(packets.at(stream)), expected[static_cast<std::size_t>(stream)]) << "stream " << stream;
    }

    // Whatever the order, every packet ffprobe finds holds the test's bytes.
    ASSERT_EQ(packets.at(0).size(), written.pictures.size());
    for (std::size_t i = 0; i < written.pictures.size(); ++i) {
        Packet const& packet = packets.at(0)[i];
        // Compared inside EXPECT_TRUE, so that a mismatch names the picture instead of printing
        // its bytes.
        EXPECT_TRUE(Bytes(file.begin() + packet.pos, file.begin() + packet.pos + packet.size) == written.pictures[i])
            << "picture " << i;
    }
    std::vector<PacketHash> const hashes = framemd5Packets(written.path);
    std::map<int, std::vector<PacketHash>> byStream;
    for (PacketHash const& hash : hashes)
        byStream[hash.stream].push_back(hash);
    ASSERT_EQ(byStream[0].size(), written.pictures.size());
    for (std::size_t i = 0; i < written.pictures.size(); ++i) {
        EXPECT_EQ(byStream[0][i].size, static_cast<long long>(written.pictures[i].size()));
        EXPECT_EQ(byStream[0][i].hash, md5Text(written.pictures[i].data(), written.pictures[i].size())) << i;
    }
    // A stream without hashes is an empty list here and fails against the bytes it was given.
    for (int channel = 0; channel < plan.channels; ++channel)
        expectHashesOfSlices(byStream[channel + 1], written.channels[static_cast<std::size_t>(channel)]);
    expectHashesOfSlices(byStream[timecodeStream], written.timecodes);
}

Bytes dvFrame(int index)
{
    // The fixture is read once and cut into frames of 144000 bytes, so frame 2 starts at 288000.
    // The index must name a frame that the file holds.
    static std::vector<unsigned char> const essence = readFileBytes(fixturePath("qt_dv_625.dv"));
    auto const first = essence.begin() + static_cast<std::ptrdiff_t>(index) * 144000;
    return Bytes(first, first + 144000);
}

// Long-GOP picture sizes: I, then B B P.
Bytes gopPicture(int index, int gopLength)
{
    // A group of 15 has one picture of 120000 bytes, four of 40000 at places 3, 6, 9 and 12, and
    // ten of 20000: 480000 in all. The index is the seed, so pictures of one size still differ in
    // content.
    int const place = index % gopLength;
    std::size_t const size = place == 0 ? 120000 : place % 3 == 0 ? 40000 : 20000;
    return sampleBytes(size, static_cast<std::uint32_t>(index));
}

// 29.97 sound: 8008 samples every five pictures.
std::size_t ntscFrames(int index)
{
    // One picture lasts 48000 * 1001 / 30000 = 1601.6 samples. Whole numbers make up for the
    // fraction over five pictures: 3 * 1602 + 2 * 1601 = 8008.
    return index % 5 == 0 || index % 5 == 2 || index % 5 == 4 ? 1602 : 1601;
}

} // namespace

TEST(ChunkedMovies, LayoutPacketsAndHashes)
{
    using M = MXFMedia;
    // The picture sizes set the expected chunks: eight D-10 pictures are the first to pass 2000000
    // bytes, seven DV frames the first to pass 1000000. With groups of 15 the chunks end where the
    // next group starts, though 15 pictures hold just 480000 bytes.
    Plan const plans[] = {
        {"D-10, eight 24-bit channels", M::make<RUZU10VideoMedia>, M::make<RUZU10SoundMedia>,
         M::make<RUZU10TimecodeMedia>, fourCC("mx5p"), 25, 2500, 100, 8, 3, 20,
         [](int i) { return sampleBytes(250020, static_cast<std::uint32_t>(i)); }, 0, [](int) { return 1920; },
         {8, 8, 4}},
        {"DV, four channels", M::make<MXFDVVideoMedia>, M::make<MXFDVSoundMedia>, M::make<MXFDVTimecodeMedia>,
         fourCC("dvcp"), 25, 2500, 100, 4, 2, 10, dvFrame, 0, [](int) { return 1920; }, {7, 3}},
        {"MPEG HD 29.97, 15 pictures a group", M::make<MXFMPEGHDVideoMedia>, M::make<MXFMPEGHDSoundMedia>,
         M::make<MXFMPEGHDTimecodeMedia>, fourCC("xdv2"), 29.97f, 2997, 100, 4, 2, 45,
         [](int i) { return gopPicture(i, 15); }, 15, ntscFrames, {15, 15, 15}},
        // Groups never start, so the pictures wait until four chunk sizes;
        // meanwhile the sound writers write full chunks of their own.
        {"MPEG HD without group starts, sound chunks in between", M::make<MXFMPEGHDVideoMedia>,
         M::make<MXFMPEGHDSoundMedia>, M::make<MXFMPEGHDTimecodeMedia>, fourCC("xdv2"), 29.97f, 2997, 100, 2, 2, 30,
         [](int i) { return sampleBytes(300000, static_cast<std::uint32_t>(i)); }, 0, [](int) { return 50000; }, {}},
    };
    for (Plan const& plan : plans) {
        SCOPED_TRACE(plan.name);
        TemporaryFolder folder;
        Written const written = convert(plan, folder.path() + "/movie.mov");
        checkMovie(plan, written);
        if (plan.chunks.empty()) {
            // The sound chunks went first, while the first pictures waited.
            ASSERT_GE(written.writes.size(), 3u);
            // Each picture brings 50000 * 2 = 100000 bytes per channel, so a channel reaches
            // 2000000 after 20 pictures. With two channels the sound takes writes 0 and 1, and the
            // pictures follow as write 2: 27 * 300000 = 8100000 is the first total past four times
            // 2000000.
            EXPECT_EQ(written.writes[0].length, 2000000u);
            EXPECT_EQ(written.writes[2].length, 27u * 300000u);
        }
    }
}

// Media time 100 to 950 of a 1000-unit picture media is what ffprobe sees
// of the track.
TEST(ChunkedMovies, CorrectionsShowInTheStreamDuration)
{
    TemporaryFolder folder;
    std::string const path = folder.path() + "/corrected.mov";
    TestProvider provider;
    provider.timescale = 2500;
    provider.sampleDuration = 100;
    {
        auto storage = MXFMovieStorageFactory::storageWithPath(path, &provider);
        SetMovieTimeScale(storage->movie(), 2500);
        auto video = storage->createVideoMediaOfWidth(720, 576, 2500, 100, MXFMedia::make<MXFDVVideoMedia>);
        // Ten frames of 100 units make 1000. Taking 100 off the start and 50 off the end leaves
        // 850, and 850 / 2500 is the 0.34 seconds expected of the file.
        video->setInsertTimeCorrection(100);
        video->setDurationCorrection(50);
        storage->beginEditingSession();
        for (int i = 0; i < 10; ++i)
            video->appendPictureSample(pictureSample(dvFrame(i), fourCC("dvcp")));
        storage->endEditingSession();
        storage->closeMovieStorage();
    }
    std::map<std::string, std::string> const values =
        ffprobeValues(path, "-show_entries stream=duration_ts,time_base:format=duration");
    EXPECT_EQ(values.at("streams.stream.0.time_base"), "1/2500");
    EXPECT_EQ(values.at("streams.stream.0.duration_ts"), "850");
    EXPECT_EQ(values.at("format.duration"), "0.340000");
}

// The direct writer: the movie layer writes each sample; the records say
// where, as ffprobe finds it, and the finished movie refers to itself only.
TEST(DirectMovies, RecordsMatchThePackets)
{
    TemporaryFolder folder;
    std::string const path = folder.path() + "/proxy.mov";
    TestProvider provider;
    // Makes the factory choose the direct writer, which the cast below confirms before the records
    // are relied on.
    provider.chunked = false;
    provider.timescale = 2500;
    provider.sampleDuration = 100;
    std::vector<MediaReferenceRecord> pictures;
    std::vector<MediaReferenceRecord> sounds;
    std::vector<MediaReferenceRecord> timecodes;
    {
        auto storage = MXFMovieStorageFactory::storageWithPath(path, &provider);
        ASSERT_EQ(dynamic_cast<MXFChunkedMovieStorage*>(storage.get()), nullptr);
        SetMovieTimeScale(storage->movie(), 2500);
        auto video = storage->createVideoMediaOfWidth(720, 576, 2500, 100, MXFMedia::make<MXFMedia>);
        auto sound = storage->createSoundMediaOfSampleRate(48000, MXFMedia::make<MXFMedia>);
        auto timecode = storage->createTimecodeWithTimescale(2500, MXFMedia::make<MXFMedia>);
        storage->beginEditingSession();
        for (int i = 0; i < 10; ++i) {
            PictureSample picture = pictureSample(dvFrame(i), fourCC("dvcp"));
            // Alternates the mark so that both flag values turn up in the records: 0 for even
            // pictures, 1 for odd.
            picture.sync = i % 2 == 0;
            std::optional<MediaReferenceRecord> record = video->appendPictureSample(std::move(picture));
            ASSERT_TRUE(record);
            pictures.push_back(*record);
            record = sound->appendSoundSample(soundSample(sampleBytes(3840, static_cast<std::uint32_t>(i)), 2));
            ASSERT_TRUE(record);
            sounds.push_back(*record);
            record = timecode->appendTimecodeSample(timecodeSample(static_cast<std::uint32_t>(i), 2500, 100, 25));
            ASSERT_TRUE(record);
            timecodes.push_back(*record);
        }
        // A channel without data gives no record.
        EXPECT_FALSE(sound->appendSoundSample({}));
        storage->endEditingSession();
        storage->closeMovieStorage();
    }

    using namespace MXFMediaSampleDescription;
    std::map<int, std::vector<Packet>> const packets = probedPackets(path);
    ASSERT_EQ(packets.at(0).size(), pictures.size());
    std::vector<Packet> soundRecords;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        MediaReferenceRecord const& picture = pictures[i];
        EXPECT_EQ(packets.at(0)[i], (Packet{sampleOffset(picture), sampleSize(picture)})) << i;
        EXPECT_EQ(sampleDuration(picture), 100u);
        EXPECT_EQ(sampleCount(picture), 1u);
        EXPECT_EQ(sampleFlags(picture), i % 2 == 0 ? 0 : 1);
        EXPECT_EQ(sampleTimescale(picture), 2500);
        // Track IDs follow the order in which the media were created: picture 1, sound 2, timecode
        // 3.
        EXPECT_EQ(sampleTrackID(picture), 1);
        EXPECT_EQ(sampleWidth(picture), 720);
        EXPECT_EQ(sampleHeight(picture), 576);
        EXPECT_EQ(picture.description->size(), 86u);
        EXPECT_TRUE(sampleDataReference(picture));
        MediaReferenceRecord const& sound = sounds[i];
        EXPECT_EQ(sampleSize(sound), 3840u);
        // One record covers a whole append: 3840 bytes at 2 bytes a sample are 1920 samples, each
        // lasting one unit of the 48000 time scale.
        EXPECT_EQ(sampleCount(sound), 1920u);
        EXPECT_EQ(sampleDuration(sound), 1u);
        EXPECT_EQ(sampleTimescale(sound), 48000);
        EXPECT_EQ(sampleTrackID(sound), 2);
        soundRecords.push_back({sampleOffset(sound), sampleSize(sound)});
        MediaReferenceRecord const& timecode = timecodes[i];
        // A timecode record has no file offset and carries the sample's bytes instead, a
        // big-endian 32-bit frame number. The ten numbers used here fit in its last byte.
        EXPECT_FALSE(timecode.offset);
        EXPECT_EQ(sampleDuration(timecode), 100u);
        EXPECT_EQ(sampleCount(timecode), 1u);
        EXPECT_EQ(sampleTrackID(timecode), 3);
        EXPECT_EQ(*timecode.sample, (Bytes{0, 0, 0, static_cast<std::uint8_t>(i)}));
        EXPECT_EQ(timecode.description->size(), 38u);
    }
    // ffmpeg cuts long runs of sound into packets of its own; joined they
    // are the records.
    EXPECT_EQ(runsOf(packets.at(1)), runsOf(soundRecords));
    // The first sample lies at 4080, the place where the first chunk of a chunked movie starts as
    // well.
    EXPECT_EQ(sampleOffset(pictures.front()), 4080);

    expectSelfReferencesOnly(walkAtoms(path));
    std::vector<PacketHash> const hashes = framemd5Packets(path, "", "0:v");
    ASSERT_EQ(hashes.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        Bytes const frame = dvFrame(i);
        EXPECT_EQ(hashes[static_cast<std::size_t>(i)].hash, md5Text(frame.data(), frame.size()));
    }
}
