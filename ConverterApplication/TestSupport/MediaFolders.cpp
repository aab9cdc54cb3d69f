#include "ConverterApplication/TestSupport/MediaFolders.h"

#include "TestSupport/Fixtures.h"
#include "TestSupport/ReadingSource.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

void copyFixture(char const* name, std::filesystem::path const& to)
{
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(fixturePath(name), to, std::filesystem::copy_options::overwrite_existing);
}

void writeText(std::filesystem::path const& to, char const* text)
{
    std::filesystem::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary) << text;
}

std::string lowerHex(UMID const& umid)
{
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < umid.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", umid[i]);
        text += digits;
    }
    return text;
}

} // namespace

HouseClip makeHouseClip(HouseClipSpec const& spec, std::string const& path)
{
    RewrapFormat const* const format = rewrapFormatNamed(spec.format);
    if (format == nullptr)
        throw std::invalid_argument("no rewrap format " + spec.format);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    RewrapResult made;
    std::exception_ptr failure;
    placeFile(path, [&](std::string const& part) {
        try {
            made = rewrapFile(*format, fixturePath(spec.essence), part,
                              RewrapOptions{-1, spec.frames, spec.startTimecode});
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return {path, lowerHex(made.umid), made.units};
}

std::vector<std::string> makePlainFolder(HouseClipSpec const& spec, std::string const& folder)
{
    std::filesystem::path const root(folder);
    // Accepted: depth 0 and 1, either case of extension, names with blanks.
    makeHouseClip(spec, (root / "A clip.mxf").string());
    makeHouseClip(HouseMPEG2_422_1080, (root / "B.MXF").string());
    makeHouseClip(spec, (root / "Sub folder/C clip.mxf").string());
    // Refused: two levels down, ffmpeg's own MXF, an impostor, other kinds.
    makeHouseClip(spec, (root / "Sub folder/Deeper/D.mxf").string());
    copyFixture("dv25_625.mxf", root / "ffmpeg dv.mxf");
    copyFixture("d10_50_625.mxf", root / "Sub folder/ffmpeg d10.MXF");
    writeText(root / "notes.mxf", "Shot list: pier, harbour, gulls.\n");
    writeText(root / "readme.txt", "Card of 14 March.\n");
    writeText(root / "E.mov", "moov");
    return {"/A clip.mxf", "/B.MXF", "/Sub folder/C clip.mxf"};
}
