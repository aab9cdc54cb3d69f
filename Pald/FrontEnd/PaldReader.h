// The toolkit's sequential reader: configured with one shared handler per
// kind of event, it reads a stream once, through a pipeline it builds for
// that run alone.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "FrontEnd/PaldMetadataHandler.h"
#include "Model/MetadataFactory.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/StreamHandlers.h"

#include <istream>
#include <memory>

class PaldReader {
public:
    virtual ~PaldReader() = default;
    virtual void setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory) = 0;
    virtual void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) = 0;
    virtual void setMetadataHandler(std::shared_ptr<PaldMetadataHandler> handler) = 0;
    virtual void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) = 0;
    virtual void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler) = 0;
    virtual void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler) = 0;
    virtual void setGDProxySystemHandler(std::shared_ptr<MXFGDProxySystemHandler> handler) = 0;
    virtual void setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler) = 0;
    // Findings go here; it also switches validation on.
    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> handler) = 0;
    virtual void read() = 0;
};

class PaldReaderImpl : public PaldReader {
public:
    explicit PaldReaderImpl(std::shared_ptr<std::istream> stream) : stream_(std::move(stream)) {}

    // Setters refuse while a run is under way ("not reading"): a run uses the
    // handlers it was built with until it ends.
    void setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory) override;
    void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) override;
    void setMetadataHandler(std::shared_ptr<PaldMetadataHandler> handler) override;
    void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) override;
    void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler) override;
    void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler) override;
    void setGDProxySystemHandler(std::shared_ptr<MXFGDProxySystemHandler> handler) override;
    void setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler) override;
    void setErrorHandler(std::shared_ptr<ErrorHandler> handler) override;
    // Reads the stream from its position to its end; every exception of the
    // run passes through. A reader made over no stream fails "input stream is
    // present" before anything is built.
    void read() override;

private:
    template <class T>
    void replace(std::shared_ptr<T>& member, std::shared_ptr<T> value);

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
    bool reading_ = false;
};
