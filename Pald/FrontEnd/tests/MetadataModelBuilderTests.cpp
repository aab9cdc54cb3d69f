// Header-metadata models built from master metadata, for every essence format:
// the sets and their links, track IDs and numbers, data definitions, the
// picture and sound descriptors, the top-level sets, the failures, and that
// every model goes through the model coder into KLV and parses back unchanged.
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "FrontEnd/PaldToolkitIdentity.h"
#include "Foundation/Clock.h"
#include "Foundation/Uuid.h"
#include "KLV/Assertion.h"
#include "KLV/KLVReader.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/MetadataModelCoder.h"
#include "Model/MetadataModelParser.h"
#include "Model/MultipleDescriptor.h"
#include "Model/tests/ModelTestSupport.h"
#include "Stream/MXFMetadataStream.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Format = PaldEssenceFormat::Enum;
// The aliases keep the case tables short enough for one brace list per record. They cover the four
// formats the builder accepts; the refused values, NotSet and 4, are spelled out only in the
// refusal test.
constexpr Format D10 = PaldEssenceFormat::D10;
constexpr Format DV = PaldEssenceFormat::DV;
constexpr Format HD = PaldEssenceFormat::MPEGHD;
constexpr Format Proxy = PaldEssenceFormat::Proxy;

// Rates stay numerator and denominator pairs because the expected texts print both numbers as they
// stand, so 30000/1001 must come out of the model as exactly that fraction.
constexpr MXFRational R2398{24000, 1001};
constexpr MXFRational R25{25, 1};
constexpr MXFRational R2997{30000, 1001};
constexpr MXFRational R50{50, 1};
constexpr MXFRational R5994{60000, 1001};
constexpr MXFRational Wide{16, 9};
constexpr MXFRational Narrow{4, 3};

// Expected labels are spelled out as text in the form toString gives a key, instead of being taken
// from the label headers. A changed constant in those headers therefore shows up as a difference
// in the descriptor texts.
std::string const BT470 = "06.0E.2B.34.04.01.01.01.04.01.01.01.01.01.00.00";
std::string const BT709 = "06.0E.2B.34.04.01.01.01.04.01.01.01.01.02.00.00";
std::string const AES3Container = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.06.03.00";
std::string const ALawContainer = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.0A.03.00";
std::string const ALawCoding = "06.0E.2B.34.04.01.01.03.04.02.02.02.03.01.01.00";
std::string const MultipleWrappings = "06.0E.2B.34.04.01.01.03.0D.01.03.01.02.7F.01.00";
std::string const HDContainer = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.04.60.01";
std::string const ProxyContainer = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.04.61.07";

// ---- Records -------------------------------------------------------------

struct Clip {
    // Field order is part of the interface: the tests fill a Clip by position, as in {Proxy, R25,
    // 0, 8, 16, true, 0, false, Narrow}. A field added in the middle would shift the values of
    // those lists.
    Format format;
    MXFRational rate;
    // Zero is good enough for MPEG HD and proxy records, which build with it. D-10 and DV need a
    // rate the builder knows, such as 50000000 or 25000000, or they are refused.
    std::uint32_t bitRate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 16;
    bool progressive = false;
    unsigned char profileAndLevel = 0;
    bool halfHeight = false;
    MXFRational aspect = Wide;
};

// A channel-status block that is not the default one.
AES3ChannelStatusData storedBlock(unsigned channel)
{
    AES3ChannelStatusData block;
    block[0] = 0x85;
    // The second octet depends on the channel, 0x10 for channel 0 and 0x11 for channel 1, so a
    // descriptor that received the other channel's block would fail its comparison.
    block[1] = static_cast<unsigned char>(0x10 + channel);
    return block;
}

// Turns a Clip into a complete record. Values that a Clip does not carry are fixed here, and the
// expected texts and checkPackages repeat them as literals: closed GOP, 15 and 2 in hdPicture, and
// 90000, 17 and 1500 for the tracks. Change them in both places.
std::shared_ptr<PaldDefaultMetadata> makeRecord(Clip const& clip)
{
    auto record = std::make_shared<PaldDefaultMetadata>();
    record->productIdentification.companyName = L"Company";
    record->productIdentification.productName = L"Camera";
    record->productIdentification.productVersion = {1, 2, 3, 4, 5};
    record->productIdentification.versionString = L"1.2";
    record->productIdentification.productUID = MXFUID(MXFUID::Octets{0x11, 0x22, 0x33});
    record->essenceFormat = clip.format;
    record->editRate = clip.rate;
    record->bitRate = clip.bitRate;
    record->progressive = clip.progressive;
    record->aspectRatio = clip.aspect;
    record->closedGOP = true;
    record->maxGOP = 15;
    record->bPictureCount = 2;
    record->profileAndLevel = clip.profileAndLevel;
    record->halfVerticalResolution = clip.halfHeight;
    record->channelCount = clip.channels;
    record->quantizationBits = clip.bits;
    // Blocks for the first two channels only: later channels get the default.
    record->fixedChannelStatusData = {storedBlock(0), storedBlock(1)};
    // Taken from the written denominator, not from the value of the rate: 30000/1001 sets the
    // flag, while 60000/2002 does not. checkPackages compares the timecode component with this
    // field, so either setting has to be carried through.
    record->dropFrame = clip.rate.denominator == 1001;
    record->startTimecode = 90000;
    // A nonzero origin tells the packages apart: the source tracks must carry 17 and the material
    // tracks 0.
    record->origin = 17;
    record->duration = 1500;
    return record;
}

std::shared_ptr<PaldDefaultMetadata> proxyRecord(MXFRational rate = R25, MXFRational aspect = Narrow)
{
    // Eight channels and progressive scan are what the builder demands of a proxy; 4 channels or
    // interlaced scan are refused. The default pair of 25/1 and 4:3 is accepted, but 24000/1001
    // with 4:3 is not, so a caller that changes one argument may have to change the other.
    return makeRecord({Proxy, rate, 0, 8, 16, true, 0, false, aspect});
}

// ---- Reading a model -----------------------------------------------------

template <class T, class U>
std::shared_ptr<T const> as(std::shared_ptr<U const> const& object, char const* what)
{
    // The cast gives null both for a null object and for an object of another class, and both end
    // in the exception below. Callers can dereference the result at once, and the test fails with
    // the name of the missing part.
    auto typed = std::dynamic_pointer_cast<T const>(object);
    if (!typed)
        throw std::logic_error(std::string("model has no ") + what);
    return typed;
}

// Walks from the Preface to the parts the tests look at and keeps shared pointers to them, so the
// parts stay valid as long as the view does. The constructor also enforces the fixed outline: one
// Identification, two packages with the material package first, one essence container and a
// MultipleDescriptor on the source package.
struct ModelView {
    std::shared_ptr<Preface const> preface;
    std::shared_ptr<Identification const> identification;
    std::shared_ptr<ContentStorage const> storage;
    std::shared_ptr<EssenceContainerData const> essenceContainerData;
    std::shared_ptr<MaterialPackage const> material;
    std::shared_ptr<SourcePackage const> source;
    std::shared_ptr<MultipleDescriptor const> multiple;

    // Problems are thrown because the ASSERT macros of GoogleTest return from the enclosing
    // function and cannot be used in a constructor. After the move, root is empty, so the body has
    // to read preface.
    explicit ModelView(std::shared_ptr<Preface const> root) : preface(std::move(root))
    {
        if (preface->countIdentifications() != 1)
            throw std::logic_error("model has not one Identification");
        identification = preface->getIdentification(0);
        storage = preface->contentStorage();
        // The null test comes first so that the counts are not asked of a missing storage, and the
        // counts come before the indexed reads below.
        if (!storage || storage->countPackages() != 2 || storage->countEssenceContainerData() != 1)
            throw std::logic_error("model has not two packages and one essence container");
        essenceContainerData = storage->getEssenceContainerDataItem(0);
        material = as<MaterialPackage>(storage->getPackage(0), "MaterialPackage first");
        source = as<SourcePackage>(storage->getPackage(1), "SourcePackage second");
        multiple = as<MultipleDescriptor>(source->descriptor(), "MultipleDescriptor");
    }

