// Sample descriptions: what a media accepts, the extension properties, the
// file form the writer makes of each kind and back.
#include "QuickTime/Model.h"
#include "TestSupport/Hex.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QuickTime;
using detail::Bytes;
using detail::DescriptionKind;

namespace {

// Returns the description in its native layout as bytes of the test's own, which it can convert,
// patch or damage.
Bytes bytesOf(SampleDescriptionHandle handle)
{
    return detail::descriptionBytes(handle);
}

// A movie with one sound track whose media counts time in 48000ths and keeps its samples in
// memory. Members are initialised in declaration order, and each needs the ones above it, so they
// must not be reordered.
struct SoundMedia {
    Movie movie = NewMovie(0);
    Track track = NewMovieTrack(movie, 0, 0, 0x100);
    HandleOwner memory = handleDataReference();
    Media media = NewTrackMedia(track, SoundMediaType, 48000, memory.handle(), HandleDataHandlerSubType);
    // The body runs before the members are destroyed, so the movie goes while the data reference
    // handle still exists.
    ~SoundMedia() { DisposeMovie(movie); }
};

} // namespace

// A sound description must be as large as its version's record: a
// "version 1" of 36 bytes would have readers read 16 bytes past it.
TEST(Descriptions, SoundDescriptionsMustFitTheirVersion)
{
    // The size is what the record declares in descSize. It is also the real size of the handle,
    // except in the case of 40.
    struct Case {
        char const* name;
        SInt16 version;
        SInt32 size;
        OSErr expected;
    };
    // Versions 0, 1 and 2 need 36, 52 and 72 bytes, and versions 1 and 2 are also tried with the
    // next smaller record. Version 3 is refused even at 72 bytes, so there it is the version
    // number that fails, not the size.
    for (Case const& c : {Case{"version 0", 0, 36, noErr}, Case{"version 1 of 36 bytes", 1, 36, paramErr},
                          Case{"version 1", 1, 52, noErr}, Case{"version 2 of 52 bytes", 2, 52, paramErr},
                          Case{"version 2", 2, 72, noErr}, Case{"version 3", 3, 72, paramErr},
                          Case{"size past the handle", 0, 40, paramErr}}) {
        SCOPED_TRACE(c.name);
        // A fresh media for each case, so the sample count at the end is that case's alone.
        SoundMedia sound;
        // Filled as a record of 72 bytes, then cut to the size the case
        // declares (or shorter, to 36, for a size past the handle).
        HandleOwner const handle(NewHandleClear(72));
        // This pointer is good only until the handle is resized, which may move its block, so
        // every field is written before that.
        auto* record = reinterpret_cast<SoundDescription*>(*handle.handle());
        record->descSize = c.size;
        record->dataFormat = fourCC("twos");
        record->version = c.version;
        record->numChannels = 1;
        record->sampleSize = 16;
        // One channel of 16 bits makes a frame of 2 bytes. In the 36 byte case this field lies
        // past the cut and is lost again.
        if (c.version == 1)
            reinterpret_cast<SoundDescriptionV1*>(record)->bytesPerFrame = 2;
        // Version 2 has its own channel count and packet sizes. One frame per packet of 2 bytes
        // describes the same frame as the other versions do.
        if (c.version == 2) {
            auto* v2 = reinterpret_cast<SoundDescriptionV2*>(record);
            v2->numAudioChannels = 1;
            v2->constBytesPerAudioPacket = 2;
            v2->constLPCMFramesPerAudioPacket = 1;
        }
        // The case of 40 keeps only 36 bytes, so its record claims 4 bytes that the handle does
        // not have.
        SetHandleSize(handle.handle(), c.size == 40 ? 36 : c.size);
        UInt8 const samples[4] = {};
        // 4 bytes as 2 samples of 2 bytes match the description in every case, which leaves the
        // description itself as the only reason to refuse.
        EXPECT_EQ(AddMediaSample2(sound.media, samples, 4, 1, 0,
                                  reinterpret_cast<SampleDescriptionHandle>(handle.handle()), 2, 0, nullptr),
                  c.expected);
        // A refused call must leave nothing behind: the count is either both samples or none.
        EXPECT_EQ(GetMediaSampleCount(sound.media), c.expected == noErr ? 2 : 0);
    }
}

