// Header metadata of synthesized clips coded through the fixed primers, end
// to end: models as the clip reader builds them, their bytes against the
// toolkit's own coding, the toolkit's parser and validators on the result, the
// ancillary data track, the properties the primers refuse, and mediainfo's
// reading of a header-only file.
#include "HeaderMetadataParsing.h"

#include "FrontEnd/PaldCrossValidator.h"
#include "FrontEnd/PaldMasterMetadataFromModel.h"
#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "FrontEnd/PaldMetadataParser.h"
#include "FrontEnd/PaldMetadataValidator.h"
#include "KLV/KLVReader.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/AncillaryDescriptors.h"
#include "Model/MetadataModelCoder.h"
#include "Model/MultipleDescriptor.h"
#include "Model/PictureDescriptors.h"
#include "Stream/MXFWriter.h"
#include "TestSupport/Contract.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"
#include "TestSupport/MetadataBytes.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentMetadataCoder.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentPrimers.h"
#include "ZentSDK/SDKCommon/ZentIdentity.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;

namespace {

// One row of the clip table that drives the tests. The rows are aggregate-initialized, so a row
// that leaves out profileAndLevel gets 0, and the read-back test expects that 0 for D-10 and DV.
struct Clip {
    char const* name;
    PaldEssenceFormat::Enum format;
    MXFRational rate;
    std::uint32_t bitRate;
    std::uint32_t channels;
    std::uint32_t bits;
    // MPEG HD only.
    std::uint8_t profileAndLevel = 0;
};

// The tests also pick rows by position: 0 and 1 are D-10, 2 is DV and 4 is MPEG HD. Add new rows
// at the end, or the cases that index the table will run with another format's primer.
Clip const Clips[] = {
    {"D-10 50 Mb/s 25/1", PaldEssenceFormat::D10, {25, 1}, 50000000, 4, 24},
    {"D-10 30 Mb/s 30000/1001", PaldEssenceFormat::D10, {30000, 1001}, 30000000, 8, 16},
    {"DV 25/1", PaldEssenceFormat::DV, {25, 1}, 25000000, 4, 16},
    {"DV 30000/1001", PaldEssenceFormat::DV, {30000, 1001}, 25000000, 4, 16},
    {"MPEG HD 25/1", PaldEssenceFormat::MPEGHD, {25, 1}, 50000000, 4, 24, 0x82},
    {"MPEG HD 30000/1001", PaldEssenceFormat::MPEGHD, {30000, 1001}, 35000000, 2, 16, 0x46},
};

// What a metadata source of the clip reader holds for the clip.
std::shared_ptr<PaldDefaultMetadata> recordOf(Clip const& clip)
{
    // The fields set here are the ones the read-back test later compares with the summary. Package
    // UIDs are not set, so a record keeps whatever its own construction gives it, and the test
    // compares against the record instead of constants.
    auto record = std::make_shared<PaldDefaultMetadata>();
    record->productIdentification.companyName = ZENTCORE::Identity::MetadataCompanyName;
    record->productIdentification.productName = ZENTCORE::Identity::MetadataProductName;
    record->productIdentification.versionString = ZENTCORE::Identity::MetadataVersionString;
    record->essenceFormat = clip.format;
    record->editRate = clip.rate;
    record->bitRate = clip.bitRate;
    record->aspectRatio = {16, 9};
    record->closedGOP = true;
    record->maxGOP = 15;
    record->bPictureCount = 2;
    record->profileAndLevel = clip.profileAndLevel;
    record->channelCount = clip.channels;
    record->quantizationBits = clip.bits;
    // Drop-frame counting follows the rate: 25/1 gives false, 30000/1001 gives true.
    record->dropFrame = clip.rate.denominator == 1001;
    // 90000 frames, one hour at 25 frames per second. The 30000/1001 clips use the same count,
    // where it is no longer a full hour; the tests need it only to come back unchanged.
    record->startTimecode = 3600 * 25;
    // A non-zero origin lets a lost or defaulted value show up after the round trip. addDataItem
    // passes it to the source package's data track, while the material package's track gets 0.
    record->origin = 2;
    record->duration = 300;
    return record;
}

// The model's getters hand out pointers to const. The result shares ownership with the argument
// and points to the same object, so a change made through it changes the model itself, not a copy.
template <class T>
std::shared_ptr<T> mutableOf(std::shared_ptr<T const> const& object)
{
    return std::const_pointer_cast<T>(object);
}

// Typed handles into one model, so that tests can change or check its parts without walking the
// tree. Nothing is copied: setting a property through a handle changes what the Preface will be
// coded with.
struct ModelParts {
    std::shared_ptr<Preface> preface;
    std::shared_ptr<Identification> identification;
    std::shared_ptr<MaterialPackage> material;
    std::shared_ptr<SourcePackage> source;
    std::shared_ptr<MultipleDescriptor> multiple;
    std::shared_ptr<PictureDescriptor> picture;

