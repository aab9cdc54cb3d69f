#include "ConverterApplication/TestSupport/MediaFolders.h"

#include "TestSupport/Fixtures.h"

#include <filesystem>
#include <fstream>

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

} // namespace

std::vector<std::string> makePlainFolder(std::string const& folder)
{
    std::filesystem::path const root(folder);
    // Accepted: depth 0 and 1, either case of extension, names with blanks.
    copyFixture("house_dv25_625.mxf", root / "A clip.mxf");
    copyFixture("house_mpeg2_422_1080.mxf", root / "B.MXF");
    copyFixture("house_dv25_625.mxf", root / "Sub folder/C clip.mxf");
    // Refused: two levels down, ffmpeg's own MXF, an impostor, other kinds.
    copyFixture("house_dv25_625.mxf", root / "Sub folder/Deeper/D.mxf");
    copyFixture("dv25_625.mxf", root / "ffmpeg dv.mxf");
    copyFixture("d10_50_625.mxf", root / "Sub folder/ffmpeg d10.MXF");
    writeText(root / "notes.mxf", "Shot list: pier, harbour, gulls.\n");
    writeText(root / "readme.txt", "Card of 14 March.\n");
    writeText(root / "E.mov", "moov");
    return {"/A clip.mxf", "/B.MXF", "/Sub folder/C clip.mxf"};
}
