/*
 * Serves each read by wiring a temporary chain between one long-lived engine and the handlers the
 * client has set, then letting the engine push data through it. Structure, metadata and index
 * reads put a validator in front of the client's handler only when an error handler is set too;
 * essence reads go through a filter and a splitter instead. The chain is unhooked when the read
 * returns or throws, while the engine and its opened state carry over to the next read.
 */
#include "API/PaldRandomReader.h"

#include "FrontEnd/PaldCrossValidator.h"
#include "FrontEnd/PaldEssenceChain.h"
#include "FrontEnd/PaldIndexValidator.h"
#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataParser.h"
#include "FrontEnd/PaldMetadataValidator.h"
#include "FrontEnd/PaldStructureValidator.h"
#include "FrontEnd/PaldSystemParser.h"
#include "IO/AlignedFile.h"
#include "KLV/Assertion.h"
#include "Stream/MXFGCSplitter.h"

#include <boost/iostreams/stream.hpp>

namespace {

// A chain lives for one read: whatever it set on the engine is unset when
// the read ends, however it ends.
class ChainScope {
public:
    explicit ChainScope(MXFRandomReader& reader) : reader_(reader) {}
    ~ChainScope() { reader_.clearHandlers(); }
    ChainScope(ChainScope const&) = delete;
    ChainScope& operator=(ChainScope const&) = delete;

private:
    MXFRandomReader& reader_;
};

// A stream over the toolkit's aligned file source reads in small blocks
// while the scan picks out partition packs and index segments, and in large
// ones afterwards.
class SmallBlocksWhileScanning {
public:
    // The cast gives null for any other kind of stream, and the constructor and destructor then do
    // nothing.
    explicit SmallBlocksWhileScanning(std::istream& stream)
        : source_(dynamic_cast<boost::iostreams::stream<ombra::lyrn_source>*>(&stream))
    {
        if (source_ != nullptr && (*source_)->is_open())
            (*source_)->hints(ombra::lyrn_small_blocks, ombra::lyrn_small_blocks);
    }
    ~SmallBlocksWhileScanning()
    {
        if (source_ != nullptr && (*source_)->is_open())
            (*source_)->hints(0, ombra::lyrn_small_blocks);
    }
    SmallBlocksWhileScanning(SmallBlocksWhileScanning const&) = delete;
    SmallBlocksWhileScanning& operator=(SmallBlocksWhileScanning const&) = delete;

private:
    boost::iostreams::stream<ombra::lyrn_source>* source_;
};

} // namespace

// --- the essence stream filter ---------------------------------------------------

void PaldEssenceStreamFilter::start(bool accurateLengths)
{
    // In a read of three passes only the first call gets past this test, so the accurateLengths of
    // the first pass holds for the whole run.
    if (started_)
        return;
    started_ = true;
    DullKLVFilter::start(accurateLengths);
}

void PaldEssenceStreamFilter::finish()
{
    if (!started_)
        return;
    // Cleared before the end is passed on, so a second call does nothing and a later start begins
    // a new run.
    started_ = false;
    // The base class is called by name because this class's own end() is empty and would pass
    // nothing on.
    DullKLVFilter::end();
}

// --- reads -------------------------------------------------------------------------

void PaldRandomReaderImpl::ensureOpen()
{
    util::assertion_check(stream_ != nullptr, "input stream is present");
    if (opened_)
        return;
    SmallBlocksWhileScanning const blocks(*stream_);
    ChainScope const scope(reader_);
    if (errorHandler_)
        reader_.setErrorHandler(*errorHandler_);
    reader_.open(*stream_);
    opened_ = true;
}

void PaldRandomReaderImpl::readStructure()
{
    // Opening comes before any handler is set: the scope inside ensureOpen clears the engine's
    // handlers when it ends and would wipe them. The other reads keep the same order.
    ensureOpen();
    ChainScope const scope(reader_);
    // These copies keep the handlers alive for the whole read, even if a callback replaces them
    // through a setter, since the chain is built over plain references.
    std::shared_ptr<MXFStructureHandler> const structure = structure_;
    std::shared_ptr<ErrorHandler> const errors = errorHandler_;
    std::unique_ptr<PaldCrossValidator> crossValidator;
    std::unique_ptr<PaldStructureValidator> validator;
    if (errors) {
        reader_.setErrorHandler(*errors);
        if (structure) {
            crossValidator = std::make_unique<PaldCrossValidator>();
            crossValidator->setErrorHandler(*errors);
            validator = std::make_unique<PaldStructureValidator>(*structure, *crossValidator);
            validator->setErrorHandler(*errors);
        }
    }
    if (validator)
        reader_.setStructureHandler(*validator);
    else if (structure)
        reader_.setStructureHandler(*structure);
    reader_.readStructure();
}

