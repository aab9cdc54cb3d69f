// Questions about an item's interchange (xmeml) document, which comes from
// the editing application and is outside input: every answer is nothing, 0
// or -1 for a value that is missing or malformed, never a crash. A document
// with a node at "/xmeml/clip" is a clip's; every other one a sequence's.
#pragma once

#include <optional>
#include <string>

namespace Foundation {
class XMLDocument;
}

namespace SendoffSequenceUtils {

bool isClip(Foundation::XMLDocument const& document);
// A sequence's: the codec type code its video format names. A clip's: the
// data format of the first sample description of the first video track of
// the movie its first media file is (a "file://" URL of a regular file;
// nothing for a folder, a device, a FIFO or a file that is no movie).
std::optional<std::string> getSequenceCodec(Foundation::XMLDocument const& document);
// A clip's sound tracks with two channels or more, a sequence's outputs
// grouped in pairs.
bool hasStereoChannels(Foundation::XMLDocument const& document);
bool hasMedia(Foundation::XMLDocument const& document);
bool isAnamorphic(Foundation::XMLDocument const& document);
long audioOutputCount(Foundation::XMLDocument const& document);
long audioOutputDepth(Foundation::XMLDocument const& document);
long audioOutputFrequency(Foundation::XMLDocument const& document);
long exportInPoint(Foundation::XMLDocument const& document);
long exportOutPoint(Foundation::XMLDocument const& document);
long exportDuration(Foundation::XMLDocument const& document);
long exportTimebase(Foundation::XMLDocument const& document);
// No edit rate is read from the document.
std::optional<std::string> editRate(Foundation::XMLDocument const& document);

// The length of the export in frames from the in and out points (-1 when
// absent) and the duration: both absent the duration, only the out point
// |out|, only the in point |duration - in|, both |out - in|.
long long exportLength(long in, long out, long duration);
// The item lasts at least two seconds at its time base.
bool lastsLongEnough(Foundation::XMLDocument const& document);

// The text as a decimal integer (blanks around it allowed) that fits a
// 32-bit integer; nothing otherwise.
std::optional<long> integerValue(std::string const& text);

bool knownDVCodec(std::string const& codec);
bool knownHDVCodec(std::string const& codec);
bool knownMivoCodec(std::string const& codec);

// Whether a clip's movie file is ever opened; the fuzz target turns it off
// so that a document's URL reads nothing of the machine's.
void setOpensMovies(bool opens);

} // namespace SendoffSequenceUtils