    // Needs a non-null Preface with at least one identification, a material package at position 0,
    // a source package at position 1, and a multiple descriptor in the source package whose first
    // sub-descriptor is the picture. Callers with a parsed Preface assert that it is not null
    // first, since it is dereferenced here.
    explicit ModelParts(std::shared_ptr<Preface> const& root) : preface(root)
    {
        identification = mutableOf(preface->getIdentification(0));
        auto const storage = preface->contentStorage();
        material = std::dynamic_pointer_cast<MaterialPackage>(mutableOf(storage->getPackage(0)));
        source = std::dynamic_pointer_cast<SourcePackage>(mutableOf(storage->getPackage(1)));
        // The steps build on one another: the source package must be found before its descriptor,
        // and the descriptor before the picture in it. A cast to the wrong type gives null.
        multiple = std::dynamic_pointer_cast<MultipleDescriptor>(mutableOf(source->descriptor()));
        picture = std::dynamic_pointer_cast<PictureDescriptor>(mutableOf(multiple->getSubDescriptor(0)));
    }

    // Returns null when the sub-descriptor at the index is of another type. Index 0 is the
    // picture; the tests take AES3 sound descriptors from indexes 1 and 2, and the ANC descriptor
    // from the last one.
    template <class T>
    std::shared_ptr<T> subDescriptor(std::size_t index) const
    {
        return std::dynamic_pointer_cast<T>(mutableOf(multiple->getSubDescriptor(index)));
    }
};

// The model the clip reader codes: the toolkit's model of the record, naming
// the library as its toolkit, with the changes the clip reader makes before
// coding (a field dominance where there is none; no product version, toolkit
// version, platform, active format descriptor or alpha transparency).
std::shared_ptr<Preface> clipModel(std::shared_ptr<PaldDefaultMetadata const> const& record)
{
    ModelParts const parts(createPaldMetadataModel(record, ZentSDKToolkit::identity()));
    // Sets a value only where the toolkit's model has none, so a field dominance that the toolkit
    // chose for the format is kept.
    if (!parts.picture->hasFieldDominance())
        parts.picture->setFieldDominance(1);
    // These properties must go before coding under a fixed primer, which refuses a property it
    // does not hold; the refusal test shows this for D-10 by putting the toolkit version back.
    parts.identification->resetProductVersion();
    parts.identification->resetToolkitVersion();
    parts.identification->resetPlatform();
    parts.picture->resetActiveFormatDescriptor();
    parts.picture->resetAlphaTransparency();
    return parts.preface;
}

// The ancillary data of a clip read in data-item mode: one data track in each
// package and an ANC data descriptor, and the ANC container in the Preface.
void addDataItem(std::shared_ptr<Preface> const& preface, PaldMasterMetadata const& record)
{
    // Changes the given model in place, so it has to run before the model is coded. A second call
    // would append another pair of tracks and another descriptor.
    ModelParts const parts(preface);
    // Appends one track holding a sequence with a single clip, and returns that clip so the caller
    // can point it at its source afterwards.
    auto const track = [&](GenericPackage& package, std::uint32_t trackNumber, std::int64_t origin) {
        auto timeline = TimelineTrack::create();
        auto sequence = Sequence::create();
        auto clip = SourceClip::create();
        // The ID is the track count before appending plus one, so IDs run on from 1. An MPEG HD
        // clip with 4 channels has 6 tracks already, and its data track gets ID 7.
        timeline->setTrackID(static_cast<std::uint32_t>(package.countTracks() + 1));
        timeline->setTrackNumber(trackNumber);
        timeline->setEditRate(record.getEditRate());
        timeline->setOrigin(origin);
        // Sequence and clip must agree in data definition and duration, so both are set in one
        // loop. The casts give the braced list a single element type, without which it would not
        // compile.
        for (Component* component : {static_cast<Component*>(sequence.get()), static_cast<Component*>(clip.get())}) {
            component->setDataDefinition(DataEssenceTrackLabel);
            component->setDuration(record.getDuration());
        }
        clip->setStartPosition(0);
        // These references stay as they are for the source package's clip. For the material
        // package's clip they are replaced after the call.
        clip->setSourcePackageID(UMID(UMID::Basic));
        clip->setSourceTrackID(0);
        sequence->appendComponent(clip);
        timeline->setSegment(sequence);
        package.appendTrack(timeline);
        return clip;
    };
    auto const materialClip = track(*parts.material, 0, 0);
    materialClip->setSourcePackageID(parts.source->packageUID());
    // The source package does not have its data track yet, so count plus one is the ID the next
    // call will assign, 7 with 4 channels. Moved below that call, this line would give 8 and point
    // to no track.
    materialClip->setSourceTrackID(static_cast<std::uint32_t>(parts.source->countTracks() + 1));
    track(*parts.source, elementTrackNumber(ANCDataElementKey), record.getOrigin());

    // The data track was appended last, so it sits at count minus one. The descriptor takes its
    // track ID and rate from there, which keeps the two in agreement.
    auto const dataTrack = std::dynamic_pointer_cast<TimelineTrack const>(
        parts.source->getTrack(parts.source->countTracks() - 1));
    auto descriptor = ANCDataDescriptor::create();
    descriptor->setLinkedTrackID(dataTrack->trackID());
    descriptor->setSampleRate(dataTrack->editRate());
    descriptor->setEssenceContainer(ANCDataContainerLabel);
    parts.multiple->appendSubDescriptor(descriptor);

    // Works on a copy of the list and sets it back, so the containers already declared stay in
    // front and the ANC label comes last. The read-back test compares the list in this order.
    std::vector<KLVKey> containers = preface->essenceContainers();
    containers.push_back(ANCDataContainerLabel);
    preface->setEssenceContainers(containers);
}

// Makes the three coder calls in the order they need: start, the model's sets, end. The handler
// decides where the items go, either a test writer or the metadata handler of an MXFWriter inside
// an open partition.
void codeModel(std::shared_ptr<Preface> const& model, PaldEssenceFormat::Enum format, KLVHandler& handler)
{
    ZentMetadataCoder coder(handler, format);
    coder.startMetadata();
    coder.model({model});
    coder.endMetadata();
}

// Uses a fresh writer for each call, so the bytes start with the primer pack and hold this one
// model's metadata. A property missing from the primer shows up here as a contract failure, which
// the refusal test catches.
Bytes codeWithFixedPrimer(std::shared_ptr<Preface> const& model, PaldEssenceFormat::Enum format)
{
    VerifiedKLVWriter out;
    codeModel(model, format, out.monitor);
    return out.bytes();
}

// The model coded by the clip reader's factory under the primer the toolkit
// computes, which names every property the model holds.
Bytes computedPrimerBytes(std::shared_ptr<Preface> const& model)
{
    VerifiedKLVWriter out;
    // The model coder works on top of the primer coder and the factory, so both have to be
    // declared before it and outlive it.
    MXFMetadataCoder primerCoder(out.monitor);
    ZentMetadataFactory factory;
    MXFMetadataModelCoder coder(primerCoder, factory);
    coder.startMetadata();
    coder.model({model});
    coder.endMetadata();
    return out.bytes();
}

// The top-level KLV items of coded header metadata, each whole.
std::vector<Bytes> itemsOf(Bytes const& bytes)
{
    std::vector<Bytes> items;
    std::size_t at = 0;
    // 17 bytes are the shortest possible item: a 16-byte key and one length octet. Fewer bytes
    // than that at the end are dropped without an item.
    while (at + 17 <= bytes.size()) {
        unsigned char const first = bytes[at + 16];
        // A first length octet below 0x80 is the length itself; otherwise its low seven bits count
        // the octets that follow. For 83 00 01 2C that is three octets, and the length is 300.
        std::size_t const lengthOctets = first < 0x80 ? 0 : first & 0x7F;
        std::size_t length = first < 0x80 ? first : 0;
        for (std::size_t i = 0; i < lengthOctets && at + 17 + i < bytes.size(); ++i)
            length = length << 8 | bytes[at + 17 + i];
        // An item that claims more bytes than there are is cut at the end of the data. The end is
        // at least 17 bytes past the start, so the loop moves on even for a zero length.
        std::size_t const end = std::min(bytes.size(), at + 17 + lengthOctets + length);
        items.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return items;
}

using Parsed = ParsedHeaderMetadata;

Parsed parse(Bytes const& bytes)
{
    return parseHeaderMetadata(bytes);
}

// The finding texts without their identifiers.
std::vector<std::string> textsOf(std::vector<std::string> const& findings)
{
    // A finding has the form "warning(identifier, text)" and becomes "warning: text". The first
    // comma and space end the identifier, so later commas stay in the text; the length is size
    // minus comma minus 3 to leave out the closing bracket.
    std::vector<std::string> texts;
    for (std::string const& finding : findings) {
        std::size_t const comma = finding.find(", ");
        texts.push_back(finding.substr(0, finding.find('(')) + ": " +
                        finding.substr(comma + 2, finding.size() - comma - 3));
    }
    return texts;
}

} // namespace

// Checks the coding on two levels: byte for byte against the toolkit's own coding, then by
// meaning, through parsing and a summary built from the parsed model that must match the record it
// started from.
TEST(HeaderMetadataCoding, CodesTheToolkitsSetsUnderTheFixedPrimerAndReadsBackClean)
{
    for (Clip const& clip : Clips) {
        SCOPED_TRACE(clip.name);
        std::shared_ptr<PaldDefaultMetadata> const record = recordOf(clip);
        std::shared_ptr<Preface> const model = clipModel(record);
        Bytes const fixed = codeWithFixedPrimer(model, clip.format);

        // Only the primer pack differs from the toolkit's own coding.
        std::vector<Bytes> const items = itemsOf(fixed);
        std::vector<Bytes> const toolkits = itemsOf(toolkitMetadataBytes(model));
        // With the primer pack alone, the loop over the sets below would compare nothing and still
        // pass.
        ASSERT_GT(items.size(), 1u);
        ASSERT_EQ(items.size(), toolkits.size());
        EXPECT_EQ(KLVKey(items.front().data()), PrimerPackKey);
        // 28 bytes are the 16-byte key, a 4-byte length and the 8-byte batch header; each entry
        // adds a 2-byte tag and a 16-byte label. A primer of 100 entries would give 1828 bytes.
        EXPECT_EQ(items.front().size(), 28 + 18 * getPrimerForEssenceFormat(clip.format).size());
        // Equal primer packs would mean that the fixed primer was not used, and the comparison of
        // the sets would then prove little.
        EXPECT_NE(items.front(), toolkits.front());
        // Starts at 1 to skip the primer pack. Equal bytes also show that both primers give the
        // same local tags to the properties in these sets. The hex text makes a mismatch readable.
        for (std::size_t i = 1; i < items.size(); ++i)
            EXPECT_EQ(hexText(items[i]), hexText(toolkits[i])) << "set " << i;

        Parsed const parsed = parse(fixed);
        EXPECT_EQ(parsed.findings, std::vector<std::string>{});
        ASSERT_NE(parsed.preface, nullptr);
        ModelParts const back(parsed.preface);
        // Compared with literal texts instead of the constants recordOf uses, so a changed
        // constant fails here. The product name keeps its trailing space.
        EXPECT_TRUE(back.identification->companyName() == L"VORN");
        EXPECT_TRUE(back.identification->productName() == L"Opt ");
        EXPECT_TRUE(back.identification->versionString() == L"1.00");
        EXPECT_FALSE(back.identification->hasProductVersion());
        EXPECT_FALSE(back.identification->hasToolkitVersion());
        EXPECT_FALSE(back.identification->hasPlatform());
        EXPECT_TRUE(back.picture->hasFieldDominance());

        // The summary is worked out again from the parsed sets, so it also catches values that are
        // spread over tracks and descriptors and would not agree after coding.
        auto const summary = std::dynamic_pointer_cast<PaldDefaultMetadata>(createPaldMasterMetadata(parsed.preface));
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->essenceFormat, clip.format);
        EXPECT_EQ(summary->editRate.numerator, clip.rate.numerator);
        EXPECT_EQ(summary->editRate.denominator, clip.rate.denominator);
        EXPECT_EQ(summary->bitRate, clip.bitRate);
        EXPECT_EQ(summary->channelCount, clip.channels);
        EXPECT_EQ(summary->quantizationBits, clip.bits);
        EXPECT_EQ(summary->profileAndLevel, clip.profileAndLevel);
        EXPECT_EQ(summary->aspectRatio.numerator, 16);
        EXPECT_EQ(summary->dropFrame, record->dropFrame);
        EXPECT_EQ(summary->startTimecode, record->startTimecode);
        EXPECT_EQ(summary->origin, record->origin);
        EXPECT_EQ(summary->duration, record->duration);
        EXPECT_EQ(summary->materialPackageUID, record->materialPackageUID);
        EXPECT_EQ(summary->sourcePackageUID, record->sourcePackageUID);
        EXPECT_TRUE(summary->productIdentification.companyName == L"VORN");
        // Expects an empty version because clipModel removed the product version before coding.
        EXPECT_EQ(summary->productIdentification.productVersion, ProductVersion{});
    }
}

