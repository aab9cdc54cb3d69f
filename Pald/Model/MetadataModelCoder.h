// Encodes a model into local sets, breadth first from its root, builds the
// primer (static tags from the class tables, dynamic ones from 0x8000 for
// dark properties) and hands primer and sets to a metadata handler.
#pragma once

#include "Model/MetadataFactory.h"
#include "Model/MetadataHandlers.h"

class MXFMetadataModelCoder : public MXFMetadataModelHandler {
public:
    MXFMetadataModelCoder(MXFMetadataHandler& target, MXFMetadataFactory& factory);

    void startMetadata() override { target_.startMetadata(); }
    void endMetadata() override { target_.endMetadata(); }
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& model) override;

private:
    MXFMetadataHandler& target_;
    MXFMetadataFactory& factory_;
};
