// The card clip reader over a file's bytes: the box tree, the structure
// checks, the metadata document, the frame table, the values the movie
// maker and the application ask for, and the essence of some frames. Its
// own exception and its rate contract end a read normally.
#include "KLV/Assertion.h"
#include "WexoFile/WexoFileClip.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void finding(std::string const& text)
{
    std::fprintf(stderr, "fuzz finding: %s\n", text.c_str());
    std::abort();
}

// The reader opens files by path: the input as a file in memory.
class MemoryFile {
public:
    MemoryFile(std::uint8_t const* data, std::size_t size) : descriptor_(::memfd_create("card", 0))
    {
        if (descriptor_ < 0)
            finding("no memory file");
        for (std::size_t written = 0; written < size;) {
            auto const n = ::write(descriptor_, data + written, size - written);
            if (n <= 0)
                finding("memory file not written");
            written += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { ::close(descriptor_); }
    std::wstring path() const
    {
        std::string const path = "/proc/self/fd/" + std::to_string(descriptor_);
        return std::wstring(path.begin(), path.end());
    }

private:
    int descriptor_;
};

void read(nsWexoFile::WexoFileClip& clip)
{
    clip.Open();
    clip.EditRate();
    clip.FrameRate();
    clip.TrackWidth();
    clip.TrackHeight();
    clip.DurationInFrames();
    clip.OriginInFrames();
    clip.CompositionOffsetEntries();
    clip.SyncSamples();
    try {
        clip.MaxBitRate();
        clip.MaxGOP();
    } catch (nsWexoException::WexoException const&) {
    } catch (util::assertion_failure const&) {
    }
    clip.InitialiseEssence();
    auto video = std::make_shared<nsWexoFile::WexoFileBuffer>();
    std::vector<std::shared_ptr<nsWexoFile::WexoFileBuffer>> audio;
    for (unsigned c = 0; c < clip.NumberOfChannels() && c < 64; ++c)
        audio.push_back(std::make_shared<nsWexoFile::WexoFileBuffer>());
    nsFrameParameters::FrameParameters p;
    for (unsigned n = 0; n < clip.NumberOfFrames(); ++n) {
        clip.GetFrameParameters(n, PaldEssenceFormat::MPEGHD, p);
        if (n < 4 || n + 1 == clip.NumberOfFrames()) {
            try {
                clip.GetFrameData(n, PaldEssenceFormat::MPEGHD, video, audio);
            } catch (nsWexoException::WexoException const& failure) {
                if (failure.code() != -301)
                    finding(std::string("frame essence: ") + failure.what());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    MemoryFile const file(data, size);
    nsWexoFile::WexoFileClip clip(file.path(), L"");
    try {
        read(clip);
    } catch (nsWexoException::WexoException const&) {
    } catch (util::assertion_failure const&) {
    }
    return 0;
}
