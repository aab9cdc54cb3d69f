/*
 * Builds and runs the reading pipeline for one pass over a stream. The setters only store shared
 * handlers; read() copies them, puts validators in front of the structure, metadata and index
 * handlers when there is an error handler, adds the parsers that feed them, and connects the
 * essence chain. Everything built is local to the run, so the members keep only the configuration.
 * The reading_ flag ties the two halves together: it is set for the length of a run, and both the
 * setters and a nested read() fail their check while it is set.
 */
#include "FrontEnd/PaldReader.h"

#include "FrontEnd/PaldCrossValidator.h"
#include "FrontEnd/PaldEssenceChain.h"
#include "FrontEnd/PaldIndexValidator.h"
#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataParser.h"
#include "FrontEnd/PaldMetadataValidator.h"
#include "FrontEnd/PaldStructureValidator.h"
#include "FrontEnd/PaldSystemParser.h"
#include "KLV/Assertion.h"
#include "Stream/MXFGCSplitter.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/MXFReader.h"

namespace {

// Tells the splitter which body stream the regions that follow belong to, so
// that the offsets it reports count within that stream; passes every event on.
class BodyStreamTracker : public MXFStructureHandler {
public:
    // A null next is allowed: the tracker is needed for the splitter even when nobody listens to
    // structure events. The splitter is held by reference and must outlive the tracker.
    BodyStreamTracker(MXFGCSplitter& splitter, MXFStructureHandler* next) : splitter_(splitter), next_(next) {}

    void startStream() override
    {
        if (next_)
            next_->startStream();
    }
    void endStream() override
    {
        if (next_)
            next_->endStream();
    }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override
    {
        // Set before the event is forwarded, so the splitter already counts in the new partition's
        // stream when the next handler runs.
        splitter_.setBodySID(value.bodySID);
        if (next_)
            next_->startPartition(key, value, packSize);
    }
    void endPartition(KLVKey const& key) override
    {
        if (next_)
            next_->endPartition(key);
    }
    void randomIndex(MXFRandomIndex const& rip) override
    {
        if (next_)
            next_->randomIndex(rip);
    }

private:
    MXFGCSplitter& splitter_;
    MXFStructureHandler* next_;
};

// Marks the reader busy for the length of a run, also when the run throws.
class RunGuard {
public:
    explicit RunGuard(bool& reading) : reading_(reading) { reading_ = true; }
    ~RunGuard() { reading_ = false; }

private:
    bool& reading_;
};

} // namespace

// Every setter goes through here, which keeps the refusal during a run in one place. A null value
// is accepted and removes what was set, since read() treats a null handler as absent.
template <class T>
void PaldReaderImpl::replace(std::shared_ptr<T>& member, std::shared_ptr<T> value)
{
    util::assertion_check(!reading_, "not reading");
    member = std::move(value);
}

void PaldReaderImpl::setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory)
{
    replace(factory_, std::move(factory));
}
void PaldReaderImpl::setStructureHandler(std::shared_ptr<MXFStructureHandler> handler)
{
    replace(structure_, std::move(handler));
}
void PaldReaderImpl::setMetadataHandler(std::shared_ptr<PaldMetadataHandler> handler)
{
    replace(metadata_, std::move(handler));
}
void PaldReaderImpl::setIndexHandler(std::shared_ptr<MXFIndexHandler> handler)
{
    replace(index_, std::move(handler));
}
void PaldReaderImpl::setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler)
{
    replace(gcStructure_, std::move(handler));
}
void PaldReaderImpl::setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler)
{
    replace(sdticp_, std::move(handler));
}
void PaldReaderImpl::setGDProxySystemHandler(std::shared_ptr<MXFGDProxySystemHandler> handler)
{
    replace(proxy_, std::move(handler));
}
void PaldReaderImpl::setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler)
{
    replace(essence_, std::move(handler));
}
void PaldReaderImpl::setErrorHandler(std::shared_ptr<ErrorHandler> handler)
{
    replace(errorHandler_, std::move(handler));
}