// Sound samples are audio frames of the description's size.
TEST(Descriptions, SoundSamplesHaveTheDescriptionsFrameSize)
{
    SoundMedia sound;
    SoundDescriptionOwner const stereo = soundDescriptionV0(fourCC("twos"), 2, 16, 48000);
    UInt8 const samples[12] = {};
    // Two channels of 16 bits make 4 bytes a frame, so 12 bytes are exactly 3 samples.
    EXPECT_EQ(AddMediaSample2(sound.media, samples, 12, 1, 0, stereo.description(), 3, 0, nullptr), noErr);
    // The same 12 bytes as 6 samples would be 2 bytes each, half a stereo frame.
    EXPECT_EQ(AddMediaSample2(sound.media, samples, 12, 1, 0, stereo.description(), 6, 0, nullptr), paramErr);
    SoundDescriptionOwner const mono = soundDescriptionV0(fourCC("twos"), 1, 16, 48000);
    EXPECT_EQ(AddMediaSample2(sound.media, samples, 12, 1, 0, mono.description(), 6, 0, nullptr), paramErr);
    EXPECT_EQ(GetMediaSampleCount(sound.media), 3);
}

// Each image property in the caller's native form, its atom in the file
// form, and back.
TEST(Descriptions, ImagePropertiesBecomeExtensionAtoms)
{
    // Four fractions, each a numerator and a denominator: width 41472/59 (about 702.9), height
    // 576/1 and two offsets of 0/1.
    CleanApertureImageDescriptionExtension const clap{41472, 59, 576, 1, 0, 1, 0, 1};
    PixelAspectRatioImageDescriptionExtension const pasp{59, 54};
    NCLCColorInfoImageDescriptionExtension const nclc{fourCC("nclc"), 5, 1, 6};
    FieldInfoImageDescriptionExtension2 const fiel{2, 9};
    // Given as plain bytes, with no integers to swap, so the atom holds these six unchanged after
    // its header.
    std::uint8_t const esds[6] = {0, 0, 0, 0, 3, 0};
    // The value is untyped and comes with its size, so structures of different shapes can go
    // through one loop.
    struct Case {
        QTPropertyID id;
        void const* value;
        ByteCount size;
        char const* atom; // the atom in the file form, in hexadecimal
    };
    // One description serves the whole loop, so the atoms pile up in it; the total size checked
    // after the loop relies on that.
    ImageDescriptionOwner const description = imageDescription(fourCC("dvcp"), 720, 576, "DV");
    // Each atom is a 32-bit size that counts itself, a type, then the fields in big-endian order.
    // For the colour info that is 8 + 4 + 3 * 2 = 18, or 0x12.
    for (Case const& c : {
             Case{kICMImageDescriptionPropertyID_CleanAperture, &clap, sizeof clap,
                  "00000028 636C6170 0000A200 0000003B 00000240 00000001 00000000 00000001 00000000 00000001"},
             Case{kICMImageDescriptionPropertyID_PixelAspectRatio, &pasp, sizeof pasp,
                  "00000010 70617370 0000003B 00000036"},
             Case{kICMImageDescriptionPropertyID_NCLCColorInfo, &nclc, sizeof nclc,
                  "00000012 636F6C72 6E636C63 0005 0001 0006"},
             Case{kICMImageDescriptionPropertyID_FieldInfo, &fiel, sizeof fiel, "0000000A 6669656C 02 09"},
             // An empty configuration, then one that replaces it.
             Case{kICMImageDescriptionPropertyID_ESDS, esds, 0, "00000008 65736473"},
             Case{kICMImageDescriptionPropertyID_ESDS, esds, sizeof esds, "0000000E 65736473 00000000 0300"},
         }) {
        SCOPED_TRACE(c.atom);
        ASSERT_EQ(ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription, c.id, c.size,
                                                 c.value),
                  noErr);
        // The buffer has 8 bytes to spare, so the size reported back must be that of the value,
        // not of the buffer.
        std::vector<std::uint8_t> back(c.size + 8);
        ByteCount used = 0;
        ASSERT_EQ(ICMImageDescriptionGetProperty(description.get(), kQTPropertyClass_ImageDescription, c.id,
                                                 back.size(), back.data(), &used),
                  noErr);
        EXPECT_EQ(used, c.size);
        // For the empty configuration this compares nothing, and the size check before it carries
        // the case.
        EXPECT_EQ(std::memcmp(back.data(), c.value, c.size), 0);
        // The atom is looked for anywhere in the file form, so the test does not depend on the
        // order of the atoms.
        Bytes const file = detail::fileDescription(DescriptionKind::Image, bytesOf(description.description()));
        EXPECT_NE(hexText(file).find(hexText(hexBytes(c.atom))), std::string::npos);
    }
    // Setting a property again replaces it; the record stays big-endian
    // before the atoms and the size counts them.
    PixelAspectRatioImageDescriptionExtension const square{1, 1};
    ASSERT_EQ(ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                             kICMImageDescriptionPropertyID_PixelAspectRatio, sizeof square, &square),
              noErr);
    Bytes const file = detail::fileDescription(DescriptionKind::Image, bytesOf(description.description()));
    // The record of 86 bytes, then clean aperture 40, pixel aspect 16, colour 18, field info 10
    // and configuration 14, which makes 184. The replaced pixel aspect and the empty configuration
    // of 8 bytes must not be counted as well.
    EXPECT_EQ(file.size(), 86u + 40 + 16 + 18 + 10 + 14);
    // 0xB8 is 184, the whole size with its atoms. The 16-bit value at byte 14 is the data
    // reference index.
    EXPECT_EQ(hexText(Bytes(file.begin(), file.begin() + 20)),
              hexText(hexBytes("000000B8 64766370 00000000 0000 0001 0001 0000")));
    // The name is a Pascal string at byte 50: its length 2, then "DV".
    EXPECT_EQ(hexText(Bytes(file.begin() + 50, file.begin() + 53)), hexText(hexBytes("02 4456")));
    // Sizes and classes the calls refuse.
    EXPECT_EQ(ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                             kICMImageDescriptionPropertyID_PixelAspectRatio, 4, &square),
              kQTPropertyBadValueSizeErr);
    // The size is the right 8 bytes here, so only the unknown class can be the reason.
    EXPECT_EQ(ICMImageDescriptionSetProperty(description.get(), fourCC("xxxx"),
                                             kICMImageDescriptionPropertyID_PixelAspectRatio, 8, &square),
              kQTPropertyNotSupportedErr);
    // A description without atoms: asking for a known property that was never set gives the same
    // error as an unknown class.
    ImageDescriptionOwner const bare = imageDescription(fourCC("dvcp"), 720, 576);
    FieldInfoImageDescriptionExtension2 none{};
    EXPECT_EQ(ICMImageDescriptionGetProperty(bare.get(), kQTPropertyClass_ImageDescription,
                                             kICMImageDescriptionPropertyID_FieldInfo, sizeof none, &none, nullptr),
              kQTPropertyNotSupportedErr);
    // A name longer than its 31 bytes makes the description unusable.
    (**bare.get()).name[0] = 32;
    EXPECT_EQ(ICMImageDescriptionSetProperty(bare.get(), kQTPropertyClass_ImageDescription,
                                             kICMImageDescriptionPropertyID_FieldInfo, sizeof none, &none),
              paramErr);
    (**bare.get()).name[0] = 0;
    SInt32 width = 0;
    // The width comes from the record itself, not from an atom. Reading it also shows that the
    // description works again once the name length is back to 0.
    EXPECT_EQ(ICMImageDescriptionGetProperty(bare.get(), kQTPropertyClass_ImageDescription,
                                             kICMImageDescriptionPropertyID_EncodedWidth, sizeof width, &width, nullptr),
              noErr);
    EXPECT_EQ(width, 720);
}

