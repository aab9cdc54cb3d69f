// The header metadata of a clip's video file: what the walks find in models
// laid out in every way a file may lay them out, the failures of broken
// files, and, over the files ffmpeg makes and the disc clip fixtures' video
// files, the values ffprobe reads and a read that stops at the header.
#include "ZentSDK/Reader/MetadataPreprocessor/MXFHeaderMetadataParser.h"

#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "KLV/KLVWriter.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/MultipleDescriptor.h"
#include "Model/SoundDescriptors.h"
#include "ReaderTestSupport.h"
#include "Stream/MXFWriter.h"
#include "TestSupport/AvutilTimecode.h"
#include "TestSupport/BlockBuffer.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MetadataBytes.h"
#include "TestSupport/Probes.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;

namespace {

// Serves its data four octets at a time, so that the furthest octet handed
// out is the furthest the reader took, give or take three.
struct CountingStream : std::istream {
    // Public, because the fixture test keeps its own pointer to the stream and asks the buffer for
    // its furthest octet after the parser has run.
    BlockBuffer buffer;
    explicit CountingStream(std::string data) : std::istream(nullptr), buffer(std::move(data), true, 4)
    {
        // The base class is built before the member, so it starts with a null buffer and the
        // stream in its bad state. Setting the buffer here also clears that state; without this
        // call every read would fail.
        rdbuf(&buffer);
    }
};

// A video file as a disc stores it: the header partition pack, the model's
// header metadata (changed by `patch`), then one picture element.
std::string videoFile(std::shared_ptr<Preface> const& model, std::function<void(Bytes&)> const& patch = {})
{
    // The metadata is coded and patched before the pack is written, because the pack states its
    // length.
    Bytes metadata = toolkitMetadataBytes(model);
    if (patch)
        patch(metadata);
    Bytes file;
    {
        // The inner block ends the writer and its stream before the lines below append to the same
        // vector directly.
        MemoryOutputStream out{MemorySink(file)};
        GenericKLVWriter writer(out);
        MXFPartitionValue value;
        // A grid size of 1 means no alignment, so the metadata can follow the pack at once with no
        // fill item between them.
        value.kagSize = 1;
        // Taken after the patch: a file cut down to its primer pack states the shorter length, so
        // the pack and the octets after it agree.
        value.headerByteCount = metadata.size();
        value.bodySID = 1;
        value.operationalPattern = OP1aMultiTrackLabel;
        value.essenceContainers = hdEssenceContainers(0);
        writer.start(true);
        writePartitionPack(writer, hdPartitionPackKey(0, 0), value);
        writer.end();
    }
    file.insert(file.end(), metadata.begin(), metadata.end());
    Bytes picture(MPEGFrameWrappedPictureElementKey.data(), MPEGFrameWrappedPictureElementKey.data() + 16);
    // The length in long form: 0x83 says that three octets follow, and 0x001000 is 4096, the size
    // of the value appended next. With its 16-octet key the whole element takes 4116 octets at the
    // end of the file.
    picture.insert(picture.end(), {0x83, 0x00, 0x10, 0x00});
    picture.resize(picture.size() + 4096, 0x5A);
    file.insert(file.end(), picture.begin(), picture.end());
    return std::string(file.begin(), file.end());
}

std::shared_ptr<MXFHeaderMetadataParser> parse(std::string const& bytes)
{
    // The string stream holds its own copy of the octets, so a temporary such as a substring may
    // be passed in.
    return MXFHeaderMetadataParser::create(std::make_shared<std::istringstream>(bytes));
}

std::shared_ptr<PaldDefaultMetadata> hdRecord()
{
    auto record = std::make_shared<PaldDefaultMetadata>();
    record->productIdentification.companyName = L"Vorn Broadcast";
    record->productIdentification.productName = L"TRX-Q9 Camcorder";
    record->productIdentification.versionString = L"3.10";
    record->essenceFormat = PaldEssenceFormat::MPEGHD;
    record->editRate = {30000, 1001};
    record->bitRate = 35000000;
    record->aspectRatio = {16, 9};
    record->profileAndLevel = 0x46;
    record->maxGOP = 15;
    record->bPictureCount = 2;
    record->channelCount = 4;
    record->quantizationBits = 16;
    record->dropFrame = true;
    // One hour in drop-frame counting at 30 frames a second: 3600 * 30 is 108000, less two numbers
    // in each of the 54 minutes that are not a multiple of ten, 108 in all, gives 107892. The
    // tests expect this number back from both packages.
    record->startTimecode = 107892;
    record->duration = 300;
    return record;
}

template <class T>
std::shared_ptr<T> asMutable(std::shared_ptr<T const> const& object)
{
    // The result shares ownership with the model and points at the same set, so a change made
    // through it appears when the preface is coded.
    return std::const_pointer_cast<T>(object);
}

struct Model {
    // The members are initialised in the order they are declared and each initialiser reads one
    // above it, so the order must stay. The casts rely on the builder listing the material package
    // first and the source package second; with another order they would give null pointers.
    std::shared_ptr<Preface> preface = createPaldMetadataModel(hdRecord());
    std::shared_ptr<ContentStorage> storage = asMutable(preface->contentStorage());
    std::shared_ptr<MaterialPackage> material =
        std::dynamic_pointer_cast<MaterialPackage>(asMutable(storage->getPackage(0)));
    std::shared_ptr<SourcePackage> source = std::dynamic_pointer_cast<SourcePackage>(asMutable(storage->getPackage(1)));
    std::shared_ptr<MultipleDescriptor> multiple =
        std::dynamic_pointer_cast<MultipleDescriptor>(asMutable(source->descriptor()));
};

// In coded header metadata, the strong reference batch that lists `first`
// and then `second` (the instance UIDs of two sets): `change` rearranges the
// UIDs that follow `first` there.
void rearrange(Bytes& metadata, MXFUID const& first, MXFUID const& second, std::size_t count,
               std::function<void(std::vector<MXFUID>&)> const& change)
{
    // Both UIDs are searched for side by side, since one alone could match where its set stores
    // its own instance UID rather than the reference to it.
    Bytes pair(first.data(), first.data() + 16);
    pair.insert(pair.end(), second.data(), second.data() + 16);
    auto const at = std::search(metadata.begin(), metadata.end(), pair.begin(), pair.end());
    // A failed assertion leaves only this function. The caller goes on with the metadata
    // unchanged.
    ASSERT_NE(at, metadata.end());
    std::vector<MXFUID> uids;
    // The caller's count must not go past the end of the batch, or octets that are no references
    // would be taken for UIDs and moved too.
    for (std::size_t i = 0; i < count; ++i)
        uids.emplace_back(&*(at + static_cast<std::ptrdiff_t>(16 * i)));
    change(uids);
    // The UIDs go back into the same places. The metadata keeps its size, so no batch count, set
    // length or header byte count has to change with them.
    for (std::size_t i = 0; i < count; ++i)
        std::copy(uids[i].data(), uids[i].data() + 16, at + static_cast<std::ptrdiff_t>(16 * i));
}

// A track whose sequence starts with a source clip, at the package's rate.
std::shared_ptr<TimelineTrack> pictureTrack(std::uint32_t id)
{
    auto track = TimelineTrack::create();
    auto sequence = Sequence::create();
    auto clip = SourceClip::create();
    track->setTrackID(id);
    track->setTrackNumber(0);
    track->setEditRate({30000, 1001});
    track->setOrigin(0);
    // The casts give both pointers one type, which the braced list needs. Sequence and clip get
    // the same data definition and the same duration, the 300 frames of the record.
    for (Component* component : {static_cast<Component*>(sequence.get()), static_cast<Component*>(clip.get())}) {
        component->setDataDefinition(DataDefinitionPicture);
        component->setDuration(300);
    }
    clip->setStartPosition(0);
    clip->setSourcePackageID(UMID(UMID::Basic));
    clip->setSourceTrackID(0);
    // The clip is the first component, where a walk that looks for a timecode component would
    // expect to find one.
    sequence->appendComponent(clip);
    track->setSegment(sequence);
    return track;
}

// What a walk reports when it does not find its set. The text is compared whole, code included.
std::string const ProcessingFailure = "-2000: unknown error while processing metadata";

} // namespace

