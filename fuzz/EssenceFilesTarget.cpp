// The checks of a clip's separate files before their bytes are taken as its
// essence: a sound file, the real-time metadata file or an SD video file,
// held against where INDEX.XML says its essence begins and how much of it the
// clip takes. Octet 0 picks the file (low two bits: 0 sound, 1 real-time
// metadata, 2 SD video), octets 1-4 the header offset and 5-8 the essence
// size (little-endian); the rest is the file. Every read must lie inside the
// file.
#include "FuzzSupport.h"

#include "ZentSDK/Reader/MetadataPreprocessor/EssenceFileChecks.h"

#include <algorithm>
#include <cstring>

using namespace ZENTCORE::NS_ClipReader;

namespace {

std::uint32_t le32(std::uint8_t const* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// One file in memory, opened any number of times.
class InputFile : public SeparateFileIO {
public:
    InputFile(std::uint8_t const* data, std::size_t size) : data_(data), size_(static_cast<long long>(size)) {}

    int openRead(std::wstring const&, std::wstring const&) override { return 3; }
    long long size(int) override { return size_; }
    void seek(int, long long offset) override { position_ = offset; }
    void read(int, long long size, unsigned char* buffer) override
    {
        if (size < 0 || position_ < 0 || position_ > size_ || size > size_ - position_)
            fuzz::finding("a read of " + std::to_string(size) + " octets at " + std::to_string(position_));
        std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(size));
        position_ += size;
    }
    void close(int) override {}

private:
    std::uint8_t const* data_;
    long long size_;
    long long position_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 9)
        return 0;
    InputFile file(data + 9, size - 9);
    ByteExtent const essence{le32(data + 1), le32(data + 5)};
    fuzz::tolerating([&] {
        switch (data[0] & 3) {
        case 0:
            checkSoundFile(file, L"", L"A01.MXF", essence);
            break;
        case 1:
            checkRealTimeMetadataFile(file, L"", L"R01.BIM", essence);
            break;
        default:
            checkSDVideoFile(file, L"", L"V01.MXF", essence);
            break;
        }
    });
    return 0;
}
