// The three fixed local-tag primers of synthesized header metadata, one per
// essence format. Each primer is written here as the labels of its rows, joined
// from blocks that the formats share and rows of the format's own; the order
// of the rows is the order of the items in the primer pack (within a set not
// sorted by tag, except where a format sorts). The tag of every row is the
// toolkit's: the static primer's, or, for the wave, AES3 and MPEG video
// descriptor properties that the static primer lacks, the tag their set class
// gives them. So every tag and label stands once in a primer, and a tag shared
// by two primers names the same label in both.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "KLV/KLVKey.h"
#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"
#include "Labels/StreamLabels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

namespace PrimerBlocks {

template <std::size_t... N>
constexpr std::array<KLVKey, (N + ...)> join(std::array<KLVKey, N> const&... blocks)
{
    std::array<KLVKey, (N + ...)> joined{};
    std::size_t at = 0;
    ((std::copy(blocks.begin(), blocks.end(), joined.begin() + at), at += N), ...);
    return joined;
}

// The static primer's tag of a label; a label it lacks fails to compile.
constexpr unsigned short staticTagOf(KLVKey const& label)
{
    for (auto const& [tag, key] : StaticPrimerTable)
        if (key == label)
            return tag;
    throw "label without a static local tag";
}

// The rows in ascending order of their static tags.
template <std::size_t N>
constexpr std::array<KLVKey, N> byTag(std::array<KLVKey, N> const& labels)
{
    std::array<std::pair<unsigned short, KLVKey>, N> rows{};
    for (std::size_t i = 0; i < N; ++i)
        rows[i] = {staticTagOf(labels[i]), labels[i]};
    std::sort(rows.begin(), rows.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    std::array<KLVKey, N> sorted{};
    for (std::size_t i = 0; i < N; ++i)
        sorted[i] = rows[i].second;
    return sorted;
}

// The head of the dictionary that every primer starts with: the instance UID,
// the preface, identification, content storage, and the essence container
// data's linked package.
inline constexpr std::array<KLVKey, 17> Dictionary{{
    MetadataRootInstanceUID,
    PrefaceLastModifiedDate, PrefaceVersion, PrefaceIdentifications, PrefaceContentStorage,
    PrefaceOperationalPattern, PrefaceEssenceContainers, PrefaceDMSchemes,
    IdentificationThisGenerationUID, IdentificationCompanyName, IdentificationProductName,
    IdentificationVersionString, IdentificationProductUID, IdentificationModificationDate,
    ContentStoragePackages, ContentStorageEssenceContainerData,
    EssenceContainerDataLinkedPackageUID,
}};

inline constexpr std::array<KLVKey, 2> EssenceContainerDataSIDs{{
    EssenceContainerDataIndexSID, EssenceContainerDataBodySID,
}};

// Packages, tracks and their components, and the source package's descriptor.
inline constexpr std::array<KLVKey, 19> Packages{{
    GenericPackagePackageUID, GenericPackagePackageCreationDate, GenericPackagePackageModifiedDate,
    GenericPackageTracks,
    TrackTrackID, TrackTrackNumber, TimelineTrackEditRate, TimelineTrackOrigin, TrackSegment,
    ComponentDataDefinition, ComponentDuration,
    SequenceComponents,
    TimecodeComponentRoundedTimecodeBase, TimecodeComponentStartTimecode, TimecodeComponentDropFrame,
    SourceClipStartPosition, SourceReferenceSourcePackageID, SourceReferenceSourceTrackID,
    SourcePackageDescriptor,
}};

// The index table segment's own items.
inline constexpr std::array<KLVKey, 7> IndexTableSegment{{
    IndexTableSegmentIndexEditRate, IndexTableSegmentIndexStartPosition, IndexTableSegmentIndexDuration,
    IndexTableSegmentEditUnitByteCount, IndexTableSegmentSliceCount, IndexTableSegmentDeltaEntryArray,
    IndexTableSegmentIndexEntryArray,
}};

inline constexpr std::array<KLVKey, 3> FileDescriptor{{
    FileDescriptorLinkedTrackID, FileDescriptorSampleRate, FileDescriptorEssenceContainer,
}};

// The picture and CDCI picture descriptors.
inline constexpr std::array<KLVKey, 31> Picture{{
    PictureDescriptorSignalStandard, PictureDescriptorFrameLayout, PictureDescriptorStoredWidth,
    PictureDescriptorStoredHeight, PictureDescriptorStoredF2Offset, PictureDescriptorSampledWidth,
    PictureDescriptorSampledHeight, PictureDescriptorSampledXOffset, PictureDescriptorSampledYOffset,
    PictureDescriptorDisplayHeight, PictureDescriptorDisplayWidth, PictureDescriptorDisplayXOffset,
    PictureDescriptorDisplayYOffset, PictureDescriptorDisplayF2Offset, PictureDescriptorAspectRatio,
    PictureDescriptorVideoLineMap, PictureDescriptorCaptureGamma, PictureDescriptorImageAlignmentOffset,
    PictureDescriptorImageStartOffset, PictureDescriptorImageEndOffset, PictureDescriptorFieldDominance,
    PictureDescriptorPictureEssenceCoding,
    CDCIPictureDescriptorComponentDepth, CDCIPictureDescriptorHorizontalSubsampling,
    CDCIPictureDescriptorVerticalSubsampling, CDCIPictureDescriptorColourSiting,
    CDCIPictureDescriptorReversedByteOrder, CDCIPictureDescriptorPaddingBits,
    CDCIPictureDescriptorBlackReferenceLevel, CDCIPictureDescriptorWhiteReferenceLevel,
    CDCIPictureDescriptorColourRange,
}};

inline constexpr std::array<KLVKey, 5> Sound{{
    SoundDescriptorAudioSamplingRate, SoundDescriptorLocked, SoundDescriptorAudioReferenceLevel,
    SoundDescriptorChannelCount, SoundDescriptorQuantizationBits,
}};

// The wave (3D0A, 3D09) and AES3 (3D10, 3D11) audio descriptor properties.
inline constexpr std::array<KLVKey, 4> WaveAndAES3{{
    WaveAudioDescriptorBlockAlign, WaveAudioDescriptorAverageBytesPerSecond,
    AES3AudioDescriptorChannelStatusDataMode, AES3AudioDescriptorFixedChannelStatusData,
}};

// The MPEG-2 video descriptor's ten properties in the descriptor's order (bit
// rate before profile and level), under the tags 8000 to 8009 its factory
// gives them.
inline constexpr std::array<KLVKey, 10> MPEGVideo{{
    MPEGVideoDescriptorSingleSequence, MPEGVideoDescriptorConstantBFrames, MPEGVideoDescriptorCodedContentType,
    MPEGVideoDescriptorLowDelay, MPEGVideoDescriptorClosedGOP, MPEGVideoDescriptorIdenticalGOP,
    MPEGVideoDescriptorMaxGOP, MPEGVideoDescriptorBPictureCount, MPEGVideoDescriptorBitRate,
    MPEGVideoDescriptorProfileAndLevel,
}};

inline constexpr std::array<KLVKey, 1> SubDescriptors{{MultipleDescriptorSubDescriptors}};

} // namespace PrimerBlocks

// D-10: the 85 properties of the dictionary that every primer holds, grouped by
// set; the index table segment's own items follow the source package, and the
// multiple descriptor closes the list.
inline constexpr std::array<KLVKey, 85> D10PrimerLabels = PrimerBlocks::join(PrimerBlocks::Dictionary,
    PrimerBlocks::EssenceContainerDataSIDs, PrimerBlocks::Packages, PrimerBlocks::IndexTableSegment,
    PrimerBlocks::FileDescriptor, PrimerBlocks::Picture, PrimerBlocks::Sound, PrimerBlocks::SubDescriptors);

// DV: the dictionary in an order of its own (the multiple descriptor and the
// index table segment right after the essence container data, the index items
// and the descriptors by ascending tag), then the wave and AES3 audio
// descriptor properties.
inline constexpr std::array<KLVKey, 89> DVPrimerLabels = PrimerBlocks::join(PrimerBlocks::Dictionary,
    PrimerBlocks::SubDescriptors,
    PrimerBlocks::byTag(PrimerBlocks::join(PrimerBlocks::EssenceContainerDataSIDs, PrimerBlocks::IndexTableSegment)),
    PrimerBlocks::Packages,
    PrimerBlocks::byTag(PrimerBlocks::join(PrimerBlocks::FileDescriptor, PrimerBlocks::Picture, PrimerBlocks::Sound)),
    PrimerBlocks::WaveAndAES3);

// MPEG HD: the dictionary with the file descriptor's sample rate and essence
// container before the multiple descriptor and its linked track after it, the
// MPEG-2 video descriptor's properties after the picture's, the four audio
// descriptor properties after the sound's; the index table segment's items
// close the list.
inline constexpr std::array<KLVKey, 99> MPEGHDPrimerLabels = PrimerBlocks::join(PrimerBlocks::Dictionary,
    PrimerBlocks::EssenceContainerDataSIDs, PrimerBlocks::Packages,
    std::array<KLVKey, 4>{{FileDescriptorSampleRate, FileDescriptorEssenceContainer,
        MultipleDescriptorSubDescriptors, FileDescriptorLinkedTrackID}},
    PrimerBlocks::Picture, PrimerBlocks::MPEGVideo, PrimerBlocks::Sound, PrimerBlocks::WaveAndAES3,
    PrimerBlocks::IndexTableSegment);

// The primer of an essence format: 0 D-10, 1 DV, 2 MPEG HD, the same object at
// every call; built from the labels above on first use and never changed. Any
// other format throws SDKException -1 "essence format = " and the value in
// decimal.
std::vector<std::pair<unsigned short, KLVKey>> const& getPrimerForEssenceFormat(PaldEssenceFormat::Enum format);

} // namespace ZENTCORE::NS_ClipReader
