// The toolkit's random-access reader: the handlers of the sequential reader,
// fed by position. Every read builds its own decoding and validating chain
// over the handlers set at that moment and hands it to one MXFRandomReader,
// which scans the stream on the first read.
#pragma once

#include "API/MXFRandomReader.h"
#include "API/PaldAPI.h"
#include "KLV/KLVHandler.h"

#include <istream>
#include <memory>

// Joins the passes of one essence read into one run: the first start goes on,
// every end is held back until finish(). The locator of a pass is not passed
// on either, since it dies with its pass.
class PaldEssenceStreamFilter : public DullKLVFilter {
public:
    explicit PaldEssenceStreamFilter(KLVHandler& handler) : DullKLVFilter(handler) {}

    void setLocator(Locator&) override {}
    void start(bool accurateLengths) override;
    void end() override {}
    // Ends the run, if one started.
    virtual void finish();

private:
    bool started_ = false;
};

class PaldRandomReaderImpl : public PaldRandomReader {
public:
    // The stream is read only from the first read on.
    explicit PaldRandomReaderImpl(std::shared_ptr<std::istream> stream) : stream_(std::move(stream)) {}

    void setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory) override { factory_ = std::move(factory); }
    void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) override { structure_ = std::move(handler); }
    void setMetadataHandler(std::shared_ptr<PaldMetadataHandler> handler) override { metadata_ = std::move(handler); }
    void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) override { index_ = std::move(handler); }
    void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler) override
    {
        gcStructure_ = std::move(handler);
    }
    void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler) override
    {
        sdticp_ = std::move(handler);
    }
    void setGDProxySystemHandler(std::shared_ptr<MXFGDProxySystemHandler> handler) override
    {
        proxy_ = std::move(handler);
    }
    void setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler) override { essence_ = std::move(handler); }
    // Findings go here; it also switches validation on.
    void setErrorHandler(std::shared_ptr<ErrorHandler> handler) override { errorHandler_ = std::move(handler); }

    // Each read opens the engine first unless an earlier read did; a failed
    // opening is tried again by the next read. A reader made over no stream
    // fails "input stream is present".
    void readStructure() override;
    void readMetadata(unsigned partition) override;
    void readIndex(unsigned indexSID, bool fileOffsets) override;
    void readEssence(unsigned bodySID) override;
    void readEssence(unsigned bodySID, unsigned long long editUnit) override;
    void readEssence(unsigned bodySID, unsigned long long first, long long count) override;

    // The engine, for looking at what the scan found.
    MXFRandomReader const& engine() const { return reader_; }

private:
    void ensureOpen();

    MXFRandomReader reader_;
    std::shared_ptr<std::istream> stream_;
    std::shared_ptr<MXFMetadataFactory> factory_;
    std::shared_ptr<MXFStructureHandler> structure_;
    std::shared_ptr<PaldMetadataHandler> metadata_;
    std::shared_ptr<MXFIndexHandler> index_;
    std::shared_ptr<MXFGCStructureHandler> gcStructure_;
    std::shared_ptr<MXFSDTICPSystemHandler> sdticp_;
    std::shared_ptr<MXFGDProxySystemHandler> proxy_;
    std::shared_ptr<MXFGCEssenceHandler> essence_;
    std::shared_ptr<ErrorHandler> errorHandler_;
    bool opened_ = false;
};
