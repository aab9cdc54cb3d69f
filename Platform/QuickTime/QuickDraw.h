// The drawing calls the movie callers make: font numbers and measures for
// sizing the timecode track, and pictures (posters). There is no text
// rendering behind the fonts yet (the player brings it): every font is
// measured alike, ascent = size and descent = size / 4 rounded up.
#pragma once

#include "QuickTime/Handles.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Types.h"

#include <optional>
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

// Pictures: the picture format's bytes in a handle (a PICT file is 512
// bytes of zeros, then these).
struct Picture {
    SInt16 picSize;
    Rect picFrame;
};
using PicHandle = Picture**;

// The movie's picture at its poster time, through the frame grabber; null
// when there is none. Dispose of it with KillPicture.
PicHandle GetMoviePosterPict(Movie movie);
void KillPicture(PicHandle myPicture);

// An image as a picture of version 2 holding one direct-bits opcode of
// unpacked 32-bit pixels, and such a picture back as an image (none for
// any other picture, or for damaged bytes). Images wider than 4095 pixels
// have no such picture.
PicHandle PictureOfImage(Image const& image);
std::optional<Image> ImageOfPicture(PicHandle picture);

} // namespace QuickTime