void PaldReaderImpl::read()
{
    util::assertion_check(stream_ != nullptr, "input stream is present");
    // This check has to come before the guard. A nested call that fails here leaves the flag of
    // the outer run alone; had the guard been made first, its destructor would clear the flag
    // while the outer run is still reading.
    util::assertion_check(!reading_, "not reading");
    RunGuard guard(reading_);

    // The run's own references: nothing it uses can go away while it reads.
    std::shared_ptr<std::istream> const stream = stream_;
    // Not const, unlike its neighbours, because a default may be put in below. That default stays
    // local: factory_ remains null and the next run makes its own.
    std::shared_ptr<MXFMetadataFactory> factory = factory_;
    std::shared_ptr<MXFStructureHandler> const structure = structure_;
    std::shared_ptr<PaldMetadataHandler> const metadata = metadata_;
    std::shared_ptr<MXFIndexHandler> const index = index_;
    std::shared_ptr<MXFGCStructureHandler> const gcStructure = gcStructure_;
    std::shared_ptr<MXFSDTICPSystemHandler> const sdticp = sdticp_;
    std::shared_ptr<MXFGDProxySystemHandler> const proxy = proxy_;
    std::shared_ptr<MXFGCEssenceHandler> const essence = essence_;
    std::shared_ptr<ErrorHandler> const errors = errorHandler_;

    MXFReader reader;
    // These start as the caller's handlers, null where none was set, and are redirected to the
    // validators below. The later stages are wired to whatever they hold by then.
    MXFStructureHandler* structureServed = structure.get();
    PaldMetadataHandler* metadataServed = metadata.get();
    MXFIndexHandler* indexServed = index.get();

    // With an error handler, validators take the place of the caller's
    // structure, metadata and index handlers, sharing one cross validator, and
    // pass every event on to them.
    std::unique_ptr<PaldCrossValidator> crossValidator;
    // The validators refer to the cross validator, so they are declared after it and thus
    // destroyed before it.
    std::unique_ptr<PaldStructureValidator> structureValidator;
    std::unique_ptr<PaldMetadataValidator> metadataValidator;
    std::unique_ptr<PaldIndexValidator> indexValidator;
    if (errors) {
        reader.setErrorHandler(*errors);
        // A validator is made only for a handler the caller has set. With an error handler and a
        // metadata handler alone, there is a metadata validator but none for partitions or index
        // tables.
        if (structure || metadata || index) {
            crossValidator = std::make_unique<PaldCrossValidator>();
            crossValidator->setErrorHandler(*errors);
            if (structure) {
                structureValidator = std::make_unique<PaldStructureValidator>(*structure, *crossValidator);
                structureValidator->setErrorHandler(*errors);
                structureServed = structureValidator.get();
            }
            if (metadata) {
                metadataValidator = std::make_unique<PaldMetadataValidator>(*metadata, *crossValidator);
                metadataValidator->setErrorHandler(*errors);
                metadataServed = metadataValidator.get();
            }
            if (index) {
                indexValidator = std::make_unique<PaldIndexValidator>(*index, *crossValidator);
                indexValidator->setErrorHandler(*errors);
                indexServed = indexValidator.get();
            }
        }
    }

    if (structureServed)
        reader.setStructureHandler(*structureServed);

    std::unique_ptr<PaldMetadataParser> metadataParser;
    if (metadataServed) {
        if (!factory) {
            factory = std::make_shared<PaldMetadataFactory>();
            // Only the factory made here is given the error handler; one supplied by the caller is
            // used as it was configured.
            if (errors)
                factory->setErrorHandler(errors);
        }
        metadataParser = std::make_unique<PaldMetadataParser>(*metadataServed, *factory);
        if (errors)
            metadataParser->setErrorHandler(*errors);
        reader.setMetadataHandler(*metadataParser);
    }

    std::unique_ptr<MXFIndexParser> indexParser;
    if (indexServed) {
        indexParser = std::make_unique<MXFIndexParser>(*indexServed);
        if (errors)
            indexParser->setErrorHandler(*errors);
        reader.setIndexHandler(*indexParser);
    }

    PaldEssenceChain const essenceChain(gcStructure.get(), sdticp.get(), proxy.get(), essence.get(), errors.get());
    std::unique_ptr<BodyStreamTracker> tracker;
    // With a splitter, the tracker replaces the structure handler set above and forwards to it, so
    // the validator or the caller's handler still gets its events. Without a splitter, the earlier
    // setting stands and no essence handler is installed.
    if (MXFGCSplitter* const splitter = essenceChain.splitter()) {
        reader.setEssenceHandler(*splitter);
        tracker = std::make_unique<BodyStreamTracker>(*splitter, structureServed);
        reader.setStructureHandler(*tracker);
    }

    // The guard was created before the pipeline and is destroyed after it, so the setters stay
    // refused until every stage is gone.
    reader.read(*stream);
}