// The file form of every kind, and the native form read back from it.
TEST(Descriptions, FileFormRoundTrips)
{
    ImageDescriptionOwner const image = imageDescription(fourCC("mp2v"), 1920, 1080, "MPEG-2");
    FieldInfoImageDescriptionExtension2 const fiel{1, 0};
    ASSERT_EQ(ICMImageDescriptionSetProperty(image.get(), kQTPropertyClass_ImageDescription,
                                             kICMImageDescriptionPropertyID_FieldInfo, sizeof fiel, &fiel),
              noErr);
    SoundDescriptionOwner const v1 = soundDescriptionV1(fourCC("twos"), 1, 24, 48000, 3);
    // A-law of two channels with 8 bits each: one frame per packet, and 2 bytes for both the
    // packet and the frame.
    AudioStreamBasicDescription const format{8000, kAudioFormatALaw, kAudioFormatFlagsAreAllClear, 2, 1, 2, 2, 8, 0};
    AudioChannelLayout const stereo{kAudioChannelLayoutTag_Stereo, 0, 0, {}};
    SoundDescriptionHandle v2 = nullptr;
    // The layout lists no single channels, only a tag, so its header is all there is to pass.
    ASSERT_EQ(QTSoundDescriptionCreate(&format, &stereo, AudioChannelLayoutHeaderSize, nullptr, 0,
                                       kQTSoundDescriptionKind_Movie_Version2, &v2),
              noErr);
    SoundDescriptionOwner const v2Owner(v2);
    TimeCodeDescriptionOwner const timecode = timeCodeDescription(tcDropFrame, 2997, 100, 30);
    struct Case {
        char const* name;
        DescriptionKind kind;
        SampleDescriptionHandle handle;
        std::size_t fileSize;
    };
    // Fixed record plus atoms: the image has a field info atom of 10 bytes and version 2 a channel
    // layout atom of 24, while the other two have none.
    for (Case const& c : {Case{"image", DescriptionKind::Image, image.description(), 86 + 10},
                          Case{"sound version 1", DescriptionKind::Sound, v1.description(), 52},
                          Case{"sound version 2", DescriptionKind::Sound, v2Owner.description(), 72 + 24},
                          Case{"timecode", DescriptionKind::TimeCode, timecode.description(), 34}}) {
        SCOPED_TRACE(c.name);
        Bytes native = bytesOf(c.handle);
        ASSERT_EQ(detail::checkDescription(c.kind, native), noErr);
        Bytes const file = detail::fileDescription(c.kind, native);
        // This stops the test on a wrong size, because the reads that follow use fixed offsets.
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(detail::loadBE32(file.data()), c.fileSize);
        EXPECT_EQ(detail::loadBE16(file.data() + 14), 1u); // a data reference index of 0 is written as 1
        // The native copy still has the index 0 while the file has 1. It is patched so that the
        // index does not count as a difference on the way back.
        detail::storeNative<SInt16>(native.data() + 14, 1);
        EXPECT_EQ(hexText(detail::nativeDescription(c.kind, file)), hexText(native));
    }
    // Version 2 from a stream description: its fields, and the layout.
    Bytes const file = detail::fileDescription(DescriptionKind::Sound, bytesOf(v2Owner.description()));
    // 40BF400000000000 is 8000.0 as a 64-bit float and 0x48 is the record's own 72 bytes. The last
    // four values are the stream's 8 bits, its flags, 2 bytes per packet and 1 frame per packet.
    EXPECT_EQ(hexText(Bytes(file.begin() + 16, file.begin() + 72)),
              hexText(hexBytes("0002 0000 00000000 0003 0010 FFFE 0000 00010000 00000048 40BF400000000000"
                               "00000002 7F000000 00000008 80000000 00000002 00000001")));
    // 24 bytes: the header of 8, four zero bytes, then the layout's 12, which are the stereo tag
    // and two zeros.
    EXPECT_EQ(hexText(Bytes(file.begin() + 72, file.end())),
              hexText(hexBytes("00000018 6368616E 00000000 00650002 00000000 00000000")));
    // Extension atoms that run past the description, or are too short to
    // be atoms, make it unusable; so does a size field past the bytes.
    Bytes damaged = bytesOf(image.description());
    // Byte 86 starts the only atom, which is 10 bytes long and ends with the description at 96. A
    // size of 11 reaches one byte too far.
    detail::storeBE(damaged.data() + 86, 11, 4);
    EXPECT_EQ(detail::checkDescription(DescriptionKind::Image, damaged), paramErr);
    // Only 4 bytes stay behind the record, fewer than an atom header's 8. The size field is set to
    // 90 as well, so that the stub of an atom is the only thing wrong.
    damaged.resize(90);
    detail::storeNative<SInt32>(damaged.data(), 90);
    EXPECT_EQ(detail::checkDescription(DescriptionKind::Image, damaged), paramErr);
    // 30 bytes are fewer than the smallest sound record's 36. The conversion reports that with an
    // empty result, not an error code.
    EXPECT_TRUE(detail::nativeDescription(DescriptionKind::Sound, Bytes(30, 0)).empty());
    SoundDescriptionHandle refused = nullptr;
    EXPECT_EQ(QTSoundDescriptionCreate(&format, nullptr, 0, nullptr, 0, fourCC("mvv1"), &refused), paramErr);
    // One byte less than the layout header of 12.
    EXPECT_EQ(QTSoundDescriptionCreate(&format, &stereo, 11, nullptr, 0, kQTSoundDescriptionKind_Movie_Version2,
                                       &refused),
              paramErr);
    // Failed calls leave the caller's handle as it was.
    EXPECT_EQ(refused, nullptr);
}

