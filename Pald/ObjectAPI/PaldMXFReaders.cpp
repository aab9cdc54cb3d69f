/*
 * Turns the parse of an MXF stream into the results of the object interface: a read of the whole
 * file, a read of its metadata, a support check, and reads of edit units by index. The sequential
 * operations open a stream on the file object, attach handlers to a new reader, seek to 0 and
 * read. Exceptions are ordinary control flow here: a handler throws to end a parse that has given
 * what was wanted, and the catch clauses sort such ends from failures. Random requests go to the
 * file object's first partition, which borrows the file object's splitter and random reader for
 * one request.
 */
#include "ObjectAPI/PaldMXFReaders.h"

#include "API/PaldFactories.h"
#include "IO/StreamAdapter.h"
#include "KLV/Assertion.h"
#include "ObjectAPI/PaldMXFImpl.h"
#include "ObjectAPI/PaldMXFReaderCallbacks.h"

#include <exception>
#include <regex>

using Foundation::Exception;

namespace {

using Cancelled = PaldMXFReaderCallbacks::ConversionCancelledException;
using DelegateException = PaldMXFReaderCallbacks::DelegateException;

// Points the callbacks at a reader object for the length of one request.
class ReaderScope {
public:
    // The callbacks are held by reference and have to outlive the scope.
    ReaderScope(PaldMXFReaderCallbacks& callbacks, PaldMXFEssenceReader* reader) : callbacks_(callbacks)
    {
        callbacks_.setReader(reader);
    }
    // Runs on a normal return and when an exception leaves the request, so the callbacks keep no
    // pointer to a reader whose request is over.
    ~ReaderScope() { callbacks_.setReader(nullptr); }
    // A copy would clear the reader when the first of the two ends, in the middle of the other's
    // request.
    ReaderScope(ReaderScope const&) = delete;
    ReaderScope& operator=(ReaderScope const&) = delete;

private:
    PaldMXFReaderCallbacks& callbacks_;
};

std::string quoted(std::string const& name) { return "'" + name + "'"; }

} // namespace

// --- PaldMXFSequentialReaderImpl -------------------------------------------------------

PaldMXFSequentialReaderImpl::PaldMXFSequentialReaderImpl(std::shared_ptr<PaldMXFImpl> mxf) : mxf_(std::move(mxf))
{
    // Tests the member, since the parameter is empty after the move. The other methods rely on
    // this and use mxf_ without a null test.
    util::assertion_check(mxf_ != nullptr, "file object is present");
}

std::optional<Exception> PaldMXFSequentialReaderImpl::startReadingImpl()
{
    std::string const name = mxf_->exceptionDisplayPath();
    // A read of the whole essence: a large buffer makes each picture one
    // read of the file, handed on from there with no further copy.
    std::shared_ptr<std::istream> const input =
        paldstream::createInputStream(mxf_->stream(), paldstream::LargeReadBufferSize);
    // A stream that cannot be opened is returned as a failure like the others, not thrown.
    if (!input || !input->good())
        return Exception("Invalid file", "Couldn't start reading file " + quoted(name));

    auto const callbacks = std::make_shared<PaldMXFReaderCallbacks>(nullptr);
    // Set without a ReaderScope, because these callbacks are made for this one read and not taken
    // from the file object.
    callbacks->setReader(this);
    try {
        std::shared_ptr<PaldReader> const reader = createPaldReader(input);
        // One callbacks object takes all seven handler roles, so what one kind of event leaves in
        // it is there for the next.
        reader->setStructureHandler(callbacks);
        reader->setMetadataHandler(callbacks);
        reader->setGCStructureHandler(callbacks);
        reader->setSDTICPSystemHandler(callbacks);
        reader->setGDProxySystemHandler(callbacks);
        reader->setGCEssenceHandler(callbacks);
        reader->setIndexHandler(callbacks);
        // The parse has to begin at the first byte, wherever the stream stood.
        input->seekg(0);
        reader->read();
    } catch (Cancelled const&) {
        // The delegate stopped the read: that is how a read may end.
    } catch (DelegateException const& delegate) {
        // The wrapper brought the delegate's own exception out through the reader; unwrapped, it
        // reaches the caller with its original type. As it is thrown inside a handler, the clauses
        // below do not catch it and turn it into a read error.
        std::rethrow_exception(delegate.thrown);
    } catch (std::exception const& failure) {
        return Exception("Exception reading file",
                         "Error reading file " + quoted(name) + " (" + failure.what() + ")");
    } catch (...) {
        return Exception("Exception reading file", "Unknown error reading file " + quoted(name));
    }
    // Reached by a complete read and by a cancelled one alike.
    return std::nullopt;
}

