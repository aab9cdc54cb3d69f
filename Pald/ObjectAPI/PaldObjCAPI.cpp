/*
 * Static entry points that turn a path, a stream or XML text into the objects clients use, and
 * report failures as named exceptions or plain answers. Path functions make a file stream first
 * and then pass it to their stream counterparts, so the content is handled in one place. Opening
 * goes through PaldMXFImpl::createWithStream, whereas reading metadata sets the stream on a bare
 * PaldMXFImpl and asks it for a sequential reader; the support check does both, the reader first.
 * Nothing is kept here between calls.
 */
#include "ObjectAPI/PaldObjCAPI.h"

#include "Foundation/Exception.h"
#include "IO/PaldFileStream.h"
#include "ObjectAPI/PaldMXFImpl.h"
#include "ObjectAPI/PaldMXFReaders.h"

#include <string_view>
#include <unistd.h>

#include <sys/stat.h>

using Foundation::Exception;

namespace {

// A regular file (or a link to one) that this process may read.
bool isReadableFile(std::string const& path)
{
    struct stat status {};
    // stat follows links, so a link is judged by its target. Only directories are turned away by
    // type, so a readable pipe or device passes too. access tests the real user's rights, not the
    // effective user's.
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Because this never returns, callers that promise a value need no return statement; every path
// through it must throw.
[[noreturn]] void unimplemented(char const* selector)
{
    throw Exception("Unimplemented selector",
                    std::string("The selector '") + selector + "' is not currently implemented");
}

} // namespace

std::shared_ptr<PaldMXF> PaldObjCAPI::createWithFile(std::string const& path)
{
    if (path.empty())
        throw Exception(PaldInvalidArgumentException,
                        "Path argument to '+[PaldObjCAPI createWithFile]' cannot be nil or empty");
    // Tested before opening so that a wrong path is reported as a bad argument, distinct from the
    // "Exception opening file" raised below.
    if (!isReadableFile(path))
        throw Exception(PaldInvalidArgumentException, "Path argument '" + path +
                                                          "' to '+[PaldObjCAPI createWithFile]' does not point to a "
                                                          "readable file");
    // Declared outside the try so that only a failure to open is renamed; what createWithStream
    // raises reaches the caller unchanged.
    std::shared_ptr<PaldMXFStream> stream;
    try {
        stream = PaldFileStreamFactory::streamWithFile(path);
    } catch (std::exception const& failure) {
        // Readable a moment ago, but it would not open.
        throw Exception("Exception opening file",
                        std::string("Couldn't open file from stream (") + failure.what() + ")");
    }
    return createWithStream(stream);
}

std::shared_ptr<PaldMXF> PaldObjCAPI::createWithURL(std::string const&)
{
    unimplemented("+[PaldObjCAPI createWithURL]");
}

std::shared_ptr<PaldMXF> PaldObjCAPI::createWithData(Foundation::Data const&)
{
    unimplemented("+[PaldObjCAPI createWithData]");
}

std::shared_ptr<PaldMXF> PaldObjCAPI::createWithStream(std::shared_ptr<PaldMXFStream> stream)
{
    if (!stream)
        throw Exception(PaldInvalidArgumentException,
                        "Stream argument to '+[PaldObjCAPI createWithStream]' cannot be nil");
    return PaldMXFImpl::createWithStream(std::move(stream));
}

PaldMXFMetadata PaldObjCAPI::readMetadataFromFile(std::string const& path)
{
    std::shared_ptr<PaldMXFStream> stream;
    try {
        stream = PaldFileStreamFactory::streamWithFile(path);
    } catch (std::exception const& failure) {
        // Only the last path component goes into the message: "/clips/a.mxf" gives "a.mxf", and a
        // path without a slash is used whole.
        auto const slash = path.rfind('/');
        std::string const name = slash == std::string::npos ? path : path.substr(slash + 1);
        throw Exception("Exception reading metadata",
                        "Error reading metadata from file '" + name + "' (" + failure.what() + ")");
    }
    return readMetadataFromStream(stream);
}

PaldMXFMetadata PaldObjCAPI::readMetadataFromStream(std::shared_ptr<PaldMXFStream> stream)
{
    // This object serves only to make the reader and is let go on return; the metadata is handed
    // back by value.
    std::shared_ptr<PaldMXFImpl> const mxf = PaldMXFImpl::create();
    mxf->setStream(std::move(stream));
    return mxf->createSequentialReader()->readMetadata();
}

std::shared_ptr<PaldMXFNRTMetadata> PaldObjCAPI::readNonRealTimeMetadataFromData(Foundation::Data const& data)
{
    // The view carries the length, so the data needs no terminating zero. It borrows the bytes,
    // which the caller's data keeps alive during construction.
    return std::make_shared<PaldMXFNRTMetadata>(
        std::string_view(reinterpret_cast<char const*>(data.data()), data.size()));
}

std::shared_ptr<PaldMXFNRTMetadata> PaldObjCAPI::metadataWithXML(std::string const& xml)
{
    return std::make_shared<PaldMXFNRTMetadata>(std::string_view(xml));
}

bool PaldObjCAPI::checkSupportedFile(std::string const& path)
{
    try {
        // The stream is made inside the try because checkSupportedStream can only catch failures
        // that happen after it is called.
        return checkSupportedStream(PaldFileStreamFactory::streamWithFile(path));
    } catch (...) {
        return false;
    }
}

std::optional<std::string> PaldObjCAPI::supportedFileProblem(std::string const& path)
{
    std::shared_ptr<PaldMXFStream> stream;
    try {
        stream = PaldFileStreamFactory::streamWithFile(path);
    } catch (std::exception const& failure) {
        return std::string("it cannot be opened (") + failure.what() + ")";
    }
    if (!stream)
        return std::string("it cannot be opened");
    // Takes the steps of checkSupportedStream one by one so that the first to fail can be named. A
    // condition added there should be added here as well, or it will be reported only by the
    // general text at the end.
    try {
        std::shared_ptr<PaldMXFImpl> const unopened = PaldMXFImpl::create();
        unopened->setStream(stream);
        // The reason is available only from the implementation class. If the reader is of another
        // type the cast gives null, and the verdict is left to the last check.
        auto const reader = std::dynamic_pointer_cast<PaldMXFSequentialReaderImpl>(unopened->createSequentialReader());
        if (reader)
            if (std::optional<Foundation::Exception> const refused = reader->checkSupportedImpl())
                return refused->reason();
        if (!PaldMXFImpl::createWithStream(stream)->userMetadata().has_value())
            return std::string("it holds no header metadata");
    } catch (std::exception const& failure) {
        return std::string(failure.what());
    } catch (...) {
        return std::string("it could not be read");
    }
    // The real check has the final word, so nothing is returned only when it accepts this stream.
    if (!checkSupportedStream(stream))
        return std::string("it is not a clip of the kinds this program reads");
    return std::nullopt;
}

bool PaldObjCAPI::checkSupportedStream(std::shared_ptr<PaldMXFStream> stream)
{
    try {
        if (!stream)
            return false;
        // The partition pack is checked first: reading it costs little, and
        // it refuses most files that are not supported. Only a file that
        // passes is opened, which reads its whole header metadata. Every
        // failure answers NO, so the order does not change the answer.
        std::shared_ptr<PaldMXFImpl> const unopened = PaldMXFImpl::create();
        unopened->setStream(stream);
        if (!unopened->createSequentialReader()->checkSupported())
            return false;
        // A file without header metadata opens, with nothing to convert.
        return PaldMXFImpl::createWithStream(stream)->userMetadata().has_value();
    } catch (...) {
        return false;
    }
}
