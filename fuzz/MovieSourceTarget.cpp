// The export's movie source over a movie file's bytes: opened as the export
// run opens it and driven by the toolkit's writing driver into a stream
// that keeps nothing. A written file, the source's broken contracts or a
// movie-layer failure end a run; a crash or any other exception is a
// finding (FuzzSupport.h). Samples are never read past what the file holds.
#include "FuzzSupport.h"

#include "API/PaldDriverImpl.h"
#include "API/PaldWriterImpl.h"
#include "Export/MovieSource.h"
#include "Export/QTMXFExport.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace {

// Takes every octet and keeps none.
class Discarding : public std::streambuf {
protected:
    std::streamsize xsputn(char const*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

struct DiscardingStream : std::ostream {
    Discarding buffer;
    DiscardingStream() : std::ostream(nullptr) { rdbuf(&buffer); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = fuzz::inputFile("movie-source", ".mov", data, size);
    if (path.empty())
        return 0;
    fuzz::tolerating([&] {
        auto const source = std::make_shared<MovieSource>();
        source->open(exportProductIdentification(), path, static_cast<int>(size % 3), nullptr, false);
        createPaldDriver(source)->drive(createPaldWriter(std::make_shared<DiscardingStream>()));
    });
    std::remove(path.c_str());
    return 0;
}
