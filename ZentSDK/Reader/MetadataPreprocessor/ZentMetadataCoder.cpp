#include "ZentSDK/Reader/MetadataPreprocessor/ZentMetadataCoder.h"

#include "ZentSDK/Reader/MetadataPreprocessor/ZentPrimers.h"

namespace ZENTCORE::NS_ClipReader {

MXFMetadataWithOmbraPrimerCoder::MXFMetadataWithOmbraPrimerCoder(KLVHandler& handler, PaldEssenceFormat::Enum format)
    : MXFMetadataCoder(handler), format_(format)
{
}

void MXFMetadataWithOmbraPrimerCoder::primer(MXFPrimer const&)
{
    MXFMetadataCoder::primer(getPrimerForEssenceFormat(format_));
}

} // namespace ZENTCORE::NS_ClipReader
