/*
 * Splits a full path into the volume folder and the path inside it, and opens that file through a
 * source object that does the actual reading. Reads and seeks pass through opened(), which turns a
 * killed or closed stream into an exception. The source is replaced only by close and reopen,
 * while the kill flag stands apart from it.
 */
#include "ZentSDK/API/ZentStream.h"

#include "ZentSDK/API/ZentVolume.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"

#include <ios>

namespace {

constexpr int BufferSize = 65536;

[[noreturn]] void fail(char const* text)
{
    throw std::ios_base::failure(text);
}

} // namespace

ZentStream::ZentStream(std::string const& path, std::shared_ptr<ZentVolume> volume, Form form)
    : volume_(std::move(volume))
    , form_(form)
{
    // "/disc/Clip/A.MXF" as a clip splits into "/disc" and "/Clip/A.MXF"; "/disc/A.XML" as a root
    // file into "/disc" and "/A.XML".
    volpath_ = PathStrings::deletingLastPathComponent(path);
    if (form == Form::Clip)
        volpath_ = PathStrings::deletingLastPathComponent(volpath_);
    // The folder is a prefix of the path, so the rest keeps its leading "/".
    path_ = path.substr(volpath_.size());
    reopen();
}

bool ZentStream::exists() const
{
    return source_ && source_->handle() != -1;
}

void ZentStream::checkKilled() const
{
    if (killed_.load())
        fail("stream killed");
}

ombra::zent_source& ZentStream::opened()
{
    // Checked before the source, so a stream both killed and closed reports "stream killed".
    checkKilled();
    if (!source_)
        fail("not open");
    return *source_;
}

long long ZentStream::read(char* buffer, long long count)
{
    ombra::zent_source& source = opened();
    if (count <= 0)
        return 0;
    std::streamsize const done = source.read(buffer, count);
    // No bytes is reported as -1, leaving 0 to mean that nothing was asked for.
    return done == 0 ? -1 : done;
}

long long ZentStream::seek(long long offset, int whence)
{
    ombra::zent_source& source = opened();
    switch (whence) {
    case 0:
        return source.seek(offset, std::ios_base::beg);
    case 1:
        return source.seek(offset, std::ios_base::cur);
    case 2:
        return source.seek(offset, std::ios_base::end);
    default:
        fail("invalid seekdir");
    }
}

long long ZentStream::fileSize()
{
    return size();
}

long long ZentStream::size() const
{
    return source_ ? source_->size() : 0;
}

int ZentStream::optimalBufferSize()
{
    return BufferSize;
}

std::optional<std::vector<std::uint8_t>> ZentStream::contents()
{
    try {
        long long const position = seek(0, 1);
        seek(0, 0);
        std::vector<std::uint8_t> bytes;
        std::vector<char> piece(static_cast<std::size_t>(optimalBufferSize()));
        // A file of 150000 bytes arrives as 65536, 65536 and 18928 bytes when each read fills its
        // piece; the -1 that follows ends the loop.
        for (long long got; (got = read(piece.data(), static_cast<long long>(piece.size()))) > 0;)
            bytes.insert(bytes.end(), piece.data(), piece.data() + got);
        seek(position, 0);
        return bytes;
    } catch (std::exception const& failure) {
        Foundation::log("Exception reading contents of file: %s", failure.what());
        return std::nullopt;
    }
}

void ZentStream::close()
{
    source_.reset();
}

void ZentStream::reopen()
{
    // An open source keeps its position; one whose opening failed has handle -1 and is replaced by
    // a new attempt.
    if (exists())
        return;
    if (volume_)
        source_ = std::make_shared<ombra::zent_source>(*volume_->volume(), util::ns2utf8(path_));
    else
        source_ = std::make_shared<ombra::zent_source>(util::ns2utf8(volpath_), util::ns2utf8(path_));
}

void ZentStream::kill()
{
    // Touches only the atomic flag and never source_, which is what lets another thread call it
    // during a read.
    killed_.store(true);
}

std::shared_ptr<PaldMXFStream> ZentStream::copy() const
{
    // Together again they are the path given, which splits as it did.
    return std::make_shared<ZentStream>(volpath_ + path_, volume_, form_);
}
