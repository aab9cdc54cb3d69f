// Keys, masks and local-tag tables of the stream layer: the fill item and the
// key-category masks of the KLV layer, the SDTI-CP system item, the local tags
// of the index table segment, and the static primer of the header metadata.
#pragma once

#include "KLV/KLVConstants.h"
#include "KLV/KLVKey.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

// The stream layer's names for the KLV layer's fill key and masks.
inline constexpr KLVKey const& KLVFillItemKey = FillItemKey;
inline constexpr KLVKeyMask const& KLVFillItemKeyMask = FillItemMask;
inline constexpr KLVKeyMask const& KLVGroupKeyMask = GroupMask;
inline constexpr KLVKeyMask const& KLVWrapperKeyMask = WrapperMask;

// Local sets of the SDTI-CP system item, whatever their version (octet 7) and
// their octets 14 and 15: the package, picture, sound and data metadata sets
// (one-octet tags, two-octet lengths; octet 14 selects the set, octet 15 is its
// block count) and the control data set (one-octet tags, four-octet lengths).
// The system metadata pack key, SDTICPSystemMetadataPackKey, is a D-10 label.
inline constexpr KLVKeyMask SDTICPMetadataSetMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x00, 0x00);
inline constexpr KLVKeyMask SDTICPControlDataSetMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x63, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x00, 0x00);

// The fixed local tags of the index table segment's items, tags ascending.
// Header-metadata primers are written with these appended, and index table
// segments are decoded with them whatever primer the file carries.
inline constexpr std::array<std::pair<unsigned short, KLVKey>, 11> IndexTableLocalTags{{
    {0x3C0A, IndexTableSegmentInstanceUID},
    {0x3F05, IndexTableSegmentEditUnitByteCount},
    {0x3F06, IndexTableSegmentIndexSID},
    {0x3F07, IndexTableSegmentBodySID},
    {0x3F08, IndexTableSegmentSliceCount},
    {0x3F09, IndexTableSegmentDeltaEntryArray},
    {0x3F0A, IndexTableSegmentIndexEntryArray},
    {0x3F0B, IndexTableSegmentIndexEditRate},
    {0x3F0C, IndexTableSegmentIndexStartPosition},
    {0x3F0D, IndexTableSegmentIndexDuration},
    {0x3F0E, IndexTableSegmentPosTableCount},
}};

// The label of an index table segment item's local tag, or null when the tag
// is not one of the segment's.
constexpr KLVKey const* indexTableKeyForTag(unsigned short tag)
{
    for (auto const& entry : IndexTableLocalTags)
        if (entry.first == tag)
            return &entry.second;
    return nullptr;
}

