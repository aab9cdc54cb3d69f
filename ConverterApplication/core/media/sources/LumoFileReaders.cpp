/*
 * Reads whole documents from disk or through a disc library stream, keeps the bytes while the
 * file's time and size stay the same, and parses them into a shared tree. A call to xmlDocument
 * goes through the virtual contents(), which decides on caching or waiting, and from there to the
 * virtual readContents(), which does the reading. Noticing a change uses it up, because the
 * comparison overwrites the stamp, so whoever calls changed() must drop what it kept.
 */
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"

#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "Foundation/RegularFile.h"
#include "ZentSDK/API/ZentStreamFactory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t MaximumSize = Foundation::XMLDocument::MaximumSize;

void logTooLarge(std::string const& path)
{
    // The 64 MiB is written out here, not taken from MaximumSize: change both together.
    Foundation::log("%s is larger than 64 MiB: not read", path.c_str());
}

} // namespace

namespace LumoFileReading {

namespace {

// A FIFO standing for a document would block the open for good.
Foundation::OpenedRegularFile openDocument(std::string const& path)
{
    Foundation::OpenedRegularFile opened = Foundation::openRegularFileForReading(path);
    // A missing file gives no log line. On success the descriptor is the caller's to close.
    if (!opened && opened.kind != Foundation::FileKind::Missing)
        Foundation::log("%s is %s, not a file: not read", path.c_str(), Foundation::describeFileKind(opened.kind).c_str());
    return opened;
}

} // namespace

std::optional<std::uint64_t> documentSize(std::string const& path)
{
    Foundation::OpenedRegularFile const opened = openDocument(path);
    if (!opened)
        return std::nullopt;
    struct stat status {};
    // Asked of the descriptor, not the path, so the answer is about the file that was opened even
    // if the path is replaced meanwhile.
    bool const known = ::fstat(opened.fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(opened.fd);
    if (!known)
        return std::nullopt;
    if (static_cast<std::uint64_t>(status.st_size) > MaximumSize) {
        logTooLarge(path);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<Foundation::Data> readWholeFile(std::string const& path)
{
    Foundation::OpenedRegularFile const opened = openDocument(path);
    if (!opened)
        return std::nullopt;
    // Once this succeeds the stream owns the descriptor and fclose closes both; only after a
    // failure is it closed by hand.
    std::FILE* const file = ::fdopen(opened.fd, "rb");
    if (file == nullptr) {
        ::close(opened.fd);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(status.st_size) > MaximumSize) {
        std::fclose(file);
        logTooLarge(path);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t const got = std::fread(bytes.data(), 1, bytes.size(), file);
    // The file may have shrunk since fstat: 100 bytes announced and 80 read leave 80, without a
    // tail of 20 zeros.
    bytes.resize(got);
    // A file that grew since: what follows, up to the limit.
    std::uint8_t chunk[65536];
    bool failed = std::ferror(file) != 0;
    // Reading exactly the announced count does not set end-of-file, so an unchanged file still
    // takes one turn here, which reads 0 bytes and ends the loop.
    while (!failed && !std::feof(file)) {
        std::size_t const more = std::fread(chunk, 1, sizeof chunk, file);
        // Tested before the append, so the buffer never holds more than the limit; a total of
        // exactly MaximumSize passes.
        if (bytes.size() + more > MaximumSize) {
            std::fclose(file);
            logTooLarge(path);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + more);
        failed = std::ferror(file) != 0;
    }
    std::fclose(file);
    // A read error discards the bytes already read, so a partial document is not handed on as a
    // whole one.
    if (failed)
        return std::nullopt;
    return Foundation::Data(std::move(bytes));
}

} // namespace LumoFileReading

// --- stamps ------------------------------------------------------------------

LumoFileTrackingInfo::LumoFileTrackingInfo(std::string path) : path_(std::move(path))
{
    track();
}

bool LumoFileTrackingInfo::track()
{
    // stat follows a symbolic link, so the stamp is that of the file it leads to.
    struct stat status {};
    if (::stat(path_.c_str(), &status) != 0)
        return false;
    seconds_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    nanosecs_ = static_cast<std::int32_t>(status.st_mtim.tv_nsec);
    size_ = static_cast<std::int64_t>(status.st_size);
    return true;
}

bool LumoFileTrackingInfo::changed()
{
    // Copied first because track() overwrites the fields. The test is for a difference, not for a
    // later time, so a file replaced by an older one counts as changed.
    std::int64_t const seconds = seconds_, size = size_;
    std::int32_t const nanosecs = nanosecs_;
    if (!track())
        return false;
    return seconds != seconds_ || nanosecs != nanosecs_ || size != size_;
}

// --- readers -----------------------------------------------------------------

LumoFileContentsReader::LumoFileContentsReader(std::string path) : path_(std::move(path)) {}

std::optional<Foundation::Data> LumoFileContentsReader::contents()
{
    return readContents();
}

std::optional<Foundation::Data> LumoFileContentsReader::readContents()
{
    return LumoFileReading::readWholeFile(path_);
}

std::shared_ptr<Foundation::XMLDocument> LumoFileContentsReader::xmlDocument()
{
    // A virtual call: a caching reader answers from what it holds, and a retrying one may wait or
    // raise here before anything is parsed.
    std::optional<Foundation::Data> const bytes = contents();
    if (!bytes.has_value())
        Foundation::throwString("Failed to read xml document at " + path_);
    std::string error;
    std::unique_ptr<Foundation::XMLDocument> document = Foundation::XMLDocument::parse(
        std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()), &error);
    if (document == nullptr) {
        std::string const name = PathStrings::lastPathComponent(path_);
        Foundation::throwString(error.empty() ? "Failed to parse " + name
                                              : "Failed to parse " + name + " (" + error + ")");
    }
    return document;
}

LumoCachingFileContentsReader::LumoCachingFileContentsReader(std::string path)
    : LumoFileContentsReader(path), tracking_(std::move(path))
{
}

std::optional<Foundation::Data> LumoCachingFileContentsReader::contents()
{
    // With nothing held the stamp is not looked at. A change between construction and the first
    // read is therefore noticed at the second call, which costs one more read but leaves no stale
    // bytes.
    if (contents_.has_value() && tracking_.changed())
        contents_.reset();
    // A failed read leaves nothing held, so the next call tries again.
    if (!contents_.has_value())
        contents_ = readContents();
    return contents_;
}

LumoRetryingCachingFileContentsReader::LumoRetryingCachingFileContentsReader(std::string path, Sleeper sleeper)
    : LumoCachingFileContentsReader(std::move(path)), sleeper_(std::move(sleeper))
{
    if (!sleeper_)
        sleeper_ = [](std::chrono::seconds delay) { std::this_thread::sleep_for(delay); };
}

std::optional<Foundation::Data> LumoRetryingCachingFileContentsReader::contents()
{
    // Examined apart from the caching reader's stamp, which must still see
    // the change.
    auto const ready = [&] {
        struct stat status {};
        return ::stat(path().c_str(), &status) == 0 && status.st_size != 0;
    };
    // Something other than a file is never going to be written as one:
    // no waiting for it.
    if (Foundation::FileKind const kind = Foundation::kindOfFile(path(), true);
        kind != Foundation::FileKind::Regular && kind != Foundation::FileKind::Missing)
        Foundation::throwString("The " + PathStrings::lastPathComponent(path()) + " file is " +
                                Foundation::describeFileKind(kind) + ", not a file.");
    // The count is tested before the pause, so the last failure raises at once: attempts 1, 2 and
    // 3 sleep, attempt 4 throws, and 3 x 15 s makes the 45 s.
    for (int attempt = 1; !ready(); ++attempt) {
        if (attempt == RetryCount)
            Foundation::throwString("The " + (path().empty() ? std::string("Unknown")
                                                             : PathStrings::lastPathComponent(path())) +
                                    " file is empty.");
        sleeper_(RetryDelay);
    }
    return LumoCachingFileContentsReader::contents();
}

std::optional<Foundation::Data> LumoZentFileContentsReader::readContents()
{
    // Only the reading is replaced; the inherited stamp still comes from stat on the same path.
    std::shared_ptr<ZentStream> const stream = ZentStreamFactory::streamWithVirtualRootFile(path());
    if (stream == nullptr || !stream->exists())
        return std::nullopt;
    // A negative size is refused along with one over the limit, before the contents are asked for.
    if (stream->size() < 0 || static_cast<std::uint64_t>(stream->size()) > MaximumSize) {
        logTooLarge(path());
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> bytes = stream->contents();
    if (!bytes.has_value())
        return std::nullopt;
    return Foundation::Data(std::move(*bytes));
}

// --- documents ---------------------------------------------------------------

LumoOmbraXMLDocument::LumoOmbraXMLDocument(std::shared_ptr<LumoCachingFileContentsReader> reader)
    : reader_(std::move(reader))
{
}

std::shared_ptr<Foundation::XMLDocument> LumoOmbraXMLDocument::xmlDocument()
{
    if (reader_->changed())
        clear();
    if (document_ == nullptr) {
        // If this raises, document_ stays null and the reader keeps any text it got, so the next
        // call parses again without needing a new read.
        document_ = reader_->xmlDocument();
        // The tree is what is kept: the text it was made from goes, and is
        // read again only if it is asked for.
        reader_->clear();
    }
    return document_;
}

void LumoOmbraXMLDocument::clear()
{
    // Only this object's hold on the tree ends: callers still holding the earlier pointer keep a
    // valid, older document.
    document_.reset();
    reader_->clear();
}
