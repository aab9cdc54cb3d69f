// The three fixed local-tag primers of synthesized header metadata, one per
// essence format. Every tag and label stands once in a primer, a tag shared by
// two primers names the same label in both, and each row's label is the
// toolkit's constant of that property. The order of the rows is the order of
// the items in the primer pack; within a set they are not sorted by tag.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "KLV/KLVKey.h"
#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"

#include <array>
#include <utility>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

// D-10: the 85 properties of the dictionary that every primer holds, grouped by
// set; the index table segment's own items follow the source package, and the
// multiple descriptor closes the list.
inline constexpr std::array<std::pair<unsigned short, KLVKey>, 85> D10Primer{{
    {0x3C0A, MetadataRootInstanceUID},

    {0x3B02, PrefaceLastModifiedDate},
    {0x3B05, PrefaceVersion},
    {0x3B06, PrefaceIdentifications},
    {0x3B03, PrefaceContentStorage},
    {0x3B09, PrefaceOperationalPattern},
    {0x3B0A, PrefaceEssenceContainers},
    {0x3B0B, PrefaceDMSchemes},

    {0x3C09, IdentificationThisGenerationUID},
    {0x3C01, IdentificationCompanyName},
    {0x3C02, IdentificationProductName},
    {0x3C04, IdentificationVersionString},
    {0x3C05, IdentificationProductUID},
    {0x3C06, IdentificationModificationDate},

    {0x1901, ContentStoragePackages},
    {0x1902, ContentStorageEssenceContainerData},

    {0x2701, EssenceContainerDataLinkedPackageUID},
    {0x3F06, EssenceContainerDataIndexSID},
    {0x3F07, EssenceContainerDataBodySID},

    {0x4401, GenericPackagePackageUID},
    {0x4405, GenericPackagePackageCreationDate},
    {0x4404, GenericPackagePackageModifiedDate},
    {0x4403, GenericPackageTracks},

    {0x4801, TrackTrackID},
    {0x4804, TrackTrackNumber},
    {0x4B01, TimelineTrackEditRate},
    {0x4B02, TimelineTrackOrigin},
    {0x4803, TrackSegment},

    {0x0201, ComponentDataDefinition},
    {0x0202, ComponentDuration},

    {0x1001, SequenceComponents},

    {0x1502, TimecodeComponentRoundedTimecodeBase},
    {0x1501, TimecodeComponentStartTimecode},
    {0x1503, TimecodeComponentDropFrame},

    {0x1201, SourceClipStartPosition},
    {0x1101, SourceReferenceSourcePackageID},
    {0x1102, SourceReferenceSourceTrackID},

    {0x4701, SourcePackageDescriptor},

    {0x3F0B, IndexTableSegmentIndexEditRate},
    {0x3F0C, IndexTableSegmentIndexStartPosition},
    {0x3F0D, IndexTableSegmentIndexDuration},
    {0x3F05, IndexTableSegmentEditUnitByteCount},
    {0x3F08, IndexTableSegmentSliceCount},
    {0x3F09, IndexTableSegmentDeltaEntryArray},
    {0x3F0A, IndexTableSegmentIndexEntryArray},

    {0x3006, FileDescriptorLinkedTrackID},
    {0x3001, FileDescriptorSampleRate},
    {0x3004, FileDescriptorEssenceContainer},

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
    {0x320D, PictureDescriptorVideoLineMap},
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
    {0x3304, CDCIPictureDescriptorBlackReferenceLevel},
    {0x3305, CDCIPictureDescriptorWhiteReferenceLevel},
    {0x3306, CDCIPictureDescriptorColourRange},

    {0x3D03, SoundDescriptorAudioSamplingRate},
    {0x3D02, SoundDescriptorLocked},
    {0x3D04, SoundDescriptorAudioReferenceLevel},
    {0x3D07, SoundDescriptorChannelCount},
    {0x3D01, SoundDescriptorQuantizationBits},

    {0x3F01, MultipleDescriptorSubDescriptors},
}};