// The reel name becomes the timecode description's source reference: in
// the file, 34 bytes then a 'name' atom (16-bit length, language 0, text).
TEST(Descriptions, TimecodeSourceReferenceFollowsTheDefinition)
{
    Movie const movie = NewMovie(0);
    Track const track = NewMovieTrack(movie, 0, 0, 0);
    HandleOwner const memory = handleDataReference();
    Media const media = NewTrackMedia(track, TimeCodeMediaType, 2997, memory.handle(), HandleDataHandlerSubType);
    // 2997 units a second at 100 per frame give 29.97 frames a second, counted as 30.
    TimeCodeDescriptionOwner const description = timeCodeDescription(tcDropFrame | tc24HourMax, 2997, 100, 30);
    UserData reel = nullptr;
    ASSERT_EQ(NewUserData(&reel), noErr);
    HandleOwner const name = handleWith({'A', '0', '0', '1'});
    ASSERT_EQ(AddUserDataText(reel, name.handle(), fourCC("name"), 1, 0), noErr);
    ASSERT_EQ(TCSetSourceRef(GetMediaHandler(media), description.get(), reel), noErr);
    Bytes const file = detail::fileDescription(DescriptionKind::TimeCode, bytesOf(description.description()));
    // The size 0x32 is 50, the definition's 34 and an atom of 16 (8 header, 2 length, 2 language,
    // 4 text). The flags 3 are drop frame and 24 hour together, 0xBB5 is 2997 and 0x1E is 30.
    EXPECT_EQ(hexText(file), hexText(hexBytes("00000032 746D6364 00000000 0000 0001 00000000 00000003 00000BB5 "
                                              "00000064 1E 00 00000010 6E616D65 0004 0000 41303031")));
    // Only a timecode media's handler sets a source reference; a null list
    // takes it away.
    Track const other = NewMovieTrack(movie, 0, 0, 0);
    Media const video = NewTrackMedia(other, VideoMediaType, 2997, memory.handle(), HandleDataHandlerSubType);
    // The description and the list are the ones that worked above, so the video handler alone is
    // the reason to refuse.
    EXPECT_EQ(TCSetSourceRef(GetMediaHandler(video), description.get(), reel), paramErr);
    ASSERT_EQ(TCSetSourceRef(GetMediaHandler(media), description.get(), nullptr), noErr);
    // Back to the bare 34 bytes: the atom is removed, not left empty.
    EXPECT_EQ(detail::fileDescription(DescriptionKind::TimeCode, bytesOf(description.description())).size(), 34u);
    DisposeUserData(reel);
    DisposeMovie(movie);
}
