// What a reference movie over an MXF file asks of the converter made for
// the file beyond what a conversion asks: the sound cadence of its frame
// rate, the part of each media that the movie presents, and the sound
// tracks' layout and descriptions as reference movies have them (D-10 sound
// stays in its AES3 frames, one track of all channels; DV and MPEG HD have
// one track a channel; the proxy one per stereo element).
#pragma once

#include "ConverterLibrary/LumoSampleTable.h"

#include "QuickTime/Types.h"

#include <cstdint>
#include <memory>

class LumoConverter;

namespace IndexMovieMakerUtils {

// Film, PAL or NTSC cadence for movie formats 1, 2, 3 at the movie's sound
// sample rate; another format raises -50 "Unknown format".
std::shared_ptr<SequenceGenerator> sequenceGenerator(LumoConverter& converter);

// The part of the media of the type to present, in that media's time scale
// (sound samples for 'soun', movie units otherwise): the whole clip less
// the pictures the converter leaves out at its start and end. 'tmcd' and
// 'qtz ' raise -50 "Invalid media type in correctedStartEndTimes".
struct CorrectedRange {
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
};
CorrectedRange correctedStartEndTimes(LumoConverter& converter, QuickTime::OSType mediaType);

// By essence format (another raises -50 "Unsupported codec").
int bytesPerSoundSample(LumoConverter& converter);
int getMovieAudioTrackCount(LumoConverter& converter);
std::shared_ptr<LumoHandle> getSoundSampleDescriptionForIndexMovie(LumoConverter& converter);
// One track of all channels in 32-byte AES3 frames ('8Aes').
std::shared_ptr<LumoHandle> getD10SoundSampleDescription(LumoConverter& converter);

} // namespace IndexMovieMakerUtils