TEST(HeaderMetadataCoding, AncillaryDataTrackAndDescriptorReadBack)
{
    for (Clip const& clip : Clips) {
        // The expectations below, the HD container list among them, hold for MPEG HD, so the other
        // formats are passed over.
        if (clip.format != PaldEssenceFormat::MPEGHD)
            continue;
        SCOPED_TRACE(clip.name);
        std::shared_ptr<PaldDefaultMetadata> const record = recordOf(clip);
        std::shared_ptr<Preface> const model = clipModel(record);
        addDataItem(model, *record);
        Parsed const parsed = parse(codeWithFixedPrimer(model, clip.format));

        // The house profile counts the tracks and sub-descriptors of a clip
        // without ancillary data; nothing else is found.
        EXPECT_EQ(textsOf(parsed.findings),
                  (std::vector<std::string>{"warning: unexpected GenericPackage.tracks count",
                                            "warning: unexpected GenericPackage.tracks count",
                                            "warning: unexpected MultipleDescriptor.subDescriptors count"}));
        ASSERT_NE(parsed.preface, nullptr);
        ModelParts const back(parsed.preface);
        // The argument 512 stands for a clip with ancillary data and gives the list with the ANC
        // label; the header-only test passes 0 for clips without it.
        EXPECT_EQ(parsed.preface->essenceContainers(), hdEssenceContainers(512));

        // Two tracks besides the sound, one per channel, and the data track: 7 for 4 channels, 5
        // for 2 channels. As IDs run from 1, the same number is also the ID of the last track,
        // which the checks below rely on.
        std::size_t const tracks = 2 + clip.channels + 1;
        ASSERT_EQ(back.material->countTracks(), tracks);
        ASSERT_EQ(back.source->countTracks(), tracks);
        auto const materialTrack = std::dynamic_pointer_cast<TimelineTrack const>(back.material->getTrack(tracks - 1));
        auto const sourceTrack = std::dynamic_pointer_cast<TimelineTrack const>(back.source->getTrack(tracks - 1));
        ASSERT_TRUE(materialTrack && sourceTrack);
        EXPECT_EQ(materialTrack->trackNumber(), 0u);
        // The source track's number comes from the ANC element key and ties the track to its
        // essence element; the material track keeps 0.
        EXPECT_EQ(sourceTrack->trackNumber(), 0x17010201u);
        EXPECT_EQ(sourceTrack->trackID(), tracks);
        for (auto const& track : {materialTrack, sourceTrack}) {
            auto const sequence = std::dynamic_pointer_cast<Sequence const>(track->segment());
            ASSERT_NE(sequence, nullptr);
            EXPECT_EQ(sequence->dataDefinition(), DataEssenceTrackLabel);
            EXPECT_EQ(sequence->getComponent(0)->dataDefinition(), DataEssenceTrackLabel);
        }
        auto const materialClip = std::dynamic_pointer_cast<SourceClip const>(
            std::dynamic_pointer_cast<Sequence const>(materialTrack->segment())->getComponent(0));
        // The material clip must name the source package and the data track in it. This also
        // checks that the ID addDataItem worked out ahead of time was the one then assigned.
        EXPECT_EQ(materialClip->sourcePackageID(), back.source->packageUID());
        EXPECT_EQ(materialClip->sourceTrackID(), tracks);

        auto const anc = back.subDescriptor<ANCDataDescriptor>(back.multiple->countSubDescriptors() - 1);
        ASSERT_NE(anc, nullptr);
        EXPECT_EQ(anc->linkedTrackID(), tracks);
        EXPECT_EQ(anc->sampleRate().numerator, clip.rate.numerator);
        EXPECT_EQ(anc->sampleRate().denominator, clip.rate.denominator);
        EXPECT_EQ(anc->essenceContainer(), ANCDataContainerLabel);
    }
}

