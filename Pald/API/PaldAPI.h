// The toolkit's class interface: readers, writer, writing driver, essence
// source and its buffers. Objects are made by the exported factories and held
// by shared pointers; every failure is reported by throwing.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "FrontEnd/PaldMasterMetadata.h"
#include "FrontEnd/PaldMetadataHandler.h"
#include "FrontEnd/PaldReader.h"
#include "KLV/Identifiers.h"
#include "Model/MetadataFactory.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/StreamHandlers.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// A date/time stamp as the SDTI-CP system metadata pack carries it: the type
// octet, then 16 octets of value. Type 0 means no stamp.
using SMPTE326MDateTime = std::array<unsigned char, 17>;

// The random-access reader: the same handlers as the sequential reader, and
// regions read by position.
class PaldRandomReader {
public:
    virtual ~PaldRandomReader() = default;
    virtual void setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory) = 0;
    virtual void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) = 0;
    virtual void setMetadataHandler(std::shared_ptr<PaldMetadataHandler> handler) = 0;
    virtual void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) = 0;
    virtual void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler) = 0;
    virtual void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler) = 0;
    virtual void setGDProxySystemHandler(std::shared_ptr<MXFGDProxySystemHandler> handler) = 0;
    virtual void setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler) = 0;
    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> handler) = 0;
    // Replays the partition packs and the random index pack.
    virtual void readStructure() = 0;
    // The header metadata of the partition with this index.
    virtual void readMetadata(unsigned partition) = 0;
    // The index table segments of one index SID, with file positions when asked.
    virtual void readIndex(unsigned indexSID, bool fileOffsets) = 0;
    // Every edit unit of a body SID; one edit unit; `count` from `first`
    // (a negative count: to the end).
    virtual void readEssence(unsigned bodySID) = 0;
    virtual void readEssence(unsigned bodySID, unsigned long long editUnit) = 0;
    virtual void readEssence(unsigned bodySID, unsigned long long first, long long count) = 0;
};

// Writes one MXF file to the stream it was made over; the handlers it hands
// out belong to it and live as long as it does.
class Preface;

class PaldWriter {
public:
    virtual ~PaldWriter() = default;
    // An empty pointer installs a new default factory.
    virtual void setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory) = 0;
    virtual MXFStructureHandler& getStructureHandler() = 0;
    virtual PaldMetadataHandler& getMetadataHandler() = 0;
    virtual MXFIndexHandler& getIndexHandler() = 0;
    // The position of the essence stream written so far; one stream, so
    // every body SID gives the same locator.
    virtual Locator& getLocator(unsigned bodySID) = 0;
    virtual MXFGCStructureHandler& getGCStructureHandler() = 0;
    virtual MXFSDTICPSystemHandler& getSDTICPSystemHandler() = 0;
    virtual MXFGDProxySystemHandler& getGDProxySystemHandler() = 0;
    virtual MXFGCEssenceHandler& getGCEssenceHandler() = 0;
    // Once the stream has ended: codes `model` again over the header
    // partition's header metadata, in the same region, and marks that
    // partition closed and complete; nothing else of the file changes. False,
    // with nothing written, when the output cannot seek back. The model must
    // fit the header's region ("header metadata fits its partition").
    virtual bool completeHeader(std::shared_ptr<Preface> const& model) { return false; }
    // Whether completeHeader will be able to rewrite the header: asked before
    // the stream starts, so that a writer that cannot seek back is never
    // given a header that claims what only the end of the clip can tell.
    virtual bool canCompleteHeader() const { return false; }
};

// One block of essence octets, valid while the buffer lives.
class PaldSourceBuffer {
public:
    virtual ~PaldSourceBuffer() = default;
    virtual unsigned char const* data() const = 0;
    virtual unsigned long size() const = 0;
};

// Where a source opened by a client reports its progress and failures.
class PaldSourceCallback {
public:
    virtual ~PaldSourceCallback() = default;
    virtual void progress(long long done, long long total) = 0;
    virtual void error(std::string const& text, long code) = 0;
};

// What a client gives the writing driver: the clip's summary, then its edit
// units one by one. Called on the driver's thread, one call at a time.
class PaldSource {
public:
    virtual ~PaldSource() = default;
    virtual std::shared_ptr<PaldMasterMetadata> getMasterMetadata() = 0;
    virtual bool isSeekable() = 0;
    // Not called by the driver; a source that cannot seek fails "is seekable".
    virtual void seek(long long editUnit) = 0;
    // Advances to the next edit unit; a source starts before its first one.
    virtual bool nextEditUnit() = 0;
    virtual SMPTE326MDateTime getTimestamp() = 0;
    virtual UMID getSystemData() = 0;
    virtual std::vector<unsigned char> getExtraData() = 0;
    virtual std::shared_ptr<PaldSourceBuffer> getD10PictureBuffer() = 0;
    virtual std::shared_ptr<PaldSourceBuffer> getD10SoundBuffer() = 0;
    virtual std::shared_ptr<PaldSourceBuffer> getDVBuffer() = 0;
    virtual std::shared_ptr<PaldSourceBuffer> getMPEGHDBuffer() = 0;
    virtual std::shared_ptr<PaldSourceBuffer> getAES3ChannelBuffer(unsigned channel) = 0;
    // Opens the source on the file it reads, before the driver starts (the
    // export server's movie sources do so); sources made open do nothing.
    virtual void open(PaldProductIdentification const& identification, std::string const& path, bool anamorphic,
                      PaldSourceCallback* callback, bool log)
    {
    }
};

// Writes one complete MXF file from its source.
class PaldDriver {
public:
    virtual ~PaldDriver() = default;
    virtual void drive(std::shared_ptr<PaldWriter> writer) = 0;
};
