// The timecode media handler: counting frames as timecode labels under a
// timecode definition, the timecode of a movie time, the source reference
// (reel name) of a description, and the display options and flags of the
// timecode track. A timecode media's samples are 4-byte big-endian frame
// numbers, each the label of the first frame its time covers.
#pragma once

#include "QuickTime/Descriptions.h"
#include "QuickTime/Movies.h"
#include "QuickTime/UserData.h"

namespace QuickTime {

struct TimeCodeTime {
    UInt8 hours;
    // Bit 7 (tctNegFlag) marks a negative timecode.
    UInt8 minutes;
    UInt8 seconds;
    UInt8 frames;
};

struct TimeCodeCounter {
    SInt32 counter;
};

union TimeCodeRecord {
    TimeCodeTime t;
    TimeCodeCounter c;
};
static_assert(sizeof(TimeCodeRecord) == 4);

inline constexpr UInt8 tctNegFlag = 0x80;

struct TCTextOptions {
    short txFont;
    short txFace;
    short txSize;
    short pad;
    RGBColor foreColor;
    RGBColor backColor;
};
using TCTextOptionsPtr = TCTextOptions*;

// Display flags: the track shows its timecode.
enum : long {
    tcdfShowTimeCode = 1 << 0,
};

using HandlerError = ComponentResult;

enum : OSErr {
    timeNotInTrack = -2031,
};

// Labels and frame numbers under a definition (its flags: tcDropFrame,
// tc24HourMax, tcNegTimesOK, tcCounter). Drop frame drops 2 labels a minute
// at 30 frames a second (4 at 60), every minute but each tenth; the 24-hour
// flag folds frame numbers into one day (a negative one too, unless
// negative times are allowed); negative times are labels with tctNegFlag in
// the minutes; the counter flag counts frames in the record's counter.
// paramErr for a handler that is not a timecode media's (invalidHandler for
// none), a definition of no frames or of drop frame at a rate that is not a
// multiple of 30, a label that does not exist (a field out of range, a
// dropped label, hours past 23 under the 24-hour flag), a negative time
// without the flag, or hours past 255.
HandlerError TCTimeCodeToFrameNumber(MediaHandler mh, TimeCodeDef* tcdef, TimeCodeRecord* tcrec, long* frameNumber);
HandlerError TCFrameNumberToTimeCode(MediaHandler mh, long frameNumber, TimeCodeDef* tcdef, TimeCodeRecord* tcrec);

// The timecode at a movie time: the timecode sample the track's edit list
// shows then, plus the frames elapsed in it, with the sample's definition
// and (when asked; the caller disposes of it) a copy of its source
// reference. timeNotInTrack where the track shows no media, timeNotInMedia
// where the media has no sample, the data reference's status where the
// sample cannot be read.
HandlerError TCGetTimeCodeAtTime(MediaHandler mh, TimeValue movieTime, long* frameNum, TimeCodeDef* tcdef,
                                 TimeCodeRecord* tcdata, UserData* srcRefH);
// The same at the movie's current time.
HandlerError TCGetCurrentTimeCode(MediaHandler mh, long* frameNum, TimeCodeDef* tcdef, TimeCodeRecord* tcrec,
                                  UserData* srcRefH);

// The source reference of a description as a new user data list (empty
// when it has none); the caller disposes of it. TCSetSourceRef sets it.
HandlerError TCGetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData* srefH);

// Font, face, size and colours of the timecode's display; kept in the
// media's 'tcmi' atom with the font's name.
HandlerError TCGetDisplayOptions(MediaHandler mh, TCTextOptionsPtr textOptions);
HandlerError TCSetDisplayOptions(MediaHandler mh, TCTextOptionsPtr textOptions);

// The display flags (tcdfShowTimeCode) under a mask.
HandlerError TCSetTimeCodeFlags(MediaHandler mh, long flags, long flagsMask);
HandlerError TCGetTimeCodeFlags(MediaHandler mh, long* flags);

} // namespace QuickTime
