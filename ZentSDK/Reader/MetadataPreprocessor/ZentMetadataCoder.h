// The clip reader's coding of header metadata: every synthesized file carries
// the fixed primer of its essence format, not the one the toolkit would
// compute from the model, and its sets are coded with that primer's tags.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "Stream/MXFMetadataStream.h"

namespace ZENTCORE::NS_ClipReader {

// A metadata coder whose primer is always getPrimerForEssenceFormat(format).
// The format is kept as given; one without a primer fails when the primer is
// due (SDKException -1 "essence format = N"), before anything of the primer
// pack is written. A set property whose label the primer lacks then fails
// the toolkit's "valid property key" contract: no tag is made up for it.
class MXFMetadataWithOmbraPrimerCoder : public MXFMetadataCoder {
public:
    MXFMetadataWithOmbraPrimerCoder(KLVHandler& handler, PaldEssenceFormat::Enum format);

    // The rows given (the model coder's computed primer) are not used.
    void primer(MXFPrimer const& entries) override;

private:
    PaldEssenceFormat::Enum const format_;
};

} // namespace ZENTCORE::NS_ClipReader