    // Index 0 is the picture and the sound descriptors follow in track order, so sound k, counted
    // from zero, is at index k + 1.
    std::shared_ptr<FileDescriptor const> subDescriptor(std::size_t i) const { return multiple->getSubDescriptor(i); }
};

std::shared_ptr<TimelineTrack const> trackAt(GenericPackage const& package, std::size_t i)
{
    return as<TimelineTrack>(package.getTrack(i), "TimelineTrack");
}

std::shared_ptr<Sequence const> sequenceOf(TimelineTrack const& track)
{
    // Requiring exactly one component lets the callers take getComponent(0) without a check and
    // treat the component's duration as that of the whole sequence.
    auto sequence = as<Sequence>(track.segment(), "Sequence");
    if (sequence->countComponents() != 1)
        throw std::logic_error("sequence has not one component");
    return sequence;
}

std::string className(MetadataRoot const& object)
{
    // typeid compares the exact dynamic class, so an MPEGVideoDescriptor is not reported as its
    // base and the order of the tests below does not matter. A class not listed yields the
    // compiler's own name for it, which matches no expected text.
    std::type_info const& type = typeid(object);
    if (type == typeid(AES3AudioDescriptor))
        return "AES3AudioDescriptor";
    if (type == typeid(SoundDescriptor))
        return "SoundDescriptor";
    if (type == typeid(MPEGVideoDescriptor))
        return "MPEGVideoDescriptor";
    if (type == typeid(CDCIPictureDescriptor))
        return "CDCIPictureDescriptor";
    if (type == typeid(TimecodeComponent))
        return "TimecodeComponent";
    if (type == typeid(SourceClip))
        return "SourceClip";
    if (type == typeid(MultipleDescriptor))
        return "MultipleDescriptor";
    return type.name();
}

// ---- Property texts ------------------------------------------------------

std::string text(bool value)
{
    // Without this overload a bool would go to the integral template below and print as 1 or 0; a
    // plain function wins over a template when both match equally well.
    return value ? "true" : "false";
}
template <class T>
    requires std::is_integral_v<T>
std::string text(T value)
{
    // The cast picks one std::to_string overload for all integral types, so an octet prints as a
    // number and not as a character. An unsigned value above the range of long long would print as
    // negative.
    return std::to_string(static_cast<long long>(value));
}
std::string text(MXFRational const& value)
{
    // The fraction is not reduced: 60000/2002 prints as it is, so a builder that normalised the
    // record's rate would fail the comparison.
    return std::to_string(value.numerator) + "/" + std::to_string(value.denominator);
}
std::string text(KLVKey const& value)
{
    return toString(value);
}
std::string text(std::vector<std::int32_t> const& values)
{
    // Commas go only between values, so {7, 320} becomes "7,320" and an empty list an empty text.
    std::string joined;
    for (std::int32_t value : values)
        joined += (joined.empty() ? "" : ",") + std::to_string(value);
    return joined;
}
std::string text(std::vector<std::uint8_t> const& values)
{
    return hexText(values);
}
std::string text(std::vector<AES3ChannelStatusData> const& blocks)
{
    // A comma separates the blocks, so a descriptor holding a second block differs from the
    // expected single one, even if the first block is right.
    std::string joined;
    for (AES3ChannelStatusData const& block : blocks)
        joined += (joined.empty() ? "" : ",") + hexText(block.data(), block.size());
    return joined;
}
std::string text(MXFUID const& value)
{
    return hexText(value.data(), value.size());
}

// An optional property's value, or "-" when it is absent.
#define OPT(object, Name, name) ((object).has##Name() ? text((object).name()) : std::string("-"))

std::string fileSummary(FileDescriptor const& d)
{
    // Every optional property goes through OPT, which asks has...() first, so the getter of an
    // absent property is never called. The class name leads the text, which makes the descriptor's
    // class part of every comparison.
    return className(d) + " linked=" + OPT(d, LinkedTrackID, linkedTrackID) + " rate=" + text(d.sampleRate()) +
           " container=" + text(d.essenceContainer()) + " duration=" + OPT(d, ContainerDuration, containerDuration) +
           " codec=" + OPT(d, Codec, codec);
}

// Every property of a picture descriptor, in class order.
std::string pictureSummary(PictureDescriptor const& p)
{
    // Builds one long text so that a single comparison covers the whole descriptor, including
    // properties that must be absent. The expected texts below repeat the same labels in the same
    // order; a property added here needs adding in d10Picture, dvPicture, hdPicture and
    // proxyPicture as well.
    std::string s = fileSummary(p);
    s += " std=" + OPT(p, SignalStandard, signalStandard) + " layout=" + text(p.frameLayout());
    s += " stored=" + text(p.storedWidth()) + "x" + text(p.storedHeight()) +
         " f2=" + OPT(p, StoredF2Offset, storedF2Offset);
    s += " sampled=" + OPT(p, SampledWidth, sampledWidth) + "x" + OPT(p, SampledHeight, sampledHeight) + "+" +
         OPT(p, SampledXOffset, sampledXOffset) + "+" + OPT(p, SampledYOffset, sampledYOffset);
    s += " display=" + OPT(p, DisplayWidth, displayWidth) + "x" + OPT(p, DisplayHeight, displayHeight) + "+" +
         OPT(p, DisplayXOffset, displayXOffset) + "+" + OPT(p, DisplayYOffset, displayYOffset) +
         " displayF2=" + OPT(p, DisplayF2Offset, displayF2Offset);
    s += " aspect=" + text(p.aspectRatio()) + " afd=" + OPT(p, ActiveFormatDescriptor, activeFormatDescriptor) +
         " lines=" + text(p.videoLineMap()) + " alpha=" + OPT(p, AlphaTransparency, alphaTransparency);
    s += " gamma=" + OPT(p, CaptureGamma, captureGamma) + " image=" +
         OPT(p, ImageAlignmentOffset, imageAlignmentOffset) + "/" + OPT(p, ImageStartOffset, imageStartOffset) + "/" +
         OPT(p, ImageEndOffset, imageEndOffset);
    s += " dominance=" + OPT(p, FieldDominance, fieldDominance) +
         " coding=" + OPT(p, PictureEssenceCoding, pictureEssenceCoding);
    // The pointer form of dynamic_cast gives null for other classes, and the section is then left
    // out. An MPEG descriptor passes both this test and the next, so its text has the CDCI section
    // followed by the MPEG one.
    if (auto const* c = dynamic_cast<CDCIPictureDescriptor const*>(&p)) {
        s += " depth=" + text(c->componentDepth()) + " sub=" + text(c->horizontalSubsampling()) + "/" +
             OPT(*c, VerticalSubsampling, verticalSubsampling) + " siting=" + OPT(*c, ColourSiting, colourSiting) +
             " reversed=" + OPT(*c, ReversedByteOrder, reversedByteOrder) +
             " padding=" + OPT(*c, PaddingBits, paddingBits) +
             " alphaDepth=" + OPT(*c, AlphaSamplingDepth, alphaSamplingDepth) +
             " levels=" + OPT(*c, BlackReferenceLevel, blackReferenceLevel) + "/" +
             OPT(*c, WhiteReferenceLevel, whiteReferenceLevel) + "/" + OPT(*c, ColourRange, colourRange);
    }
    if (auto const* m = dynamic_cast<MPEGVideoDescriptor const*>(&p)) {
        // Ten values without names, so position is all that tells them apart: single sequence,
        // constant B frames, content type, low delay, closed GOP, identical GOP, maximum GOP, B
        // picture count, bit rate, profile and level. hdPicture and DescriptorsFollowTheRecord
        // depend on this order.
        s += " mpeg=" + OPT(*m, SingleSequence, singleSequence) + "," + OPT(*m, ConstantBFrames, constantBFrames) +
             "," + OPT(*m, CodedContentType, codedContentType) + "," + OPT(*m, LowDelay, lowDelay) + "," +
             OPT(*m, ClosedGOP, closedGOP) + "," + OPT(*m, IdenticalGOP, identicalGOP) + "," +
             OPT(*m, MaxGOP, maxGOP) + "," + OPT(*m, BPictureCount, bPictureCount) + "," + OPT(*m, BitRate, bitRate) +
             "," + OPT(*m, ProfileAndLevel, profileAndLevel);
    }
    // The label is written even when nothing follows, so the D-10, DV and HD texts end in "dark="
    // and thereby assert that there are no dark properties. The proxy has one, shown as "info:"; a
    // property under another key would appear with its full key and break the match.
    s += " dark=";
    for (auto const& [key, value] : p.getDarkProperties())
        s += (key == ProxyDecoderSpecificInfoKey ? "info:" : toString(key) + ":") +
             hexText(std::get<std::vector<unsigned char>>(value));
    return s;
}