TEST(VideoHeader, WalksFindEachKindWhereverTheFileListsIt)
{
    // The builder's own order serves as the baseline for the two changed layouts below.
    Model plain;
    auto const header = parse(videoFile(plain.preface));
    EXPECT_EQ(header->getInstanceUID(), plain.preface->instanceUID());
    EXPECT_EQ(header->getPrefaceLastModifiedDate(), plain.preface->lastModifiedDate());
    EXPECT_EQ(header->getIdentification()->productName(), L"TRX-Q9 Camcorder");
    EXPECT_EQ(header->getMaterialPackageID(), plain.material->packageUID());
    EXPECT_EQ(header->getMaterialPackageCreationDate(), plain.material->packageCreationDate());
    EXPECT_EQ(header->getMaterialTimecodeComponentStartTimecode(), 107892);
    EXPECT_TRUE(header->getMaterialTimecodeComponentDropFrame());
    EXPECT_EQ(header->getSourcePackageID(), plain.source->packageUID());
    EXPECT_EQ(header->getSourceTimecodeComponentStartTimecode(), 107892);
    EXPECT_TRUE(header->getSourceTimecodeComponentDropFrame());
    EXPECT_EQ(header->getPictureDescriptor()->storedWidth(), 1440u);

    // Two identifications: the later one.
    Model twice;
    // This one is appended behind the identification the builder made, so the expected name shows
    // that the last in the list is taken, not the first.
    auto later = Identification::create();
    later->setThisGenerationUID(MXFUID(MXFUID::Octets{7}));
    later->setCompanyName(L"Edit Suite");
    later->setProductName(L"Later");
    later->setVersionString(L"2");
    later->setProductUID(MXFUID(MXFUID::Octets{8}));
    later->setModificationDate({2010, 1, 2, 3, 4, 5, 0});
    twice.preface->appendIdentification(later);
    EXPECT_EQ(parse(videoFile(twice.preface))->getIdentification()->productName(), L"Later");

    // The source package listed before the material package, the sound
    // sub-descriptors before the picture's.
    Model swapped;
    // The whole batch has to be covered, for the rotation to carry the first sub-descriptor to the
    // very end: picture, sound, sound becomes sound, sound, picture.
    std::size_t const subDescriptors = swapped.multiple->countSubDescriptors();
    // Only the references change places in the coded octets. The sets stay where they were
    // written, so the walks must go by the order of the references and the kind of each set, not
    // by a fixed position.
    auto const reordered = parse(videoFile(swapped.preface, [&](Bytes& metadata) {
        rearrange(metadata, swapped.material->instanceUID(), swapped.source->instanceUID(), 2,
                  [](std::vector<MXFUID>& uids) { std::swap(uids[0], uids[1]); });
        rearrange(metadata, swapped.multiple->getSubDescriptor(0)->instanceUID(),
                  swapped.multiple->getSubDescriptor(1)->instanceUID(), subDescriptors,
                  [](std::vector<MXFUID>& uids) { std::rotate(uids.begin(), uids.begin() + 1, uids.end()); });
    }));
    EXPECT_EQ(reordered->getMaterialPackageID(), swapped.material->packageUID());
    EXPECT_EQ(reordered->getSourcePackageID(), swapped.source->packageUID());
    // The material timecode is reached through the material package, which is now the second one
    // listed. A walk that took the first package would end in the source package.
    EXPECT_EQ(reordered->getMaterialTimecodeComponentStartTimecode(), 107892);
    EXPECT_EQ(reordered->getPictureDescriptor()->storedWidth(), 1440u);
}