// DV: the dictionary in an order of its own (the multiple descriptor and the
// index table segment right after the essence container data, the descriptors
// by ascending tag), then the wave (3D0A, 3D09) and AES3 (3D10, 3D11) audio
// descriptor properties.
inline constexpr std::array<std::pair<unsigned short, KLVKey>, 89> DVPrimer{{
    {0x3C0A, MetadataRootInstanceUID},

    {0x3B02, PrefaceLastModifiedDate},
    {0x3B05, PrefaceVersion},
    {0x3B06, PrefaceIdentifications},
    {0x3B03, PrefaceContentStorage},
    {0x3B09, PrefaceOperationalPattern},
    {0x3B0A, PrefaceEssenceContainers},
    {0x3B0B, PrefaceDMSchemes},

    {0x3C09, IdentificationThisGenerationUID},
    {0x3C01, IdentificationCompanyName},
    {0x3C02, IdentificationProductName},
    {0x3C04, IdentificationVersionString},
    {0x3C05, IdentificationProductUID},
    {0x3C06, IdentificationModificationDate},

    {0x1901, ContentStoragePackages},
    {0x1902, ContentStorageEssenceContainerData},

    {0x2701, EssenceContainerDataLinkedPackageUID},

    {0x3F01, MultipleDescriptorSubDescriptors},

    {0x3F05, IndexTableSegmentEditUnitByteCount},
    {0x3F06, EssenceContainerDataIndexSID},
    {0x3F07, EssenceContainerDataBodySID},
    {0x3F08, IndexTableSegmentSliceCount},
    {0x3F09, IndexTableSegmentDeltaEntryArray},
    {0x3F0A, IndexTableSegmentIndexEntryArray},
    {0x3F0B, IndexTableSegmentIndexEditRate},
    {0x3F0C, IndexTableSegmentIndexStartPosition},
    {0x3F0D, IndexTableSegmentIndexDuration},

    {0x4401, GenericPackagePackageUID},
    {0x4405, GenericPackagePackageCreationDate},
    {0x4404, GenericPackagePackageModifiedDate},
    {0x4403, GenericPackageTracks},

    {0x4801, TrackTrackID},
    {0x4804, TrackTrackNumber},
    {0x4B01, TimelineTrackEditRate},
    {0x4B02, TimelineTrackOrigin},
    {0x4803, TrackSegment},

    {0x0201, ComponentDataDefinition},
    {0x0202, ComponentDuration},

    {0x1001, SequenceComponents},

    {0x1502, TimecodeComponentRoundedTimecodeBase},
    {0x1501, TimecodeComponentStartTimecode},
    {0x1503, TimecodeComponentDropFrame},

    {0x1201, SourceClipStartPosition},
    {0x1101, SourceReferenceSourcePackageID},
    {0x1102, SourceReferenceSourceTrackID},

    {0x4701, SourcePackageDescriptor},

    {0x3001, FileDescriptorSampleRate},
    {0x3004, FileDescriptorEssenceContainer},
    {0x3006, FileDescriptorLinkedTrackID},

    {0x3201, PictureDescriptorPictureEssenceCoding},
    {0x3202, PictureDescriptorStoredHeight},
    {0x3203, PictureDescriptorStoredWidth},
    {0x3204, PictureDescriptorSampledHeight},
    {0x3205, PictureDescriptorSampledWidth},
    {0x3206, PictureDescriptorSampledXOffset},
    {0x3207, PictureDescriptorSampledYOffset},
    {0x3208, PictureDescriptorDisplayHeight},
    {0x3209, PictureDescriptorDisplayWidth},
    {0x320A, PictureDescriptorDisplayXOffset},
    {0x320B, PictureDescriptorDisplayYOffset},
    {0x320C, PictureDescriptorFrameLayout},
    {0x320D, PictureDescriptorVideoLineMap},
    {0x320E, PictureDescriptorAspectRatio},
    {0x3210, PictureDescriptorCaptureGamma},
    {0x3211, PictureDescriptorImageAlignmentOffset},
    {0x3212, PictureDescriptorFieldDominance},
    {0x3213, PictureDescriptorImageStartOffset},
    {0x3214, PictureDescriptorImageEndOffset},
    {0x3215, PictureDescriptorSignalStandard},
    {0x3216, PictureDescriptorStoredF2Offset},
    {0x3217, PictureDescriptorDisplayF2Offset},

    {0x3301, CDCIPictureDescriptorComponentDepth},
    {0x3302, CDCIPictureDescriptorHorizontalSubsampling},
    {0x3303, CDCIPictureDescriptorColourSiting},
    {0x3304, CDCIPictureDescriptorBlackReferenceLevel},
    {0x3305, CDCIPictureDescriptorWhiteReferenceLevel},
    {0x3306, CDCIPictureDescriptorColourRange},
    {0x3307, CDCIPictureDescriptorPaddingBits},
    {0x3308, CDCIPictureDescriptorVerticalSubsampling},
    {0x330B, CDCIPictureDescriptorReversedByteOrder},

    {0x3D01, SoundDescriptorQuantizationBits},
    {0x3D02, SoundDescriptorLocked},
    {0x3D03, SoundDescriptorAudioSamplingRate},
    {0x3D04, SoundDescriptorAudioReferenceLevel},
    {0x3D07, SoundDescriptorChannelCount},

    {0x3D0A, WaveAudioDescriptorBlockAlign},
    {0x3D09, WaveAudioDescriptorAverageBytesPerSecond},

    {0x3D10, AES3AudioDescriptorChannelStatusDataMode},
    {0x3D11, AES3AudioDescriptorFixedChannelStatusData},
}};

