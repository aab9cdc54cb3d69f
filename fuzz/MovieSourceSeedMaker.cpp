// Seeds of the movie_source target: small export movies as an editing
// application renders them (D-10 with and without sound and timecode, DV
// and MPEG HD with sound that ends after the first frame, the MPEG HD one
// also with its timecode track ending before its pictures), each two
// seconds, the least the source takes. Their pictures are small: the first
// DV frame is one whole DIF sequence, the MPEG HD pictures only headers.
#include "ExportMovies.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One DIF sequence whose source control pack the anamorphic patch finds.
std::vector<std::uint8_t> dvPicture(int frame)
{
    std::vector<std::uint8_t> dif(frame == 0 ? 12000 : 80, 0);
    dif[0] = 0x1F;
    if (frame == 0)
        dif[453] = 0x61;
    return dif;
}

// A picture header of a long GOP of 15 in decode order (I, then P before
// each pair of B), the I pictures after a sequence header and a GOP header.
std::vector<std::uint8_t> mpegPicture(int frame)
{
    int const inGOP = frame % 15;
    std::uint8_t const type = inGOP == 0 ? 1 : inGOP % 3 == 1 ? 2 : 3;
    std::vector<std::uint8_t> picture;
    if (type == 1)
        picture = {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x34, 0xFF, 0xFF, 0xE0, 0x18,
                   0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};
    auto const reference = static_cast<std::uint8_t>(inGOP);
    std::vector<std::uint8_t> const header{0x00, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(reference >> 2),
                                           static_cast<std::uint8_t>((reference & 3) << 6 | type << 3 | 0x07), 0xFF,
                                           0xF8, 0x00, 0x00, 0x01, 0x01, 0x12, 0x34};
    picture.insert(picture.end(), header.begin(), header.end());
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string const folder = std::string(argv[1]) + "/movie_source";
    std::filesystem::create_directories(folder);
    ExportMovieSpec silent;
    silent.soundTracks = 0;
    makeExportMovie(silent, folder + "/d10-silent.mov");
    ExportMovieSpec sound;
    sound.soundTracks = 1;
    sound.bytesPerSample = 2;
    sound.sound = ExportSound::Twos;
    sound.timecodeStart = 90000;
    sound.picture = [](int frame) { return d10Sample(frame, 64); };
    makeExportMovie(sound, folder + "/d10-sound-timecode.mov");
    ExportMovieSpec dv;
    dv.codec = QuickTime::fourCC("dvcp");
    dv.height = 576;
    dv.bytesPerSample = 2;
    dv.soundFrames = 1;
    dv.picture = dvPicture;
    makeExportMovie(dv, folder + "/dv-625.mov");
    ExportMovieSpec hd;
    hd.codec = QuickTime::fourCC("xdv2");
    hd.width = 1920;
    hd.height = 1080;
    hd.timeScale = 2997;
    hd.sampleDuration = 100;
    hd.frames = 60;
    hd.soundTracks = 2;
    hd.soundFrames = 1;
    hd.timecodeStart = 107892;
    hd.dropFrame = true;
    hd.picture = mpegPicture;
    makeExportMovie(hd, folder + "/mpeg-hd-2997.mov");
    // Its timecode track ending two pictures before them, as a long GOP's
    // overrun pictures lie past the last one shown.
    hd.timecodeFrames = 58;
    makeExportMovie(hd, folder + "/mpeg-hd-2997-overrun.mov");
    return 0;
}