void PaldMXFSequentialReaderImpl::startReading()
{
    // A cancelled read returns normally here, so the caller cannot tell it from a complete one by
    // this call.
    if (std::optional<Exception> failure = startReadingImpl())
        throw *failure;
}

std::optional<Exception> PaldMXFSequentialReaderImpl::readMetadataImpl(PaldMXFMetadata& metadata)
{
    // The open of the file object read and modelled this very header
    // metadata: it is handed over rather than read and modelled again.
    if (mxf_->holdsMetadataOfItsOpening()) {
        // Stored in this reader as well as in the result, so that userMetadata() answers the same
        // after either path.
        setUserMetadata(mxf_->userMetadata());
        setNRTMetadata(mxf_->nrtMetadata());
        metadata = PaldMXFMetadata{userMetadata(), nrtMetadata()};
        return std::nullopt;
    }
    std::string const name = mxf_->exceptionDisplayPath();
    // Kept in a variable instead of being returned at once, so that each failure below still
    // passes the line that fills the result.
    std::optional<Exception> failure;
    std::shared_ptr<std::istream> const input = paldstream::createInputStream(mxf_->stream());
    if (!input || !input->good()) {
        failure = Exception("Invalid file", "Couldn't read metadata from file " + quoted(name));
    } else {
        auto const callbacks = std::make_shared<PaldMXFSequentialMetadataReaderCallbacks>(mxf_.get());
        callbacks->setReader(this);
        // With check mode off the parse is expected to end in MetadataDoneException;
        // checkSupportedImpl turns it on and waits for FileValidException instead.
        callbacks->setCheckMode(false);
        try {
            std::shared_ptr<PaldReader> const reader = createPaldReader(input);
            reader->setMetadataHandler(callbacks);
            reader->setStructureHandler(callbacks);
            input->seekg(0);
            reader->read();
        } catch (PaldMXFSequentialMetadataReaderCallbacks::MetadataDoneException const&) {
            // The first header metadata is complete.
        } catch (std::exception const& failed) {
            failure = Exception("Exception reading metadata",
                                "Error reading metadata from file " + quoted(name) + " (" + failed.what() + ")");
        } catch (...) {
            failure =
                Exception("Exception reading metadata", "Unknown error reading metadata from file " + quoted(name));
        }
    }
    // Runs after a failure too: when a file breaks off halfway, the caller gets what was collected
    // up to there together with the failure.
    metadata = PaldMXFMetadata{userMetadata(), nrtMetadata()};
    return failure;
}

PaldMXFMetadata PaldMXFSequentialReaderImpl::readMetadata()
{
    PaldMXFMetadata metadata;
    // On a failure the partly filled metadata is lost with the throw; readMetadataImpl is the way
    // to keep it.
    if (std::optional<Exception> failure = readMetadataImpl(metadata))
        throw *failure;
    return metadata;
}