TEST(VideoHeader, WalksThatMissTheirSetFail)
{
    // Each case changes the model before it is coded, then names the one walk that must fail
    // because of it.
    struct Case {
        char const* what;
        std::function<void(Model&)> change;
        std::function<void(MXFHeaderMetadataParser const&)> get;
    } const cases[] = {
        {"no picture among the sub-descriptors",
         [](Model& m) {
             // The new descriptor replaces the builder's whole, so the source package still has a
             // multiple descriptor, but its single sub-descriptor is a sound one.
             auto sound = SoundDescriptor::create();
             sound->setSampleRate({30000, 1001});
             sound->setEssenceContainer(AES3FrameWrappedContainerLabel);
             sound->setAudioSamplingRate({48000, 1});
             sound->setLocked(true);
             sound->setChannelCount(1);
             sound->setQuantizationBits(16);
             auto multiple = MultipleDescriptor::create();
             multiple->setSampleRate({30000, 1001});
             multiple->setEssenceContainer(GCMultipleWrappingsLabel);
             multiple->appendSubDescriptor(sound);
             m.source->setDescriptor(multiple);
         },
         [](MXFHeaderMetadataParser const& p) { p.getPictureDescriptor(); }},
        {"a material package whose first track is static",
         [](Model& m) {
             // Inserted at index 0, the static track pushes the timecode track back without
             // removing it. The walk must still fail, so it judges the first track and does not
             // search on through the others.
             auto track = StaticTrack::create();
             track->setTrackID(9);
             auto sequence = Sequence::create();
             sequence->setDataDefinition(DataDefinitionPicture);
             track->setSegment(sequence);
             m.material->insertTrack(0, track);
         },
         [](MXFHeaderMetadataParser const& p) { p.getMaterialTimecodeComponentStartTimecode(); }},
        {"a source package whose first track starts with a source clip",
         [](Model& m) { m.source->insertTrack(0, pictureTrack(9)); },
         [](MXFHeaderMetadataParser const& p) { p.getSourceTimecodeComponentDropFrame(); }},
    };
    for (Case const& c : cases) {
        // A fresh model for each case keeps one change from reaching the next.
        Model model;
        c.change(model);
        // Parsing stands outside the refusal check because it must succeed: a set that a walk
        // misses matters only when that walk is asked for it.
        auto const header = parse(videoFile(model.preface));
        EXPECT_EQ(sdkRefusal([&] { c.get(*header); }), ProcessingFailure) << c.what;
        // The other walks still find their sets.
        EXPECT_EQ(sdkRefusal([&] { header->getIdentification(); }), "") << c.what;
        // Neither of these walks passes through a part that the cases change, and an empty text
        // means that nothing was refused.
        EXPECT_EQ(sdkRefusal([&] { header->getSourcePackageID(); }), "") << c.what;
    }
}

