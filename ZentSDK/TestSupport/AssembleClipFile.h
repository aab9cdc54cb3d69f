// The synthesized interleaved file of a disc clip written out whole, straight
// from its layout and the renderers: the header, for each body partition its
// pack and index segment, every edit unit rendered from a run of its own
// read by the realtime file reader, and the footer. Independent tools read
// the file; the clip reader's own reads are held against its bytes.
#pragma once

#include "ZentSDK/API/ZentTypes.h"

#include <string>

class DiscClip;

// Writes the file of `clip` (in data-item mode unless `mode` says otherwise)
// to `path` and returns its size. Whatever the reader or a renderer throws
// is passed on, and the file then holds what was written before.
long long assembleClipFile(DiscClip const& clip, std::string const& path,
                           _ZENT_DATA_ITEM_MODE mode = _ZENT_DATA_ITEM_MODE_ON);
