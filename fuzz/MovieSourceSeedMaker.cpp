// Seeds of the movie_source target: small export movies as an editing
// application renders them (D-10 with and without sound and timecode),
// each two seconds, the least the source takes.
#include "ExportMovies.h"

#include <filesystem>
#include <string>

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
    return 0;
}
