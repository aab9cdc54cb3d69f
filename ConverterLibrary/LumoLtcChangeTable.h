// The LTC change table of a clip's non-real-time metadata document: where
// the recorded timecode changes, as the timecode track builder takes it.
#pragma once

#include "Foundation/Value.h"
#include "Foundation/XMLDocument.h"

namespace LumoLtcChangeTable {

// One dictionary per "LtcChange" element under
// "NonRealTimeMeta/LtcChangeTable", in document order: "frameCount" (the
// attribute read as an integer: leading white space, a sign and the digits
// that follow; 0 without digits), then "value" and "status" (the attribute
// texts). An entry without a value attribute holds its frame count alone.
// Empty when the document has no such element.
Foundation::Array ltcChangeTableFromXML(Foundation::XMLDocument const& document);

} // namespace LumoLtcChangeTable
