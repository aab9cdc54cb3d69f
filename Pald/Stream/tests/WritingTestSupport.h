// A long-GOP MPEG-2 clip written by hand through the writer, the way the
// writing driver lays it out: a header partition with the header metadata, a
// body partition opened at every I picture and carrying the index table
// segment of the one before it, the footer with the last segment, and the
// random index pack. And the reading back that checks such a file: its
// partitions, segments and findings through our own reader, and every index
// entry against the bytes it points at.
#pragma once

#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/MetadataModelCoder.h"
#include "Model/ModelFactory.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Preface.h"
#include "Stream/MXFGCWriting.h"
#include "Stream/MXFIndexBuilding.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/MXFMetadataStream.h"
#include "Stream/MXFReader.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/MXFWriter.h"
#include "StreamTestSupport.h"
#include "TestSupport/MPEG2Frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// --- writing -------------------------------------------------------------------

// What the header metadata says of the picture.
struct PictureFormat {
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint32_t bitRate = 50000000;
    std::uint16_t maxGOP = 12;
};

// The number of pictures is also the duration of the tracks and the number of content packages and
// index entries, one edit unit per picture.
struct LongGOPClip {
    std::vector<Bytes> pictures; // in stored order
    unsigned channels = 2;
    PictureFormat format;
};

// The essence container data of the model, the partition packs and the index segments have to
// carry the same two stream numbers, since these tie an index to its essence.
inline constexpr std::uint32_t ClipBodySID = 2;
inline constexpr std::uint32_t ClipIndexSID = 1;
inline constexpr std::uint32_t ClipKAG = 512;
inline constexpr std::uint32_t ClipSamplesPerUnit = 1920; // 48 kHz at 25 edit units a second
inline constexpr std::uint32_t ClipBytesPerSample = 3;
// This size and the next are announced in a partition pack before the bytes they describe are
// written, so they are fixed room that the metadata or one index segment has to fit. Both are
// whole multiples of the 512 grid, 31 and 8 times.
inline constexpr unsigned long long ClipHeaderByteCount = 15872;
inline constexpr unsigned long long ClipIndexByteCount = 4096;

// The model's track numbers, the written elements and the check on reading back take their key
// from here, so they agree on how a channel is labelled.
inline KLVKey clipSoundKey(unsigned channel, unsigned channels)
{
    return aes3SoundElementKey(channel, channels);
}

inline std::uint32_t trackNumber(KLVKey const& key)
{
    return elementTrackNumber(key);
}

// 24-bit little-endian samples of a tone, a different pitch per channel.
inline Bytes clipSound(std::size_t unit, unsigned channel)
{
    Bytes pcm;
    pcm.reserve(ClipSamplesPerUnit * ClipBytesPerSample);
    for (std::uint32_t i = 0; i < ClipSamplesPerUnit; ++i) {
        // Time runs on from unit to unit, so the tone has no jump at a picture boundary: unit 1
        // begins at 1920 / 48000 = 0.04 s. Channel 0 plays 440 Hz, channel 1 880 Hz.
        double const t = static_cast<double>(unit * ClipSamplesPerUnit + i) / 48000.0;
        double const tone = std::sin(2 * std::numbers::pi * 440 * (channel + 1) * t);
        // The peak of 0x200000 is a quarter of the 24-bit full scale, 0x800000.
        auto const sample = static_cast<std::int32_t>(std::lround(0x200000 * tone));
        // Going through the unsigned type keeps the two's complement bits of a negative sample, so
        // -2 is stored as FE FF FF.
        for (unsigned b = 0; b < ClipBytesPerSample; ++b)
            pcm.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(sample) >> (8 * b)));
    }
    return pcm;
}

// The classes the clip's header metadata uses.
class ClipModelFactory : public MXFMetadataModelFactory {
public:
    ClipModelFactory()
        : factories_{std::make_shared<MXFFormatMetadataModelFactory>(), std::make_shared<MXFAES3MetadataModelFactory>(),
                     std::make_shared<MXFMPEGMetadataModelFactory>()}
    {
    }
    Factories const& getFactories() override { return factories_; }

private:
    Factories factories_;
};

