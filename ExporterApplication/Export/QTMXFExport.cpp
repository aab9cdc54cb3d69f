#include "Export/QTMXFExport.h"

#include "API/PaldDriverImpl.h"
#include "API/PaldWriterImpl.h"
#include "Export/PartialClipFile.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/stream.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>

namespace {

// An output device over a file descriptor that asks its stream for a buffer
// of BufferSize bytes, so that the writer's many small writes reach the file
// in large blocks. It seeks, since the writer goes back to complete the
// header. It owns the descriptor.
class qtmxf_file_descriptor_sink {
public:
    using char_type = char;
    struct category : boost::iostreams::output_seekable,
                      boost::iostreams::device_tag,
                      boost::iostreams::closable_tag,
                      boost::iostreams::optimally_buffered_tag {};

    qtmxf_file_descriptor_sink(int descriptor, std::streamsize bufferSize)
        : descriptor_(std::make_shared<Descriptor>(descriptor)), bufferSize_(bufferSize)
    {
    }

    std::streamsize write(char const* bytes, std::streamsize n)
    {
        std::streamsize done = 0;
        while (done < n) {
            ssize_t const written = ::write(descriptor_->fd, bytes + done, static_cast<std::size_t>(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw std::ios_base::failure("cannot write MXF file");
            done += written;
        }
        return n;
    }
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
    {
        int const whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
        off_t const position = ::lseek(descriptor_->fd, static_cast<off_t>(offset), whence);
        if (position < 0)
            throw std::ios_base::failure("cannot seek in MXF file");
        return std::streampos(static_cast<std::streamoff>(position));
    }
    void close() { descriptor_->close(); }
    std::streamsize optimal_buffer_size() const { return bufferSize_; }

private:
    // Copies of a device share the descriptor; the last one closes it.
    struct Descriptor {
        int fd;
        explicit Descriptor(int descriptor) : fd(descriptor) {}
        ~Descriptor() { close(); }
        void close()
        {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    };
    std::shared_ptr<Descriptor> descriptor_;
    std::streamsize bufferSize_;
};

// A standard file stream over an opened descriptor: it reopens the file by
// its descriptor's path, so the descriptor stays the exclusive creation.
std::shared_ptr<std::ostream> standardStream(int descriptor)
{
    auto stream = std::make_shared<std::ofstream>();
    stream->rdbuf()->pubsetbuf(nullptr, 65536);
    stream->open("/proc/self/fd/" + std::to_string(descriptor), std::ios::binary | std::ios::out | std::ios::trunc);
    ::close(descriptor);
    return stream;
}

std::shared_ptr<std::ostream> configuredStream(int descriptor)
{
    if (QTMXFExport::useBoostStreams()) {
        auto const size = static_cast<std::streamsize>(QTMXFExport::bufferSize());
        auto stream = std::make_shared<boost::iostreams::stream<qtmxf_file_descriptor_sink>>(
            qtmxf_file_descriptor_sink(descriptor, size), size);
        stream->exceptions(std::ios::badbit);
        return stream;
    }
    return standardStream(descriptor);
}

} // namespace

void QTMXFExportCallback::progress(long long done, long long total)
{
    run_.progress(done, total);
}

void QTMXFExportCallback::error(std::string const& text, long code)
{
    errorSeen = true;
    errorCode = code;
    errorText = text;
    run_.error(text, code);
}

Foundation::UserDefaults& QTMXFExport::defaults()
{
    static Foundation::UserDefaults defaults("com.vorn.quel.outpost");
    static std::once_flag registered;
    std::call_once(registered, [] {
        defaults.registerDefaults({{"BufferSize", Foundation::Value(std::int64_t{65536})},
                                   {"UseBoostStreams", Foundation::Value(true)}});
    });
    return defaults;
}

void QTMXFExport::initialize()
{
    defaults();
}

std::size_t QTMXFExport::bufferSize()
{
    std::int64_t const size = defaults().integerForKey("BufferSize");
    // A buffer of nothing, or of more than a stream should hold, is the
    // default's.
    return size > 0 && size <= (std::int64_t{1} << 30) ? static_cast<std::size_t>(size) : 65536;
}

bool QTMXFExport::useBoostStreams()
{
    return defaults().boolForKey("UseBoostStreams");
}

bool QTMXFExport::writeLog()
{
    return defaults().boolForKey("WriteLog");
}

PaldProductIdentification exportProductIdentification()
{
    PaldProductIdentification identification;
    identification.companyName = L"VORN";
    identification.productName = L"Skiffa";
    Foundation::Dictionary const& info = Foundation::Bundle::main().infoDictionary();
    if (auto const found = info.find("CFBundleVersion"); found != info.end())
        if (auto const* text = std::get_if<std::string>(&found->second.storage()))
            identification.versionString.assign(text->begin(), text->end());
    // A program without a bundle's version still names its own: an empty
    // VersionString is a property of no length, which readers warn about.
    if (identification.versionString.empty()) {
        std::string const version = OUTPOST_VERSION;
        identification.versionString.assign(version.begin(), version.end());
    }
    identification.productUID = MXFUID(MXFUID::Octets{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x0E, 0x06,
                                                      0x01, 0x20, 0x02, 0x41, 0x02, 0x00});
    return identification;
}

void QTMXFExport::progress(long long done, long long total)
{
    if (done < 0 || total <= 0 || delegate_ == nullptr)
        return;
    delegate_->exportDidProgressWithID(id_, static_cast<float>(static_cast<double>(done) / static_cast<double>(total)));
}

void QTMXFExport::exportMovie(std::string const& moviePath, long id, std::string const& mxfPath, int anamorphic,
                              QTMXFExportDelegate* delegate)
{
    id_ = id;
    delegate_ = delegate;
    std::size_t const slash = mxfPath.rfind('/');
    std::string const folderPath = slash == std::string::npos ? "." : mxfPath.substr(0, slash);
    std::string const name = slash == std::string::npos ? mxfPath : mxfPath.substr(slash + 1);
    auto folder = std::make_shared<ExportFolder>(folderPath);
    int const folderError = errno;
    std::unique_ptr<PartialClipFile> file;
    std::optional<std::string> refusal;
    // What the output is, in words, when no clip can be made there.
    if (!folder->isOpen())
        refusal = folderError == ENOENT ? "The folder '" + folderPath + "' does not exist: the export writes its clip "
                                                                        "into an existing folder"
                                        : "'" + folderPath + "' is not a folder the export can write into: it writes "
                                                             "its clip into a folder itself, never through a link";
    else if (name.empty())
        refusal = "'" + mxfPath + "' names no clip file: the export writes its clip to a file name in a folder";
    else if (folder->has(name))
        refusal = "A file named '" + name + "' is in '" + folderPath +
                  "' already: the export writes a new clip file and never replaces one";
    else if (file = std::make_unique<PartialClipFile>(folder, name); !file->isOpen())
        refusal = "The clip cannot be made in '" + folderPath + "' (" + std::strerror(errno) +
                  "): the export writes its clip into a folder this user may write, on a volume with room for it";
    int const descriptor = file && file->isOpen() ? file->takeDescriptor() : -1;
    // On failure the file goes with `file`.
    run(moviePath, descriptor, anamorphic, descriptor >= 0, refusal);
    if (!file->place(name)) {
        std::cerr << "cannot name the MXF file " << mxfPath << ": " << std::strerror(errno) << std::endl;
        throw Foundation::Exception("Export Failed", errno == EEXIST
                                                         ? "A file of the clip's name appeared while it was written"
                                                         : "Error naming MXF file");
    }
}

void QTMXFExport::exportMovie(std::string const& moviePath, long id, int mxfDescriptor, int anamorphic,
                              QTMXFExportDelegate* delegate)
{
    id_ = id;
    delegate_ = delegate;
    run(moviePath, mxfDescriptor, anamorphic, mxfDescriptor >= 0);
}

void QTMXFExport::run(std::string const& moviePath, int descriptor, int anamorphic, bool outputUsable,
                      std::optional<std::string> const& outputRefusal)
{
    bool const log = writeLog();
    QTMXFExportCallback callback(*this);
    bool outputOpened = false;
    bool movieOpened = false;
    std::optional<std::string> failure;
    // A check that refuses the movie: its sentence is the user's message.
    bool refused = false;
    try {
        if (!outputUsable)
            throw util::cmd::bad_usage("cannot open output file");
        std::shared_ptr<std::ostream> stream = streamFactory ? streamFactory(descriptor) : configuredStream(descriptor);
        if (!stream || !stream->good())
            throw util::cmd::bad_usage("cannot open output file");
        outputOpened = true;
        std::shared_ptr<PaldWriter> writer = createPaldWriter(stream);
        auto source = std::make_shared<MovieSource>();
        source->open(exportProductIdentification(), moviePath, anamorphic, &callback, log);
        movieOpened = true;
        std::shared_ptr<PaldDriver> driver = createPaldDriver(source);
        if (delegate_ != nullptr)
            delegate_->exportDidStartWithID(id_);
        driver->drive(writer);
        driver.reset();
        source.reset();
        writer.reset();
        stream->flush();
        if (!stream->good())
            throw std::ios_base::failure("cannot write MXF file");
        stream.reset();
    } catch (util::assertion_failure const& error) {
        failure = error.what();
        refused = error.isRefusal();
    } catch (std::exception const& error) {
        failure = error.what();
    } catch (...) {
        failure = "Unknown error";
    }
    if (delegate_ != nullptr)
        delegate_->exportDidEndWithID(id_);
    if (!failure)
        return;
    // The user reads what the movie or the output is; the text of the check
    // or call that failed is for the log a run asked for.
    if (log && !refused)
        std::cerr << *failure << std::endl;
    std::string message;
    if (refused)
        message = *failure;
    else if (movieOpened && callback.errorSeen)
        // A sample the movie's tables promise is missing or shorter: the
        // file changed or was cut after it was checked.
        message = "The movie could not be read to its end: a picture or sound sample it lists is missing or cut "
                  "short, as when the file is changed or cut while it is exported";
    else if (movieOpened)
        message = "Error writing MXF file";
    else if (outputOpened)
        message = "Error opening movie";
    else
        message = outputRefusal.value_or("Error opening MXF file");
    // The movie is the cause: no volume to check, no try again that helps.
    Foundation::Dictionary userInfo;
    if (refused || (outputOpened && !movieOpened))
        userInfo["movie"] = Foundation::Value(moviePath);
    throw Foundation::Exception("Export Failed", message, std::move(userInfo));
}
