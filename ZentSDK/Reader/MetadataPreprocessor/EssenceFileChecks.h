// What a clip's separate files must show of themselves before the clip reader
// takes their bytes as the clip's essence at the offsets INDEX.XML gives: a
// header offset that misses the file's own header would turn that header into
// samples, records or pictures, and a file of another clip, or one cut short,
// would give the clip other essence than its documents describe. Each check
// reads a few octets through the clip reader's file access and refuses the
// file with SDKException -2000 and a message that names it; a file that does
// not open fails as the access's open does (-1300 with its path).
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"
#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <cstdint>
#include <string>

namespace ZENTCORE::NS_ClipReader {

// Each opens `path` inside the disc folder `root` and takes the octets of the
// clip's essence in the file, from the header offset on, and requires them
// inside the file.

// A channel's sound file: an MXF file (its header partition pack first, after
// a run-in of at most 64 KiB) whose partition pack names a sound essence
// container, and whose clip-wrapped sound element (AES3 or broadcast wave)
// has its value begin where the clip's sound does and holds all of it.
void checkSoundFile(SeparateFileIO& io, std::wstring const& root, std::wstring const& path, ByteExtent const& sound);

// The real-time metadata file: where the clip's records begin, the first
// carries an extended UMID (at octet 24, where the clip reader takes it).
void checkRealTimeMetadataFile(SeparateFileIO& io, std::wstring const& root, std::wstring const& path, ByteExtent const& records);

// An SD clip's video file: where the clip's edit units begin stands the key
// of a picture element (D-10 or DV).
void checkSDVideoFile(SeparateFileIO& io, std::wstring const& root, std::wstring const& path, ByteExtent const& editUnits);

} // namespace ZENTCORE::NS_ClipReader