// Builds one track around a sequence with a single clip that fills it, so the same duration and
// data definition go to both. The source package and source track say where the clip plays from; a
// null package with track 0 ends the chain.
inline std::shared_ptr<TimelineTrack> clipTrack(std::uint32_t id, std::uint32_t number, KLVKey const& dataDefinition,
                                                std::int64_t duration, UMID const& source, std::uint32_t sourceTrack)
{
    auto clip = SourceClip::create();
    clip->setDataDefinition(dataDefinition);
    clip->setDuration(duration);
    clip->setSourcePackageID(source);
    clip->setSourceTrackID(sourceTrack);
    clip->setStartPosition(0);
    auto sequence = Sequence::create();
    sequence->setDataDefinition(dataDefinition);
    sequence->setDuration(duration);
    sequence->appendComponent(clip);
    auto track = TimelineTrack::create();
    track->setTrackID(id);
    track->setTrackNumber(number);
    track->setEditRate({25, 1});
    track->setOrigin(0);
    track->setSegment(sequence);
    return track;
}

// An OP1a model: a material package playing the file package's picture and
// sound tracks, a multiple descriptor of an MPEG-2 video descriptor and one
// AES3 descriptor per channel, and the essence container data of the body.
inline std::shared_ptr<Preface> clipModel(LongGOPClip const& clip)
{
    auto const duration = static_cast<std::int64_t>(clip.pictures.size());
    UMID const materialID(UMID::NotIdentified, UMID::Basic);
    UMID const sourceID(UMID::MixedComponents, UMID::Basic);
    UMID const none(UMID::Basic);

    auto material = MaterialPackage::create();
    material->setPackageUID(materialID);
    auto source = SourcePackage::create();
    source->setPackageUID(sourceID);

    auto picture = MPEGVideoDescriptor::create();
    // Ties this descriptor to track 1 of the file package; the sound descriptors below take the
    // ids of their own tracks in the same way.
    picture->setLinkedTrackID(1);
    picture->setSampleRate({25, 1});
    picture->setContainerDuration(duration);
    picture->setEssenceContainer(MPEGESVideo0FrameWrappedLabel);
    picture->setFrameLayout(0);
    picture->setStoredWidth(clip.format.width);
    picture->setStoredHeight(clip.format.height);
    picture->setAspectRatio({16, 9});
    picture->setVideoLineMap({42, 0});
    picture->setPictureEssenceCoding(MPEG2P422HLLongGOP);
    picture->setComponentDepth(8);
    picture->setHorizontalSubsampling(2);
    picture->setVerticalSubsampling(1);
    picture->setBitRate(clip.format.bitRate);
    picture->setMaxGOP(clip.format.maxGOP);
    picture->setProfileAndLevel(0x82);

    auto multiple = MultipleDescriptor::create();
    multiple->setSampleRate({25, 1});
    multiple->setContainerDuration(duration);
    multiple->setEssenceContainer(GenericContainerMultipleWrappings);
    multiple->appendSubDescriptor(picture);

    // The track number of a file package track is derived from the key its elements are written
    // with, which is how a reader matches the two. Material package tracks have no essence of
    // their own and take 0.
    KLVKey const pictureKey = MPEGFrameWrappedPictureElementKey;
    material->appendTrack(clipTrack(1, 0, DataDefinitionPicture, duration, sourceID, 1));
    source->appendTrack(clipTrack(1, trackNumber(pictureKey), DataDefinitionPicture, duration, none, 0));
    for (unsigned c = 0; c < clip.channels; ++c) {
        // Track 1 is the picture, so two channels get the ids 2 and 3. The material track uses the
        // same id for itself and for the source track it plays.
        std::uint32_t const id = 2 + c;
        auto sound = AES3AudioDescriptor::create();
        sound->setLinkedTrackID(id);
        sound->setSampleRate({25, 1});
        sound->setContainerDuration(duration);
        sound->setEssenceContainer(AES3ContainerFrameWrapped);
        sound->setAudioSamplingRate({48000, 1});
        sound->setLocked(true);
        sound->setChannelCount(1);
        // Three octets a sample give 24 bits, a block of 3 for the single channel and 144000
        // octets a second.
        sound->setQuantizationBits(8 * ClipBytesPerSample);
        sound->setBlockAlign(ClipBytesPerSample);
        sound->setAverageBytesPerSecond(48000 * ClipBytesPerSample);
        multiple->appendSubDescriptor(sound);
        material->appendTrack(clipTrack(id, 0, DataDefinitionSound, duration, sourceID, id));
        source->appendTrack(
            clipTrack(id, trackNumber(clipSoundKey(c, clip.channels)), DataDefinitionSound, duration, none, 0));
    }
    source->setDescriptor(multiple);

    // Links the file package, not the material package, to the body and index streams, as it is
    // the one that describes the stored essence.
    auto data = EssenceContainerData::create();
    data->setLinkedPackageUID(sourceID);
    data->setIndexSID(ClipIndexSID);
    data->setBodySID(ClipBodySID);

    auto storage = ContentStorage::create();
    storage->appendPackage(material);
    storage->appendPackage(source);
    storage->appendEssenceContainerDataItem(data);

    auto identification = Identification::create();
    identification->setCompanyName(L"Writer tests");
    identification->setProductName(L"Hand-driven writer");
    identification->setVersionString(L"1.0");

    auto preface = Preface::create();
    preface->appendIdentification(identification);
    preface->setContentStorage(storage);
    preface->setOperationalPattern(OP1aMultiTrack);
    // The same two labels go into the partition packs in writeLongGOPClip, so a change here has to
    // be made there too.
    preface->setEssenceContainers({MPEGESVideo0FrameWrappedLabel, AES3ContainerFrameWrapped});
    preface->setPrimaryPackage(material);
    return preface;
}