TEST(VideoHeader, FilesEndingBeforeTheirHeaderMetadataEndsAreRefused)
{
    Model model;
    std::string const whole = videoFile(model.preface);
    // Here the refusal comes from creating the parser, before any walk can be asked, and its text
    // differs from the one for a failed walk.
    std::string const ParsingFailure = "-2000: unknown error while parsing MXF header";
    // The cuts go from an empty file, through one that ends with the partition pack's key, to one
    // that lacks a single octet of metadata: the picture element takes 4116 octets, so leaving out
    // 4096 + 21 = 4117 removes it and one octet more.
    for (std::size_t const size : {std::size_t{0}, std::size_t{16}, std::size_t{200}, whole.size() / 2,
                                   whole.size() - 4096 - 21})
        EXPECT_EQ(sdkRefusal([&] { parse(whole.substr(0, size)); }), ParsingFailure) << size;
    // Long enough to read from, but with no partition pack key anywhere.
    std::string notMXF(4096, 'x');
    EXPECT_EQ(sdkRefusal([&] { parse(notMXF); }), ParsingFailure);

    // Header metadata of a primer pack alone ends without a Preface.
    std::string const primerOnly = videoFile(model.preface, [](Bytes& metadata) {
        // The metadata starts with the primer pack: 16 octets of key, one that announces three
        // length octets, then those three at 17 to 19. Lengths of 0x00, 0x06 and 0xFE, for
        // example, give 1790, and the metadata is cut to 1810 octets.
        std::size_t const length = metadata.at(17) << 16 | metadata.at(18) << 8 | metadata.at(19);
        metadata.resize(20 + length);
    });
    // These octets parse to the end, as a picture element follows the primer pack properly, so the
    // refusal names the missing Preface instead of a parsing failure.
    EXPECT_EQ(sdkRefusal([&] { parse(primerOnly); }), "-2000: no preface found");
}