// Every property of a sound descriptor, in class order.
std::string soundSummary(SoundDescriptor const& d)
{
    // The counterpart of pictureSummary for sound. A plain SoundDescriptor ends after the
    // compression, a wave descriptor adds its section, and an AES3 descriptor adds both sections,
    // so the length of the text also depends on the class.
    std::string s = fileSummary(d);
    s += " sampling=" + text(d.audioSamplingRate()) + " locked=" + text(d.locked()) +
         " ref=" + OPT(d, AudioReferenceLevel, audioReferenceLevel) +
         " esf=" + OPT(d, ElectroSpatialFormulation, electroSpatialFormulation) + " channels=" +
         text(d.channelCount()) + " bits=" + text(d.quantizationBits()) + " dialNorm=" + OPT(d, DialNorm, dialNorm) +
         " compression=" + OPT(d, SoundEssenceCompression, soundEssenceCompression);
    if (auto const* w = dynamic_cast<WaveAudioDescriptor const*>(&d)) {
        // The nine peak envelope properties are folded into one flag because the tests only need
        // to know that none is set; any one of them turns "-" into "present".
        bool const peak = w->hasPeakEnvelopeVersion() || w->hasPeakEnvelopeFormat() || w->hasPointsPerPeakValue() ||
                          w->hasPeakEnvelopeBlockSize() || w->hasPeakChannels() || w->hasPeakFrames() ||
                          w->hasPeakOfPeaksPosition() || w->hasPeakEnvelopeTimestamp() ||
                          w->hasPeakEnvelopeDataStream();
        s += " align=" + text(w->blockAlign()) + " bps=" + text(w->averageBytesPerSecond()) +
             " sequenceOffset=" + OPT(*w, SequenceOffset, sequenceOffset) +
             " assignment=" + OPT(*w, ChannelAssignment, channelAssignment) + " peak=" + (peak ? "present" : "-");
    }
    if (auto const* a = dynamic_cast<AES3AudioDescriptor const*>(&d)) {
        s += " emphasis=" + OPT(*a, Emphasis, emphasis) + " blockStart=" + OPT(*a, BlockStartOffset, blockStartOffset) +
             " aux=" + OPT(*a, AuxiliaryBitsMode, auxiliaryBitsMode) +
             " mode=" + OPT(*a, ChannelStatusDataMode, channelStatusDataMode) +
             " status=" + OPT(*a, FixedChannelStatusData, fixedChannelStatusData);
    }
    return s;
}

// Two digits and 46 zeros make 48 hex digits, or 24 octets: a first octet of 01 and 23 zero
// octets. This is expected for channels past the two that makeRecord stores a block for.
std::string const DefaultBlock = "01" + std::string(46, '0');
std::string storedBlockText(unsigned channel)
{
    AES3ChannelStatusData const block = storedBlock(channel);
    return hexText(block.data(), block.size());
}

// ---- Expected descriptors --------------------------------------------------

std::string d10Picture(MXFRational rate, char const* variant, MXFRational aspect)
{
    // Only 25/1 and 30000/1001 are meaningful here, since every other rate falls to the second set
    // of values. The display offset is the stored height less the displayed one: 304 - 288 = 16
    // lines for 25/1 and 256 - 243 = 13 for the other.
    bool const lines625 = rate == R25;
    // The same two digits go into the container label here and into the end of the coding label
    // below. A builder that took the two labels from different table rows would therefore be
    // caught.
    std::string const container = std::string("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.") + variant + ".01";
    return "CDCIPictureDescriptor linked=2 rate=" + std::string(lines625 ? "25/1" : "30000/1001") + " container=" +
           container + " duration=- codec=- std=1 layout=1 stored=" + (lines625 ? "720x304" : "720x256") +
           " f2=0 sampled=" + (lines625 ? "720x304" : "720x256") + "+0+0 display=" +
           (lines625 ? "720x288+0+16" : "720x243+0+13") + " displayF2=0 aspect=" + text(aspect) +
           " afd=- lines=" + (lines625 ? "7,320" : "7,270") + " alpha=- gamma=" + (lines625 ? BT470 : BT709) +
           " image=0/0/0 dominance=1 coding=06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01." + variant +
           " depth=8 sub=2/1 siting=4 reversed=false padding=0 alphaDepth=- levels=16/235/225 dark=";
}

std::string dvPicture(MXFRational rate)
{
    if (rate == R25)
        return "CDCIPictureDescriptor linked=2 rate=25/1 container=06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.02.01 "
               "duration=- codec=- std=1 layout=1 stored=720x288 f2=0 sampled=720x288+0+0 display=720x288+0+0 "
               "displayF2=0 aspect=16/9 afd=- lines=23,335 alpha=- gamma=" +
               BT470 +
               " image=0/0/0 dominance=1 coding=06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.02.00 depth=8 sub=2/2 "
               "siting=4 reversed=false padding=0 alphaDepth=- levels=16/235/225 dark=";
    return "CDCIPictureDescriptor linked=2 rate=30000/1001 container=06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.01.01 "
           "duration=- codec=- std=1 layout=1 stored=720x240 f2=0 sampled=720x240+0+0 display=720x240+0+0 "
           "displayF2=0 aspect=16/9 afd=- lines=23,285 alpha=- gamma=" +
           BT709 +
           " image=0/0/0 dominance=1 coding=06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.01.00 depth=8 sub=4/1 "
           "siting=4 reversed=false padding=0 alphaDepth=- levels=16/235/225 dark=";
}

// The MPEG HD picture by profile and level and scan; the makeRecord values
// give the coding flags and counts.
std::string hdPicture(MXFRational rate, unsigned char profileAndLevel, bool progressive, bool halfHeight,
                      std::uint32_t bitRate)
{
    struct Level {
        unsigned char code;
        char const* width;
        char const* sub;
        char const* coding;
        // Half height has a coding label of its own. The entry is empty for 0x82 because the
        // builder refuses that level at half height, so no expected text should ever be asked for
        // it.
        char const* halfCoding;
    } const levels[] = {
        {0x44, "1440", "2/2", "06.0E.2B.34.04.01.01.03.04.01.02.02.01.03.03.00",
         "06.0E.2B.34.04.01.01.03.0E.06.41.02.01.03.03.01"},
        {0x46, "1440", "2/2", "06.0E.2B.34.04.01.01.08.04.01.02.02.01.05.03.00",
         "06.0E.2B.34.04.01.01.03.0E.06.41.02.01.05.03.01"},
        {0x82, "1920", "2/1", "06.0E.2B.34.04.01.01.03.04.01.02.02.01.04.03.00", ""},
    };
    struct Scan {
        bool progressive;
        bool half;
        // Heights are those of one stored frame or field. Full progressive is 1088 stored and 1080
        // displayed; interlace halves this to 544 and 540 per field, and half height halves it
        // once more, to 272 and 270.
        char const* stored;
        char const* displayed;
        char const* layout;
        char const* lines;
        // A dash means the property must be absent: progressive pictures carry no field dominance,
        // interlaced ones carry 1.
        char const* dominance;
        char const* contentType;
    } const scans[] = {
        {true, false, "1088", "1080", "0", "42,0", "-", "1"},
        {true, true, "544", "540", "0", "42,0", "-", "1"},
        {false, false, "544", "540", "1", "21,584", "1", "2"},
        {false, true, "272", "270", "1", "21,584", "1", "2"},
    };
    // Both searches leave a null pointer when nothing matches, and the pointers are dereferenced
    // below without a test. Callers must pass 0x44, 0x46 or 0x82; the scan table covers all four
    // combinations of its two flags.
    Level const* level = nullptr;
    for (Level const& l : levels)
        if (l.code == profileAndLevel)
            level = &l;
    Scan const* scan = nullptr;
    for (Scan const& s : scans)
        if (s.progressive == progressive && s.half == halfHeight)
            scan = &s;
    std::string const w = level->width;
    // The MPEG tail mixes fixed and passed values: closed GOP true, 15 and 2 come from makeRecord,
    // while the other four flags are false because makeRecord leaves them alone. Profile and level
    // print in decimal, so 0x44 ends the list as 68.
    return "MPEGVideoDescriptor linked=2 rate=" + text(rate) + " container=" + HDContainer +
           " duration=- codec=- std=4 layout=" + scan->layout + " stored=" + w + "x" + scan->stored +
           " f2=0 sampled=" + w + "x" + scan->stored + "+0+0 display=" + w + "x" + scan->displayed +
           "+0+0 displayF2=0 aspect=16/9 afd=- lines=" + scan->lines + " alpha=- gamma=" + BT709 +
           " image=0/0/0 dominance=" + scan->dominance + " coding=" + (halfHeight ? level->halfCoding : level->coding) +
           " depth=8 sub=" + level->sub + " siting=255 reversed=false padding=0 alphaDepth=- levels=16/235/225" +
           " mpeg=false,false," + scan->contentType + ",false,true,false,15,2," + std::to_string(bitRate) + "," +
           std::to_string(profileAndLevel) + " dark=";
}

