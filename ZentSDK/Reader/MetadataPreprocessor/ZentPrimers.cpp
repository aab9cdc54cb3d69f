#include "ZentSDK/Reader/MetadataPreprocessor/ZentPrimers.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include "KLV/Assertion.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/MPEGVideoDescriptor.h"

#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

using Primer = std::vector<std::pair<unsigned short, KLVKey>>;

// The toolkit's tag of a label: the static primer's, else the one the set
// class of an audio or MPEG video descriptor gives the property.
unsigned short tagOf(KLVKey const& label)
{
    for (PropertyTable const* table : {&AES3AudioDescriptorFactory::propertyTable(),
             &MPEGVideoDescriptorFactory::propertyTable()}) {
        auto const found = table->find(label);
        if (found != table->end())
            return found->second;
    }
    util::assertion_fail("primer label with a local tag");
}

template <std::size_t N>
Primer primerOf(std::array<KLVKey, N> const& labels)
{
    auto const& fixed = getStaticPrimerTags();
    Primer primer;
    primer.reserve(N);
    for (KLVKey const& label : labels) {
        auto const found = fixed.find(label);
        primer.emplace_back(found != fixed.end() ? found->second : tagOf(label), label);
    }
    return primer;
}

} // namespace

Primer const& getPrimerForEssenceFormat(PaldEssenceFormat::Enum format)
{
    // Built on first use, safely from any thread, and only read afterwards.
    static Primer const d10 = primerOf(D10PrimerLabels);
    static Primer const dv = primerOf(DVPrimerLabels);
    static Primer const mpegHD = primerOf(MPEGHDPrimerLabels);
    switch (format) {
    case PaldEssenceFormat::D10:
        return d10;
    case PaldEssenceFormat::DV:
        return dv;
    case PaldEssenceFormat::MPEGHD:
        return mpegHD;
    default:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "essence format = " + std::to_string(static_cast<int>(format)));
    }
}

} // namespace ZENTCORE::NS_ClipReader