// The static primer: local tags that are fixed for properties of the header
// metadata and of the index table segment, with their labels. No tag and no
// label occurs twice. A file's primer is checked against it and it stands in
// for a primer pack that cannot be decoded.
inline constexpr std::array<std::pair<unsigned short, KLVKey>, 121> StaticPrimerTable{{
    {0x3C0A, MetadataRootInstanceUID},
    {0x0102, MetadataObjectGenerationUID},
    {0x3B02, PrefaceLastModifiedDate},
    {0x3B05, PrefaceVersion},
    {0x3B07, PrefaceObjectModelVersion},
    {0x3B08, PrefacePrimaryPackage},
    {0x3B06, PrefaceIdentifications},
    {0x3B03, PrefaceContentStorage},
    {0x3B09, PrefaceOperationalPattern},
    {0x3B0A, PrefaceEssenceContainers},
    {0x3B0B, PrefaceDMSchemes},
    {0x3C09, IdentificationThisGenerationUID},
    {0x3C01, IdentificationCompanyName},
    {0x3C02, IdentificationProductName},
    {0x3C03, IdentificationProductVersion},
    {0x3C04, IdentificationVersionString},
    {0x3C05, IdentificationProductUID},
    {0x3C06, IdentificationModificationDate},
    {0x3C07, IdentificationToolkitVersion},
    {0x3C08, IdentificationPlatform},
    {0x0201, ComponentDataDefinition},
    {0x0202, ComponentDuration},
    {0x1001, SequenceComponents},
    {0x1101, SourceReferenceSourcePackageID},
    {0x1102, SourceReferenceSourceTrackID},
    {0x1201, SourceClipStartPosition},
    {0x1501, TimecodeComponentStartTimecode},
    {0x1502, TimecodeComponentRoundedTimecodeBase},
    {0x1503, TimecodeComponentDropFrame},
    {0x0601, EventPosition},
    {0x0602, EventComment},
    {0x6102, DMSegmentTargetTrackIDs},
    {0x6101, DMSegmentDMFramework},
    {0x6103, DMSourceClipTargetTrackIDs},
    {0x1901, ContentStoragePackages},
    {0x1902, ContentStorageEssenceContainerData},
    {0x2701, EssenceContainerDataLinkedPackageUID},
    {0x3F06, EssenceContainerDataIndexSID},
    {0x3F07, EssenceContainerDataBodySID},
    {0x2F01, GenericDescriptorLocators},
    {0x3006, FileDescriptorLinkedTrackID},
    {0x3001, FileDescriptorSampleRate},
    {0x3002, FileDescriptorContainerDuration},
    {0x3004, FileDescriptorEssenceContainer},
    {0x3005, FileDescriptorCodec},
    {0x3215, PictureDescriptorSignalStandard},
    {0x320C, PictureDescriptorFrameLayout},
    {0x3203, PictureDescriptorStoredWidth},
    {0x3202, PictureDescriptorStoredHeight},
    {0x3216, PictureDescriptorStoredF2Offset},
    {0x3205, PictureDescriptorSampledWidth},
    {0x3204, PictureDescriptorSampledHeight},
    {0x3206, PictureDescriptorSampledXOffset},
    {0x3207, PictureDescriptorSampledYOffset},
    {0x3208, PictureDescriptorDisplayHeight},
    {0x3209, PictureDescriptorDisplayWidth},
    {0x320A, PictureDescriptorDisplayXOffset},
    {0x320B, PictureDescriptorDisplayYOffset},
    {0x3217, PictureDescriptorDisplayF2Offset},
    {0x320E, PictureDescriptorAspectRatio},
    {0x3218, PictureDescriptorActiveFormatDescriptor},
    {0x320D, PictureDescriptorVideoLineMap},
    {0x320F, PictureDescriptorAlphaTransparency},
    {0x3210, PictureDescriptorCaptureGamma},
    {0x3211, PictureDescriptorImageAlignmentOffset},
    {0x3213, PictureDescriptorImageStartOffset},
    {0x3214, PictureDescriptorImageEndOffset},
    {0x3212, PictureDescriptorFieldDominance},
    {0x3201, PictureDescriptorPictureEssenceCoding},
    {0x3301, CDCIPictureDescriptorComponentDepth},
    {0x3302, CDCIPictureDescriptorHorizontalSubsampling},
    {0x3308, CDCIPictureDescriptorVerticalSubsampling},
    {0x3303, CDCIPictureDescriptorColourSiting},
    {0x330B, CDCIPictureDescriptorReversedByteOrder},
    {0x3307, CDCIPictureDescriptorPaddingBits},
    {0x3309, CDCIPictureDescriptorAlphaSamplingDepth},
    {0x3304, CDCIPictureDescriptorBlackReferenceLevel},
    {0x3305, CDCIPictureDescriptorWhiteReferenceLevel},
    {0x3306, CDCIPictureDescriptorColourRange},
    {0x3406, RGBAPictureDescriptorComponentMaxReferenceLevel},
    {0x3407, RGBAPictureDescriptorComponentMinReferenceLevel},
    {0x3408, RGBAPictureDescriptorAlphaMaxReferenceLevel},
    {0x3409, RGBAPictureDescriptorAlphaMinReferenceLevel},
    {0x3405, RGBAPictureDescriptorScanningDirection},
    {0x3401, RGBAPictureDescriptorPixelLayout},
    {0x3403, RGBAPictureDescriptorPalette},
    {0x3404, RGBAPictureDescriptorPaletteLayout},
    {0x3D03, SoundDescriptorAudioSamplingRate},
    {0x3D02, SoundDescriptorLocked},
    {0x3D04, SoundDescriptorAudioReferenceLevel},
    {0x3D05, SoundDescriptorElectroSpatialFormulation},
    {0x3D07, SoundDescriptorChannelCount},
    {0x3D01, SoundDescriptorQuantizationBits},
    {0x3D0C, SoundDescriptorDialNorm},
    {0x3D06, SoundDescriptorSoundEssenceCompression},
    {0x3E01, DataDescriptorDataEssenceCoding},
    {0x3F01, MultipleDescriptorSubDescriptors},
    {0x4801, TrackTrackID},
    {0x4804, TrackTrackNumber},
    {0x4802, TrackTrackName},
    {0x4803, TrackSegment},
    {0x4B01, TimelineTrackEditRate},
    {0x4B02, TimelineTrackOrigin},
    {0x4901, EventTrackEditRate},
    {0x4902, EventTrackOrigin},
    {0x4401, GenericPackagePackageUID},
    {0x4402, GenericPackageName},
    {0x4405, GenericPackagePackageCreationDate},
    {0x4404, GenericPackagePackageModifiedDate},
    {0x4403, GenericPackageTracks},
    {0x4701, SourcePackageDescriptor},
    {0x4001, NetworkLocatorURLString},
    {0x4101, TextLocatorLocatorName},
    {0x3F05, IndexTableSegmentEditUnitByteCount},
    {0x3F08, IndexTableSegmentSliceCount},
    {0x3F09, IndexTableSegmentDeltaEntryArray},
    {0x3F0A, IndexTableSegmentIndexEntryArray},
    {0x3F0B, IndexTableSegmentIndexEditRate},
    {0x3F0C, IndexTableSegmentIndexStartPosition},
    {0x3F0D, IndexTableSegmentIndexDuration},
    {0x3F0E, IndexTableSegmentPosTableCount},
}};

// Views of the static primer, built on first use (safely from any thread) and
// never changed: the entries in table order, tag to label, label to tag.
std::vector<std::pair<unsigned short, KLVKey>> const& getStaticPrimer();
std::map<unsigned short, KLVKey> const& getStaticPrimerKeys();
std::map<KLVKey, unsigned short> const& getStaticPrimerTags();