std::string proxyPicture(MXFRational rate, char const* height, char const* lines, MXFRational aspect,
                         char const* info)
{
    // The proxy picture is a plain CDCI descriptor without the MPEG section. Many properties must
    // be absent rather than zero: "sampled=-x-+0+0" means no sampled width or height, but both
    // offsets present as 0.
    return "CDCIPictureDescriptor linked=2 rate=" + text(rate) + " container=" + ProxyContainer +
           " duration=- codec=- std=- layout=0 stored=352x" + height +
           " f2=0 sampled=-x-+0+0 display=-x-+-+- displayF2=0 aspect=" + text(aspect) + " afd=- lines=" + lines +
           " alpha=- gamma=- image=0/-/- dominance=- coding=06.0E.2B.34.04.01.01.03.04.01.02.02.01.20.02.04 "
           "depth=8 sub=2/- siting=- reversed=- padding=- alphaDepth=- levels=-/-/- dark=info:" +
           info;
}

std::string d10Sound(MXFRational rate, std::string const& container, std::uint32_t channels, std::uint32_t bits)
{
    // D-10 has a single sound descriptor for all its channels, linked to track 3, and its
    // container label is the picture's own. That is why the channel count is a parameter here but
    // fixed in the other two sound texts.
    return "SoundDescriptor linked=3 rate=" + text(rate) + " container=" + container +
           " duration=- codec=- sampling=48000/1 locked=true ref=0 esf=- channels=" + std::to_string(channels) +
           " bits=" + std::to_string(bits) + " dialNorm=- compression=-";
}

std::string aes3Sound(MXFRational rate, unsigned k, char const* align, char const* bytesPerSecond, char const* bits)
{
    // k counts channels from zero. Tracks 1 and 2 are timecode and picture, so channel k is linked
    // to track 3 + k. Each descriptor stands for one channel, and bytes per second is the block
    // alignment times 48000: 2 gives 96000 and 3 gives 144000.
    return "AES3AudioDescriptor linked=" + std::to_string(3 + k) + " rate=" + text(rate) + " container=" +
           AES3Container + " duration=- codec=- sampling=48000/1 locked=true ref=0 esf=- channels=1 bits=" + bits +
           " dialNorm=- compression=- align=" + align + " bps=" + bytesPerSecond +
           " sequenceOffset=- assignment=- peak=- emphasis=- blockStart=- aux=- mode=01 status=" +
           (k < 2 ? storedBlockText(k) : DefaultBlock);
}

std::string proxySound(MXFRational rate, unsigned k)
{
    // Each proxy descriptor covers two channels, so the four of them account for the record's
    // eight. The 8 bits and 8000/1 sampling are fixed and do not come from the record.
    return "SoundDescriptor linked=" + std::to_string(3 + k) + " rate=" + text(rate) + " container=" + ALawContainer +
           " duration=- codec=- sampling=8000/1 locked=true ref=- esf=- channels=2 bits=8 dialNorm=- compression=" +
           ALawCoding;
}

// ---- Layouts --------------------------------------------------------------

// What the tracks of both packages hold, in track order, and how many sets
// the model has. Track IDs are 1 to the number of tracks.
struct Layout {
    // Seven sets are in every model: Preface, Identification, ContentStorage,
    // EssenceContainerData, two packages and the MultipleDescriptor. Each track adds a track, a
    // sequence and a component in both packages, so six, and each subdescriptor adds one. D-10 has
    // three tracks and two subdescriptors: 7 + 18 + 2 = 27.
    std::size_t sets;
    std::string kinds; // T timecode, P picture, S sound, D data
    // Parallel to kinds: entry i belongs to letter i and to track ID i + 1, so both must have the
    // same length. Only the source package uses these numbers; material tracks must have 0.
    std::vector<std::uint32_t> sourceTrackNumbers;
};

Layout const D10Layout{27, "TPS", {0, 0x05010100, 0x06011000}};
// Seven tracks but only five subdescriptors, since timecode and data tracks have none: 7 + 42 + 5
// = 54 sets. The data track is expected to share the picture's track number.
Layout const DVLayout{54, "TPSSSSD", {0, 0x18010100, 0x16040300, 0x16040301, 0x16040302, 0x16040303, 0x18010100}};
Layout const HD2Layout{34, "TPSS", {0, 0x15010500, 0x16020300, 0x16020301}};
Layout const HD4Layout{48, "TPSSSS", {0, 0x15010500, 0x16040300, 0x16040301, 0x16040302, 0x16040303}};
// MPEG HD: one sound track per channel, numbered by the channel count and the
// channel.
Layout hdLayout(std::uint32_t channels)
{
    // The 20 is the seven common sets, twelve for the timecode and picture tracks, and one picture
    // descriptor. Each channel then adds six track sets and one sound descriptor. Two channels
    // give 34 and four give 48, the figures written out in HD2Layout and HD4Layout.
    Layout layout{20 + 7 * channels, "TP", {0, 0x15010500}};
    for (std::uint32_t k = 0; k < channels; ++k) {
        layout.kinds += 'S';
        // The shift binds tighter than the bitwise or, so the channel count lands in the second
        // octet and the channel in the last. Four channels and k = 1 give 0x16040301.
        layout.sourceTrackNumbers.push_back(0x16000300 | channels << 16 | k);
    }
    return layout;
}
Layout const ProxyLayout{48, "TPSSSS", {0, 0x15010700, 0x16040A00, 0x16040A01, 0x16040A02, 0x16040A03}};

KLVKey const& dataDefinitionOf(char kind)
{
    switch (kind) {
    case 'T':
        return DataDefinitionTimecode;
    case 'P':
        return DataDefinitionPicture;
    case 'S':
        return DataDefinitionSound;
    // Takes 'D', but also any mistyped letter, so a typing error in a layout shows up as a wrong
    // data definition and not as a failure here.
    default:
        return DataDefinitionData;
    }
}

struct BuildCase {
    std::string name;
    // The record that the model is built from is also the one checkPackages and checkDescriptors
    // read their expected values from, so nothing may alter it between the build and the checks.
    std::shared_ptr<PaldDefaultMetadata> record;
    Layout layout;
    // The frame rate rounded to a whole number: 24000/1001 gives 24 and 60000/1001 gives 60.
    std::uint16_t timecodeBase;
    // D-10 expects its own container label here, since picture and sound share one; the other
    // formats expect MultipleWrappings.
    std::string multipleContainer;
    std::vector<std::string> descriptors; // picture, then sound descriptors in order
};

// ---- Checks ---------------------------------------------------------------