void PaldRandomReaderImpl::readMetadata(unsigned partition)
{
    ensureOpen();
    ChainScope const scope(reader_);
    std::shared_ptr<PaldMetadataHandler> const metadata = metadata_;
    std::shared_ptr<ErrorHandler> const errors = errorHandler_;
    std::shared_ptr<MXFMetadataFactory> factory = factory_;
    if (errors)
        reader_.setErrorHandler(*errors);

    std::unique_ptr<PaldCrossValidator> crossValidator;
    std::unique_ptr<PaldMetadataValidator> validator;
    std::unique_ptr<PaldMetadataParser> parser;
    if (metadata) {
        // Where the parser delivers: the client's handler itself, or the validator wrapped round
        // it when there is an error handler.
        PaldMetadataHandler* served = metadata.get();
        if (errors) {
            crossValidator = std::make_unique<PaldCrossValidator>();
            crossValidator->setErrorHandler(*errors);
            validator = std::make_unique<PaldMetadataValidator>(*metadata, *crossValidator);
            validator->setErrorHandler(*errors);
            served = validator.get();
        }
        // This default factory is not stored in factory_, so it lives for one read and the next
        // read builds another. Only it is given the error handler here; a factory the client set
        // is used as it stands.
        if (!factory) {
            factory = std::make_shared<PaldMetadataFactory>();
            if (errors)
                factory->setErrorHandler(errors);
        }
        parser = std::make_unique<PaldMetadataParser>(*served, *factory);
        if (errors)
            parser->setErrorHandler(*errors);
        reader_.setMetadataHandler(*parser);
    }
    reader_.readMetadata(partition);
}

void PaldRandomReaderImpl::readIndex(unsigned indexSID, bool fileOffsets)
{
    ensureOpen();
    ChainScope const scope(reader_);
    std::shared_ptr<MXFIndexHandler> const index = index_;
    std::shared_ptr<ErrorHandler> const errors = errorHandler_;
    std::unique_ptr<PaldCrossValidator> crossValidator;
    std::unique_ptr<PaldIndexValidator> validator;
    // With an error handler but no index handler, no validator is built and the engine gets the
    // error handler alone.
    if (errors) {
        reader_.setErrorHandler(*errors);
        if (index) {
            crossValidator = std::make_unique<PaldCrossValidator>();
            crossValidator->setErrorHandler(*errors);
            validator = std::make_unique<PaldIndexValidator>(*index, *crossValidator);
            validator->setErrorHandler(*errors);
        }
    }
    if (validator)
        reader_.setIndexHandler(*validator);
    else if (index)
        reader_.setIndexHandler(*index);
    reader_.readIndex(indexSID, fileOffsets);
}

void PaldRandomReaderImpl::readEssence(unsigned bodySID)
{
    readEssence(bodySID, 0, -1);
}

void PaldRandomReaderImpl::readEssence(unsigned bodySID, unsigned long long editUnit)
{
    // A single edit unit is a range of one: edit unit 40 becomes first 40, count 1.
    readEssence(bodySID, editUnit, 1);
}

void PaldRandomReaderImpl::readEssence(unsigned bodySID, unsigned long long first, long long count)
{
    ensureOpen();
    ChainScope const scope(reader_);
    std::shared_ptr<MXFGCStructureHandler> const gcStructure = gcStructure_;
    std::shared_ptr<MXFSDTICPSystemHandler> const sdticp = sdticp_;
    std::shared_ptr<MXFGDProxySystemHandler> const proxy = proxy_;
    std::shared_ptr<MXFGCEssenceHandler> const essence = essence_;
    std::shared_ptr<ErrorHandler> const errors = errorHandler_;
    if (errors)
        reader_.setErrorHandler(*errors);

    PaldEssenceChain const essenceChain(gcStructure.get(), sdticp.get(), proxy.get(), essence.get(), errors.get());
    std::unique_ptr<PaldEssenceStreamFilter> filter;
    // Without a splitter the engine reads with no essence handler set, and there is no run to
    // finish.
    if (MXFGCSplitter* const splitter = essenceChain.splitter()) {
        splitter->setBodySID(bodySID);
        filter = std::make_unique<PaldEssenceStreamFilter>(*splitter);
        reader_.setEssenceHandler(*filter);
    }
    reader_.readEssence(bodySID, first, count);
    // The filter held back the end of each pass, so the splitter gets its one end here. If the
    // engine's read throws, this is skipped and no end is passed on.
    if (filter)
        filter->finish();
}