// Writes the clip through an MXFWriter, one content package per picture: a
// system item padded to 512 octets, the picture aligned to 2048, one sound
// element per channel padded to its grid size.
inline void writeLongGOPClip(std::ostream& out, LongGOPClip const& clip)
{
    MXFWriter writer(out);
    ClipModelFactory factory;
    // Each coder feeds the next one down: the model coder turns objects into sets for the metadata
    // coder, which passes them to the writer. Essence takes a similar path, from the indexer and
    // the system coder through the muxer to the writer.
    MXFMetadataCoder metadataCoder(writer.metadataHandler());
    MXFMetadataModelCoder modelCoder(metadataCoder, factory);
    MXFIndexCoder indexCoder(writer.indexHandler());
    MXFGCMuxer body(writer.essenceHandler());
    MXFSDTICPSystemCoder system(body.systemHandler());
    MXFStructureHandler& structure = writer.structureHandler();

    // One size serves both the sound offsets in the delta entries and the padding of the sound
    // elements; if the two differed, the index would miss the second channel onwards.
    std::uint32_t const soundSize = kagElementSize(ClipSamplesPerUnit * ClipBytesPerSample);
    // Shared state of the whole run: the indexer gathers entries in it while a body is written,
    // then planIndex and flushSegment read it, write it out and empty it for the next body.
    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.indexSID = ClipIndexSID;
    segment.bodySID = ClipBodySID;
    segment.sliceCount = 1;
    // The system item lies at 0 and the picture at 512, where -1 marks it as reordered in time.
    // The sounds lie in slice 1, counted from the entry's slice offset, because the picture before
    // them varies in size.
    segment.deltaEntryArray = {{0, 0, 0}, {-1, 0, 512}};
    for (unsigned c = 0; c < clip.channels; ++c)
        segment.deltaEntryArray.push_back({0, 1, c * soundSize});
    MXFMPEGIndexer indexer(body.structureHandler(), body.essenceHandler(), body.locator(), segment);

    MXFPartitionValue value;
    value.kagSize = ClipKAG;
    value.operationalPattern = OP1aMultiTrack;
    value.essenceContainers = {MPEGESVideo0FrameWrappedLabel, AES3ContainerFrameWrapped};

    structure.startStream();
    value.headerByteCount = ClipHeaderByteCount;
    structure.startPartition(HeaderClosedCompletePartitionPackKey, value, 0);
    modelCoder.startMetadata();
    modelCoder.model({clipModel(clip)});
    modelCoder.endMetadata();
    structure.endPartition(HeaderClosedCompletePartitionPackKey);

    // Sets the index fields of the next partition pack from what the segment holds. It must run
    // before startPartition, which takes those fields, and before flushSegment, which sets the
    // duration back to 0.
    auto const planIndex = [&] {
        bool const indexed = segment.indexDuration != 0;
        value.indexByteCount = indexed ? ClipIndexByteCount : 0;
        value.indexSID = indexed ? ClipIndexSID : 0;
        return indexed;
    };
    auto const flushSegment = [&] {
        indexCoder.startIndex();
        indexCoder.handle(segment);
        // The start moves on by the length just written, before that length is cleared: after a
        // first segment of 12 units, the next one starts at 12. The delta entries and stream
        // numbers stay for reuse.
        segment.indexStartPosition += segment.indexDuration;
        segment.indexDuration = 0;
        segment.indexEntryArray.clear();
        indexCoder.endIndex();
    };

    // From here on the packs announce essence and no header metadata, which only the header
    // partition carries.
    value.headerByteCount = 0;
    value.bodySID = ClipBodySID;
    MXFSDTICPSystemMetadata pack;
    pack.bitmap = 0x4C;
    pack.contentPackageRate = 4;
    pack.label = GenericContainerMultipleWrappings;
    UMID const packageID(UMID::MixedComponents, UMID::Basic);
    MXFSystemLocalItems const packageItems{{0x83, packageID.bytes()}};

    // Counts the content packages in the open body partition; 0 means that none is open.
    unsigned long long inPartition = 0;
    for (std::size_t unit = 0; unit < clip.pictures.size(); ++unit) {
        Bytes const& picture = clip.pictures[unit];
        bool const iPicture = scanMPEG2Picture(picture.data(), picture.data() + picture.size()).pictureCodingType ==
                              MPEG2IPicture;
        if (inPartition != 0 && iPicture) {
            // The indexer is ended while its partition is still open, so the segment is complete
            // when planIndex looks at it.
            indexer.end();
            structure.endPartition(BodyClosedCompletePartitionPackKey);
            inPartition = 0;
        }
        if (inPartition == 0) {
            // The body offset counts essence octets only, without packs and index segments, and is
            // 0 for the first body. expectEntriesMatchBytes compares it with the lengths it adds
            // up itself.
            value.bodyOffset =
                static_cast<unsigned long long>(static_cast<std::streamoff>(body.locator().getPosition()));
            bool const indexed = planIndex();
            structure.startPartition(BodyClosedCompletePartitionPackKey, value, 0);
            // The index segment comes between the pack and the essence, so it is written before
            // the indexer starts the body. The first body has no finished segment to carry.
            if (indexed)
                flushSegment();
            indexer.start(ClipKAG);
        }
        indexer.startContentPackage();
        // The system item and the picture form the first of two groups and the sounds the second,
        // in line with slices 0 and 1 of the delta entries.
        indexer.startElement();
        // Filling the system item up to 512 octets is what makes the picture's fixed delta of 512
        // true.
        indexer.startPaddedBlock(512);
        system.systemMetadata(pack);
        ++pack.continuityCount;
        system.packageMetadata(packageItems);
        indexer.endPaddedBlock();
        indexer.startAlignedBlock(2048);
        indexer.pictureElement(MPEGFrameWrappedPictureElementKey, picture.data(), picture.size());
        indexer.endAlignedBlock();
        indexer.endElement();
        indexer.startElement();
        for (unsigned c = 0; c < clip.channels; ++c) {
            Bytes const sound = clipSound(unit, c);
            indexer.startPaddedBlock(soundSize);
            indexer.soundElement(clipSoundKey(c, clip.channels), sound.data(), sound.size());
            indexer.endPaddedBlock();
        }
        indexer.endElement();
        indexer.endContentPackage();
        ++inPartition;
    }
    // A clip without pictures opens no body, so there is none to close and the footer follows the
    // header directly.
    if (inPartition != 0) {
        indexer.end();
        structure.endPartition(BodyClosedCompletePartitionPackKey);
    }

    // The footer holds no essence, so both body fields go back to 0; it still carries the segment
    // of the last body, which no later body could take.
    value.bodySID = 0;
    value.bodyOffset = 0;
    bool const indexed = planIndex();
    structure.startPartition(FooterClosedCompletePartitionPackKey, value, 0);
    if (indexed)
        flushSegment();
    structure.endPartition(FooterClosedCompletePartitionPackKey);
    structure.randomIndex({});
    structure.endStream();
}