// The tracks of both packages: IDs, numbers, rates, origins, data
// definitions, durations and the references of the source clips.
void checkPackages(ModelView const& model, BuildCase const& c)
{
    // The material and source packages have the same tracks and differ only in number, origin and
    // source reference, so one loop checks both and isMaterial selects the expected value.
    PaldDefaultMetadata const& record = *c.record;
    Layout const& layout = c.layout;
    UMID const& sourceUID = model.source->packageUID();
    EXPECT_EQ(model.material->packageUID(), record.materialPackageUID);
    EXPECT_EQ(sourceUID, record.sourcePackageUID);
    // The casts give both pointers one type, which the braced list of a range-based for needs to
    // deduce its element type. The raw pointers stay valid because the model view holds the owning
    // ones.
    for (GenericPackage const* package : {static_cast<GenericPackage const*>(model.material.get()),
                                          static_cast<GenericPackage const*>(model.source.get())}) {
        bool const isMaterial = package == model.material.get();
        SCOPED_TRACE(isMaterial ? "material package" : "source package");
        EXPECT_FALSE(package->hasName());
        // ASSERT stops this function on a wrong count, because the loop would otherwise read
        // tracks that do not exist. The caller carries on with its other checks.
        ASSERT_EQ(package->countTracks(), layout.kinds.size());
        for (std::size_t i = 0; i < layout.kinds.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i));
            auto const track = trackAt(*package, i);
            auto const sequence = sequenceOf(*track);
            auto const component = sequence->getComponent(0);
            KLVKey const& definition = dataDefinitionOf(layout.kinds[i]);
            EXPECT_EQ(track->trackID(), i + 1);
            EXPECT_EQ(track->trackNumber(), isMaterial ? 0u : layout.sourceTrackNumbers[i]);
            EXPECT_FALSE(track->hasTrackName());
            EXPECT_EQ(text(track->editRate()), text(record.editRate));
            EXPECT_EQ(track->origin(), isMaterial ? 0 : 17);
            EXPECT_EQ(sequence->dataDefinition(), definition);
            EXPECT_EQ(component->dataDefinition(), definition);
            EXPECT_EQ(OPT(*sequence, Duration, duration), "1500");
            EXPECT_EQ(OPT(*component, Duration, duration), "1500");
            // Track 0 is the timecode in every layout. Its component is no SourceClip, so the loop
            // must leave before the cast below, which would throw.
            if (i == 0) {
                auto const timecode = as<TimecodeComponent>(component, "TimecodeComponent");
                EXPECT_EQ(timecode->roundedTimecodeBase(), c.timecodeBase);
                EXPECT_EQ(timecode->startTimecode(), 90000);
                EXPECT_EQ(timecode->dropFrame(), record.dropFrame);
                continue;
            }
            auto const clip = as<SourceClip>(component, "SourceClip");
            EXPECT_EQ(clip->startPosition(), 0);
            // A material clip points at the source package and at the track with the same ID
            // there. The source package's clips end the chain: track 0 and the package ID that
            // UMID(UMID::Basic) gives.
            EXPECT_EQ(clip->sourcePackageID(), isMaterial ? sourceUID : UMID(UMID::Basic));
            EXPECT_EQ(clip->sourceTrackID(), isMaterial ? i + 1 : 0u);
        }
    }
}

void checkDescriptors(ModelView const& model, BuildCase const& c)
{
    MultipleDescriptor const& multiple = *model.multiple;
    // The MultipleDescriptor itself is linked to no track, so its linked track must be absent,
    // while its sample rate is the record's edit rate.
    EXPECT_EQ(fileSummary(multiple), "MultipleDescriptor linked=- rate=" + text(c.record->editRate) +
                                         " container=" + c.multipleContainer + " duration=- codec=-");
    // The count has to be right before the descriptors are fetched by index, so a mismatch ends
    // the function here.
    ASSERT_EQ(multiple.countSubDescriptors(), c.descriptors.size());
    EXPECT_EQ(pictureSummary(*as<PictureDescriptor>(model.subDescriptor(0), "picture descriptor")),
              c.descriptors[0]);
    for (std::size_t i = 1; i < c.descriptors.size(); ++i)
        EXPECT_EQ(soundSummary(*as<SoundDescriptor>(model.subDescriptor(i), "sound descriptor")), c.descriptors[i]);
}

// Writes the model through the model coder and the KLV coder, parses the
// bytes back into a model, and compares the two models set by set.
void checkRoundTrip(std::shared_ptr<Preface> const& preface, std::size_t expectedSets)
{
    auto const factory = makeToolkitFactory(false);
    // This first encoding is the reference. It flattens the tree into a list of sets, which gives
    // the number compared with the layout and the values compared with the parsed model at the
    // end.
    std::vector<MXFPrimedSet> const sets = encodeModel(*factory, preface);
    EXPECT_EQ(sets.size(), expectedSets);

    VerifiedKLVWriter out;
    MXFMetadataCoder klvCoder(out.monitor);
    MXFMetadataModelCoder coder(klvCoder, *factory);
    // The calls must come in this order, and the bytes are read only after endMetadata, when the
    // coder has been told that the metadata is complete.
    coder.startMetadata();
    coder.model({preface});
    coder.endMetadata();
    std::vector<unsigned char> const bytes = out.bytes();

    // Keeps the model it was handed last. The start and end events carry nothing the test needs,
    // but the handler interface requires them.
    struct LastModel : MXFMetadataModelHandler {
        MetadataModel objects;
        void startMetadata() override {}
        void endMetadata() override {}
        void model(MetadataModel const& model) override { objects = model; }
    } parsed;
    RecordingErrorHandler errors;
    MXFMetadataModelParser modelParser(parsed, *factory);
    // Both parser stages report to the same recorder, so the one comparison with an empty list
    // covers errors in the KLV sets as well as errors in linking them into a model.
    modelParser.setErrorHandler(&errors);
    MXFMetadataParser parser(modelParser);
    parser.setErrorHandler(errors);
    // Data runs from the reader through the set parser and the model parser into parsed. Each
    // stage is constructed with the one after it, which is why they are declared from the far end
    // backwards.
    GenericKLVReader reader(parser);
    // The iterator constructor copies the full length; zero octets in the data do not end the
    // string, as they would with a plain character pointer.
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    reader.parse(in);
    EXPECT_EQ(errors.events, std::vector<std::string>{});
    // The parser hands on the root alone: every other set is owned below it.
    ASSERT_EQ(parsed.objects.size(), 1u);
    // The parsed tree is encoded again so that two flat lists can be compared. The lists are
    // matched by position, which means a parsed model must also keep the order of its tracks and
    // descriptors.
    std::vector<MXFPrimedSet> reparsed = encodeModel(*factory, parsed.objects.front());
    ASSERT_EQ(reparsed.size(), sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // A decoded picture descriptor starts from the model's construction
        // defaults, so the alpha transparency the builder removed comes back
        // as 0; everything else must be as written.
        PropertyValues& properties = reparsed[i].properties;
        // The removal is narrow: only a single zero octet goes, and only if the first encoding had
        // no such property. Any other value that turns up, or a difference in a property that was
        // written, still fails the comparison.
        auto const alpha = properties.find(PictureDescriptorAlphaTransparency);
        if (alpha != properties.end() && alpha->second == std::vector<unsigned char>{0} &&
            sets[i].properties.count(PictureDescriptorAlphaTransparency) == 0)
            properties.erase(alpha);
        EXPECT_TRUE(reparsed[i] == sets[i]) << "set " << i << " " << toString(sets[i].key);
    }
}

void checkBuild(BuildCase const& c)
{
    // The trace adds the case name to failures reported inside the helpers, which otherwise show
    // only a line in a function shared by all formats.
    SCOPED_TRACE(c.name);
    std::shared_ptr<Preface> const preface = createPaldMetadataModel(c.record);
    ModelView const model(preface);
    checkPackages(model, c);
    checkDescriptors(model, c);
    checkRoundTrip(preface, c.layout.sets);
}

// ---- Tests ----------------------------------------------------------------

TEST(MetadataModelBuilder, D10)
{
    // Picks the last part of the labels from bit rate and edit rate together: 50000000 at 25/1 is
    // "01" and 30000000 at 30000/1001 is "06". With two sound layouts this makes twelve builds.
    struct Variant {
        std::uint32_t bitRate;
        MXFRational rate;
        char const* variant;
    } const variants[] = {
        {50000000, R25, "01"}, {50000000, R2997, "02"}, {40000000, R25, "03"},
        {40000000, R2997, "04"}, {30000000, R25, "05"}, {30000000, R2997, "06"},
    };
    struct Sound {
        std::uint32_t channels;
        // Channel count and sample size must reach the single sound descriptor, while the number
        // of tracks stays the same for four and eight channels. That is why both use D10Layout.
        std::uint32_t bits;
    } const sounds[] = {{4, 24}, {8, 16}};
    for (Variant const& v : variants) {
        std::string const container = std::string("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.") + v.variant + ".01";
        for (Sound const& s : sounds) {
            checkBuild({std::to_string(v.bitRate) + " " + text(v.rate) + " " + std::to_string(s.channels) + "ch",
                        makeRecord({D10, v.rate, v.bitRate, s.channels, s.bits}),
                        D10Layout,
                        static_cast<std::uint16_t>(v.rate == R25 ? 25 : 30),
                        container,
                        {d10Picture(v.rate, v.variant, Wide), d10Sound(v.rate, container, s.channels, s.bits)}});
        }
    }
}