// ffprobe's reading of the identity, the packages and the timecode, and a
// read that stops before the essence.
TEST(VideoHeaderFixtures, IdentityPackagesAndTimecodeAsFFprobeReadsThem)
{
    struct File {
        std::string path;
        // Where the essence starts (disc files only).
        std::size_t essence = 0;
        // Null for the files ffmpeg makes, which have no recorded identity to compare with and no
        // known start of essence.
        DiscClip const* clip = nullptr;
    };
    std::vector<File> files;
    for (char const* name : {"d10_50_625.mxf", "d10_30_525.mxf", "dv25_625.mxf", "dv25_525.mxf", "mpeg2_422_1080.mxf"})
        files.push_back({fixturePath(name)});
    for (std::string const& name : discClipFixtureNames()) {
        DiscClip const& clip = discClipFixture(name);
        // The entry keeps the address of the clip it got by reference, so the clip must stay in
        // place until the loop below has ended.
        files.push_back({clip.videoPath, static_cast<std::size_t>(clip.spec.videoHeader), &clip});
    }
    auto const uidText = [](MXFUID const& uid) {
        // The text needs 37 characters: 32 hex digits, four hyphens and the terminating NUL.
        char text[40];
        unsigned char const* o = uid.data();
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", o[0],
                      o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
        return std::string(text);
    };
    // ffprobe drops the terminating NUL that ffmpeg writes into its texts.
    auto const text = [](std::wstring const& value) {
        std::string narrow = util::narrow(value);
        // Without a NUL, find gives npos and substr keeps the whole text, so both kinds of file
        // can go through here.
        return narrow.substr(0, narrow.find('\0'));
    };
    for (File const& file : files) {
        SCOPED_TRACE(file.path);
        auto stream = std::make_shared<CountingStream>(readFileText(file.path));
        auto const header = MXFHeaderMetadataParser::create(stream);
        auto const tags = ffprobeValues(file.path, "-show_entries format_tags:stream_tags");
        auto const identification = header->getIdentification();
        EXPECT_EQ(text(identification->companyName()), tags.at("format.tags.company_name"));
        EXPECT_EQ(text(identification->productName()), tags.at("format.tags.product_name"));
        EXPECT_EQ(text(identification->versionString()), tags.at("format.tags.product_version"));
        EXPECT_EQ(uidText(identification->productUID()), tags.at("format.tags.product_uid"));
        EXPECT_EQ(umidText(header->getMaterialPackageID()), tags.at("format.tags.material_package_umid"));
        EXPECT_EQ(umidText(header->getSourcePackageID()), tags.at("streams.stream.0.tags.file_package_umid"));
        std::string const timecode = tags.at("format.tags.timecode");
        // A timecode text becomes a frame number only with a rate, and the picture's sample rate
        // supplies it: 01:00:00;00 at 30000/1001 is frame 107892.
        MXFRational const rate = header->getPictureDescriptor()->sampleRate();
        EXPECT_EQ(header->getMaterialTimecodeComponentStartTimecode(),
                  avutilTimecodeFrame(rate.numerator, rate.denominator, timecode));
        // A semicolon before the frames marks drop-frame counting, so 01:00:00;00 expects true and
        // 01:00:00:00 expects false.
        EXPECT_EQ(header->getMaterialTimecodeComponentDropFrame(), timecode.find(';') != std::string::npos);

        if (file.clip != nullptr) {
            DiscVideoIdentity const& identity = file.clip->videoIdentity;
            EXPECT_EQ(header->getInstanceUID(), identity.prefaceInstanceUID);
            EXPECT_EQ(header->getPrefaceLastModifiedDate(), identity.modificationDate);
            EXPECT_EQ(header->getMaterialPackageID(), identity.materialPackageUID);
            EXPECT_EQ(header->getSourcePackageID(), identity.sourcePackageUID);
            EXPECT_EQ(header->getMaterialTimecodeComponentStartTimecode(), identity.startTimecode);
            EXPECT_EQ(header->getSourceTimecodeComponentDropFrame(), identity.dropFrame);
            EXPECT_EQ(identification->productUID(), identity.productUID);
            // The key and length of the first picture element tell the
            // reader that the header metadata has ended; its value is not read.
            EXPECT_LE(stream->buffer.furthest(), file.essence + 20) << "read into the essence";
        }
    }
}