// A property the format's primer does not hold cannot be coded: no tag is made
// up for it. The toolkit's own coding takes every one of these models.
TEST(HeaderMetadataCoding, PropertiesOutsideThePrimerAreRefused)
{
    // Differs from the Preface version's label in the eighth octet alone, which holds the registry
    // version in a label. It is used below to show that the primer lookup compares that octet too.
    KLVKey otherVersion = PrefaceVersion;
    otherVersion[7] = 0x05;
    // The change is applied to a freshly built model for each case, so cases do not affect one
    // another. The clip is a reference into the table, which outlives the test.
    struct Case {
        char const* what;
        Clip const& clip;
        std::function<void(ModelParts const&)> change;
    } const cases[] = {
        {"D-10 with a track name", Clips[0],
         [](ModelParts const& m) { mutableOf(m.material->getTrack(1))->setTrackName(L"V1"); }},
        {"D-10 with a generation UID", Clips[0],
         [](ModelParts const& m) { m.preface->setGenerationUID(MXFUID(MXFUID::Octets{0x01})); }},
        {"D-10 with its toolkit version", Clips[1],
         [](ModelParts const& m) { m.identification->setToolkitVersion(ZentSDKToolkit::getToolkitVersion()); }},
        {"DV with a sequence offset", Clips[2],
         [](ModelParts const& m) { m.subDescriptor<AES3AudioDescriptor>(1)->setSequenceOffset(0); }},
        {"MPEG HD with emphasis", Clips[4],
         [](ModelParts const& m) { m.subDescriptor<AES3AudioDescriptor>(2)->setEmphasis(0); }},
    };
    // Returns the text of the contract failure that coding raises. An empty text means that
    // nothing was refused.
    auto const refusal = [](std::shared_ptr<Preface> const& model, PaldEssenceFormat::Enum format) {
        return contractFailure([&] { codeWithFixedPrimer(model, format); });
    };
    for (Case const& c : cases) {
        std::shared_ptr<Preface> const model = clipModel(recordOf(c.clip));
        // The temporary ModelParts shares its objects with the model, so the change stays in the
        // model after the temporary is gone.
        c.change(ModelParts(model));
        EXPECT_EQ(refusal(model, c.clip.format), "valid property key") << c.what;
        // The same model must code without failure under a computed primer, which shows that the
        // refusal comes from the fixed primer and not from a broken model.
        EXPECT_EQ(contractFailure([&] { toolkitMetadataBytes(model); }), "") << c.what;
    }
    // A dark property under the Preface version's label with another registry
    // version is another property.
    for (Clip const& clip : Clips) {
        std::shared_ptr<Preface> const model = clipModel(recordOf(clip));
        model->setDarkProperty(otherVersion, {0x01, 0x02});
        EXPECT_EQ(refusal(model, clip.format), "valid property key") << clip.name;
    }
}