TEST(MetadataModelBuilder, DV)
{
    // Four channels is the only count the builder takes for DV, so only the rate varies here; 2
    // and 8 channels appear in the refusal test.
    for (MXFRational const rate : {R25, R2997}) {
        std::vector<std::string> descriptors{dvPicture(rate)};
        for (unsigned k = 0; k < 4; ++k)
            descriptors.push_back(aes3Sound(rate, k, "2", "96000", "16"));
        checkBuild({text(rate), makeRecord({DV, rate, 25000000, 4, 16}), DVLayout,
                    static_cast<std::uint16_t>(rate == R25 ? 25 : 30), MultipleWrappings, descriptors});
    }
}

TEST(MetadataModelBuilder, MPEGHD)
{
    struct Rate {
        MXFRational rate;
        std::uint16_t base;
    } const rates[] = {{R2398, 24}, {R50, 50}, {R5994, 60}};
    // Three levels, two scans, five channel counts and three rates make ninety builds, each with
    // its own round trip. Three channels and eight exercise the numbering formula in hdLayout
    // beyond the layouts that are written out.
    for (unsigned char const profileAndLevel : {0x44, 0x46, 0x82})
        for (bool const progressive : {true, false})
            for (std::uint32_t const channels : {1u, 2u, 3u, 4u, 8u})
                for (Rate const& r : rates) {
                    std::vector<std::string> descriptors{
                        hdPicture(r.rate, profileAndLevel, progressive, false, 35000000)};
                    for (unsigned k = 0; k < channels; ++k)
                        descriptors.push_back(aes3Sound(r.rate, k, "3", "144000", "24"));
                    checkBuild({std::to_string(profileAndLevel) + (progressive ? " p " : " i ") +
                                    std::to_string(channels) + "ch " + text(r.rate),
                                makeRecord({HD, r.rate, 35000000, channels, 24, progressive, profileAndLevel}),
                                hdLayout(channels), r.base, MultipleWrappings, descriptors});
                }
}

TEST(MetadataModelBuilder, MPEGHDHalfHeight)
{
    // Level 0x82 is left out because the builder refuses it at half height. The 20-bit samples
    // also show the rounding to octets: block alignment 3 and 144000 bytes per second.
    for (unsigned char const profileAndLevel : {0x44, 0x46})
        for (bool const progressive : {true, false}) {
            checkBuild({std::to_string(profileAndLevel) + (progressive ? " p" : " i"),
                        makeRecord({HD, R25, 25000000, 2, 20, progressive, profileAndLevel, true}),
                        HD2Layout,
                        25,
                        MultipleWrappings,
                        {hdPicture(R25, profileAndLevel, progressive, true, 25000000),
                         aes3Sound(R25, 0, "3", "144000", "20"), aes3Sound(R25, 1, "3", "144000", "20")}});
        }
}

TEST(MetadataModelBuilder, Proxy)
{
    // The rate settles height and line map, and the decoder information differs in every row. The
    // last row is 30000/1001 written as 60000/2002: it must get the same timecode base, height and
    // lines, while the descriptor keeps the fraction as the record had it.
    struct Case {
        MXFRational rate;
        MXFRational aspect;
        std::uint16_t base;
        char const* height;
        char const* lines;
        char const* info;
    } const cases[] = {
        {R2398, Wide, 24, "240", "0,0", "000001040000012005145770285820F0A31F"},
        {R25, Narrow, 25, "288", "23,336", "00000104000001200508400668582120A31F"},
        {R2997, Wide, 30, "240", "23,286", "000001040000012005145D4C285820F0A31F"},
        {{60000, 2002}, Narrow, 30, "240", "23,286", "0000010400000120050C5D4C285820F0A31F"},
    };
    for (Case const& c : cases) {
        std::vector<std::string> descriptors{proxyPicture(c.rate, c.height, c.lines, c.aspect, c.info)};
        // Four descriptors for eight channels, as each covers a pair.
        for (unsigned k = 0; k < 4; ++k)
            descriptors.push_back(proxySound(c.rate, k));
        checkBuild({text(c.rate), proxyRecord(c.rate, c.aspect), ProxyLayout, c.base, MultipleWrappings,
                    descriptors});
    }
}

// The picture and sound values the record can change beyond the matrix above.
TEST(MetadataModelBuilder, DescriptorsFollowTheRecord)
{
    // A D-10 picture takes the record's aspect ratio over the label's 4:3.
    auto d10 = makeRecord({D10, R25, 50000000, 4, 24, false, 0, false, Narrow});
    ModelView const d10Model(createPaldMetadataModel(d10));
    EXPECT_EQ(pictureSummary(*as<PictureDescriptor>(d10Model.subDescriptor(0), "picture")),
              d10Picture(R25, "01", Narrow));

    // MPEG HD with every coding flag false and every count 0 still carries all
    // ten MPEG properties.
    auto hd = makeRecord({HD, R25, 0, 2, 16, true, 0x44});
    // These three lines undo the values makeRecord sets. The point is the difference between zero
    // and absent: a zero must be printed as 0 in the text, not as "-".
    hd->closedGOP = false;
    hd->maxGOP = 0;
    hd->bPictureCount = 0;
    ModelView const hdModel(createPaldMetadataModel(hd));
    std::string const picture = pictureSummary(*as<PictureDescriptor>(hdModel.subDescriptor(0), "picture"));
    // The search text begins and ends with a space, so it has to match the complete list of ten
    // values; 68 is 0x44 in decimal.
    EXPECT_NE(picture.find(" mpeg=false,false,1,false,false,false,0,0,0,68 "), std::string::npos) << picture;
    // The same record is changed and built again. Closed GOP stays false from above, so the flags
    // read true, true, then content type 1, then true, false, true. A builder that mixed up low
    // delay and closed GOP would be noticed.
    hd->singleSequence = hd->constantBFrames = hd->lowDelay = hd->identicalGOP = true;
    ModelView const flagged(createPaldMetadataModel(hd));
    std::string const flaggedPicture = pictureSummary(*as<PictureDescriptor>(flagged.subDescriptor(0), "picture"));
    EXPECT_NE(flaggedPicture.find(" mpeg=true,true,1,true,false,true,0,0,0,68 "), std::string::npos)
        << flaggedPicture;

    // Block alignment rounds the sample size up to whole octets.
    struct Bits {
        std::uint32_t bits;
        char const* align;
        char const* bytesPerSecond;
    } const sizes[] = {{16, "2", "96000"}, {20, "3", "144000"}, {24, "3", "144000"}, {8, "1", "48000"}};
    // Taking 20 bits as the example: two octets hold only 16, so a sample needs 3, and 3 times
    // 48000 is 144000. The descriptor must still state 20 as its sample size.
    for (Bits const& b : sizes) {
        auto record = makeRecord({HD, R25, 0, 2, b.bits, true, 0x44});
        ModelView const model(createPaldMetadataModel(record));
        EXPECT_EQ(soundSummary(*as<SoundDescriptor>(model.subDescriptor(1), "sound")),
                  aes3Sound(R25, 0, b.align, b.bytesPerSecond, std::to_string(b.bits).c_str()));
    }

    // Proxy sound never reads the record's sample size.
    auto proxy = proxyRecord();
    // The value 24 differs from the expected 8 bits, so a builder that copied it would fail. Index
    // 4 is the last of the four sound descriptors, which is proxySound with k = 3.
    proxy->quantizationBits = 24;
    ModelView const proxyModel(createPaldMetadataModel(proxy));
    EXPECT_EQ(soundSummary(*as<SoundDescriptor>(proxyModel.subDescriptor(4), "sound")), proxySound(R25, 3));
}

