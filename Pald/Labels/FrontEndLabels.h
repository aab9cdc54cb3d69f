// Labels with which the toolkit front end recognises and produces the essence
// of its four clip formats, beside the D-10 and DV labels: MPEG essence
// containers and picture elements, AES3, broadcast wave and A-law sound
// containers, codings and element masks, the XML metadata item, and the mask of
// generic-container system scheme 1 items.
#pragma once

#include "KLV/KLVKey.h"
#include "Labels/EssenceLabels.h"

#include <array>

// MPEG essence containers: octet 13 the mapping (04 elementary stream, 07 PES,
// 08 program stream, 09 transport stream); for 04 and 07 octet 14 is the stream
// (60 video stream 0, 61 video stream 1) and octet 15 the wrapping (01 frame,
// 07 custom). The first is the container of MPEG HD clips, the last that of
// proxy clips.
inline constexpr KLVKey MPEGESVideo0FrameWrappedLabel =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01);
inline constexpr KLVKey MPEGPESVideo0FrameWrappedLabel =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x07, 0x60, 0x01);
inline constexpr KLVKey MPEGProgramStreamLabel =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x08, 0x08, 0x01);
inline constexpr KLVKey MPEGTransportStreamLabel =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x09, 0x09, 0x01);
inline constexpr KLVKey MPEGProxyContainerLabel =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x61, 0x07);

// MPEG picture elements: generic-container picture item, one element, element
// type 05 frame, 06 clip or 07 custom wrapped, element number 00.
inline constexpr KLVKey MPEGFrameWrappedPictureElementKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00);
inline constexpr KLVKey MPEGClipWrappedPictureElementKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x06, 0x00);
inline constexpr KLVKey MPEGCustomWrappedPictureElementKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x07, 0x00);

// Broadcast wave and AES3 essence containers.
inline constexpr KLVKey BWFContainerFrameWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x01, 0x00);
inline constexpr KLVKey BWFContainerClipWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x02, 0x00);
inline constexpr KLVKey AES3ContainerFrameWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x03, 0x00);
inline constexpr KLVKey AES3ContainerClipWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x04, 0x00);
inline constexpr KLVKey BWFContainerCustomWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x08, 0x00);
inline constexpr KLVKey AES3ContainerCustomWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x09, 0x00);

// Generic-container sound elements by element type; the element count (octet
// 13) and the element number (octet 15) match anything, the version must be 01.
inline constexpr KLVKeyMask BWFFrameWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x01, 0x00);
inline constexpr KLVKeyMask BWFClipWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x02, 0x00);
inline constexpr KLVKeyMask AES3FrameWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x03, 0x00);
inline constexpr KLVKeyMask AES3ClipWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x04, 0x00);
inline constexpr KLVKeyMask BWFCustomWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x0B, 0x00);
inline constexpr KLVKeyMask AES3CustomWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x0C, 0x00);

// A-law audio: essence containers, the sound coding (version 03) and the sound
// element masks. Custom wrapping is the sound of proxy clips.
inline constexpr KLVKey ALawContainerFrameWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0A, 0x01, 0x00);
inline constexpr KLVKey ALawContainerClipWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0A, 0x02, 0x00);
inline constexpr KLVKey ALawContainerCustomWrapped =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0A, 0x03, 0x00);
inline constexpr KLVKey ALawSoundCoding =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x04, 0x02, 0x02, 0x02, 0x03, 0x01, 0x01, 0x00);
inline constexpr KLVKeyMask ALawFrameWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x08, 0x00);
inline constexpr KLVKeyMask ALawClipWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x09, 0x00);
inline constexpr KLVKeyMask ALawCustomWrappedSoundElementMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x0A, 0x00);

// The item that carries an XML metadata document in the header metadata.
inline constexpr KLVKey XMLMetadataItemKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00);

// SMPTE 436M ancillary data: the essence containers of VBI line data and of
// ANC packets (registry version 09, octets 14 and 15 zero), and the
// generic-container data elements that carry them (item type 17, one
// element, element type 01 VBI lines or 02 ANC packets, element number 01).
inline constexpr KLVKey VBIDataContainer =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x09, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0D, 0x00, 0x00);
inline constexpr KLVKey ANCDataContainer =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x09, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0E, 0x00, 0x00);
inline constexpr KLVKey VBIDataElementKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x01, 0x01);
inline constexpr KLVKey ANCDataElementKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01);

// Items of generic-container system scheme 1 (item type 14, scheme 02) in any
// group coding (octet 5), of any version and element (octets 14 and 15).
inline constexpr KLVKeyMask GCSystemScheme1Mask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x00, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x00, 0x00);

// Names that other parts of the system use for some of these labels.
inline constexpr KLVKey const& MPEG2FrameWrappedContainerLabel = MPEGESVideo0FrameWrappedLabel;
inline constexpr KLVKey const& BWFFrameWrappedContainerLabel = BWFContainerFrameWrapped;
inline constexpr KLVKey const& BWFClipWrappedContainerLabel = BWFContainerClipWrapped;
inline constexpr KLVKey const& AES3FrameWrappedContainerLabel = AES3ContainerFrameWrapped;
inline constexpr KLVKey const& AES3ClipWrappedContainerLabel = AES3ContainerClipWrapped;
inline constexpr KLVKey const& BWFCustomWrappedContainerLabel = BWFContainerCustomWrapped;
inline constexpr KLVKey const& AES3CustomWrappedContainerLabel = AES3ContainerCustomWrapped;
inline constexpr KLVKey const& VBIDataContainerLabel = VBIDataContainer;
inline constexpr KLVKey const& ANCDataContainerLabel = ANCDataContainer;
inline constexpr KLVKey const& VBILineDataElementKey = VBIDataElementKey;
inline constexpr KLVKey const& ANCPacketDataElementKey = ANCDataElementKey;
// The pattern of the frame-wrapped AES3 sound element mask, as a key whose
// element count and element number the writer fills in.
inline constexpr KLVKey const& AES3SoundElementKey = AES3FrameWrappedSoundElementMask.key;

