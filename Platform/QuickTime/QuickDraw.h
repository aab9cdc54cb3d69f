// The drawing calls the movie callers make: font numbers and measures for
// sizing the timecode track. There is no text rendering behind them yet
// (the player brings it): every font is measured alike, ascent = size and
// descent = size / 4 rounded up.
#pragma once

#include "QuickTime/Types.h"

#include <string>

namespace QuickTime {

using ConstStr255Param = unsigned char const*;

struct FontInfo {
    short ascent;
    short descent;
    short widMax;
    short leading;
};

// The number of a font by its name (a Pascal string; case does not
// matter), from a small table of the fonts callers name; 0 (the system
// font) for a name it does not hold.
void GetFNum(ConstStr255Param name, short* familyID);
// The name of a font number of that table; empty for others.
std::string FontNameForNumber(short familyID);

// The text state of this thread's drawing port, and its font's measures.
void TextFont(short font);
void TextFace(short face);
void TextSize(short size);
void GetFontInfo(FontInfo* info);

} // namespace QuickTime
