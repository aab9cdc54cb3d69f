#include "ObjectAPI/PaldMXFImpl.h"

#include "API/PaldFactories.h"
#include "Foundation/Exception.h"
#include "IO/StreamAdapter.h"
#include "ObjectAPI/PaldMXFReaderCallbacks.h"
#include "ObjectAPI/PaldMXFReaders.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "ObjectAPI/PaldObjCAPI.h"

using Foundation::Exception;

namespace {

// Random access reads its structure through a small buffer.
constexpr int randomAccessBufferSize = 512;

// The last component of a path, trailing separators ignored ("/" stays "/").
std::string lastPathComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string::size_type const slash = path.rfind('/');
    if (slash == std::string::npos || path.size() == 1)
        return path;
    return path.substr(slash + 1);
}

unsigned sidOf(std::optional<Foundation::Dictionary> const& metadata, char const* key)
{
    return metadata ? static_cast<unsigned>(Foundation::valueForKey(*metadata, key).integerValue()) : 0u;
}

} // namespace

std::shared_ptr<PaldMXFImpl> PaldMXFImpl::create()
{
    return std::make_shared<PaldMXFImpl>(Token{});
}

std::shared_ptr<PaldMXFImpl> PaldMXFImpl::createWithStream(std::shared_ptr<PaldMXFStream> stream)
{
    std::shared_ptr<PaldMXFImpl> mxf = create();
    mxf->initWithStream(std::move(stream));
    return mxf;
}

PaldMXFImpl::~PaldMXFImpl()
{
    tearDownReaderStructures();
}

void PaldMXFImpl::initWithStream(std::shared_ptr<PaldMXFStream> stream)
{
    setStream(stream);
    try {
        // Every random request goes through this first partition.
        auto const partition = std::make_shared<PaldMXFPartition>();
        addPartition(partition);
        // A separate object reads the header metadata from the start; what
        // it made is handed over, not made again.
        PaldMXFMetadata metadata = PaldObjCAPI::readMetadataFromStream(stream);
        stream->seek(0, 0);
        partition->setUserMetadata(metadata.user);
        partition->setNRTMetadata(metadata.nrt);
        setUserMetadata(std::move(metadata.user));
        setNRTMetadata(std::move(metadata.nrt));
    } catch (Exception const&) {
        tearDownReaderStructures();
        throw;
    } catch (std::exception const& failure) {
        tearDownReaderStructures();
        throw Exception("Exception opening file",
                        std::string("Couldn't open file from stream (") + failure.what() + ")");
    } catch (...) {
        tearDownReaderStructures();
        throw Exception("Exception opening file", "Couldn't open file from stream");
    }
    tearDownReaderStructures();
    metadataOfOpening_ = true;
}

void PaldMXFImpl::setStream(std::shared_ptr<PaldMXFStream> stream)
{
    if (stream != stream_)
        metadataOfOpening_ = false;
    stream_ = std::move(stream);
}

void PaldMXFImpl::setUserMetadata(std::optional<Foundation::Dictionary> metadata)
{
    metadataOfOpening_ = false;
    userMetadata_ = std::move(metadata);
}

void PaldMXFImpl::setNRTMetadata(std::shared_ptr<PaldNRTMetadata> metadata)
{
    metadataOfOpening_ = false;
    nrtMetadata_ = std::move(metadata);
}

long long PaldMXFImpl::duration() const
{
    if (!userMetadata_)
        return 0;
    return PaldMXFUserMetadataAccessors::duration(*userMetadata_).integerValue();
}

std::shared_ptr<PaldMXFSequentialReader> PaldMXFImpl::createSequentialReader()
{
    return std::make_shared<PaldMXFSequentialReaderImpl>(shared_from_this());
}

std::shared_ptr<PaldMXFRandomReader> PaldMXFImpl::createRandomReader()
{
    return std::make_shared<PaldMXFRandomReaderImpl>(shared_from_this());
}