// --- reading back --------------------------------------------------------------

struct PartitionRead {
    KLVKey key;
    MXFPartitionValue value;
    unsigned long long packSize = 0;

    // Where the partition's body region begins in the file.
    unsigned long long bodyStart() const
    {
        // The body follows the pack, the header metadata and the index in that order. With a pack
        // of 512 octets, no metadata and an index of 4096, it begins 4608 octets into the
        // partition.
        return value.thisPartition + packSize + value.headerByteCount + value.indexByteCount;
    }
};

struct ClipRead {
    std::vector<PartitionRead> partitions;
    MXFRandomIndex randomIndex;
    std::vector<MXFIndexTableSegment> segments;
    std::size_t metadataSets = 0;
    std::vector<std::string> findings;
};

// Reads a file with our own reader, validating its structure, parsing its
// header metadata and its index table segments.
inline ClipRead readClip(std::string const& file)
{
    // The three local handlers only record: each holds a reference to the one result and adds to
    // it as the reader calls, so the lists are in file order.
    struct Structure : DullMXFStructureHandler {
        ClipRead& read;
        explicit Structure(ClipRead& r) : read(r) {}
        void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override
        {
            read.partitions.push_back({key, value, packSize});
        }
        void randomIndex(MXFRandomIndex const& rip) override { read.randomIndex = rip; }
    };
    struct Metadata : MXFMetadataHandler {
        ClipRead& read;
        explicit Metadata(ClipRead& r) : read(r) {}
        void startMetadata() override {}
        void endMetadata() override {}
        void primer(MXFPrimer const&) override {}
        // Asking for each set makes the parser go through all of the header metadata, so that its
        // errors reach the findings.
        bool wantsSet(KLVKey const&) override { return true; }
        void primedSet(MXFPrimedSet const&) override { ++read.metadataSets; }
    };
    struct Index : MXFIndexHandler {
        ClipRead& read;
        explicit Index(ClipRead& r) : read(r) {}
        void startIndex() override {}
        void endIndex() override {}
        void handle(MXFIndexTableSegment const& segment) override { read.segments.push_back(segment); }
    };

    ClipRead read;
    Structure structure(read);
    Metadata metadata(read);
    Index index(read);
    // One log takes the errors of the reader and of both parsers, so an empty findings list speaks
    // for all three.
    FindingLog findings(read.findings);
    MXFMetadataParser metadataParser(metadata);
    metadataParser.setErrorHandler(findings);
    MXFIndexParser indexParser(index);
    indexParser.setErrorHandler(findings);
    MXFReader reader;
    reader.setStructureHandler(structure);
    reader.setMetadataHandler(metadataParser);
    reader.setIndexHandler(indexParser);
    reader.setErrorHandler(findings);
    std::istringstream in(file);
    reader.read(in);
    return read;
}