TEST(MetadataModelBuilder, TopLevelSets)
{
    struct Case {
        std::shared_ptr<PaldDefaultMetadata> record;
        KLVKey operationalPattern;
        // One entry per distinct label, picture first. The four AES3 descriptors of DV add their
        // label once, and D-10 has a single entry because its sound uses the picture's label.
        // MultipleWrappings, though set on the MultipleDescriptor, must not be listed.
        std::vector<std::string> essenceContainers;
    } const cases[] = {
        {makeRecord({D10, R2997, 40000000, 8, 16}),
         OP1aMultiTrack,
         {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.04.01"}},
        {makeRecord({DV, R25, 25000000, 4, 16}),
         OP1aMultiTrack,
         {"06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.02.01", AES3Container}},
        {makeRecord({HD, R5994, 0, 4, 24, true, 0x82}), OP1aMultiTrack, {HDContainer, AES3Container}},
        {proxyRecord(), ProxyOperationalPattern, {ProxyContainer, ALawContainer}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.record->essenceFormat));
        ModelView const model(createPaldMetadataModel(c.record));
        Preface const& preface = *model.preface;
        EXPECT_EQ(preface.version(), 258);
        EXPECT_FALSE(preface.hasObjectModelVersion());
        EXPECT_FALSE(preface.hasPrimaryPackage());
        EXPECT_EQ(preface.operationalPattern(), c.operationalPattern);
        std::vector<std::string> containers;
        // Converted to text so that a failure prints readable labels; comparing vectors also
        // checks the order and the absence of duplicates.
        for (KLVKey const& label : preface.essenceContainers())
            containers.push_back(toString(label));
        EXPECT_EQ(containers, c.essenceContainers);
        EXPECT_TRUE(preface.dmSchemes().empty());

        Identification const& identification = *model.identification;
        EXPECT_EQ(identification.companyName(), L"Company");
        EXPECT_EQ(identification.productName(), L"Camera");
        EXPECT_EQ(identification.versionString(), L"1.2");
        EXPECT_EQ(identification.productUID(), c.record->productIdentification.productUID);
        EXPECT_EQ(identification.toolkitVersion(), (ProductVersion{1, 3, 0, 0, 5}));
        EXPECT_EQ(identification.platform(), L"VORN Pald Kit (Linux)");

        EssenceContainerData const& data = *model.essenceContainerData;
        // The essence container belongs to the source package, which describes the stored essence,
        // and not to the material package.
        EXPECT_EQ(data.linkedPackageUID(), model.source->packageUID());
        EXPECT_EQ(OPT(data, IndexSID, indexSID), "1");
        EXPECT_EQ(data.bodySID(), 2u);
    }
}

std::string versionText(Identification const& identification, bool toolkit)
{
    // Tells an absent version from one that is all zeros: "-" against "0.0.0.0.0". Testing for
    // presence first also means the getter is not called on a missing property.
    if (toolkit ? !identification.hasToolkitVersion() : !identification.hasProductVersion())
        return "-";
    ProductVersion const& v = toolkit ? identification.toolkitVersion() : identification.productVersion();
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.tertiary) + "." +
           std::to_string(v.patchLevel) + "." + std::to_string(v.releaseType);
}

