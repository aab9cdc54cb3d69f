// The clip reader's coding of header metadata: every synthesized file carries
// the fixed primer of its essence format, not the one the toolkit would
// compute from the model, and its sets are coded with that primer's tags.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "FrontEnd/PaldMetadataHandler.h"
#include "Model/MetadataModelCoder.h"
#include "Model/ModelFactory.h"
#include "Stream/MXFMetadataStream.h"

#include <memory>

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

// The sets a synthesized file's header metadata is made of: the toolkit's
// format, AES3 and MPEG model factories, then the VBI and ANC data
// descriptors of ancillary data.
class ZentMetadataFactory : public MXFMetadataModelFactory {
public:
    ZentMetadataFactory();
    Factories const& getFactories() override { return factories_; }

private:
    Factories factories_;
};

// Codes the header metadata of a synthesized file into `handler`: the
// format's fixed primer pack and the model's sets through it, and, when
// given, an XML document as one KLV item (XMLMetadataItemKey, four-octet
// length 0x83, also for an empty document). Used once per clip: startMetadata,
// model, xmlMetadata, endMetadata.
class ZentMetadataCoder : public PaldMetadataHandler {
public:
    ZentMetadataCoder(KLVHandler& handler, PaldEssenceFormat::Enum format);
    ~ZentMetadataCoder() override;

    void startMetadata() override;
    void endMetadata() override;
    void model(MetadataModel const& objects) override;
    void xmlMetadata(unsigned char const* data, unsigned long size) override;

private:
    KLVHandler& handler_;
    // In construction order; the model coder, which writes into the primer
    // coder with the factory, goes first.
    std::unique_ptr<MXFMetadataWithOmbraPrimerCoder> primerCoder_;
    std::unique_ptr<ZentMetadataFactory> factory_;
    std::unique_ptr<MXFMetadataModelCoder> modelCoder_;
};

} // namespace ZENTCORE::NS_ClipReader