// The key and value of the element at `offset`, whose length must be coded in
// form 0x83; an empty value when there is none.
inline std::pair<KLVKey, Bytes> elementAt(std::string const& file, unsigned long long offset)
{
    // The 20 octets are a key of 16, the form octet 0x83 and a length of three octets, high octet
    // first: 83 00 16 80 means 5760. The value's own end is checked separately, once the length is
    // known.
    if (offset + 20 > file.size() || static_cast<unsigned char>(file[offset + 16]) != 0x83)
        return {};
    auto const* octets = reinterpret_cast<unsigned char const*>(file.data() + offset);
    unsigned long long const length =
        (static_cast<unsigned long long>(octets[17]) << 16) | (octets[18] << 8) | octets[19];
    if (offset + 20 + length > file.size())
        return {};
    return {KLVKey(octets), Bytes(octets + 20, octets + 20 + length)};
}

// Every index entry against the bytes: its stream offset, taken through the
// body offsets of the body partitions, must land on the system item of its
// content package; the picture follows at 512 and holds that edit unit's
// frame, the first sound element at the entry's slice offset. The body offset
// of each body partition must be the length of the bodies before it.
inline void expectEntriesMatchBytes(std::string const& file, ClipRead const& read, LongGOPClip const& clip)
{
    std::vector<PartitionRead> bodies;
    unsigned long long expectedOffset = 0;
    for (std::size_t i = 0; i < read.partitions.size(); ++i) {
        PartitionRead const& p = read.partitions[i];
        if (p.value.bodySID != ClipBodySID)
            continue;
        EXPECT_EQ(p.value.bodyOffset, expectedOffset) << "body partition at " << p.value.thisPartition;
        bodies.push_back(p);
        // A body ends where the next partition in the file begins, whatever its kind, or at the
        // end of the file if none follows.
        unsigned long long const end =
            i + 1 < read.partitions.size() ? read.partitions[i + 1].value.thisPartition : file.size();
        expectedOffset += end - p.bodyStart();
    }

    std::vector<MXFIndexEntry> entries;
    for (MXFIndexTableSegment const& segment : read.segments) {
        // Segments have to join without gap or overlap: each one starts at the number of entries
        // collected so far.
        EXPECT_EQ(segment.indexStartPosition, static_cast<std::int64_t>(entries.size()));
        entries.insert(entries.end(), segment.indexEntryArray.begin(), segment.indexEntryArray.end());
    }
    // Fatal, because the loop below uses one index for both the entries and the pictures.
    ASSERT_EQ(entries.size(), clip.pictures.size());

    for (std::size_t unit = 0; unit < entries.size(); ++unit) {
        SCOPED_TRACE("edit unit " + std::to_string(unit));
        MXFIndexEntry const& entry = entries[unit];
        PartitionRead const* body = nullptr;
        // The last body that starts at or before the stream offset holds the entry. With body
        // offsets 0, 1000 and 2500, a stream offset of 1200 falls in the second, 200 octets after
        // its body start.
        for (PartitionRead const& p : bodies)
            if (p.value.bodyOffset <= entry.streamOffset)
                body = &p;
        ASSERT_NE(body, nullptr);
        unsigned long long const at = body->bodyStart() + (entry.streamOffset - body->value.bodyOffset);
        EXPECT_EQ(elementAt(file, at).first, SDTICPSystemMetadataPackKey);
        auto const [pictureKey, picture] = elementAt(file, at + 512);
        EXPECT_EQ(pictureKey, MPEGFrameWrappedPictureElementKey);
        EXPECT_TRUE(picture == clip.pictures[unit]);
        // Fatal, because the next line reads the first slice offset. That offset moves with the
        // picture's size, unlike the picture's own 512.
        ASSERT_EQ(entry.sliceOffset.size(), 1u);
        EXPECT_EQ(elementAt(file, at + entry.sliceOffset[0]).first, clipSoundKey(0, clip.channels));
    }
}