TEST(MetadataModelBuilder, IdentificationNamesProductAndToolkit)
{
    // A product version with all five numbers zero counts as not given and must be absent, while a
    // 1 in the last number alone is enough to have it written. The toolkit identity decides
    // toolkit version and platform together and leaves the product version alone.
    struct Case {
        ProductVersion product;
        bool zentSDK;
        char const* productVersion;
        char const* toolkitVersion;
        wchar_t const* platform;
    } const cases[] = {
        {{0, 0, 0, 0, 0}, false, "-", "1.3.0.0.5", L"VORN Pald Kit (Linux)"},
        {{0, 0, 0, 0, 1}, false, "0.0.0.0.1", "1.3.0.0.5", L"VORN Pald Kit (Linux)"},
        {{1, 2, 3, 4, 5}, true, "1.2.3.4.5", "1.0.0.0.5", L"ZentSDK (Linux)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.productVersion);
        auto record = makeRecord({DV, R25, 25000000, 4, 16});
        record->productIdentification.productVersion = c.product;
        // The overload with one argument must fall back to the identity named in the first two
        // rows; the third row passes another identity explicitly.
        std::shared_ptr<Preface> const preface = c.zentSDK
                                                     ? createPaldMetadataModel(record, ZentSDKToolkit::identity())
                                                     : createPaldMetadataModel(record);
        ModelView const model(preface);
        EXPECT_EQ(versionText(*model.identification, false), c.productVersion);
        EXPECT_EQ(versionText(*model.identification, true), c.toolkitVersion);
        EXPECT_EQ(model.identification->platform(), c.platform);
    }
}

// A clock that moves one second each time it is read.
class TickingClock : public Foundation::ClockSource {
public:
    Foundation::TimePoint now() override
    {
        // Stepping before returning means that no two readings are equal. With a normal clock two
        // readings within a build could fall on the same timestamp and hide the second one.
        instant_ += std::chrono::seconds(1);
        return instant_;
    }

private:
    // Begins 14600 days after the epoch, in whole hours. With steps of whole seconds the fraction
    // of the timestamp must be 0, which the test checks through msBy4.
    Foundation::TimePoint instant_ = Foundation::TimePoint() + std::chrono::hours(24 * 365 * 40);
};

TEST(MetadataModelBuilder, EveryDateIsOneReadingOfTheClock)
{
    // Replaces the clock for as long as this object lives, so it has to exist before the models
    // are built.
    Foundation::ScopedClockSource clock(std::make_shared<TickingClock>());
    for (auto const& record : {makeRecord({D10, R25, 50000000, 4, 24}), proxyRecord()}) {
        ModelView const model(createPaldMetadataModel(record));
        // The stamp is taken from the model under test, not computed: the second build starts from
        // a later reading, and only equality within one model is required.
        MXFTimestamp const stamp = model.preface->lastModifiedDate();
        EXPECT_EQ(stamp.msBy4, 0);
        EXPECT_EQ(model.identification->modificationDate(), stamp);
        for (GenericPackage const* package : {static_cast<GenericPackage const*>(model.material.get()),
                                              static_cast<GenericPackage const*>(model.source.get())}) {
            EXPECT_EQ(package->packageCreationDate(), stamp);
            EXPECT_EQ(package->packageModifiedDate(), stamp);
        }
    }
}

// Durations of every sequence and component of both packages, one text.
std::string durations(ModelView const& model)
{
    // The set removes repeats, so a consistent model yields one value such as "1500". If one
    // sequence lacked its duration the result would be "-,1500", which matches no expected text.
    std::set<std::string> seen;
    for (GenericPackage const* package : {static_cast<GenericPackage const*>(model.material.get()),
                                          static_cast<GenericPackage const*>(model.source.get())})
        for (std::size_t i = 0; i < package->countTracks(); ++i) {
            auto const sequence = sequenceOf(*trackAt(*package, i));
            seen.insert(OPT(*sequence, Duration, duration));
            seen.insert(OPT(*sequence->getComponent(0), Duration, duration));
        }
    std::string joined;
    for (std::string const& value : seen)
        joined += (joined.empty() ? "" : ",") + value;
    return joined;
}

TEST(MetadataModelBuilder, UnknownDurationIsLeftAbsent)
{
    // Any negative duration means unknown and is left out of every sequence and component. Zero is
    // a real duration and has to be written, so the limit lies between -1 and 0.
    struct Case {
        std::int64_t duration;
        char const* written;
    } const cases[] = {{-1, "-"}, {-5, "-"}, {0, "0"}, {1500, "1500"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.duration);
        auto record = makeRecord({DV, R2997, 25000000, 4, 16});
        record->duration = c.duration;
        std::shared_ptr<Preface> const preface = createPaldMetadataModel(record);
        EXPECT_EQ(durations(ModelView(preface)), c.written);
        // The property is also missing from the encoded sets in the negative cases, so this
        // confirms that they parse back without an error and without a duration appearing.
        checkRoundTrip(preface, DVLayout.sets);
    }
}

TEST(MetadataModelBuilder, RefusesRecordsItCannotDescribe)
{
    using Edit = std::function<void(PaldDefaultMetadata&)>;
    struct Case {
        char const* name;
        // Fields left off the end take the Clip defaults. Apart from the fault named, a row should
        // be a record that builds, since only one failure text is compared.
        Clip clip;
        // Needed for values a Clip alone should not set up, here the format. Rows without an edit
        // pass nullptr, which makes an empty std::function that tests as false.
        Edit edit;
        // The exact text shows which check refused the record, not merely that one did. Rows sit
        // on the edges: 9 channels is one too many, 258 would pass as 2 if cut to eight bits, and
        // -25/-1 equals 25 in value but is still refused.
        char const* failure;
    } const cases[] = {
        {"format not set", {D10, R25, 50000000, 4}, [](auto& r) { r.essenceFormat = PaldEssenceFormat::NotSet; },
         "supported essence format"},
        {"format 4", {D10, R25, 50000000, 4}, [](auto& r) { r.essenceFormat = static_cast<Format>(4); },
         "supported essence format"},
        {"D-10 at 45 Mb/s", {D10, R25, 45000000, 4}, nullptr, "valid bit rate"},
        {"DV at 50 Mb/s", {DV, R25, 50000000, 4}, nullptr, "valid bit rate"},
        {"0/0", {D10, {0, 0}, 50000000, 4}, nullptr, "valid edit rate"},
        {"25/0", {HD, {25, 0}, 0, 2, 16, true, 0x44}, nullptr, "valid edit rate"},
        {"-25/-1", {HD, {-25, -1}, 0, 2, 16, true, 0x44}, nullptr, "valid edit rate"},
        {"MPEG HD at 24/1", {HD, {24, 1}, 0, 2, 16, true, 0x44}, nullptr, "valid edit rate"},
        {"proxy at 50/1", {Proxy, R50, 0, 8, 16, true}, nullptr, "valid edit rate"},
        {"proxy with 4 channels", {Proxy, R25, 0, 4, 16, true}, nullptr, "valid channelCount"},
        {"D-10 with 2 channels", {D10, R25, 50000000, 2}, nullptr, "valid audioChannels count"},
        {"D-10 with no sound", {D10, R25, 50000000, 0}, nullptr, "valid audioChannels count"},
        {"DV with 2 channels", {DV, R25, 25000000, 2}, nullptr, "valid audioChannels count"},
        {"DV with 8 channels", {DV, R25, 25000000, 8}, nullptr, "valid audioChannels count"},
        {"MPEG HD with no sound", {HD, R25, 0, 0, 16, true, 0x44}, nullptr, "valid audioChannels count"},
        {"MPEG HD with 9 channels", {HD, R25, 0, 9, 16, true, 0x44}, nullptr, "valid audioChannels count"},
        {"MPEG HD with 258 channels", {HD, R25, 0, 258, 16, true, 0x44}, nullptr, "valid audioChannels count"},
        {"interlaced proxy", {Proxy, R25, 0, 8, 16, false}, nullptr, "valid frame layout"},
        {"proxy at 23.98 and 4:3", {Proxy, R2398, 0, 8, 16, true, 0, false, Narrow}, nullptr,
         "valid combination of editRate and aspectRatio"},
        {"proxy without aspect ratio", {Proxy, R25, 0, 8, 16, true, 0, false, {0, 0}}, nullptr,
         "valid combination of editRate and aspectRatio"},
        {"MPEG HD MP@ML", {HD, R25, 0, 2, 16, true, 0x48}, nullptr, "recognized profileAndLevel"},
        {"MPEG HD without profile", {HD, R25, 0, 2, 16, true, 0}, nullptr, "recognized profileAndLevel"},
        {"MPEG HD 422P@HL at half height", {HD, R25, 0, 2, 16, true, 0x82, true}, nullptr,
         "recognized profileAndLevel"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = makeRecord(c.clip);
        if (c.edit)
            c.edit(*record);
        // Only assertion_failure is caught. Another exception leaves the test body and fails the
        // test, and a build that succeeds is recorded without stopping the rows after it.
        try {
            createPaldMetadataModel(record);
            ADD_FAILURE() << "built a model";
        } catch (util::assertion_failure const& failure) {
            EXPECT_EQ(failure.what(), std::string("assertion failure: ") + c.failure);
        }
    }
    // The null record needs its own block because makeRecord always returns an object. Its message
    // shows that the pointer is checked before any field is read.
    try {
        createPaldMetadataModel(nullptr);
        ADD_FAILURE() << "built a model";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: metadata is present");
    }
}

// All instance UIDs of a model, from its encoded sets.
std::set<std::vector<unsigned char>> instanceUIDs(std::shared_ptr<Preface> const& preface)
{
    auto const factory = makeToolkitFactory(false);
    // Repeated UIDs collapse in the set, so its size falls below the number of encoded sets if two
    // share one. The call to at() throws when a set has no instance UID.
    std::set<std::vector<unsigned char>> uids;
    for (MXFPrimedSet const& set : encodeModel(*factory, preface))
        uids.insert(set.properties.at(MetadataRootInstanceUID));
    return uids;
}

TEST(MetadataModelBuilder, EachBuildIsANewTreeOfItsOwn)
{
    // Four channels of MPEG HD, so 48 sets are expected, as in HD4Layout.
    auto const record = makeRecord({HD, R2997, 0, 4, 24, false, 0x46});
    std::shared_ptr<Preface> const first = createPaldMetadataModel(record);
    std::shared_ptr<Preface> const second = createPaldMetadataModel(record);
    std::set<std::vector<unsigned char>> const firstUIDs = instanceUIDs(first);
    std::set<std::vector<unsigned char>> const secondUIDs = instanceUIDs(second);
    // One set per UID: no set is reached twice within a model.
    EXPECT_EQ(firstUIDs.size(), HD4Layout.sets);
    std::vector<std::vector<unsigned char>> shared;
    // The algorithm needs sorted ranges, which std::set provides. Any UID found in both builds
    // would mean that the two trees share a set or that an identifier was issued twice.
    std::set_intersection(firstUIDs.begin(), firstUIDs.end(), secondUIDs.begin(), secondUIDs.end(),
                          std::back_inserter(shared));
    EXPECT_TRUE(shared.empty());
    ModelView const one(first);
    ModelView const other(second);
    // The generation UID is new in each build, while the package UIDs are taken from the record
    // and therefore agree between two builds of the same record.
    EXPECT_NE(one.identification->thisGenerationUID(), other.identification->thisGenerationUID());
    EXPECT_EQ(one.material->packageUID(), other.material->packageUID());

    // The tree is the caller's to change; the other build does not see it.
    auto const descriptor = std::const_pointer_cast<MultipleDescriptor>(one.multiple);
    descriptor->appendSubDescriptor(SoundDescriptor::create());
    std::const_pointer_cast<SourcePackage>(one.source)->setName(L"changed");
    // Five is the count the build gave: one picture and four sound descriptors. The other tree
    // must still have it after the first has grown to six.
    EXPECT_EQ(other.multiple->countSubDescriptors(), 5u);
    EXPECT_FALSE(other.source->hasName());
    // The Preface is the root of the tree, so unlike the sets below it, no other set owns it.
    EXPECT_FALSE(first->isOwned());
}

TEST(MetadataModelBuilder, FixedIdentifierAndClockSourcesGiveTheSameModel)
{
    // Made once, before the identifier source is replaced, so both builds see the same package
    // UIDs from the one record.
    auto const record = proxyRecord(R2997, Wide);
    Foundation::ScopedClockSource clock(
        std::make_shared<Foundation::FixedClockSource>(Foundation::TimePoint() + std::chrono::hours(400000)));
    auto const build = [&] {
        // A new source with the same arguments is installed on every call, so each build starts at
        // the same identifier. One source kept across both calls would go on counting and make the
        // second model differ. Encoding also happens before the source goes out of scope.
        Foundation::ScopedUuidSource uuids(std::make_shared<Foundation::SequentialUuidSource>(1, 0x5A));
        auto const factory = makeToolkitFactory(false);
        return encodeModel(*factory, createPaldMetadataModel(record));
    };
    // Compares the full encodings, so besides the values the order in which the builder draws its
    // identifiers has to be the same each time.
    EXPECT_TRUE(build() == build());
}

} // namespace
