// The labels of the disc library's clip reader (its layouts, metadata builder,
// metadata coder and essence renderers), under every name other parts of the
// system give them, held against their registered octets; the disc format's
// private group masks; and the track number an element key gives.
#include "KLV/KLVConstants.h"
#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "LabelText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pairs a constant from the label headers with the same label written out as text and read by ul,
// so that a wrong octet in a header shows up as a difference between two separate spellings. Rows
// are filled by position, and registered and constant have the same type: swapping them still
// compiles and still passes, but a failure would then print each value under the other's name.
struct LabelRow {
    // Goes into the failure message and nowhere else, so it need not be a C++ identifier: rows
    // such as "MPEG-2 01.10" or "Instance UID" name a label by its code or its property. The
    // pointer owns nothing; the rows pass string literals, which outlive the table.
    char const* name;
    // The expected value, spelled octet by octet in the row and not taken from a header. Setting
    // it from another constant would make the row compare the headers with themselves.
    KLVKey registered;
    // The value under test, copied from the header constant when the table is built. Two rows may
    // hold equal keys, since one label can go by two names: OP1aLabel and OP1aMultiTrackLabel both
    // end in 01.01.01.09.00.
    KLVKey constant;
};

// The counterpart of LabelRow for masks. A mask has two halves, a key to compare with and a mask
// octet for each position, yet a row needs just one expected value, because the test works out the
// second half from the zeros of the first.
struct MaskRow {
    // Names the mask in a failure message. The octet loop adds the position to it, as in "MPEG-2
    // pp 05 mask octet 7".
    char const* name;
    KLVKey registered;
    // Taken whole from the headers, key and mask octets together, so that one row covers both
    // halves.
    KLVKeyMask constant;
};

} // namespace