// MPEG HD: the dictionary and the four audio descriptor properties, and the
// MPEG-2 video descriptor's ten properties under the tags its factory gives
// them, 8000 to 8009 in the descriptor's order (bit rate before profile and
// level). The index table segment's items close the list.
inline constexpr std::array<std::pair<unsigned short, KLVKey>, 99> MPEGHDPrimer{{
    {0x3C0A, MetadataRootInstanceUID},

    {0x3B02, PrefaceLastModifiedDate},
    {0x3B05, PrefaceVersion},
    {0x3B06, PrefaceIdentifications},
    {0x3B03, PrefaceContentStorage},
    {0x3B09, PrefaceOperationalPattern},
    {0x3B0A, PrefaceEssenceContainers},
    {0x3B0B, PrefaceDMSchemes},

    {0x3C09, IdentificationThisGenerationUID},
    {0x3C01, IdentificationCompanyName},
    {0x3C02, IdentificationProductName},
    {0x3C04, IdentificationVersionString},
    {0x3C05, IdentificationProductUID},
    {0x3C06, IdentificationModificationDate},

    {0x1901, ContentStoragePackages},
    {0x1902, ContentStorageEssenceContainerData},

    {0x2701, EssenceContainerDataLinkedPackageUID},
    {0x3F06, EssenceContainerDataIndexSID},
    {0x3F07, EssenceContainerDataBodySID},

    {0x4401, GenericPackagePackageUID},
    {0x4405, GenericPackagePackageCreationDate},
    {0x4404, GenericPackagePackageModifiedDate},
    {0x4403, GenericPackageTracks},

    {0x4801, TrackTrackID},
    {0x4804, TrackTrackNumber},
    {0x4B01, TimelineTrackEditRate},
    {0x4B02, TimelineTrackOrigin},
    {0x4803, TrackSegment},

    {0x0201, ComponentDataDefinition},
    {0x0202, ComponentDuration},

    {0x1001, SequenceComponents},

    {0x1502, TimecodeComponentRoundedTimecodeBase},
    {0x1501, TimecodeComponentStartTimecode},
    {0x1503, TimecodeComponentDropFrame},

    {0x1201, SourceClipStartPosition},
    {0x1101, SourceReferenceSourcePackageID},
    {0x1102, SourceReferenceSourceTrackID},

    {0x4701, SourcePackageDescriptor},

    {0x3001, FileDescriptorSampleRate},
    {0x3004, FileDescriptorEssenceContainer},

    {0x3F01, MultipleDescriptorSubDescriptors},

    {0x3006, FileDescriptorLinkedTrackID},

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
    {0x320D, PictureDescriptorVideoLineMap},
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
    {0x3304, CDCIPictureDescriptorBlackReferenceLevel},
    {0x3305, CDCIPictureDescriptorWhiteReferenceLevel},
    {0x3306, CDCIPictureDescriptorColourRange},

    {0x8000, MPEGVideoDescriptorSingleSequence},
    {0x8001, MPEGVideoDescriptorConstantBFrames},
    {0x8002, MPEGVideoDescriptorCodedContentType},
    {0x8003, MPEGVideoDescriptorLowDelay},
    {0x8004, MPEGVideoDescriptorClosedGOP},
    {0x8005, MPEGVideoDescriptorIdenticalGOP},
    {0x8006, MPEGVideoDescriptorMaxGOP},
    {0x8007, MPEGVideoDescriptorBPictureCount},
    {0x8008, MPEGVideoDescriptorBitRate},
    {0x8009, MPEGVideoDescriptorProfileAndLevel},

    {0x3D03, SoundDescriptorAudioSamplingRate},
    {0x3D02, SoundDescriptorLocked},
    {0x3D04, SoundDescriptorAudioReferenceLevel},
    {0x3D07, SoundDescriptorChannelCount},
    {0x3D01, SoundDescriptorQuantizationBits},

    {0x3D0A, WaveAudioDescriptorBlockAlign},
    {0x3D09, WaveAudioDescriptorAverageBytesPerSecond},

    {0x3D10, AES3AudioDescriptorChannelStatusDataMode},
    {0x3D11, AES3AudioDescriptorFixedChannelStatusData},

    {0x3F0B, IndexTableSegmentIndexEditRate},
    {0x3F0C, IndexTableSegmentIndexStartPosition},
    {0x3F0D, IndexTableSegmentIndexDuration},
    {0x3F05, IndexTableSegmentEditUnitByteCount},
    {0x3F08, IndexTableSegmentSliceCount},
    {0x3F09, IndexTableSegmentDeltaEntryArray},
    {0x3F0A, IndexTableSegmentIndexEntryArray},
}};

// The primer of an essence format: 0 D-10, 1 DV, 2 MPEG HD, the same object at
// every call; built from the table on first use and never changed. Any other
// format throws SDKException -1 "essence format = " and the value in decimal.
std::vector<std::pair<unsigned short, KLVKey>> const& getPrimerForEssenceFormat(PaldEssenceFormat::Enum format);

} // namespace ZENTCORE::NS_ClipReader
