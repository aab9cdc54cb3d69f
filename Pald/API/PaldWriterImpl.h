// The toolkit's MXF writer: the writing chain over one output stream, built
// once, whose handlers a client (normally the writing driver) feeds.
#pragma once

#include "API/PaldAPI.h"
#include "FrontEnd/PaldMetadataCoder.h"
#include "Stream/MXFGCWriting.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/MXFWriter.h"

#include <memory>
#include <ostream>

// Owns the two system-item coders that write into one generic-container
// system handler.
class PaldSystemCoder {
public:
    explicit PaldSystemCoder(MXFGCSystemHandler& handler) : sdticp_(handler), proxy_(handler) {}
    virtual ~PaldSystemCoder() = default;
    PaldSystemCoder(PaldSystemCoder const&) = delete;
    PaldSystemCoder& operator=(PaldSystemCoder const&) = delete;

    virtual MXFSDTICPSystemHandler& getSDTICPSystemHandler() { return sdticp_; }
    virtual MXFGDProxySystemHandler& getGDProxySystemHandler() { return proxy_; }

private:
    // Destroyed in reverse: the proxy coder first.
    MXFSDTICPSystemCoder sdticp_;
    MXFGDProxySystemCoder proxy_;
};

// Passes the structure events on to the writer's structure coder and, when
// the stream ends and the output can seek, fills in the footer partition's
// offset in the header partition pack, which is written before that offset
// is known. Readers then find the footer, and with it the end of the
// essence, also in files that have no random index pack. An output that
// cannot tell its position is left as written.
class PaldFooterLinker : public MXFStructureHandler {
public:
    PaldFooterLinker(MXFStructureHandler& next, std::ostream& output) : next_(next), output_(output) {}

    void startStream() override;
    // The write that fills in the offset must succeed ("successful write()").
    void endStream() override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;
    void endPartition(KLVKey const& key) override { next_.endPartition(key); }
    void randomIndex(MXFRandomIndex const& rip) override { next_.randomIndex(rip); }

    // The header partition pack as it was started and where it stands in
    // the output; -1 when the output cannot tell or there was none.
    std::streamoff headerPosition() const { return start_ >= 0 && header_ >= 0 ? start_ + header_ : -1; }
    KLVKey const& headerKey() const { return headerKey_; }
    MXFPartitionValue const& headerValue() const { return headerValue_; }
    unsigned long long headerPackSize() const { return headerPackSize_; }

private:
    // Where the stream started in the output, -1 when the output cannot tell.
    std::streamoff position() const;

    MXFStructureHandler& next_;
    std::ostream& output_;
    std::streamoff start_ = -1;
    std::streamoff header_ = -1;
    std::streamoff footer_ = -1;
    KLVKey headerKey_;
    MXFPartitionValue headerValue_;
    unsigned long long headerPackSize_ = 0;
};

// Each member refers to handlers owned by one declared before it, so members
// are built in declaration order and destroyed the other way round.
class PaldWriterImpl : public PaldWriter {
public:
    // The stream must be present ("output stream is present").
    explicit PaldWriterImpl(std::shared_ptr<std::ostream> stream);

    // An empty pointer installs a new default factory; header metadata coded
    // from now on uses the factory installed.
    void setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory) override;
    MXFStructureHandler& getStructureHandler() override { return footerLinker_; }
    PaldMetadataHandler& getMetadataHandler() override { return metadataCoder_; }
    MXFIndexHandler& getIndexHandler() override { return indexCoder_; }
    // The writer has one essence stream: the body SID selects nothing.
    Locator& getLocator(unsigned bodySID) override { return muxer_.locator(); }
    MXFGCStructureHandler& getGCStructureHandler() override { return muxer_.structureHandler(); }
    MXFSDTICPSystemHandler& getSDTICPSystemHandler() override { return systemCoder_.getSDTICPSystemHandler(); }
    MXFGDProxySystemHandler& getGDProxySystemHandler() override { return systemCoder_.getGDProxySystemHandler(); }
    MXFGCEssenceHandler& getGCEssenceHandler() override { return muxer_.essenceHandler(); }
    // The write must succeed ("successful write()").
    bool completeHeader(std::shared_ptr<Preface> const& model) override;
    // The output tells its position, which is what completeHeader needs.
    bool canCompleteHeader() const override { return stream_->tellp() >= 0; }

private:
    std::shared_ptr<std::ostream> stream_;
    std::shared_ptr<MXFMetadataFactory> factory_;
    MXFWriter writer_;
    PaldFooterLinker footerLinker_;
    PaldMetadataCoder metadataCoder_;
    MXFIndexCoder indexCoder_;
    MXFGCMuxer muxer_;
    PaldSystemCoder systemCoder_;
};

// A writer over `stream`, which it keeps; an empty pointer fails "output
// stream is present". Nothing is written before the first handler call.
std::shared_ptr<PaldWriter> createPaldWriter(std::shared_ptr<std::ostream> stream);
