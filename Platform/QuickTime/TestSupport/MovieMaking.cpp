/*
 * Fills zeroed handles with sample descriptions and data references, and lays movie files out on
 * disk by hand. Each maker returns an owner that disposes its handle, so the handle must not
 * outlive the owner. A self-contained file takes three steps in order: createMovieDataFile writes
 * the media header, the caller appends samples behind it, and finishMovieDataFile puts the movie
 * atom at the end and fills in the size the header lacked. writeMovieOnly skips all that for
 * movies whose samples lie elsewhere.
 */
#include "TestSupport/MovieMaking.h"

#include "TestSupport/Fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>

using namespace QuickTime;

// The handle starts zeroed, so fields not set here, the data reference index among them, are 0;
// referencePictures sets that index itself.
ImageDescriptionOwner imageDescription(OSType codec, int width, int height, std::string const& name)
{
    auto const handle = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    ImageDescription& d = **handle;
    d.idSize = sizeof(ImageDescription);
    d.cType = codec;
    d.version = 1;
    d.vendor = fourCC("appl");
    d.temporalQuality = 512;
    d.spatialQuality = 512;
    d.width = static_cast<SInt16>(width);
    d.height = static_cast<SInt16>(height);
    d.hRes = 72 << 16;
    d.vRes = 72 << 16;
    d.frameCount = 1;
    // The name is a Pascal string: a length byte, then at most 31 characters. A name of 40
    // characters is cut to 31, which also bounds the copy below.
    d.name[0] = static_cast<UInt8>(std::min<std::size_t>(name.size(), 31));
    std::memcpy(d.name + 1, name.data(), d.name[0]);
    d.depth = 24;
    d.clutID = -1;
    return ImageDescriptionOwner(handle);
}

SoundDescriptionOwner soundDescriptionV0(OSType format, int channels, int bits, unsigned rate)
{
    auto const handle = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescription)));
    SoundDescription& d = **handle;
    d.descSize = sizeof(SoundDescription);
    d.dataFormat = format;
    d.dataRefIndex = 1;
    d.numChannels = static_cast<SInt16>(channels);
    d.sampleSize = static_cast<SInt16>(bits);
    // The rate is 16.16 fixed point in 32 unsigned bits: 48000 becomes 3145728000. Rates must stay
    // below 65536 or their upper bits are lost.
    d.sampleRate = rate << 16;
    return SoundDescriptionOwner(handle);
}

SoundDescriptionOwner soundDescriptionV1(OSType format, int channels, int bits, unsigned rate, unsigned bytesPerFrame)
{
    auto const handle = reinterpret_cast<SoundDescriptionV1Handle>(NewHandleClear(sizeof(SoundDescriptionV1)));
    SoundDescriptionV1& d = **handle;
    d.desc.descSize = sizeof(SoundDescriptionV1);
    d.desc.dataFormat = format;
    d.desc.dataRefIndex = 1;
    d.desc.version = 1;
    d.desc.numChannels = static_cast<SInt16>(channels);
    d.desc.sampleSize = static_cast<SInt16>(bits);
    d.desc.sampleRate = rate << 16;
    // One sample a packet makes packet and frame the same size, which is why both get the same
    // count.
    d.samplesPerPacket = 1;
    d.bytesPerPacket = bytesPerFrame;
    d.bytesPerFrame = bytesPerFrame;
    d.bytesPerSample = bytesPerFrame;
    // Callers see the version 0 type; the version field and descSize tell that the longer record
    // lies behind it.
    return SoundDescriptionOwner(reinterpret_cast<SoundDescriptionHandle>(handle));
}

// The frame count must fit one byte. Drop-frame video at 29.97, for instance, has scale 30000,
// frame duration 1001 and 30 frames.
TimeCodeDescriptionOwner timeCodeDescription(std::int32_t flags, TimeScale scale, TimeValue frameDuration,
                                             int framesPerSecond)
{
    auto const handle = reinterpret_cast<TimeCodeDescriptionHandle>(NewHandleClear(sizeof(TimeCodeDescription)));
    TimeCodeDescription& d = **handle;
    d.descSize = sizeof(TimeCodeDescription);
    d.dataFormat = fourCC("tmcd");
    d.timeCodeDef.flags = flags;
    d.timeCodeDef.fTimeScale = scale;
    d.timeCodeDef.frameDuration = frameDuration;
    d.timeCodeDef.numFrames = static_cast<UInt8>(framesPerSecond);
    return TimeCodeDescriptionOwner(handle);
}

HandleOwner handleWith(std::vector<std::uint8_t> const& bytes)
{
    return HandleOwner(NewHandleWithBytes(bytes.data(), static_cast<Size>(bytes.size())));
}

HandleOwner handleDataReference()
{
    // The inner handle is never read through the reference: the layer
    // keeps the samples itself.
    static Handle const inner = NewHandle(0);
    // The outer handle holds the inner handle's value, not its contents. The inner one is static
    // and shared by all references made here, so disposing an owner leaves it alive for the
    // others.
    return HandleOwner(NewHandleWithBytes(&inner, sizeof inner));
}

HandleOwner fileDataReference(std::string const& path)
{
    return handleWith(NewAliasRecord(path));
}

// Asks for the size first, then for the bytes. A layout shorter than its three leading words makes
// at() throw instead of giving a wrong answer.
std::vector<UInt32> channelLayoutOf(Track track)
{
    ByteCount size = 0;
    EXPECT_EQ(QTGetTrackPropertyInfo(track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, nullptr, &size,
                                     nullptr),
              noErr);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(QTGetTrackProperty(track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, size, bytes.data(),
                                 nullptr),
              noErr);
    std::vector<UInt32> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    std::vector<UInt32> layout{words.at(0), words.at(1)};
    // Word 2 counts the channel descriptions, each of five words with the label first: two
    // channels have their labels in words 3 and 8.
    for (UInt32 i = 0; i < words.at(2); ++i)
        layout.push_back(words.at(3 + 5 * i));
    return layout;
}

std::string scratchFolder(std::string const& name)
{
    // Only the place of the fixture path matters: its file name and folder are dropped, so
    // "/a/b/x" leads to "/a/quicktime-scratch". A second call with the same name empties the
    // folder again.
    std::filesystem::path const folder = std::filesystem::path(fixturePath("x")).parent_path().parent_path() / "quicktime-scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

void createMovieDataFile(std::string const& path)
{
    std::vector<char> header(4080, 0);
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, in bytes 8 to 15.
    char const start[16] = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(header.data(), start, sizeof start);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(header.data(), static_cast<std::streamsize>(header.size()));
}

OSErr finishMovieDataFile(Movie movie, std::string const& path)
{
    int const file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        return fnfErr;
    struct stat info {};
    ::fstat(file, &info);
    // The length was taken before the atom is written, so it is both the atom's position and the
    // end of the media data. All samples must be in the file by now.
    OSErr const status = PutMovieIntoDataFork64(movie, file, info.st_size, 0);
    unsigned char size[8];
    // The size is stored big-endian: 5000 (0x1388) ends in the bytes 0x13 and 0x88.
    for (int i = 0; i < 8; ++i)
        size[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(info.st_size) >> (56 - 8 * i));
    if (status == noErr && ::pwrite(file, size, 8, 8) != 8) {
        ::close(file);
        return ioErr;
    }
    ::close(file);
    return status;
}

OSErr writeMovieOnly(Movie movie, std::string const& path)
{
    // An existing file is emptied first, so no older bytes can follow the new atom.
    int const file = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return fnfErr;
    OSErr const status = PutMovieIntoDataFork64(movie, file, 0, 0);
    ::close(file);
    return status;
}
