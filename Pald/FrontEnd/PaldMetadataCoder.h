// Header metadata the toolkit's way: a model goes out as one primer pack that
// also names the index table segments' tags, then one local set per object;
// an XML metadata document goes out as one item.
#pragma once

#include "FrontEnd/PaldMetadataHandler.h"
#include "Model/MetadataModelCoder.h"
#include "Model/ModelFactory.h"
#include "Stream/MXFMetadataStream.h"

#include <memory>

class PaldMetadataCoder : public PaldMetadataHandler {
public:
    PaldMetadataCoder(KLVHandler& output, MXFMetadataFactory& factory);
    ~PaldMetadataCoder() override;

    void startMetadata() override;
    void endMetadata() override;
    void model(MetadataModel const& objects) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;
    // Later models are encoded with this factory; tags already written keep their labels.
    virtual void setMetadataFactory(MXFMetadataFactory& factory);

private:
    KLVHandler& output_;
    // Declared in construction order; destroyed in reverse, the model coder
    // (which writes into the primer coder) first.
    std::unique_ptr<MXFMetadataCoder> primerCoder_;
    std::unique_ptr<MXFMetadataModelCoder> modelCoder_;
};

// The toolkit's default factory: every class of the format, AES3 and MPEG
// model factories.
class PaldMetadataFactory : public MXFMetadataModelFactory {
public:
    PaldMetadataFactory();
    Factories const& getFactories() override { return factories_; }

private:
    Factories factories_;
};
