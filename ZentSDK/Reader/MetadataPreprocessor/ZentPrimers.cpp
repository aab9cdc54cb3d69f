#include "ZentSDK/Reader/MetadataPreprocessor/ZentPrimers.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

using Primer = std::vector<std::pair<unsigned short, KLVKey>>;

template <std::size_t N>
Primer primerOf(std::array<std::pair<unsigned short, KLVKey>, N> const& table)
{
    return Primer(table.begin(), table.end());
}

} // namespace

Primer const& getPrimerForEssenceFormat(PaldEssenceFormat::Enum format)
{
    // Built on first use, safely from any thread, and only read afterwards.
    static Primer const d10 = primerOf(D10Primer);
    static Primer const dv = primerOf(DVPrimer);
    static Primer const mpegHD = primerOf(MPEGHDPrimer);
    switch (format) {
    case PaldEssenceFormat::D10:
        return d10;
    case PaldEssenceFormat::DV:
        return dv;
    case PaldEssenceFormat::MPEGHD:
        return mpegHD;
    default:
        throw SDKException(__FILE__, __LINE__, -1, "essence format = " + std::to_string(static_cast<int>(format)));
    }
}

} // namespace ZENTCORE::NS_ClipReader