// The key of the frame-wrapped AES3 sound element of `channel` (counted from
// 0) among `channelCount`: the mask's pattern with the element count in octet
// 13 and the element number in octet 15, each the low 8 bits of its value.
// Writers and the track numbers of the header metadata take it from here, so
// every sound track names the elements that carry its channel.
constexpr KLVKey aes3SoundElementKey(unsigned channel, unsigned channelCount)
{
    KLVKey key = AES3SoundElementKey;
    key[13] = static_cast<unsigned char>(channelCount & 0xFF);
    key[15] = static_cast<unsigned char>(channel & 0xFF);
    return key;
}

namespace FrontEndLabels {
// The front end's essence keys in their usual order: D-10, DV, MPEG, then the
// sound containers and the A-law coding. The first 73 are the D-10, DV and
// MPEG mapping keys.
inline constexpr std::array<KLVKey, 83> keys{
    D10Container625x50I50Defined, D10Container625x50I40Defined, D10Container625x50I30Defined,
    D10Container525x5994I50Defined, D10Container525x5994I40Defined, D10Container525x5994I30Defined,
    D10Container625x50I50Extended, D10Container625x50I40Extended, D10Container625x50I30Extended,
    D10Container525x5994I50Extended, D10Container525x5994I40Extended, D10Container525x5994I30Extended,
    D10Coding625x50I50, D10Coding625x50I40, D10Coding625x50I30, D10Coding525x5994I50, D10Coding525x5994I40,
    D10Coding525x5994I30, SDTICPSystemMetadataPackKey, D10PictureElementKey, D10SoundElementKey,
    IECDVContainer525x5994I25FrameWrapped, IECDVContainer625x50I25FrameWrapped,
    IECDVContainer525x5994I25SMPTE322MFrameWrapped, IECDVContainer625x50I25SMPTE322MFrameWrapped,
    IECDVContainerUndefined25FrameWrapped, DVBasedContainer525x5994I25FrameWrapped,
    DVBasedContainer625x50I25FrameWrapped, DVBasedContainer525x5994I50FrameWrapped,
    DVBasedContainer625x50I50FrameWrapped, DVBasedContainer1080x5994I100FrameWrapped,
    DVBasedContainer1080x50I100FrameWrapped, DVBasedContainer720x5994P100FrameWrapped,
    DVBasedContainer720x50P100FrameWrapped, DVBasedContainerUndefinedFrameWrapped,
    IECDVContainer525x5994I25ClipWrapped, IECDVContainer625x50I25ClipWrapped,
    IECDVContainer525x5994I25SMPTE322MClipWrapped, IECDVContainer625x50I25SMPTE322MClipWrapped,
    IECDVContainerUndefined25ClipWrapped, DVBasedContainer525x5994I25ClipWrapped, DVBasedContainer625x50I25ClipWrapped,
    DVBasedContainer525x5994I50ClipWrapped, DVBasedContainer625x50I50ClipWrapped,
    DVBasedContainer1080x5994I100ClipWrapped, DVBasedContainer1080x50I100ClipWrapped,
    DVBasedContainer720x5994P100ClipWrapped, DVBasedContainer720x50P100ClipWrapped,
    DVBasedContainerUndefinedClipWrapped, IECDVCodingUnspecified, IECDVCoding525x5994I25, IECDVCoding625x50I25,
    IECDVCoding525x5994I25SMPTE322M, IECDVCoding625x50I25SMPTE322M, DVBasedCodingUnspecified, DVBasedCoding525x5994I25,
    DVBasedCoding625x50I25, DVBasedCoding525x5994I50, DVBasedCoding625x50I50, DVBasedCoding1080x5994I100,
    DVBasedCoding1080x50I100, DVBasedCoding720x5994P100, DVBasedCoding720x50P100, DVFrameWrappedElementKey,
    DVClipWrappedElementKey, MPEGESVideo0FrameWrappedLabel, MPEGPESVideo0FrameWrappedLabel, MPEGProgramStreamLabel,
    MPEGTransportStreamLabel, MPEGProxyContainerLabel, MPEGFrameWrappedPictureElementKey,
    MPEGClipWrappedPictureElementKey, MPEGCustomWrappedPictureElementKey, BWFContainerFrameWrapped,
    BWFContainerClipWrapped, AES3ContainerFrameWrapped, AES3ContainerClipWrapped, BWFContainerCustomWrapped,
    AES3ContainerCustomWrapped, ALawContainerFrameWrapped, ALawContainerClipWrapped, ALawContainerCustomWrapped,
    ALawSoundCoding};

inline constexpr std::array<KLVKeyMask, 9> masks{
    BWFFrameWrappedSoundElementMask,  BWFClipWrappedSoundElementMask,    AES3FrameWrappedSoundElementMask,
    AES3ClipWrappedSoundElementMask,  BWFCustomWrappedSoundElementMask,  AES3CustomWrappedSoundElementMask,
    ALawFrameWrappedSoundElementMask, ALawClipWrappedSoundElementMask,   ALawCustomWrappedSoundElementMask};

// The ancillary-data labels, apart from the essence keys above.
inline constexpr std::array<KLVKey, 4> ancillary{VBIDataContainer, ANCDataContainer, VBIDataElementKey,
                                                 ANCDataElementKey};
} // namespace FrontEndLabels