// One row per name: where a family is named once, one row per member.
TEST(ClipReaderLabels, EveryNameHoldsItsRegisteredOctets)
{
    // Rows are grouped by kind of label; the loop below does not depend on their order. Neighbours
    // often differ in one or two octets, where a copying slip is easily missed: among the D-10
    // containers octet 14 runs from 01 to 06 with rate and line count, and octet 15 is 01 for the
    // Defined names and 02 for the Extended ones. Among the DV containers octet 15 is 01 for frame
    // wrapping and 02 for clip wrapping. A new name needs its own row even when its octets are
    // already listed, because a row checks one constant, not the label.
    std::vector<LabelRow> const labels{
        // Layouts: operational pattern, partition packs, random index pack,
        // index table segment, primer pack.
        {"OP1aLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.09.00"), OP1aLabel},
        {"OP1aMultiTrackLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.09.00"), OP1aMultiTrackLabel},
        {"ClosedCompletePartitionPackKey kk 02", ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.02.04.00"),
         HeaderClosedCompletePartitionPackKey},
        {"ClosedCompletePartitionPackKey kk 03", ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.03.04.00"),
         BodyClosedCompletePartitionPackKey},
        {"ClosedCompletePartitionPackKey kk 04", ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.04.04.00"),
         FooterClosedCompletePartitionPackKey},
        {"HeaderPartitionClosedCompleteKey", ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.02.04.00"),
         HeaderPartitionClosedCompleteKey},
        {"BodyPartitionClosedCompleteKey", ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.03.04.00"),
         BodyPartitionClosedCompleteKey},
        {"FooterPartitionClosedCompleteKey", ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.04.04.00"),
         FooterPartitionClosedCompleteKey},
        {"RandomIndexPackKey", ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.11.01.00"), RandomIndexPackKey},
        {"IndexTableSegmentKey", ul("06.0E.2B.34.02.53.01.01.0D.01.02.01.01.10.01.00"), IndexTableSegmentKey},
        {"PrimerPackKey", ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.05.01.00"), PrimerPackKey},
        {"DataEssenceTrackLabel", ul("06.0E.2B.34.04.01.01.01.01.03.02.02.03.00.00.00"), DataEssenceTrackLabel},
        {"GCMultipleWrappingsLabel", ul("06.0E.2B.34.04.01.01.03.0D.01.03.01.02.7F.01.00"), GCMultipleWrappingsLabel},
        {"Instance UID", ul("06.0E.2B.34.01.01.01.01.01.01.15.02.00.00.00.00"), IndexTableSegmentInstanceUID},
        {"Index SID", ul("06.0E.2B.34.01.01.01.04.01.03.04.05.00.00.00.00"), IndexTableSegmentIndexSID},
        {"Body SID", ul("06.0E.2B.34.01.01.01.04.01.03.04.04.00.00.00.00"), IndexTableSegmentBodySID},
        {"FillItemKey", ul("06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00"), FillItemKey},
        {"XMLMetadataItemKey", ul("06.0E.2B.34.01.01.01.05.03.01.02.20.01.00.00.00"), XMLMetadataItemKey},

        // MPEG essence containers and picture elements.
        {"MPEG2FrameWrappedContainerLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.04.60.01"),
         MPEG2FrameWrappedContainerLabel},
        {"MPEGESVideo0FrameWrappedLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.04.60.01"),
         MPEGESVideo0FrameWrappedLabel},
        {"MPEGPESVideo0FrameWrappedLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.07.60.01"),
         MPEGPESVideo0FrameWrappedLabel},
        {"MPEGProgramStreamLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.08.08.01"), MPEGProgramStreamLabel},
        {"MPEGTransportStreamLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.09.09.01"), MPEGTransportStreamLabel},
        {"MPEGProxyContainerLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.04.61.07"), MPEGProxyContainerLabel},
        {"MPEGFrameWrappedPictureElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00"),
         MPEGFrameWrappedPictureElementKey},
        {"MPEGClipWrappedPictureElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.06.00"),
         MPEGClipWrappedPictureElementKey},
        {"MPEGCustomWrappedPictureElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.07.00"),
         MPEGCustomWrappedPictureElementKey},

        // AES3 and broadcast wave containers, under both families of names.
        {"BWFFrameWrappedContainerLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.01.00"),
         BWFFrameWrappedContainerLabel},
        {"BWFClipWrappedContainerLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.02.00"),
         BWFClipWrappedContainerLabel},
        {"AES3FrameWrappedContainerLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.03.00"),
         AES3FrameWrappedContainerLabel},
        {"AES3ClipWrappedContainerLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.04.00"),
         AES3ClipWrappedContainerLabel},
        {"BWFCustomWrappedContainerLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.08.00"),
         BWFCustomWrappedContainerLabel},
        {"AES3CustomWrappedContainerLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.09.00"),
         AES3CustomWrappedContainerLabel},
        {"BWFContainerFrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.01.00"), BWFContainerFrameWrapped},
        {"BWFContainerClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.02.00"), BWFContainerClipWrapped},
        {"AES3ContainerFrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.03.00"),
         AES3ContainerFrameWrapped},
        {"AES3ContainerClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.04.00"), AES3ContainerClipWrapped},
        {"BWFContainerCustomWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.08.00"),
         BWFContainerCustomWrapped},
        {"AES3ContainerCustomWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.09.00"),
         AES3ContainerCustomWrapped},
        {"AES3SoundElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.03.00"), AES3SoundElementKey},

        // SMPTE 436M, under both families of names.
        {"VBIDataContainerLabel", ul("06.0E.2B.34.04.01.01.09.0D.01.03.01.02.0D.00.00"), VBIDataContainerLabel},
        {"ANCDataContainerLabel", ul("06.0E.2B.34.04.01.01.09.0D.01.03.01.02.0E.00.00"), ANCDataContainerLabel},
        {"VBILineDataElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.17.01.01.01"), VBILineDataElementKey},
        {"ANCPacketDataElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.17.01.02.01"), ANCPacketDataElementKey},
        {"VBIDataContainer", ul("06.0E.2B.34.04.01.01.09.0D.01.03.01.02.0D.00.00"), VBIDataContainer},
        {"ANCDataContainer", ul("06.0E.2B.34.04.01.01.09.0D.01.03.01.02.0E.00.00"), ANCDataContainer},
        {"VBIDataElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.17.01.01.01"), VBIDataElementKey},
        {"ANCDataElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.17.01.02.01"), ANCDataElementKey},

        // D-10: the container family, its defined-template names, the
        // extended templates, the picture codings and the SDTI-CP keys.
        {"D10ContainerLabel xx 01", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.01.01"), D10Defined50Mbps625Label},
        {"D10ContainerLabel xx 02", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.02.01"), D10Defined50Mbps525Label},
        {"D10ContainerLabel xx 03", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.03.01"), D10Defined40Mbps625Label},
        {"D10ContainerLabel xx 04", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.04.01"), D10Defined40Mbps525Label},
        {"D10ContainerLabel xx 05", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.05.01"), D10Defined30Mbps625Label},
        {"D10ContainerLabel xx 06", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.06.01"), D10Defined30Mbps525Label},
        {"D10Container625x50I50Defined", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.01.01"),
         D10Container625x50I50Defined},
        {"D10Container625x50I40Defined", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.03.01"),
         D10Container625x50I40Defined},
        {"D10Container625x50I30Defined", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.05.01"),
         D10Container625x50I30Defined},
        {"D10Container525x5994I50Defined", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.02.01"),
         D10Container525x5994I50Defined},
        {"D10Container525x5994I40Defined", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.04.01"),
         D10Container525x5994I40Defined},
        {"D10Container525x5994I30Defined", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.06.01"),
         D10Container525x5994I30Defined},
        {"D10Container625x50I50Extended", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.01.02"),
         D10Container625x50I50Extended},
        {"D10Container625x50I40Extended", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.03.02"),
         D10Container625x50I40Extended},
        {"D10Container625x50I30Extended", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.05.02"),
         D10Container625x50I30Extended},
        {"D10Container525x5994I50Extended", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.02.02"),
         D10Container525x5994I50Extended},
        {"D10Container525x5994I40Extended", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.04.02"),
         D10Container525x5994I40Extended},
        {"D10Container525x5994I30Extended", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.06.02"),
         D10Container525x5994I30Extended},
        {"D10Coding625x50I50", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.01"), D10Coding625x50I50},
        {"D10Coding625x50I40", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.03"), D10Coding625x50I40},
        {"D10Coding625x50I30", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.05"), D10Coding625x50I30},
        {"D10Coding525x5994I50", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.02"), D10Coding525x5994I50},
        {"D10Coding525x5994I40", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.04"), D10Coding525x5994I40},
        {"D10Coding525x5994I30", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.06"), D10Coding525x5994I30},
        {"CPSystemMetadataPackKey", ul("06.0E.2B.34.02.05.01.01.0D.01.03.01.04.01.01.00"), CPSystemMetadataPackKey},
        {"D10PictureElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.05.01.01.00"), D10PictureElementKey},
        {"D10SoundElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.06.01.10.00"), D10SoundElementKey},

        // DV-DIF: the four containers the SD layout names, the container
        // family with both wrappings, the codings and the elements.
        {"IECDVUndefinedSourceFrameWrappedLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.3F.01"),
         IECDVUndefinedSourceFrameWrappedLabel},
        {"IECDV525FrameWrappedLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.01.01"),
         IECDV525FrameWrappedLabel},
        {"IECDV625FrameWrappedLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.02.01"),
         IECDV625FrameWrappedLabel},
        {"DVBased25Mbps525FrameWrappedLabel", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.40.01"),
         DVBased25Mbps525FrameWrappedLabel},
        {"IECDVContainer525x5994I25FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.01.01"),
         IECDVContainer525x5994I25FrameWrapped},
        {"IECDVContainer625x50I25FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.02.01"),
         IECDVContainer625x50I25FrameWrapped},
        {"IECDVContainer525x5994I25SMPTE322MFrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.03.01"),
         IECDVContainer525x5994I25SMPTE322MFrameWrapped},
        {"IECDVContainer625x50I25SMPTE322MFrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.04.01"),
         IECDVContainer625x50I25SMPTE322MFrameWrapped},
        {"IECDVContainerUndefined25FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.3F.01"),
         IECDVContainerUndefined25FrameWrapped},
        {"DVBasedContainer525x5994I25FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.40.01"),
         DVBasedContainer525x5994I25FrameWrapped},
        {"DVBasedContainer625x50I25FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.41.01"),
         DVBasedContainer625x50I25FrameWrapped},
        {"DVBasedContainer525x5994I50FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.50.01"),
         DVBasedContainer525x5994I50FrameWrapped},
        {"DVBasedContainer625x50I50FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.51.01"),
         DVBasedContainer625x50I50FrameWrapped},
        {"DVBasedContainer1080x5994I100FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.60.01"),
         DVBasedContainer1080x5994I100FrameWrapped},
        {"DVBasedContainer1080x50I100FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.61.01"),
         DVBasedContainer1080x50I100FrameWrapped},
        {"DVBasedContainer720x5994P100FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.62.01"),
         DVBasedContainer720x5994P100FrameWrapped},
        {"DVBasedContainer720x50P100FrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.63.01"),
         DVBasedContainer720x50P100FrameWrapped},
        {"DVBasedContainerUndefinedFrameWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.7F.01"),
         DVBasedContainerUndefinedFrameWrapped},
        {"IECDVContainer525x5994I25ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.01.02"),
         IECDVContainer525x5994I25ClipWrapped},
        {"IECDVContainer625x50I25ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.02.02"),
         IECDVContainer625x50I25ClipWrapped},
        {"IECDVContainer525x5994I25SMPTE322MClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.03.02"),
         IECDVContainer525x5994I25SMPTE322MClipWrapped},
        {"IECDVContainer625x50I25SMPTE322MClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.04.02"),
         IECDVContainer625x50I25SMPTE322MClipWrapped},
        {"IECDVContainerUndefined25ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.3F.02"),
         IECDVContainerUndefined25ClipWrapped},
        {"DVBasedContainer525x5994I25ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.40.02"),
         DVBasedContainer525x5994I25ClipWrapped},
        {"DVBasedContainer625x50I25ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.41.02"),
         DVBasedContainer625x50I25ClipWrapped},
        {"DVBasedContainer525x5994I50ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.50.02"),
         DVBasedContainer525x5994I50ClipWrapped},
        {"DVBasedContainer625x50I50ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.51.02"),
         DVBasedContainer625x50I50ClipWrapped},
        {"DVBasedContainer1080x5994I100ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.60.02"),
         DVBasedContainer1080x5994I100ClipWrapped},
        {"DVBasedContainer1080x50I100ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.61.02"),
         DVBasedContainer1080x50I100ClipWrapped},
        {"DVBasedContainer720x5994P100ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.62.02"),
         DVBasedContainer720x5994P100ClipWrapped},
        {"DVBasedContainer720x50P100ClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.63.02"),
         DVBasedContainer720x50P100ClipWrapped},
        {"DVBasedContainerUndefinedClipWrapped", ul("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.7F.02"),
         DVBasedContainerUndefinedClipWrapped},
        {"IECDVCodingUnspecified", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.00.00"), IECDVCodingUnspecified},
        {"IECDVCoding525x5994I25", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.01.00"), IECDVCoding525x5994I25},
        {"IECDVCoding625x50I25", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.02.00"), IECDVCoding625x50I25},
        {"IECDVCoding525x5994I25SMPTE322M", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.03.00"),
         IECDVCoding525x5994I25SMPTE322M},
        {"IECDVCoding625x50I25SMPTE322M", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.04.00"),
         IECDVCoding625x50I25SMPTE322M},
        {"DVBasedCodingUnspecified", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.00.00"), DVBasedCodingUnspecified},
        {"DVBasedCoding525x5994I25", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.01.00"), DVBasedCoding525x5994I25},
        {"DVBasedCoding625x50I25", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.02.00"), DVBasedCoding625x50I25},
        {"DVBasedCoding525x5994I50", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.03.00"), DVBasedCoding525x5994I50},
        {"DVBasedCoding625x50I50", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.04.00"), DVBasedCoding625x50I50},
        {"DVBasedCoding1080x5994I100", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.05.00"),
         DVBasedCoding1080x5994I100},
        {"DVBasedCoding1080x50I100", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.06.00"), DVBasedCoding1080x50I100},
        {"DVBasedCoding720x5994P100", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.07.00"),
         DVBasedCoding720x5994P100},
        {"DVBasedCoding720x50P100", ul("06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.08.00"), DVBasedCoding720x50P100},
        {"DVElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.18.01.01.00"), DVElementKey},
        {"DVFrameWrappedElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.18.01.01.00"), DVFrameWrappedElementKey},
        {"DVClipWrappedElementKey", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.18.01.02.00"), DVClipWrappedElementKey},

        // The disc format's private labels.
        {"DiscFormatLabel010101", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.01.01.01.00"), DiscFormatLabel010101},
        {"DiscFormatLabel020101", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.01.01.00"), DiscFormatLabel020101},
        {"DiscFormatLabel020201", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.02.01.00"), DiscFormatLabel020201},
        {"DiscFormatLabel020301", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.03.01.00"), DiscFormatLabel020301},
        {"DiscFormatLabel020401", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.04.01.00"), DiscFormatLabel020401},
        {"DiscFormatLabel020501", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.05.01.00"), DiscFormatLabel020501},
        {"DiscFormatLabel020102", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.01.02.00"), DiscFormatLabel020102},
        {"DiscFormatLabel020302", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.03.02.00"), DiscFormatLabel020302},
        {"DiscFormatLabel024102", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.41.02.00"), DiscFormatLabel024102},
        {"DiscFormatLabel027F02", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.7F.02.00"), DiscFormatLabel027F02},
        {"DiscFormatLabel030101", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.03.01.01.00"), DiscFormatLabel030101},
        {"DiscFormatLabel050101", ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.05.01.01.00"), DiscFormatLabel050101},

        // The AES3 and wave audio descriptors, by their properties.
        {"AES3 Audio Descriptor set key", ul("06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.47.00"),
         AES3AudioDescriptorKey},
        {"Wave Audio Descriptor set key", ul("06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.48.00"),
         WaveAudioDescriptorKey},
        {"WaveAudioDescriptor.blockAlign", ul("06.0E.2B.34.01.01.01.05.04.02.03.02.01.00.00.00"),
         WaveAudioDescriptorBlockAlign},
        {"WaveAudioDescriptor.sequenceOffset", ul("06.0E.2B.34.01.01.01.05.04.02.03.02.02.00.00.00"),
         WaveAudioDescriptorSequenceOffset},
        {"WaveAudioDescriptor.averageBytesPerSecond", ul("06.0E.2B.34.01.01.01.05.04.02.03.03.05.00.00.00"),
         WaveAudioDescriptorAverageBytesPerSecond},
        {"WaveAudioDescriptor.channelAssignment", ul("06.0E.2B.34.01.01.01.07.04.02.01.01.05.00.00.00"),
         WaveAudioDescriptorChannelAssignment},
        {"WaveAudioDescriptor.peakEnvelopeVersion", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.06.00.00.00"),
         WaveAudioDescriptorPeakEnvelopeVersion},
        {"WaveAudioDescriptor.peakEnvelopeFormat", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.07.00.00.00"),
         WaveAudioDescriptorPeakEnvelopeFormat},
        {"WaveAudioDescriptor.pointsPerPeakValue", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.08.00.00.00"),
         WaveAudioDescriptorPointsPerPeakValue},
        {"WaveAudioDescriptor.peakEnvelopeBlockSize", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.09.00.00.00"),
         WaveAudioDescriptorPeakEnvelopeBlockSize},
        {"WaveAudioDescriptor.peakChannels", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.0A.00.00.00"),
         WaveAudioDescriptorPeakChannels},
        {"WaveAudioDescriptor.peakFrames", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.0B.00.00.00"),
         WaveAudioDescriptorPeakFrames},
        {"WaveAudioDescriptor.peakOfPeaksPosition", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.0C.00.00.00"),
         WaveAudioDescriptorPeakOfPeaksPosition},
        {"WaveAudioDescriptor.peakEnvelopeTimestamp", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.0D.00.00.00"),
         WaveAudioDescriptorPeakEnvelopeTimestamp},
        {"WaveAudioDescriptor.peakEnvelopeDataStream", ul("06.0E.2B.34.01.01.01.08.04.02.03.01.0E.00.00.00"),
         WaveAudioDescriptorPeakEnvelopeDataStream},
        {"AES3AudioDescriptor.emphasis", ul("06.0E.2B.34.01.01.01.05.04.02.05.01.06.00.00.00"),
         AES3AudioDescriptorEmphasis},
        {"AES3AudioDescriptor.blockStartOffset", ul("06.0E.2B.34.01.01.01.05.04.02.03.02.03.00.00.00"),
         AES3AudioDescriptorBlockStartOffset},
        {"AES3AudioDescriptor.auxiliaryBitsMode", ul("06.0E.2B.34.01.01.01.05.04.02.05.01.01.00.00.00"),
         AES3AudioDescriptorAuxiliaryBitsMode},
        {"AES3AudioDescriptor.channelStatusDataMode", ul("06.0E.2B.34.01.01.01.05.04.02.05.01.02.00.00.00"),
         AES3AudioDescriptorChannelStatusDataMode},
        {"AES3AudioDescriptor.fixedChannelStatusData", ul("06.0E.2B.34.01.01.01.05.04.02.05.01.03.00.00.00"),
         AES3AudioDescriptorFixedChannelStatusData},
        {"User Data Mode", ul("06.0E.2B.34.01.01.01.05.04.02.05.01.04.00.00.00"), AES3AudioDescriptorUserDataMode},
        {"Fixed User Data", ul("06.0E.2B.34.01.01.01.05.04.02.05.01.05.00.00.00"), AES3AudioDescriptorFixedUserData},

        // The MPEG-2 video descriptor, by its properties.
        {"MPEG-2 Video Descriptor set key", ul("06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.51.00"),
         MPEGVideoDescriptorKey},
        {"MPEGVideoDescriptor.singleSequence", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.02.00.00"),
         MPEGVideoDescriptorSingleSequence},
        {"MPEGVideoDescriptor.constantBFrames", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.03.00.00"),
         MPEGVideoDescriptorConstantBFrames},
        {"MPEGVideoDescriptor.codedContentType", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.04.00.00"),
         MPEGVideoDescriptorCodedContentType},
        {"MPEGVideoDescriptor.lowDelay", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.05.00.00"),
         MPEGVideoDescriptorLowDelay},
        {"MPEGVideoDescriptor.closedGOP", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.06.00.00"),
         MPEGVideoDescriptorClosedGOP},
        {"MPEGVideoDescriptor.identicalGOP", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.07.00.00"),
         MPEGVideoDescriptorIdenticalGOP},
        {"MPEGVideoDescriptor.maxGOP", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.08.00.00"),
         MPEGVideoDescriptorMaxGOP},
        {"MPEGVideoDescriptor.bPictureCount", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.09.00.00"),
         MPEGVideoDescriptorBPictureCount},
        {"MPEGVideoDescriptor.bitRate", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.0B.00.00"),
         MPEGVideoDescriptorBitRate},
        {"MPEGVideoDescriptor.profileAndLevel", ul("06.0E.2B.34.01.01.01.05.04.01.06.02.01.0A.00.00"),
         MPEGVideoDescriptorProfileAndLevel},

        // MPEG picture codings: MPEG-2 by profile and level (version 03, 08
        // for High-1440), the High-1440 group 20, the two private long-GOP
        // labels, MPEG-4 visual, and BT.709.
        {"MPEG-2 01.10", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.01.10.00"), MPEG2MPMLIFrame},
        {"MPEG-2 01.11", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.01.11.00"), MPEG2MPMLLongGOP},
        {"MPEG-2 01.12", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.01.12.00"), MPEG2MPMLCode12},
        {"MPEG-2 02.02", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.02.02.00"), MPEG2P422MLIFrame},
        {"MPEG-2 02.03", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.02.03.00"), MPEG2P422MLLongGOP},
        {"MPEG-2 02.04", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.02.04.00"), MPEG2P422MLCode04},
        {"MPEG-2 03.02", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.03.02.00"), MPEG2MPHLIFrame},
        {"MPEG-2 03.03", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.03.03.00"), MPEG2MPHLLongGOP},
        {"MPEG-2 03.04", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.03.04.00"), MPEG2MPHLCode04},
        {"MPEG-2 04.02", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.04.02.00"), MPEG2P422HLIFrame},
        {"MPEG-2 04.03", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.04.03.00"), MPEG2P422HLLongGOP},
        {"MPEG-2 04.04", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.04.04.00"), MPEG2P422HLCode04},
        {"MPEG-2 05.02", ul("06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.02.00"), MPEG2MPH14IFrame},
        {"MPEG-2 05.03", ul("06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.03.00"), MPEG2MPH14LongGOP},
        {"MPEG-2 05.04", ul("06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.04.00"), MPEG2MPH14Code04},
        {"MPEG-2 05.20.20", ul("06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.20.20"), MPEG2MPH14Code2020},
        {"MPEG-2 05.20.21", ul("06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.20.21"), MPEG2MPH14Code2021},
        {"MPEG-2 05.20.22", ul("06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.20.22"), MPEG2MPH14Code2022},
        {"MPEG-2 05.20.23", ul("06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.20.23"), MPEG2MPH14Code2023},
        {"MPEG-2 05.20.25", ul("06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.20.25"), MPEG2MPH14Code2025},
        {"private 01.03.03", ul("06.0E.2B.34.04.01.01.03.0E.06.41.02.01.03.03.01"), PrivateMPEG2MPHLLongGOP},
        {"private 01.05.03", ul("06.0E.2B.34.04.01.01.03.0E.06.41.02.01.05.03.01"), PrivateMPEG2MPH14LongGOP},
        {"MPEG-4 visual 02.01", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.02.01"), MPEG2Code200201},
        {"MPEG-4 visual 02.02", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.02.02"), MPEG2Code200202},
        {"MPEG-4 visual 02.03", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.02.03"), MPEG2Code200203},
        {"MPEG-4 visual 02.04", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.02.04"), MPEG2Code200204},
        {"MPEG-4 visual 10.01", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.10.01"), MPEG2Code201001},
        {"MPEG-4 visual 10.02", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.10.02"), MPEG2Code201002},
        {"MPEG-4 visual 10.03", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.10.03"), MPEG2Code201003},
        {"MPEG-4 visual 10.04", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.10.04"), MPEG2Code201004},
        {"MPEG-4 visual 11.01", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.11.01"), MPEG2Code201101},
        {"MPEG-4 visual 11.02", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.11.02"), MPEG2Code201102},
        {"MPEG-4 visual 11.03", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.11.03"), MPEG2Code201103},
        {"MPEG-4 visual 11.04", ul("06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.11.04"), MPEG2Code201104},
        {"BT.709 transfer characteristic", ul("06.0E.2B.34.04.01.01.01.04.01.01.01.01.02.00.00"),
         TransferCharacteristicBT709},
    };
    // EXPECT_EQ records a failure and goes on, so one run reports each wrong row instead of
    // stopping at the first. Whole keys are compared, version octet included: MPEG2MPH14IFrame
    // must have 08 at octet 7, where MPEG2MPHLIFrame has 03. The row name has to be in the message
    // because the compared expressions read the same for the whole table.
    for (LabelRow const& row : labels)
        EXPECT_EQ(row.constant, row.registered) << row.name;

    // A mask's zero octets are its wildcards, the version octet included.
    std::vector<MaskRow> const masks{
        {"BWFFrameWrappedSoundElementMask", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.01.00"),
         BWFFrameWrappedSoundElementMask},
        {"BWFClipWrappedSoundElementMask", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.02.00"),
         BWFClipWrappedSoundElementMask},
        {"AES3FrameWrappedSoundElementMask", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.03.00"),
         AES3FrameWrappedSoundElementMask},
        {"AES3ClipWrappedSoundElementMask", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.04.00"),
         AES3ClipWrappedSoundElementMask},
        {"BWFCustomWrappedSoundElementMask", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.0B.00"),
         BWFCustomWrappedSoundElementMask},
        {"AES3CustomWrappedSoundElementMask", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.0C.00"),
         AES3CustomWrappedSoundElementMask},
        {"DiscFormatGroup01Mask", ul("06.0E.2B.34.04.01.01.00.0E.06.01.20.01.00.00.00"), DiscFormatGroup01Mask},
        {"DiscFormatGroup02Mask", ul("06.0E.2B.34.04.01.01.00.0E.06.01.20.02.00.00.00"), DiscFormatGroup02Mask},
        {"DiscFormatGroup03Mask", ul("06.0E.2B.34.04.01.01.00.0E.06.01.20.03.00.00.00"), DiscFormatGroup03Mask},
        {"DiscFormatGroup05Mask", ul("06.0E.2B.34.04.01.01.00.0E.06.01.20.05.00.00.00"), DiscFormatGroup05Mask},
        {"MPEG-2 pp 01 mask", ul("06.0E.2B.34.04.01.01.00.04.01.02.02.01.01.00.00"), MPEG2MPMLMask},
        {"MPEG-2 pp 02 mask", ul("06.0E.2B.34.04.01.01.00.04.01.02.02.01.02.00.00"), MPEG2P422MLMask},
        {"MPEG-2 pp 03 mask", ul("06.0E.2B.34.04.01.01.00.04.01.02.02.01.03.00.00"), MPEG2MPHLMask},
        {"MPEG-2 pp 04 mask", ul("06.0E.2B.34.04.01.01.00.04.01.02.02.01.04.00.00"), MPEG2P422HLMask},
        {"MPEG-2 pp 05 mask", ul("06.0E.2B.34.04.01.01.00.04.01.02.02.01.05.00.00"), MPEG2MPH14Mask},
        {"MPEG-2 05.20 mask", ul("06.0E.2B.34.04.01.01.00.04.01.02.02.01.05.20.00"), MPEG2MPH14Code20Mask},
    };
    // Checks the two halves of a mask separately, since one can be right while the other is wrong.
    // A right key with an octet fixed by mistake would turn away labels of the family; a wrong key
    // at a fixed octet would look for another family.
    for (MaskRow const& row : masks) {
        // The full key is compared, positions with a zero mask octet included, so the stored key
        // must be zero there too. For MPEG2MPMLMask that means 00 at octets 7, 14 and 15, not the
        // 03, 10 and 00 that a label of the family such as MPEG2MPMLIFrame holds.
        EXPECT_EQ(row.constant.key, row.registered) << row.name;
        // Works out the expected mask one octet at a time: an octet is either ignored whole (00)
        // or compared whole (FF), never by single bits. For MPEG2MPH14Code20Mask octet 7 is 00 and
        // gives 00, octet 14 is 20 and gives FF, octet 15 is 00 and gives 00. That mask therefore
        // covers 05.20.20 to 05.20.25 but not 05.02.00, while MPEG2MPH14Mask, open at octet 14 as
        // well, covers both. The bound 16 is the length of a label in octets.
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(row.constant.mask[i], row.registered[i] == 0 ? 0x00 : 0xFF) << row.name << " octet " << i;
    }
}

// Where the test above compares the stored octets of the masks, this one runs matches on them, and
// in both directions: a label must be taken by the mask of its own group and refused by the other
// masks. It goes through the discFormat list first and then tries three single keys.
TEST(ClipReaderLabels, DiscFormatMasksMatchTheirGroupUnderAnyVersion)
{
    // Keeps beside each mask the value that octet 12 of its labels must hold, as an unsigned char
    // that compares directly with a label octet. The number is written out again and not read from
    // mask.key, so a mask with the wrong group octet fails here instead of agreeing with itself.
    std::vector<std::pair<KLVKeyMask, unsigned char>> const groups{
        {DiscFormatGroup01Mask, 0x01}, {DiscFormatGroup02Mask, 0x02}, {DiscFormatGroup03Mask, 0x03},
        {DiscFormatGroup05Mask, 0x05}};
    // Runs each mask over the whole list, not just over the labels of its group, so a mask that is
    // too wide fails as surely as one that is too narrow.
    for (auto const& [mask, group] : groups) {
        // The list comes from EssenceLabels, so a label added there is tested without a change
        // here. One whose octet 12 is none of 01, 02, 03 and 05 would have to be refused by all
        // four masks.
        for (KLVKey const& label : EssenceLabels::discFormat) {
            // The expected answer is computed from the label, with octets counted from zero.
            // DiscFormatLabel020301 reads 0E.06.01.20.02.03.01.00 from octet 8 on, so octet 12 is
            // 02: the answer is true for group 02 and false for 01, 03 and 05. The cast to int is
            // needed in the message because a stream prints an unsigned char as a character, and
            // 0x02 has no visible one.
            EXPECT_EQ(mask.matches(label), label[12] == group) << int(group) << " " << label;
            // Asks the same question with another version octet. The private labels in the first
            // test's table carry 03 at octet 7; with 01 there the answer must not change, which
            // holds because the masks are open at that octet. A mask fixed to version 03 would
            // pass the line above for those labels and fail here. The message prints the label as
            // it was before the change.
            EXPECT_EQ(mask.matches(withOctet(label, 7, 0x01)), label[12] == group) << int(group) << " " << label;
        }
    }
    // The key is spelled out, so this check does not depend on what the list holds. Octet 12 is 02
    // and decides the match; the 41 and 02 at octets 13 and 14 must be ignored. It has the octets
    // of DiscFormatLabel024102, which the next check alters at octet 8 alone, so the refusal there
    // can come from that octet only. The last check works the same way at octet 12, turning
    // 02.01.01 into 04.01.01.
    EXPECT_TRUE(DiscFormatGroup02Mask.matches(ul("06.0E.2B.34.04.01.01.03.0E.06.01.20.02.41.02.00")));
    // Octet 8 must stay 0E: the picture-coding registry is another branch.
    EXPECT_FALSE(DiscFormatGroup02Mask.matches(withOctet(DiscFormatLabel024102, 8, 0x04)));
    // No group 04.
    EXPECT_FALSE(DiscFormatGroup02Mask.matches(withOctet(DiscFormatLabel020101, 12, 0x04)));
}

// Covers elementTrackNumber, which reads octets 12 to 15 of an element key as one 32-bit number,
// highest octet first. The first twelve octets are the same in all six cases, so the differences
// between the numbers come from those last four.
TEST(ClipReaderLabels, ElementKeysGiveTheirTrackNumbers)
{
    static_assert(elementTrackNumber(ANCDataElementKey) == 0x17010201u);
    // The first case repeats the assertion above at run time. The last one, FF.FE.FD.FC, has four
    // different octets with their top bits set, so it shows both a wrong octet order and sign
    // extension: reversed it would give 0xFCFDFEFF, and an FC widened as a signed value would fill
    // the upper octets with ones and give 0xFFFFFFFF.
    struct Case {
        // The four named constants are also rows of the first test, so a wrong octet near the end
        // of one of them fails in both places. A failure here alone points to the function or to
        // the expected number.
        KLVKey element;
        std::uint32_t number;
    } const cases[] = {
        {ANCDataElementKey, 0x17010201u},
        {VBIDataElementKey, 0x17010101u},
        {DVFrameWrappedElementKey, 0x18010100u},
        {D10SoundElementKey, 0x06011000u},
        {ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.03"), 0x16040303u},
        {ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.FF.FE.FD.FC"), 0xFFFEFDFCu},
    };
    for (Case const& c : cases)
        EXPECT_EQ(elementTrackNumber(c.element), c.number) << c.element;
}

// The element count goes to octet 13 and the element number to octet 15, each
// the low 8 bits; the first channel is element 00. Every key stays a member of
// the frame-wrapped AES3 family that readers look for.
TEST(ClipReaderLabels, AES3SoundElementKeysCarryCountAndNumber)
{
    // Pins the argument order at compile time. The channel comes first in the call but last in the
    // key: for (2, 4) the count 4 goes to octet 13, octet 14 stays 03 and the channel 2 goes to
    // octet 15, which gives 16.04.03.02. The two values have to differ for this to show anything;
    // with the arguments exchanged the key would end in 16.02.03.04.
    static_assert(aes3SoundElementKey(2, 4) == ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.02"));
    // The count of 4 is run through its whole group, where octet 13 stays 04 and octet 15 climbs
    // from 00 to 03. Then come the last of eight channels, a single channel, and values too large
    // for an octet. In that last row 0x102 & 0xFF is 02 and 0x1FF & 0xFF is FF: the higher bits
    // are dropped and must not spill into octets 12 or 14, and the channel is not clamped, which
    // would put FF at octet 15.
    struct Case {
        // Counts from zero while count is a plain number of elements, so the last of eight is
        // channel 7 and its key ends in 16.08.03.07. In these rows channel is below count.
        unsigned channel;
        unsigned count;
        // Spelled out in full, so the comparison also covers the octets that do not depend on the
        // arguments: the first thirteen, ending in 16, and the 03 at octet 14.
        KLVKey key;
    } const cases[] = {
        {0, 4, ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.00")},
        {1, 4, ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.01")},
        {2, 4, ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.02")},
        {3, 4, ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.03")},
        {7, 8, ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.08.03.07")},
        {0, 1, ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.01.03.00")},
        {0x102, 0x1FF, ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.FF.03.02")},
    };
    // Each key is used twice, as the exact result expected of aes3SoundElementKey and as input to
    // the mask. The mask check uses the expected key, so it says something about the function's
    // result only together with the comparison before it.
    for (Case const& c : cases) {
        // Both arguments are unsigned, so the compiler would accept them in the wrong order; rows
        // with unequal values catch that. The message prints them in decimal, which makes the last
        // row "258 of 511".
        EXPECT_EQ(aes3SoundElementKey(c.channel, c.count), c.key) << c.channel << " of " << c.count;
        // The mask is open at octets 13 and 15, the two that the function fills, and fixed to 03
        // at octet 14, so it has to accept 16.FF.03.02 as well as 16.01.03.00. Octet 14 is what
        // tells the wrappings apart: the other sound element masks of the first test hold 01, 02,
        // 04, 0B and 0C there, so a count or channel written to that octet could make a key pass
        // for another wrapping.
        EXPECT_TRUE(AES3FrameWrappedSoundElementMask.matches(c.key)) << c.key;
    }
}
