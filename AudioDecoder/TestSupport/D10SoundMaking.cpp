// The D-10 MXF files of the decoder's tests: PCM that ffmpeg makes (a noise
// source per channel with a seed of its own, so a swapped or dropped
// channel shows, then full-scale extremes), written by ffmpeg's D-10 muxer
// under a D-10 picture stream, and its sound elements read back.
#include "AudioDecoder/TestSupport/D10SoundElements.h"

#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"

#include "KLV/KLVKey.h"
#include "Labels/EssenceLabels.h"

#include <gtest/gtest.h>

#include <fstream>

namespace AudioDecoder::Testing {

namespace {

std::string const ff = "ffmpeg -hide_banner -loglevel error -y ";

// Samples in whole picture frames: 10 frames of noise and a second (25) of
// extremes at 25 a second; 10 and 30 at 30000/1001 (multiples of the five
// frames over which 1602 and 1601 samples alternate). The picture stream
// is most of the file, so it is kept short; it runs five frames longer than
// the sound, whose last frames the muxer would otherwise leave out.
struct Lengths {
    unsigned noise;
    unsigned extremes;
    unsigned frames;
};
Lengths lengthsOf(D10SoundSpec const& spec)
{
    if (spec.lines525)
        return {2 * 8008, 6 * 8008, 45};
    return {10 * 1920, 25 * 1920, 40};
}

bool run(std::string const& command)
{
    CommandOutput const output = runCommand(command, true);
    if (output.status != 0)
        ADD_FAILURE() << command << "\n" << output.text;
    return output.status == 0;
}

} // namespace

D10Sound makeD10SoundElements(D10SoundSpec const& spec)
{
    D10Sound made;
    std::string const name = "d10_sound_" + std::to_string(spec.channels) + "ch_" + std::to_string(spec.bits) +
                             (spec.lines525 ? "_525" : "_625");
    std::string const pcmPath = fixturePath(name + ".pcm");
    std::string const mxfPath = fixturePath(name + ".mxf");
    std::string const format = spec.bits == 24 ? "s24le" : "s16le";
    Lengths const lengths = lengthsOf(spec);
    bool const madeAlready = !readFileBytes(mxfPath).empty() && !readFileBytes(pcmPath).empty();
    if (!madeAlready) {
        std::string noise, merge, extremes;
        for (unsigned c = 0; c < spec.channels; ++c) {
            noise += "-f lavfi -i anoisesrc=r=48000:a=0.8:seed=" + std::to_string(1000 + 77 * c) + " ";
            merge += "[" + std::to_string(c) + ":a]";
            // Even channels start at the top, odd ones at the bottom.
            extremes += std::string(c == 0 ? "" : "|") + (c % 2 ? "if(mod(n\\,2)\\,1\\,-1)" : "if(mod(n\\,2)\\,-1\\,1)");
        }
        // The parts are named after the file being placed, which is the
        // maker's own: tests that make the same fixture at once must not
        // meet in them.
        bool const ok = placeFile(pcmPath, [&](std::string const& to) {
            std::string const part = to + ".parts";
            return run(ff + noise + "-filter_complex '" + merge + "amerge=inputs=" + std::to_string(spec.channels) +
                       ",atrim=end_sample=" + std::to_string(lengths.noise) + "' -f " + format + " " + part +
                       ".noise") &&
                   run(ff + "-f lavfi -i 'aevalsrc=" + extremes + ":s=48000,atrim=end_sample=" +
                       std::to_string(lengths.extremes) + "' -f " + format + " " + part + ".extremes") &&
                   run("cat " + part + ".noise " + part + ".extremes > " + to + " && rm " + part + ".noise " + part +
                       ".extremes");
        });
        std::string const picture = spec.lines525 ? "-f lavfi -i testsrc=size=720x512:rate=30000/1001 "
                                                  : "-f lavfi -i testsrc=size=720x608:rate=25 ";
        std::string const rate = spec.lines525 ? "-b:v 30000k -minrate 30000k -maxrate 30000k -bufsize 1001000 "
                                                 "-rc_init_occupancy 1001000 "
                                               : "-b:v 50000k -minrate 50000k -maxrate 50000k -bufsize 2000000 "
                                                 "-rc_init_occupancy 2000000 ";
        if (!ok || !placeFile(mxfPath, [&](std::string const& to) {
                return run(ff + picture + "-f " + format + " -ar 48000 -ac " + std::to_string(spec.channels) +
                           " -i " + pcmPath + " -map 0:v -map 1:a -frames:v " + std::to_string(lengths.frames) + " " + rate +
                           "-vf setfield=tff -c:v mpeg2video -pix_fmt yuv422p -g 1 -flags +ildct+ilme -top 1 "
                           "-dc 10 -intra_vlc 1 -non_linear_quant 1 -qmin 1 -qmax 3 -ps 1 -rc_max_vbv_use 1 "
                           "-rc_min_vbv_use 1 -c:a pcm_" + format + " -f mxf_d10 " + to);
            }))
            return made;
    }
    made.mxf = mxfPath;
    std::vector<unsigned char> const pcm = readFileBytes(pcmPath);
    made.pcm.assign(pcm.begin(), pcm.end());
    std::ifstream stream(mxfPath, std::ios::binary);
    forEachD10SoundElement(stream, [&](std::uint8_t const* value, std::size_t size) {
        made.elements.push_back({std::vector<std::uint8_t>(D10SoundElementKey.data(), D10SoundElementKey.data() + 16),
                                 std::vector<std::uint8_t>(value, value + size)});
    });
    return made;
}

} // namespace AudioDecoder::Testing
