/*
 * Sends header metadata to a KLV output. Models pass through a model coder into a primer coder,
 * which writes to the output, so startMetadata, model and endMetadata all act on that chain. An
 * XML document skips both coders and goes straight to the same output as a single item.
 */
#include "FrontEnd/PaldMetadataCoder.h"

#include "Labels/FrontEndLabels.h"
#include "Labels/StreamLabels.h"

namespace {

// Appends the index table segments' tags to every primer it writes, so that
// the one primer pack of a partition also serves the index written after the
// header metadata.
class MXFMetadataPlusIndexPrimerCoder : public MXFMetadataCoder {
public:
    using MXFMetadataCoder::MXFMetadataCoder;

    void primer(MXFPrimer const& entries) override
    {
        MXFPrimer extended(entries);
        // The extension works on a copy, so the caller's primer stays as it was, and its own
        // entries keep their places ahead of the index tags.
        extended.insert(extended.end(), IndexTableLocalTags.begin(), IndexTableLocalTags.end());
        MXFMetadataCoder::primer(extended);
    }
};

} // namespace

PaldMetadataCoder::PaldMetadataCoder(KLVHandler& output, MXFMetadataFactory& factory)
    : output_(output),
      primerCoder_(std::make_unique<MXFMetadataPlusIndexPrimerCoder>(output)),
      modelCoder_(std::make_unique<MXFMetadataModelCoder>(*primerCoder_, factory))
{
}

PaldMetadataCoder::~PaldMetadataCoder()
{
    modelCoder_.reset();
    primerCoder_.reset();
}

void PaldMetadataCoder::startMetadata()
{
    modelCoder_->startMetadata();
}

void PaldMetadataCoder::endMetadata()
{
    modelCoder_->endMetadata();
}

void PaldMetadataCoder::model(MetadataModel const& objects)
{
    modelCoder_->model(objects);
}

void PaldMetadataCoder::xmlMetadata(unsigned char const* bytes, unsigned long size)
{
    // An empty document still yields a start and an end, just no value call.
    if (output_.startIndividualItem(XMLMetadataItemKey, size) && size != 0)
        output_.value(bytes, size);
    output_.endIndividualItem(XMLMetadataItemKey);
}

void PaldMetadataCoder::setMetadataFactory(MXFMetadataFactory& factory)
{
    // The replacement writes into the same primer coder; state held by the old model coder is
    // dropped.
    modelCoder_ = std::make_unique<MXFMetadataModelCoder>(*primerCoder_, factory);
}

PaldMetadataFactory::PaldMetadataFactory()
{
    factories_.reserve(3);
    factories_.push_back(std::make_shared<MXFFormatMetadataModelFactory>());
    factories_.push_back(std::make_shared<MXFAES3MetadataModelFactory>());
    factories_.push_back(std::make_shared<MXFMPEGMetadataModelFactory>());
}
