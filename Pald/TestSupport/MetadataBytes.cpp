/*
 * Runs one preface through a metadata coder that writes to a verifying writer's monitor, then
 * returns that writer's bytes.
 */
#include "TestSupport/MetadataBytes.h"

#include "FrontEnd/PaldMetadataCoder.h"
#include "TestSupport/KLVLengthVerifier.h"

std::vector<unsigned char> toolkitMetadataBytes(std::shared_ptr<Preface> const& preface)
{
    VerifiedKLVWriter out;
    PaldMetadataFactory factory;
    PaldMetadataCoder coder(out.monitor, factory);
    coder.startMetadata();
    coder.model({preface});
    coder.endMetadata();
    return out.bytes();
}
