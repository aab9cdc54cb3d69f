// The converter's output side at full speed: a D-10 50 movie (250,020-byte
// pictures, eight channels of 24-bit sound, a timecode track) written
// through the chunked storage and media writers, as a converter feeds them
// edit unit by edit unit.
//
//   chunked_movie [pictures [output]]
//
// Prints the bytes written, the number of chunk writes, the rate, and the
// most heap held at once (malloc's count of bytes in use, mapped blocks
// included).
#include "ConverterLibrary/MXFMedia.h"
#include "ConverterLibrary/MXFMovieStorage.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace QuickTime;

namespace {

// Used twice: as the sound channel count the shape reports, and as the number of sound media made
// in main, each described as mono.
constexpr int channels = 8;
constexpr std::size_t pictureSize = 250020;
// One channel's sound for one picture: 48000 samples a second over 25 pictures is 1920 samples, at
// 3 bytes each, 5760 bytes.
constexpr std::size_t soundBytes = 1920 * 3;

// Fixed answers for the storage, which gets a pointer to this object. They have to agree with what
// main passes and appends: a timescale of 2500 over a sample duration of 100 gives the edit rate
// of 25.
class D10Shape : public LumoMovieInfoProvider {
public:
    int getMovieWidth() override { return 720; }
    int getMovieHeight() override { return 608; }
    int getMovieTimescale() override { return 2500; }
    int getMovieSampleDuration() override { return 100; }
    int getMovieSoundSampleRate() override { return 48000; }
    int getMovieSoundChannelCount() override { return channels; }
    bool getDropFrame() override { return false; }
    bool getProgressive() override { return false; }
    bool getVBR() override { return false; }
    bool getHalfHeight() override { return false; }
    unsigned long getBitRate() override { return 50000000; }
    int getFramesPerEditUnit() override { return 1; }
    std::int64_t getTotalDuration() override { return 0; }
    bool isAnamorphic() override { return false; }
    int getMovieFormat() override { return 2; }
    float getMovieEditRate() override { return 25; }
};

class CountingStorage : public MXFChunkedMovieStorage {
public:
    using MXFChunkedMovieStorage::MXFChunkedMovieStorage;
    void writeChunkPieces(std::vector<std::span<std::uint8_t const>> const& chunk, unsigned long alignment) override
    {
        // The base class does the real write first, so a write that throws is not counted.
        MXFChunkedMovieStorage::writeChunkPieces(chunk, alignment);
        ++writes;
    }
    long writes = 0;
};

// Small blocks and the large ones malloc maps apart (the chunk buffers).
std::size_t heapInUse()
{
    struct mallinfo2 const info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

template <class Record>
UniqueHandle<Record> cleared()
{
    // The block comes zeroed, so the description builders set only the fields that differ from
    // zero. The returned handle owns it.
    return UniqueHandle<Record>(reinterpret_cast<Record**>(NewHandleClear(sizeof(Record))));
}

UniqueHandle<ImageDescription> pictureDescription()
{
    auto description = cleared<ImageDescription>();
    ImageDescription& d = **description;
    d.idSize = sizeof(ImageDescription);
    d.cType = fourCC("mx5p");
    d.width = 720;
    d.height = 608;
    d.depth = 24;
    // In QuickTime, -1 means that the picture has no colour table.
    d.clutID = -1;
    return description;
}

UniqueHandle<SoundDescription> soundDescription()
{
    // Built as the longer version 1 record, because the packet fields below lie past the end of a
    // plain SoundDescription.
    auto handle = cleared<SoundDescriptionV1>();
    SoundDescriptionV1& d = **handle;
    d.desc.descSize = sizeof(SoundDescriptionV1);
    d.desc.dataFormat = fourCC("twos");
    d.desc.dataRefIndex = 1;
    d.desc.version = 1;
    d.desc.numChannels = 1;
    d.desc.sampleSize = 24;
    // The rate is 16.16 fixed point. 48000 shifted by 16 is 3145728000, which fits 32 bits only
    // unsigned, hence the u.
    d.desc.sampleRate = 48000u << 16;
    d.samplesPerPacket = 1;
    d.bytesPerPacket = d.bytesPerFrame = d.bytesPerSample = 3;
    // release() gives up ownership before the new handle takes it, so the block has one owner.
    // Only the pointer's type changes: descSize still gives the version 1 length.
    return UniqueHandle<SoundDescription>(reinterpret_cast<SoundDescription**>(handle.release()));
}

UniqueHandle<TimeCodeDescription> timecodeDescription()
{
    auto description = cleared<TimeCodeDescription>();
    TimeCodeDescription& d = **description;
    d.descSize = sizeof(TimeCodeDescription);
    d.dataFormat = fourCC("tmcd");
    d.timeCodeDef.fTimeScale = 2500;
    d.timeCodeDef.frameDuration = 100;
    d.timeCodeDef.numFrames = 25;
    return description;
}

} // namespace

int main(int argc, char** argv)
{
    long const pictures = argc > 1 ? std::atol(argv[1]) : 2400;
    std::string const path = argc > 2 ? argv[2] : "bench-chunked.mov";
    D10Shape shape;
    std::vector<std::uint8_t> const picture(pictureSize, 0x5A);
    std::vector<std::uint8_t> const sound(soundBytes, 0x11);
    std::size_t heapPeak = 0;

    // The clock covers making the storage, the appends, the closing and the release of the objects
    // in the block below.
    auto const start = std::chrono::steady_clock::now();
    long writes = 0;
    {
        auto storage = std::make_shared<CountingStorage>(path, &shape);
        SetMovieTimeScale(storage->movie(), 2500);
        auto video = storage->createVideoMediaOfWidth(720, 608, 2500, 100, MXFMedia::make<RUZU10VideoMedia>);
        // The dependents are added through the chunked class, so the picture medium is cast to it;
        // the cast would give null for a medium of another kind.
        auto master = std::dynamic_pointer_cast<MXFChunkedMedia>(video);
        std::vector<std::shared_ptr<MXFMedia>> sounds;
        for (int channel = 0; channel < channels; ++channel) {
            sounds.push_back(storage->createSoundMediaOfSampleRate(48000, MXFMedia::make<RUZU10SoundMedia>));
            // Sound and timecode media are all tied to the picture medium before the editing
            // session begins.
            master->addDependentChunkedMedia(sounds.back());
        }
        auto timecode = storage->createTimecodeWithTimescale(2500, MXFMedia::make<RUZU10TimecodeMedia>);
        master->addDependentChunkedMedia(timecode);
        storage->beginEditingSession();
        // Each turn appends one edit unit: 250020 bytes of picture, 8 times 5760 of sound and 4 of
        // timecode, 296104 in all. The default 2400 pictures thus carry about 711 MB.
        for (long i = 0; i < pictures; ++i) {
            PictureSample sample;
            sample.sample = picture;
            sample.description = pictureDescription();
            sample.sync = true;
            video->appendPictureSample(std::move(sample));
            for (auto const& channel : sounds) {
                SoundSample part;
                part.sample = sound;
                part.description = soundDescription();
                // Count times bytesPerSample must equal the size of the sound buffer: 1920 times 3
                // is 5760.
                part.count = 1920;
                part.bytesPerSample = 3;
                channel->appendSoundSample(std::move(part));
            }
            TimecodeSample frame;
            // The frame number as four big-endian bytes, the upper two left zero: picture 300
            // gives 0, 0, 1, 44.
            std::uint8_t const number[4] = {0, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
            frame.timecode.reset(NewHandleWithBytes(number, 4));
            frame.description = timecodeDescription();
            frame.duration = 100;
            timecode->appendTimecodeSample(std::move(frame));
            // Sampled once per edit unit, after its last append, so the figure is the highest of
            // these readings.
            heapPeak = std::max<std::size_t>(heapPeak, heapInUse());
        }
        storage->endEditingSession();
        storage->trimEmptyTracks();
        storage->closeMovieStorage();
        // Read after closing, so that chunks written by the three calls above are counted too, and
        // copied out because the storage pointer ends with this block.
        writes = storage->writes;
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto const bytes = static_cast<double>(std::filesystem::file_size(path));
    std::printf("chunked movie: %ld D-10 pictures with %d channels, %.0f MB in %ld chunk writes, %.2f s, "
                "%.0f MB/s; heap held at most %.1f MB\n",
                pictures, channels, bytes / 1e6, writes, seconds, bytes / 1e6 / seconds,
                static_cast<double>(heapPeak) / 1e6);
    return 0;
}
