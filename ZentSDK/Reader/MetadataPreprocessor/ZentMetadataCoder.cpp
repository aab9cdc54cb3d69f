/*
 * Codes a clip's header metadata through a chain: the model coder, using the factory's list,
 * writes into the primer coder, which swaps the computed primer for the format's fixed one. XML
 * skips that chain and goes straight to the same handler, so its place in the output depends on
 * when it is called.
 */
#include "ZentSDK/Reader/MetadataPreprocessor/ZentMetadataCoder.h"

#include "ZentSDK/Reader/MetadataPreprocessor/ZentPrimers.h"

#include "KLV/KLVEmitters.h"
#include "Labels/FrontEndLabels.h"
#include "Model/AncillaryDescriptors.h"

namespace ZENTCORE::NS_ClipReader {

MXFMetadataWithOmbraPrimerCoder::MXFMetadataWithOmbraPrimerCoder(KLVHandler& handler, PaldEssenceFormat::Enum format)
    : MXFMetadataCoder(handler), format_(format)
{
}

void MXFMetadataWithOmbraPrimerCoder::primer(MXFPrimer const&)
{
    MXFMetadataCoder::primer(getPrimerForEssenceFormat(format_));
}

ZentMetadataFactory::ZentMetadataFactory()
{
    factories_.reserve(4);
    factories_.push_back(std::make_shared<MXFFormatMetadataModelFactory>());
    factories_.push_back(std::make_shared<MXFAES3MetadataModelFactory>());
    factories_.push_back(std::make_shared<MXFMPEGMetadataModelFactory>());
    factories_.push_back(std::make_shared<MXFVBIANCMetadataModelFactory>());
}

// Members are initialized in declaration order, and the last one dereferences primerCoder_ and
// factory_, so both must stay declared ahead of modelCoder_.
ZentMetadataCoder::ZentMetadataCoder(KLVHandler& handler, PaldEssenceFormat::Enum format)
    : handler_(handler),
      primerCoder_(std::make_unique<MXFMetadataWithOmbraPrimerCoder>(handler, format)),
      factory_(std::make_unique<ZentMetadataFactory>()),
      modelCoder_(std::make_unique<MXFMetadataModelCoder>(*primerCoder_, *factory_))
{
}

ZentMetadataCoder::~ZentMetadataCoder()
{
    modelCoder_.reset();
    factory_.reset();
    primerCoder_.reset();
}

void ZentMetadataCoder::startMetadata()
{
    modelCoder_->startMetadata();
}

void ZentMetadataCoder::endMetadata()
{
    modelCoder_->endMetadata();
}

void ZentMetadataCoder::model(MetadataModel const& objects)
{
    modelCoder_->model(objects);
}

void ZentMetadataCoder::xmlMetadata(unsigned char const* data, unsigned long size)
{
    // 0x83 is the BER long form: one octet announcing three octets of length, which can express at
    // most 16777215.
    handler_.lengthForm(0x83);
    writeKLVItem(handler_, XMLMetadataItemKey, data, size);
}

} // namespace ZENTCORE::NS_ClipReader
