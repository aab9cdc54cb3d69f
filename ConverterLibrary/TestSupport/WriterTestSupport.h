// A converter's side of the movie storage and media writers, for the tests:
// a provider of the movie's shape, samples of known bytes, and a chunked
// storage that notes every chunk it writes.
#pragma once

#include "ConverterLibrary/MXFMedia.h"
#include "ConverterLibrary/MXFMovieStorage.h"

#include "TestSupport/MovieMaking.h"
#include "TestSupport/Probes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The movie's shape as a converter of one format gives it.
class TestProvider : public LumoMovieInfoProvider {
public:
    float editRate = 25;
    int timescale = 25;
    int sampleDuration = 1;
    bool chunked = true;

    int getMovieWidth() override { return 720; }
    int getMovieHeight() override { return 576; }
    int getMovieTimescale() override { return timescale; }
    int getMovieSampleDuration() override { return sampleDuration; }
    int getMovieSoundSampleRate() override { return 48000; }
    bool getDropFrame() override { return false; }
    bool getProgressive() override { return false; }
    bool getVBR() override { return false; }
    bool getHalfHeight() override { return false; }
    unsigned long getBitRate() override { return 0; }
    int getFramesPerEditUnit() override { return 1; }
    std::int64_t getTotalDuration() override { return 0; }
    bool isAnamorphic() override { return false; }
    int getMovieFormat() override { return 0; }
    float getMovieEditRate() override { return editRate; }
    bool getUseChunkedStorage() override { return chunked; }
};

// A chunked storage that notes where each chunk went.
class RecordingStorage : public MXFChunkedMovieStorage {
public:
    struct Write {
        std::int64_t offset;
        std::uint64_t length;
    };
    using MXFChunkedMovieStorage::MXFChunkedMovieStorage;
    void writeChunkPieces(std::vector<std::span<std::uint8_t const>> const& chunk, unsigned long alignment) override
    {
        std::int64_t const at = offset();
        MXFChunkedMovieStorage::writeChunkPieces(chunk, alignment);
        std::uint64_t length = 0;
        for (std::span<std::uint8_t const> const piece : chunk)
            length += piece.size();
        if (length != 0)
            writes.push_back({at, length});
    }
    std::vector<Write> writes;
};

// Bytes that differ from stream to stream and sample to sample, none 0.
std::vector<std::uint8_t> sampleBytes(std::size_t size, std::uint32_t seed);

// A handle of our own holding a copy of a test description.
template <class Record>
UniqueHandle<Record> copyOf(OwnedHandle<Record> const& description)
{
    QuickTime::Handle const handle = description.handle();
    return UniqueHandle<Record>(
        reinterpret_cast<Record**>(QuickTime::NewHandleWithBytes(*handle, QuickTime::GetHandleSize(handle))));
}

PictureSample pictureSample(std::vector<std::uint8_t> bytes, QuickTime::OSType codec, bool gopStart = false,
                            QuickTime::MediaSampleFlags flags = 0);
// 16- or 24-bit big-endian mono at 48 kHz.
SoundSample soundSample(std::vector<std::uint8_t> bytes, int bytesPerSample);
// The frame number, big-endian, lasting `duration`.
TimecodeSample timecodeSample(std::uint32_t frame, QuickTime::TimeScale scale, std::int32_t duration,
                              int framesPerSecond);

// What a call raised as a Foundation exception: its name, reason and
// "status"; a test failure when it raised nothing.
struct Raised {
    std::string name;
    std::string reason;
    long status = 0;
};
Raised raisedBy(std::function<void()> const& call);

// A copy of a converter fixture as the cameras' files start: with a header
// partition pack of version 1.2 (ffmpeg writes 1.3, which the toolkit's
// support check refuses).
void copyAsHouseFile(std::string const& fixture, std::string const& path);