// The coder of the clip reader: the format's primer pack, the sets and one
// XML item, which the toolkit's reader gives back as they went in.
TEST(HeaderMetadataCoding, ModelAndXMLItemReadBackAsCoded)
{
    std::string const document = "<?xml version=\"1.0\"?><NonRealTimeMeta/>";
    for (Clip const& clip : {Clips[0], Clips[2], Clips[4]}) {
        // An empty document is tried as well: it must still give an XML item, with length 0, and
        // not be left out.
        for (Bytes const& xml : {Bytes(document.begin(), document.end()), Bytes{}}) {
            SCOPED_TRACE(std::string(clip.name) + (xml.empty() ? ", empty XML" : ""));
            std::shared_ptr<PaldDefaultMetadata> const record = recordOf(clip);
            std::shared_ptr<Preface> const model = clipModel(record);
            if (clip.format == PaldEssenceFormat::MPEGHD)
                addDataItem(model, *record);
            VerifiedKLVWriter out;
            {
                // The coder lives in its own scope, so it is finished and destroyed before the
                // bytes are taken. The XML goes in after the model and before the end, which makes
                // it the last item.
                ZentMetadataCoder coder(out.monitor, clip.format);
                coder.startMetadata();
                coder.model({model});
                coder.xmlMetadata(xml.data(), xml.size());
                coder.endMetadata();
            }
            Bytes const coded = out.bytes();
            std::vector<Bytes> const items = itemsOf(coded);
            // At least three items are expected: the primer pack, one set and the XML item.
            ASSERT_GT(items.size(), 2u);
            EXPECT_EQ(items.front(), itemsOf(codeWithFixedPrimer(model, clip.format)).front()) << "primer pack";
            Bytes const& last = items.back();
            EXPECT_EQ(KLVKey(last.data()), XMLMetadataItemKey);
            // The length takes four octets whatever the size. The 39-byte document gives 83 00 00
            // 27, the empty one 83 00 00 00. The second octet is fixed at 0, so this expectation
            // holds for documents below 65536 bytes.
            Bytes length{0x83, 0, static_cast<unsigned char>(xml.size() >> 8), static_cast<unsigned char>(xml.size())};
            EXPECT_EQ(Bytes(last.begin() + 16, last.begin() + 20), length);
            EXPECT_EQ(Bytes(last.begin() + 20, last.end()), xml);

            Parsed const parsed = parse(coded);
            ASSERT_NE(parsed.preface, nullptr);
            EXPECT_EQ(parsed.xml, std::vector<Bytes>{xml});
            // The model reads back as the toolkit's own coding of it does:
            // every set and property, the ANC descriptor included, went
            // through (the toolkit's coder writes each read-back model out).
            Parsed const toolkits = parse(computedPrimerBytes(model));
            ASSERT_NE(toolkits.preface, nullptr);
            // Both read-back models are written out by the same coder, so a difference in the
            // bytes means a difference in the models and not in the primers they were first coded
            // with.
            EXPECT_EQ(hexText(computedPrimerBytes(parsed.preface)), hexText(computedPrimerBytes(toolkits.preface)));
        }
    }
}

