// The linear PCM sound descriptions of the engine's movies: the disc
// formats' sound is little-endian, the card's big-endian.
#pragma once

#include "QuickTime/Descriptions.h"

namespace Pald::HDV {

// A version 2 sound description of signed, packed, little-endian linear PCM
// at the sample rate, one frame a packet of `bytesPerFrame` bytes, with the
// channels and bits given; no channel layout, no magic cookie. *description
// is null first and stays so on failure. Answers the movie layer's status,
// or -1 when there is no place for the description.
QuickTime::OSStatus GetFullAudioDescription(double sampleRate, QuickTime::UInt32 bytesPerFrame,
    QuickTime::UInt32 channels, QuickTime::UInt32 bitsPerChannel, QuickTime::SoundDescriptionHandle* description);

} // namespace Pald::HDV

namespace Klob {

// The same for signed big-endian linear PCM.
QuickTime::OSStatus GetFullAudioDescription(double sampleRate, QuickTime::UInt32 bytesPerFrame,
    QuickTime::UInt32 channels, QuickTime::UInt32 bitsPerChannel, QuickTime::SoundDescriptionHandle* description);

} // namespace Klob
