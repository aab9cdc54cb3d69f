// How an application reads a clip file, as the mode estimator judges it from
// its last requests; the realtime reader plans its disc reads by it.
#pragma once

#include <cstdint>

namespace ZENTCORE::NS_ClipReader {

struct OperationMode {
    static constexpr std::uint32_t Contiguous = 1;
    static constexpr std::uint32_t Random = 2;
    static constexpr std::uint32_t MetadataOnly = 4;

    // 1 contiguous, 2 random, 4 metadata only; 0 before any verdict.
    std::uint32_t mode = 0;
    // +1.0 forward, -1.0 backward in contiguous play; 0.0 otherwise.
    double speed = 0.0;
};

} // namespace ZENTCORE::NS_ClipReader