namespace {

// What a user reads for the support check's finding of another version
// ("later version - 1.3 (implemented 1.2)"): what the file is and what this
// system reads instead.
std::string versionInWords(std::string const& finding, std::string const& name)
{
    // The matches point into the finding's text and do not copy it, so that string has to live as
    // long as they are used.
    std::smatch version;
    // For the finding "later version - 1.3 (implemented 1.2)" group 1 is "1.3", the file's
    // version, and group 2 is "1.2", the version read here.
    std::regex const pattern(R"(- (\d+\.\d+) \(implemented (\d+\.\d+)\))");
    if (std::regex_search(finding, version, pattern))
        return "The file " + name + " is an MXF file of version " + version[1].str() +
               ", which is not a clip this system reads: it reads clips of MXF version " + version[2].str() +
               ", as the camcorders write them";
    // A finding without the two numbers still gets a sentence, only without versions. The name
    // arrives already quoted.
    return "The file " + name + " is an MXF file of another version than the clips this system reads";
}

} // namespace

std::optional<Exception> PaldMXFSequentialReaderImpl::checkSupportedImpl()
{
    // A placeholder, because the path is asked for inside the try block: if that call throws, the
    // messages below still have a name to show.
    std::string name = "<Unknown>";
    // Made outside the try block so that a catch clause can still ask it what it saw before the
    // read failed.
    std::shared_ptr<PaldMXFEssenceChecker> const checker = std::make_shared<PaldMXFEssenceChecker>();
    // A file whose start is no MXF at all (a text file named like a clip).
    auto const notMXF = [&] {
        // The name is captured by reference, so the message shows the path found later and not the
        // placeholder of this moment.
        return Exception("Exception checking support",
                         "The file " + quoted(name) + " is not an MXF file: it does not begin with an MXF partition");
    };
    try {
        name = mxf_->exceptionDisplayPath();
        std::shared_ptr<std::istream> const input = paldstream::createInputStream(mxf_->stream());
        if (!input || !input->good())
            return Exception("Invalid file", "Couldn't check file was supported " + quoted(name));

        auto const callbacks = std::make_shared<PaldMXFSequentialMetadataReaderCallbacks>(nullptr);
        callbacks->setReader(this);
        callbacks->setCheckMode(true);
        std::shared_ptr<PaldReader> const reader = createPaldReader(input);
        reader->setMetadataHandler(callbacks);
        reader->setStructureHandler(callbacks);
        // With an error handler the reader validates what it reads; the
        // checker fails the read at the findings that make a file unsupported.
        reader->setErrorHandler(checker);
        input->seekg(0);
        reader->read();
    } catch (PaldMXFSequentialMetadataReaderCallbacks::FileValidException const&) {
        // The only way to the answer "supported": a read that merely runs to its end has not
        // proved the file valid and falls through to the last line.
        return std::nullopt;
    } catch (PaldMXFEssenceChecker::MXFMinorVersionException const& finding) {
        // Clauses are tried from the top, so the specific findings have to stand before the
        // general checker exception and std::exception.
        return Exception("Exception checking support", versionInWords(finding.text, quoted(name)));
    } catch (PaldMXFEssenceChecker::MXFEssenceContainersException const&) {
        return Exception("Exception checking support", util::refusalInWords("recognized essence container"));
    } catch (PaldMXFEssenceChecker::MXFOperationalPatternException const&) {
        return Exception("Exception checking support", util::refusalInWords("unsupported operationalPattern value"));
    } catch (PaldMXFEssenceChecker::PaldMXFEssenceCheckerException const&) {
        return Exception("Exception checking support",
                         "The file " + quoted(name) +
                             " lays out its essence and index in partitions otherwise than the clips this system "
                             "reads");
    } catch (std::exception const& failure) {
        // A file that is no MXF may also end as a plain read error; the checker's memory of the
        // start then picks the clearer message.
        if (checker->foundNoMXFStart())
            return notMXF();
        return Exception("Exception checking support",
                         "Error checking file was supported " + quoted(name) + " (" + failure.what() + ")");
    } catch (...) {
        return Exception("Exception checking support", "Unknown error checking file was supported " + quoted(name));
    }
    // The stream ended before any partition pack: nothing in it is MXF.
    return notMXF();
}

