// Adding samples to a media and asking where they are. Sample bytes go to
// the data reference of their description: kept in memory for a handle
// reference, appended to the file of an alias reference; sample references
// only record where bytes already lie. Sound samples are single audio frames
// of the description's bytes per frame, and each call or reference makes a
// chunk of its own; other samples that continue the last chunk in their data
// join it.
#pragma once

#include "QuickTime/Movies.h"

namespace QuickTime {

struct SampleReference64Record {
    SInt64 dataOffset = 0;
    // All the bytes of the reference's samples.
    UInt32 dataSize = 0;
    TimeValue durationPerSample = 0;
    UInt32 numberOfSamples = 0;
    SInt16 sampleFlags = 0;
};
using SampleReference64Ptr = SampleReference64Record*;

// `size` bytes holding `numberOfSamples` samples of equal size. A null
// description stands for the media's last one. A failed write (full disk,
// closed file) answers its status and records no sample.
OSErr AddMediaSample2(Media media, UInt8 const* dataIn, ByteCount size, TimeValue64 decodeDurationPerSample,
                      TimeValue64 displayOffset, SampleDescriptionHandle sampleDescription, ItemCount numberOfSamples,
                      MediaSampleFlags sampleFlags, TimeValue64* sampleDecodeTimeOut);
// The same from bytes [inOffset, inOffset + size) of a handle.
OSErr AddMediaSample(Media media, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescription, long numberOfSamples, short sampleFlags,
                     TimeValue* sampleTime);
OSErr AddMediaSampleReference(Media media, long dataOffset, unsigned long size, TimeValue durationPerSample,
                              SampleDescriptionHandle sampleDescription, long numberOfSamples, short sampleFlags,
                              TimeValue* sampleTime);
// All references or none: each is checked before any is added.
OSErr AddMediaSampleReferences64(Media media, SampleDescriptionHandle sampleDescription, long numberOfReferences,
                                 SampleReference64Ptr sampleRefs, TimeValue* sampleTime);
// The references from the sample at the media time on, one per run of
// samples of one size, duration and flags in one chunk; the description and
// its index of the first.
OSErr GetMediaSampleReferences64(Media media, TimeValue time, TimeValue* sampleTime,
                                 SampleDescriptionHandle sampleDescription, long* sampleDescriptionIndex,
                                 long maxNumberOfEntries, long* actualNumberOfEntries, SampleReference64Ptr sampleRefs);
// What is known of the sample at a decode time: its decode time, duration,
// display offset, size, flags and description, and with a data buffer its
// bytes (from memory, or from the file an alias reference names; paramErr
// when the buffer is too small, couldNotResolveDataRef when the reference
// names no file).
OSErr GetMediaSample2(Media media, UInt8* dataOut, ByteCount maxDataSize, ByteCount* size, TimeValue64 decodeTime,
                      TimeValue64* sampleDecodeTime, TimeValue64* decodeDuration, TimeValue64* displayOffset,
                      SampleDescriptionHandle sampleDescription, ItemCount* sampleDescriptionIndex,
                      ItemCount maxNumberOfSamples, ItemCount* numberOfSamples, MediaSampleFlags* sampleFlags);
// (A sound media answers invalidTime for a decode time at or past its end,
// as readers that fill a missing tail with silence expect; other media
// answer timeNotInMedia.)

// The decode time and duration of a sample by its number (from 1);
// GetMoviesError is invalidTime past the last sample (the outputs are then
// 0) and invalidMedia for no media.
void SampleNumToMediaDecodeTime(Media media, TimeValue64 logicalSampleNum, TimeValue64* sampleDecodeTime,
                                TimeValue64* sampleDecodeDuration);

// Sample tables: references collected apart from a media, then added to one
// in a single call.
struct QTSampleTableRecord;
using QTMutableSampleTableRef = QTSampleTableRecord*;
using QTSampleTableRef = QTSampleTableRecord*;
using QTSampleDescriptionID = SInt64;
using CFAllocatorRef = void const*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

OSStatus QTSampleTableCreateMutable(CFAllocatorRef allocator, TimeScale timeScale, void* hints,
                                    QTMutableSampleTableRef* newSampleTable);
// A copy of the description; its identifier for the references.
OSStatus QTSampleTableAddSampleDescription(QTMutableSampleTableRef sampleTable,
                                           SampleDescriptionHandle sampleDescription,
                                           long mediaSampleDescriptionIndex,
                                           QTSampleDescriptionID* sampleDescriptionIDOut);
// `numberOfSamples` samples of `dataSize` bytes each, one after the other
// from the offset.
OSStatus QTSampleTableAddSampleReferences(QTMutableSampleTableRef sampleTable, SInt64 dataOffset, ByteCount dataSize,
                                          TimeValue64 decodeDuration, TimeValue64 displayOffset,
                                          SInt64 numberOfSamples, MediaSampleFlags sampleFlags,
                                          QTSampleDescriptionID sampleDescriptionID, SInt64* newSampleNumOut);
SInt64 QTSampleTableGetNumberOfSamples(QTSampleTableRef sampleTable);
void QTSampleTableRelease(QTSampleTableRef sampleTable);
// Adds samples startSampleNum ... startSampleNum + numberOfSamples - 1 (from
// 1) of the table. Durations and offsets in a table scale other than the
// media's are converted; a sound sample always lasts one audio frame.
OSErr AddSampleTableToMedia(Media media, QTSampleTableRef sampleTable, SInt64 startSampleNum,
                            SInt64 numberOfSamples, TimeValue64* sampleDecodeTimeOut);

} // namespace QuickTime
