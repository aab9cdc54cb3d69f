// A path from a 'zENT' reference or from the application, after a disc
// folder's path: a stream of the factory in both forms, then a stream, the
// real path, the existence and the properties through one volume object.
// Each ends with a stream (that exists or not), an answer or "Zent SDK
// Exception"; a stream's reads give what its size says or fail as streams
// do. Anything else is a finding.
#include "DiscTargets.h"
#include "FuzzSupport.h"
#include "ZentSDK/API/ZentStreamFactory.h"
#include "ZentSDK/API/ZentVolumeFactory.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Two clips and an edit list of documents only, a General file, named by
// aliases; made once per process and removed when it ends.
struct Disc {
    std::string folder;
    std::shared_ptr<ZentVolume> volume;

    Disc()
    {
        folder = fuzz::temporaryFolder("facade");
        makeDiscVolume(fuzz::aliasedDiscSpec(), folder + "/disc");
        volume = ZentVolumeFactory::volumeWithPath(folder + "/disc", true);
    }
    ~Disc()
    {
        volume.reset();
        std::filesystem::remove_all(folder);
    }
};

// The objects' refusals are normal outcomes.
void refusalsAllowed(std::function<void()> const& call)
{
    try {
        call();
    } catch (Foundation::Exception const& raised) {
        if (raised.name() != "Zent SDK Exception")
            throw;
    }
}

void readWhole(ZentStream& stream)
{
    long long const size = stream.size();
    long long total = 0;
    std::vector<char> buffer(4096);
    try {
        for (long long got; (got = stream.read(buffer.data(), static_cast<long long>(buffer.size()))) != -1;) {
            if (got <= 0 || got > static_cast<long long>(buffer.size()))
                fuzz::finding("a read outside its bounds");
            total += got;
        }
    } catch (std::ios_base::failure const&) {
        // A folder opens as a handle with no size, and reading it is refused: that is a stream's failure.
        if (stream.exists() && size > 0)
            fuzz::finding("an open stream with bytes fails to read");
        return;
    }
    if (total != size)
        fuzz::finding("a stream reads other than its size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Disc const disc;
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::string const full = disc.folder + "/disc" + text;
    refusalsAllowed([&] { readWhole(*ZentStreamFactory::streamWithVirtualClip(full)); });
    refusalsAllowed([&] { readWhole(*ZentStreamFactory::streamWithVirtualRootFile(full)); });
    refusalsAllowed([&] { readWhole(*disc.volume->streamWithVirtualClip(full)); });
    refusalsAllowed([&] { disc.volume->physicalPathForVirtualClip(full); });
    refusalsAllowed([&] { disc.volume->physicalPathForVirtualClip(text); });
    refusalsAllowed([&] { disc.volume->filePropertiesWithVirtualClip(text); });
    disc.volume->virtualClipExists(full);
    disc.volume->virtualClipExists(text);
    return 0;
}