// mediainfo reads a header-only file (header partition pack, header metadata,
// footer partition pack) and lists the primer items in the table's order.
TEST(HeaderMetadataCoding, MediainfoListsTheFixedPrimer)
{
    TemporaryFolder folder;
    for (Clip const& clip : {Clips[0], Clips[2], Clips[4]}) {
        SCOPED_TRACE(clip.name);
        std::shared_ptr<PaldDefaultMetadata> const record = recordOf(clip);
        // Coded once in advance to learn the size, which the partition pack has to state before
        // the metadata follows it. The model is built anew from the same record further down.
        Bytes const metadata = codeWithFixedPrimer(clipModel(record), clip.format);
        bool const hd = clip.format == PaldEssenceFormat::MPEGHD;
        // DV takes 2, the other formats their bit rate in units of 10 Mb/s, so D-10 at 50000000
        // gives 5. The value is used for the SD container list alone.
        int const codec = clip.format == PaldEssenceFormat::DV ? 2 : static_cast<int>(clip.bitRate / 10000000);

        std::ostringstream output;
        {
            // The writer is destroyed at the end of this block, before the output is read.
            MXFWriter writer(output);
            MXFPartitionValue value;
            value.kagSize = 512;
            value.operationalPattern = OP1aMultiTrackLabel;
            value.essenceContainers = hd ? hdEssenceContainers(0) : sdEssenceContainers(codec, clip.rate, 0);
            // Rounds up to whole 512-byte units while leaving at least 20 bytes, the 16-byte key
            // and 4-byte length of a fill item. 4000 bytes of metadata give 4096; 4090 give 4608,
            // because the 6 bytes left in the eighth unit could not hold a fill item.
            value.headerByteCount = (metadata.size() + 20 + 511) / 512 * 512;
            MXFStructureHandler& structure = writer.structureHandler();
            structure.startStream();
            KLVKey const header = hd ? hdPartitionPackKey(0, 0) : sdPartitionPackKey(0);
            structure.startPartition(header, value, 0);
            codeModel(clipModel(record), clip.format, writer.metadataHandler());
            structure.endPartition(header);
            // The footer partition carries no metadata, so the count taken over from the header
            // must be cleared.
            value.headerByteCount = 0;
            KLVKey const footer = hd ? hdPartitionPackKey(1, 0) : sdPartitionPackKey(1);
            structure.startPartition(footer, value, 0);
            structure.endPartition(footer);
            structure.endStream();
        }
        std::string const bytes = output.str();
        // The format's number in the name gives each of the three files its own path in the shared
        // folder.
        std::string const path = folder.write(std::string("header") + std::to_string(clip.format) + ".mxf", bytes);

        std::vector<std::pair<unsigned short, KLVKey>> listed;
        bool inPrimer = false;
        for (MediainfoLine const& line : mediainfoDetails(path)) {
            // A line at depth 0 opens a new section, so the flag goes on at the primer and off
            // again at the next heading. Entries are then taken from depth 1 by their prefix.
            if (line.depth == 0)
                inPrimer = line.name == "Primer";
            if (!inPrimer || line.depth != 1 || line.name.rfind("LocalTagEntryBatch - ", 0) != 0)
                continue;
            // "LocalTagEntryBatch - 3C0A - 060E2B34-0101-0101-01011502-00000000"
            std::size_t const tagAt = line.name.find(" - ") + 3;
            // In the line shown above, the tag starts at 21 and the label at 28. The second search
            // starts from the tag, so it finds the separator after it and not the first one again.
            std::size_t const labelAt = line.name.find(" - ", tagAt) + 3;
            listed.emplace_back(static_cast<unsigned short>(std::stoul(line.name.substr(tagAt, 4), nullptr, 16)),
                                KLVKey(hexBytes(line.name.substr(labelAt)).data()));
        }
        // Compares pairs in sequence, so a missing entry, a changed tag and a changed order all
        // fail.
        EXPECT_EQ(listed, getPrimerForEssenceFormat(clip.format));
    }
}

// Fixes the identity texts and version records as literals, since they end up in coded files. The
// lengths count spaces: 17 for the library text, and 4 for the product name with its trailing
// space.
TEST(ZentIdentity, TextsOfTheLibraryAndItsMetadataSources)
{
    EXPECT_TRUE(ZENTCORE::Identity::libraryVersionText() == L"Vorn ZentSDK 1.00");
    EXPECT_EQ(ZENTCORE::Identity::libraryVersionText().size(), 17u);
    EXPECT_EQ(std::wstring(ZENTCORE::Identity::MetadataProductName).size(), 4u);
    EXPECT_TRUE(std::wstring(ZENTCORE::Identity::DriveText) == L"TRX-Q9 ver.1.00");
    EXPECT_EQ(ZENTCORE::Identity::LibraryVersionRecord, (ProductVersion{0, 2, 0, 0, 5}));
    EXPECT_EQ(ZentSDKToolkit::getToolkitVersion(), (ProductVersion{1, 0, 0, 0, 5}));
}
