// A reference movie over a clip's bytes, read as a virtual clip through the
// stream factory: the support check is the maker's own (a virtual clip is
// always taken), then the converter, the sample table from the index (or a
// whole read of a proxy), the timecode track from the LTC change table or
// the start timecode, and every picture and sound reference. The maker
// answers every failure as a status; a crash, a sanitizer report, a hang or
// a huge allocation is a finding.
#include "ConverterLibrary/IndexMovieMaker.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"

#include "ObjectAPI/tests/MemoryStream.h"
#include "QuickTime/Movies.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::vector<std::uint8_t> const bytes(data, data + size);
    IndexMovieMaker::setVirtualClipStreamFactory(
        [&bytes](std::string const&) { return std::make_shared<MemoryStream>(bytes); });
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    {
        std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withVirtualPath("/Clip/C0001.MXF", movie);
        if (maker->prepare() == 0) {
            maker->squirtMXFIntoMovie();
            // The timecode of frames of the clip, as the application asks.
            if (std::shared_ptr<PaldNRTMetadata> const nrt = maker->file()->mxf()->nrtMetadata()) {
                LumoTimecodeTrackBuilder builder(nrt->ltcChangeTable(), 25, 1);
                builder.setTimeScale(2500);
                builder.setSampleDuration(100);
                for (std::int64_t frame : {0, 1, 1000})
                    try {
                        builder.timecodeForFrame(frame);
                    } catch (std::exception const&) {
                    }
            }
        }
    }
    QuickTime::DisposeMovie(movie);
    IndexMovieMaker::setVirtualClipStreamFactory({});
    return 0;
}
