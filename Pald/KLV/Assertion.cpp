#include "KLV/Assertion.h"

namespace util {

namespace {

struct Refusal {
    // The condition, or its beginning for a call's check with its status.
    char const* check;
    char const* words;
};

// The checks that refuse files of other writers. Each sentence says what
// the file is and what this system reads instead.
constexpr Refusal refusals[] = {
    {"AES3AudioDescriptor has 1 channel",
     "A clip with several sound channels in one AES3 track is not a clip this system reads: it reads clips with "
     "one AES3 track per sound channel"},
    {"AES3AudioDescriptor has 1 fixedChannelStatusData",
     "A clip with several sound channels in one AES3 track is not a clip this system reads: it reads clips with "
     "one AES3 track per sound channel"},
    {"recognized essence container",
     "The clip's essence container is not one this system reads: it reads D-10, DV, MPEG HD long-GOP and proxy "
     "clips in their own containers"},
    {"unsupported operationalPattern value",
     "The file is not an MXF clip of operational pattern OP1a, the only kind this system reads"},
    {"valid numAudioChannels",
     "A movie whose sound tracks carry several channels each is not a movie this system exports: it exports "
     "movies with one channel per sound track"},
    {"valid SoundDescription.numChannels",
     "A movie whose sound tracks carry several channels each is not a movie this system exports: it exports "
     "movies with one channel per sound track"},
    {"D-10 sound of eight channels is 16-bit",
     "A D-10 movie with more than four sound tracks of 24 bits is not a movie this system exports: D-10 clips "
     "carry four sound channels of up to 24 bits or eight of 16 bits"},
    {"invalid BER length at start of D-10 frame",
     "A D-10 picture of the movie is damaged: it is neither an MPEG-2 frame nor one element whose length fits its "
     "sample"},
    {"has video track", "The movie has no picture track: this system exports movies of D-10, DV or MPEG HD pictures"},
    {"supported video codec",
     "The movie's pictures are not D-10, DV or MPEG HD, the kinds of picture this system exports"},
    {"NewMovieFromFile() succeeded (-43)", "The movie file cannot be found"},
    {"NewMovieFromFile() succeeded",
     "The file is not a movie this system reads: it exports QuickTime movies of D-10, DV or MPEG HD pictures"},
};

} // namespace

char const* refusalInWords(std::string const& check)
{
    for (Refusal const& refusal : refusals)
        if (check.compare(0, std::char_traits<char>::length(refusal.check), refusal.check) == 0)
            return refusal.words;
    return nullptr;
}

assertion_failure::assertion_failure(std::string const& text) : check_(text)
{
    char const* const words = refusalInWords(text);
    message_ = words != nullptr ? std::string(words) : "assertion failure: " + text;
}

char const* assertion_failure::what() const noexcept
{
    return message_.c_str();
}

void assertion_fail(char const* text)
{
    throw assertion_failure(text);
}

} // namespace util
