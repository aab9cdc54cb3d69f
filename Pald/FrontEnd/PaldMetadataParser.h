// The KLV items of a header-metadata region become model-level events: the
// decoded model (through the stream and model parsers it owns) and the bytes
// of each XML metadata item.
#pragma once

#include "FrontEnd/PaldMetadataHandler.h"
#include "KLV/KLVHandler.h"
#include "Model/MetadataFactory.h"
#include "Model/MetadataModelParser.h"
#include "Stream/MXFMetadataStream.h"

#include <memory>
#include <vector>

class PaldMetadataParser : public KLVForwarder {
public:
    PaldMetadataParser(PaldMetadataHandler& handler, MXFMetadataFactory& factory);
    ~PaldMetadataParser() override;

    KLVHandler& getKLVHandler() override { return *metadataParser_; }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    void value(unsigned char const* bytes, unsigned long long count) override;
    virtual void setErrorHandler(ErrorHandler& errorHandler);

private:
    PaldMetadataHandler& handler_;
    std::vector<unsigned char> buffer_;
    bool inXMLItem_ = false;
    // In construction order; destroyed in reverse.
    std::unique_ptr<MXFMetadataModelParser> modelParser_;
    std::unique_ptr<MXFMetadataParser> metadataParser_;
};
