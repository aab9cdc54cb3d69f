// Movies for the engine's tests, and what a written movie says of itself,
// read back from its atoms (not through the movie layer).
#pragma once

#include "TestSupport/MovieMaking.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A video track of three pictures of a few bytes each, kept in memory,
// with the description given (its extensions set as the caller wants).
QuickTime::Track addVideoTrack(QuickTime::Movie movie, ImageDescriptionOwner const& description);

// A self-contained movie of the DV pictures of the fixture "qt_dv_625.dv"
// at 25 frames a second, written at the path; `prepare` sees the movie and
// the one picture description before the pictures are added, `finish` the
// movie before it is written.
void writeDVMovie(std::string const& path, std::function<void(QuickTime::ImageDescriptionHandle)> const& prepare,
    std::function<void(QuickTime::Movie)> const& finish = {});

// A self-contained movie of one sound track holding the sound fixture (48
// kHz, one channel) in samples of 40 ms, described by the description.
void writeSoundMovie(std::string const& path, std::string const& fixture, unsigned bytesPerFrame,
    QuickTime::SoundDescriptionHandle description);

// The user data items of the movie atom, in file order: the type as four
// characters ("\xA9" as "@") and the payload.
struct WrittenUserData {
    std::string type;
    std::vector<std::uint8_t> payload;
};
// The metadata items ('mdta' keys) in file order: key and value.
using WrittenMetadata = std::vector<std::pair<std::string, std::string>>;
struct MovieIdentity {
    std::vector<WrittenUserData> userData;
    WrittenMetadata metadata;
};
MovieIdentity readMovieIdentity(std::string const& path);

// The first text of a text item, without the terminating zero byte.
std::string userDataText(WrittenUserData const& item);