void PaldMXFImpl::setPath(std::optional<std::string> path)
{
    // The stream may read another file from its next reopen on.
    metadataOfOpening_ = false;
    path_ = std::move(path);
    // A stream that knows its path follows the file object's: it reopens
    // the file there.
    if (path_)
        if (auto* const knowsPath = dynamic_cast<PaldMXFStreamPath*>(stream_.get()))
            knowsPath->setPath(*path_);
}

void PaldMXFImpl::cancel()
{
    // Every later read of the stream fails, that of its metadata included.
    metadataOfOpening_ = false;
    if (stream_)
        stream_->kill();
}

void PaldMXFImpl::addPartition(std::shared_ptr<PaldMXFPartition> partition)
{
    partition->setContainingMXF(weak_from_this());
    partitions_.push_back(std::move(partition));
}

std::string PaldMXFImpl::exceptionDisplayPath() const
{
    if (path_)
        return lastPathComponent(*path_);
    if (auto const* const knowsPath = dynamic_cast<PaldMXFStreamPath const*>(stream_.get())) {
        std::string const streamPath = knowsPath->path();
        if (!streamPath.empty())
            return lastPathComponent(streamPath);
    }
    return "<Unknown>";
}

std::shared_ptr<PaldMXFIndexTable> PaldMXFImpl::indexTable()
{
    if (indexTable_)
        return indexTable_;
    auto const table = std::make_shared<PaldMXFIndexTableImpl>();
    try {
        // A reader of its own, apart from the one of random access.
        std::shared_ptr<PaldRandomReader> const reader =
            createPaldRandomReader(paldstream::createInputStream(stream_, randomAccessBufferSize));
        auto const populator = std::make_shared<PaldMXFIndexTablePopulator>(*table);
        reader->setStructureHandler(populator);
        reader->setIndexHandler(populator);
        reader->readStructure();
        reader->readIndex(sidOf(userMetadata_, "IndexSID"), true);
    } catch (std::exception const& failure) {
        throw Exception("Index Exception", failure.what());
    } catch (...) {
        throw Exception("Index Exception", "Huh?");
    }
    indexTable_ = table;
    return indexTable_;
}

void PaldMXFImpl::setupReaderStructures()
{
    if (reader_)
        return;
    std::shared_ptr<std::istream> const input = paldstream::createInputStream(stream_, randomAccessBufferSize);
    if (!input || !input->good())
        throw Exception("Invalid file", "Couldn't open file at '" + exceptionDisplayPath() + "'");
    // Nothing is kept until everything is made: a failure leaves no reader
    // without callbacks behind, and the next request starts again.
    std::shared_ptr<PaldRandomReader> const reader = createPaldRandomReader(input);
    reader->readStructure();
    // From here on the reader reads essence, each request in one read of the
    // octets it needs (see MXFRandomReader::readEssence).
    paldstream::rebindInputStream(input, stream_, paldstream::LargeReadBufferSize);
    auto const splitter = std::make_shared<PaldMXFReaderCallbacks>(this);
    reader->setStructureHandler(splitter);
    reader->setGCStructureHandler(splitter);
    reader->setMetadataHandler(splitter);
    reader->setIndexHandler(splitter);
    reader->setGCEssenceHandler(splitter);
    reader->setSDTICPSystemHandler(splitter);
    reader->setGDProxySystemHandler(splitter);
    reader_ = reader;
    splitter_ = splitter;
}

void PaldMXFImpl::tearDownReaderStructures()
{
    reader_.reset();
    splitter_.reset();
}

void PaldMXFImpl::ensureReaderStructures()
{
    try {
        setupReaderStructures();
    } catch (Exception const&) {
        throw;
    } catch (...) {
        throw Exception("Random Reader Exception", "Exception opening random reader");
    }
}

std::shared_ptr<PaldRandomReader> PaldMXFImpl::getRandomReader()
{
    ensureReaderStructures();
    return reader_;
}

std::shared_ptr<PaldMXFReaderCallbacks> PaldMXFImpl::getRandomReaderSplitter()
{
    ensureReaderStructures();
    return splitter_;
}
