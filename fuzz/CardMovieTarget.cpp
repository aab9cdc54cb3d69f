// The card reference movie over a clip's bytes, as the import component
// makes it: the clip read and indexed, its tables into picture and sound
// references, its metadata document's LTC changes into a timecode track.
// The clip's own failures are the component's exceptions; a standard
// library failure inside one of them is a finding (FuzzSupport.h). The
// document text alone goes through the same reading as well.
#include "FuzzSupport.h"

#include "QuickTimeImportComponent/Dovin/LumoKlobMovieMaker.h"

#include "ConverterLibrary/LumoLtcChangeTable.h"
#include "QuickTime/QuickTime.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = fuzz::inputFile("card-movie", ".mp4", data, size);
    if (path.empty())
        return 0;
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    fuzz::tolerating([&] { LumoKlobMovieMakerFactory::movieMakerWithPath(path, movie)->make(); });
    QuickTime::DisposeMovie(movie);
    std::remove(path.c_str());

    std::vector<unsigned char> const text(data, data + size);
    if (std::unique_ptr<Foundation::XMLDocument> const document = LumoKlobMovieMaker::nonRealtimeXML(text))
        (void)LumoLtcChangeTable::ltcChangeTableFromXML(*document);
    return 0;
}
