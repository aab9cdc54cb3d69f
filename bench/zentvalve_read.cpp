// A disc clip's synthesized interleaved MXF file read in 64 KiB pieces
// through the virtual-clip data handler component of the layout's
// components folder, as a movie reads it. Apart from virtual_clip, whose
// reading processes are timed whole and so load no more than the disc
// library: this one loads the movie layer and the converter.
//
//   zentvalve_read <disc folder> <clip id> [runs]
//       the component loaded and the clip opened outside the time; best of
//       `runs` (3), without the data-item mode; prints the size read, the
//       time and the rate as virtual_clip's `pieces` does.
#include "ConverterLibrary/UTF16Text.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "QuickTime/DataHandlers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ZentvalveClock = std::chrono::steady_clock;

int zentvalveRead(std::string const& disc, std::string const& clipId, int runs)
{
    using namespace QuickTime;
    constexpr wide piece = 65536;
    std::vector<char> buffer(piece);
    // The reference: the path's UTF-16 code units, little-endian.
    std::vector<std::uint8_t> reference;
    for (char16_t const unit : UTF16Text::fromUTF8(disc + "/Clip/" + clipId + ".MXF")) {
        reference.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        reference.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    double best = 1e9;
    long long total = 0;
    for (int run = 0; run < runs; ++run) {
        // Loaded by name from the layout's components folder, as the
        // application loads it.
        auto const handler = DataHandlers::LumoQuickTimeComponent::componentWithName("Zentvalve");
        DataHandler const dh = handler.component();
        if (dh == nullptr)
            throw std::runtime_error("the Zentvalve component does not open");
        Handle const dataRef = NewHandleWithBytes(reference.data(), static_cast<Size>(reference.size()));
        ComponentResult status = DataHSetDataRef(dh, dataRef);
        DisposeHandle(dataRef);
        wide size = 0;
        if (status != noErr || (status = DataHOpenForRead(dh)) != noErr ||
            (status = DataHGetFileSize64(dh, &size)) != noErr)
            throw std::runtime_error("the clip does not open through Zentvalve: " + std::to_string(status));
        auto const start = ZentvalveClock::now();
        total = 0;
        for (wide offset = 0; offset < size; offset += piece) {
            long const count = static_cast<long>(std::min<wide>(piece, size - offset));
            if ((status = DataHScheduleData64(dh, buffer.data(), &offset, count, 0, nullptr, nullptr)) != noErr)
                throw std::runtime_error("a read through Zentvalve failed: " + std::to_string(status));
            total += count;
        }
        best = std::min(best, std::chrono::duration<double>(ZentvalveClock::now() - start).count());
        DataHCloseForRead(dh);
    }
    std::printf("size %lld time %.3f rate %.0f\n", total, best, total / 1e6 / best);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 || argc == 4)
            return zentvalveRead(argv[1], argv[2], argc == 4 ? std::stoi(argv[3]) : 3);
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::fprintf(stderr, "usage: zentvalve_read <disc> <clip id> [runs]\n");
    return 2;
}