bool PaldMXFSequentialReaderImpl::checkSupported()
{
    // A stream that cannot be opened counts as unsupported too. The reason is dropped;
    // checkSupportedImpl gives it.
    return !checkSupportedImpl().has_value();
}

// --- PaldMXFRandomReaderImpl -----------------------------------------------------------

namespace {

PaldMXFPartition& firstPartition(PaldMXFImpl const& mxf)
{
    // Tested first because front() of an empty container is undefined. The result refers to the
    // file object's own partition, not to a copy.
    if (mxf.getPartitions().empty())
        throw Exception("Essence Exception", "No partition to read from");
    return *mxf.getPartitions().front();
}

} // namespace

bool PaldMXFRandomReaderImpl::getEssenceStartingAtIndex(unsigned long long index, unsigned long long duration)
{
    PaldMXFPartition& partition = firstPartition(*mxf());
    // Set anew for each request, since the partition belongs to the file object and another reader
    // on it may have set its own delegate.
    partition.setDelegate(delegate());
    return partition.getEssenceStartingAtIndex(index, duration);
}

std::optional<Foundation::Dictionary> PaldMXFRandomReaderImpl::getEssenceAtIndex(unsigned long long index)
{
    PaldMXFPartition& partition = firstPartition(*mxf());
    partition.setDelegate(delegate());
    return partition.getEssenceAtIndex(index);
}

// --- PaldMXFPartition ------------------------------------------------------------------

std::optional<Foundation::Dictionary> PaldMXFPartition::getEssenceAtIndex(unsigned long long index)
{
    // Nothing is returned only when the delegate stopped the read; an index without an edit unit
    // raises an exception instead.
    if (!getEssenceAtIndexImpl(index, 1))
        return std::nullopt;
    // Builds the result from the pieces the read left in this partition, so it has to come before
    // the next request, which resets them.
    return packageEditUnit();
}

bool PaldMXFPartition::getEssenceStartingAtIndex(unsigned long long index, unsigned long long duration)
{
    return getEssenceAtIndexImpl(index, duration);
}

bool PaldMXFPartition::getEssenceAtIndexImpl(unsigned long long index, unsigned long long duration)
{
    // Drops the pieces of the previous request first, so they cannot mix with this one or be taken
    // for its result when it fails.
    resetForReadEssence();
    // The lock keeps the file object alive for the whole request. The stored pointer is weak
    // because the file object owns its partitions, and a strong one would keep both alive for
    // good.
    std::shared_ptr<PaldMXFImpl> const mxf = mxf_.lock();
    if (!mxf)
        throw Exception("Essence Exception", "No file to read from");
    std::shared_ptr<PaldMXFReaderCallbacks> const splitter = mxf->getRandomReaderSplitter();
    std::shared_ptr<PaldRandomReader> const reader = mxf->getRandomReader();
    // Declared after the splitter pointer and so destroyed before it, while the callbacks object
    // still exists.
    ReaderScope const scope(*splitter, this);

    // Without user metadata the request is made for body SID 0.
    unsigned const bodySID =
        userMetadata() ? static_cast<unsigned>(Foundation::valueForKey(*userMetadata(), "BodySID").integerValue())
                       : 0u;
    try {
        // A duration beyond the signed range reads to the end.
        reader->readEssence(bodySID, index, static_cast<long long>(duration));
    } catch (Cancelled const&) {
        // Leaves before the count below, so a delegate that stops ahead of the first edit unit is
        // not reported as a missing index.
        return false;
    } catch (DelegateException const& delegate) {
        std::rethrow_exception(delegate.thrown);
    } catch (std::exception const& failure) {
        throw Exception("Essence Exception", failure.what());
    } catch (...) {
        throw Exception("Essence Exception", "Unknown exception");
    }
    // A position the index maps beyond the essence reads nothing, which is
    // no edit unit read.
    if (duration > 0 && splitter->editUnitsEnded() == 0)
        throw Exception("Essence Exception", "No edit unit at index " + std::to_string(index));
    return true;
}
