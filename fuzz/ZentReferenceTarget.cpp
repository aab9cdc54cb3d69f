// A "zENT" reference's handle bytes, after the UTF-16 code units of a disc
// folder's path, through Zentvalve as a host calls it: can use, set,
// compare, path, open, a few reads, close. Every call answers a status; no
// read or size ever is the canary's, the file beside the disc folder.
#include "DataHandlers/Frame/DataHandlerFrame.h"
#include "DataHandlers/Zentvalve/Zentvalve.h"
#include "DiscTargets.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace QuickTime;

namespace {

constexpr std::size_t CanarySize = 7919;
std::string const canaryText = "canary!";

using Frame = DataHandlers::DataHandlerFrame<DataHandlers::ZentvalveFactory>;

// The disc of two clips of documents only and the canary beside it, made
// once per process and removed when it ends.
struct Disc {
    std::string folder;
    std::vector<std::uint8_t> prefix;
    Component component = nullptr;

    Disc()
    {
        folder = fuzz::temporaryFolder("zent-reference");
        makeDiscVolume(fuzz::aliasedDiscSpec(), folder + "/disc");
        std::string canary;
        while (canary.size() < CanarySize)
            canary += canaryText;
        canary.resize(CanarySize);
        std::ofstream(folder + "/canary", std::ios::binary) << canary;
        for (char const c : folder + "/disc") {
            prefix.push_back(static_cast<std::uint8_t>(c));
            prefix.push_back(0);
        }
        ComponentDescription description{DataHandlerType, fourCC("zENT"), fourCC("fUZZ"), 0, 0};
        component = RegisterComponent(&description, Frame::dispatcher, 0, nullptr, nullptr, nullptr);
    }
    ~Disc() { std::filesystem::remove_all(folder); }
};

void noCanary(char const* bytes, long size)
{
    if (size > 0 && std::string(bytes, static_cast<std::size_t>(size)).find(canaryText) != std::string::npos)
        fuzz::finding("a read gives the canary");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Disc const disc;
    std::vector<std::uint8_t> bytes = disc.prefix;
    bytes.insert(bytes.end(), data, data + size);
    Handle const reference = NewHandleWithBytes(bytes.data(), static_cast<Size>(bytes.size()));
    Handle const raw = NewHandleWithBytes(data, static_cast<Size>(size));
    ComponentInstance dh = nullptr;
    if (OpenAComponent(disc.component, &dh) != noErr)
        fuzz::finding("the handler does not open");
    long flags = 0;
    Boolean equal = false;
    DataHCanUseDataRef(dh, raw, &flags);
    DataHSetDataRef(dh, raw);
    DataHCanUseDataRef(dh, reference, &flags);
    if (DataHSetDataRef(dh, reference) == noErr) {
        DataHCompareDataRef(dh, reference, &equal);
        if (!equal)
            fuzz::finding("a reference set is not the same as itself");
        DataHCompareDataRef(dh, raw, &equal);
        if (DataHOpenForRead(dh) == noErr) {
            wide fileSize = 0;
            DataHGetFileSize64(dh, &fileSize);
            if (fileSize == static_cast<wide>(CanarySize))
                fuzz::finding("a stream has the canary's size");
            std::vector<char> buffer(4096);
            for (wide const offset : {wide{0}, fileSize / 2, fileSize - 100, fileSize}) {
                wide const at = offset < 0 ? 0 : offset;
                ComponentResult const status =
                    DataHScheduleData64(dh, buffer.data(), &at, static_cast<long>(buffer.size()), 0, nullptr, nullptr);
                if (status != noErr && status != eofErr && status != paramErr)
                    fuzz::finding("a read answers " + std::to_string(status));
                noCanary(buffer.data(), static_cast<long>(buffer.size()));
            }
        }
        DataHCloseForRead(dh);
    }
    CloseComponent(dh);
    DisposeHandle(reference);
    DisposeHandle(raw);
    return 0;
}
