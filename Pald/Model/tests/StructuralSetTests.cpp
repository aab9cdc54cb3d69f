/*
 * These tests check how the class factories turn model objects into sets of properties and back. A
 * broad model is encoded, decoded in an unfavourable order and encoded again, and single
 * properties are removed or damaged to see which report each fault gives. References are left
 * pending by createObject and resolved afterwards, which is why the order of the sets may vary. A
 * factory works just for types and set keys it has accepted, so canHandleType or canHandleSetKey
 * has to come before encodeObject or createObject. Further tests compare the tag tables and the
 * answers of nested factories.
 */
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Model/ContentStorage.h"
#include "Model/EssenceMappings.h"
#include "Model/ModelFactory.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Preface.h"
#include "Model/SoundDescriptors.h"
#include "Model/tests/ModelTestSupport.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

namespace {

// Builds a model of 17 objects: the preface, identification, storage, two packages, the container
// data, three tracks, three sequences, a multiple descriptor with two sub-descriptors, a timecode
// component and a source clip. Adding an object here changes the number of sets expected by the
// round-trip test.
std::shared_ptr<Preface> buildModel()
{
    auto preface = Preface::create();
    auto identification = Identification::create();
    identification->setCompanyName(L"Company");
    // U+1F3AC lies outside the basic plane and takes two UTF-16 units, so the name shows that
    // surrogate pairs survive the round trip.
    identification->setProductName(L"Product \U0001F3AC");
    identification->setProductVersion({1, 2, 3, 4, 5});
    preface->appendIdentification(identification);
    auto storage = ContentStorage::create();
    preface->setContentStorage(storage);

    auto material = MaterialPackage::create();
    material->setName(L"clip");
    auto source = SourcePackage::create();
    auto descriptor = MultipleDescriptor::create();
    descriptor->appendSubDescriptor(createD10PictureDescriptor(D10Container625x50I50Defined));
    descriptor->appendSubDescriptor(SoundDescriptor::create());
    source->setDescriptor(descriptor);
    storage->appendPackage(material);
    storage->appendPackage(source);
    preface->setPrimaryPackage(material);

    auto data = EssenceContainerData::create();
    data->setBodySID(1);
    data->setIndexSID(2);
    // Links to the package by identifier, not by a reference between objects, so nothing has to be
    // resolved for it after decoding.
    data->setLinkedPackageUID(source->packageUID());
    storage->appendEssenceContainerDataItem(data);

    auto timecodeTrack = TimelineTrack::create();
    timecodeTrack->setTrackID(1);
    timecodeTrack->setEditRate({25, 1});
    auto timecodeSequence = Sequence::create();
    auto timecode = TimecodeComponent::create();
    timecode->setRoundedTimecodeBase(25);
    // With a base of 25, 90000 frames are 3600 seconds, a start at 01:00:00:00. The duration of
    // 250 is 10 seconds.
    timecode->setStartTimecode(90000);
    timecode->setDuration(250);
    timecodeSequence->appendComponent(timecode);
    timecodeTrack->setSegment(timecodeSequence);
    material->appendTrack(timecodeTrack);

    auto pictureTrack = TimelineTrack::create();
    pictureTrack->setTrackID(2);
    pictureTrack->setTrackNumber(0x15010500);
    pictureTrack->setEditRate({25, 1});
    auto pictureSequence = Sequence::create();
    auto clip = SourceClip::create();
    clip->setSourcePackageID(source->packageUID());
    clip->setSourceTrackID(2);
    clip->setDuration(250);
    pictureSequence->appendComponent(clip);
    pictureTrack->setSegment(pictureSequence);
    material->appendTrack(pictureTrack);
    material->appendTrack(StaticTrack::create());
    // A track without a segment cannot be encoded, so the static track needs at least an empty
    // sequence. getTrack returns a pointer to const, hence the cast.
    std::const_pointer_cast<Track>(material->getTrack(2))->setSegment(Sequence::create());
    return preface;
}

} // namespace

TEST(StructuralSets, ModelSurvivesEncodingAndDecoding)
{
    MXFFormatMetadataModelFactory factory;
    std::shared_ptr<Preface> const preface = buildModel();
    std::vector<MXFPrimedSet> const sets = encodeModel(factory, preface);
    ASSERT_EQ(sets.size(), 17u);
    EXPECT_EQ(sets[0].key, PrefaceKey);
    EXPECT_EQ(sets[1].key, IdentificationKey);
    EXPECT_EQ(sets[2].key, ContentStorageKey);

    // Decode in reverse order: every strong reference then points backwards.
    std::vector<MXFPrimedSet> reversed(sets.rbegin(), sets.rend());
    // decodeModel takes the first set as the root, so the preface, now last, is moved back to the
    // front. The order 16, 15, ... 1, 0 becomes 0, 16, 15, ... 1, and below the preface children
    // still come before their owners.
    std::rotate(reversed.begin(), reversed.end() - 1, reversed.end());
    std::shared_ptr<MetadataRoot> const decoded = decodeModel(factory, reversed);
    auto const decodedPreface = std::dynamic_pointer_cast<Preface>(decoded);
    ASSERT_NE(decodedPreface, nullptr);
    // Encoding again must give the same sets in the same order, which covers values, instance UIDs
    // and array order in one comparison.
    EXPECT_EQ(encodeModel(factory, decodedPreface), sets);

    auto const storage = decodedPreface->contentStorage();
    ASSERT_EQ(storage->countPackages(), 2u);
    // The weak reference must resolve to the very object that the storage owns, not to a second
    // copy.
    EXPECT_EQ(decodedPreface->primaryPackage(), storage->getPackage(0));
    auto const material = std::dynamic_pointer_cast<MaterialPackage const>(storage->getPackage(0));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->name(), L"clip");
    EXPECT_EQ(material->countTracks(), 3u);
    EXPECT_EQ(decodedPreface->getIdentification(0)->productName(), L"Product \U0001F3AC");
}

TEST(StructuralSets, ArraysKeepFileOrderWhateverOrderTargetsResolve)
{
    MXFFormatMetadataModelFactory factory;
    auto sequence = Sequence::create();
    std::vector<std::shared_ptr<SourceClip>> clips;
    for (int i = 0; i < 3; ++i) {
        clips.push_back(SourceClip::create());
        // The start position numbers the clips 0, 1 and 2, so that their order can be read back
        // after decoding.
        clips.back()->setStartPosition(i);
        sequence->appendComponent(clips.back());
    }
    std::vector<MXFPrimedSet> sets = encodeModel(factory, sequence);
    ASSERT_TRUE(factory.canHandleSetKey(SequenceKey));
    // sets[0] is the sequence, the root of the walk. Its three component references come back
    // unresolved in created.references.
    CreatedObject created = factory.createObject(sets[0]);
    std::map<MXFUID, std::shared_ptr<MetadataRoot>> targets;
    for (std::size_t i = 1; i < sets.size(); ++i) {
        // The result is ignored, but the call is needed: the factory refuses to create an object
        // for a key it has not accepted.
        factory.canHandleSetKey(sets[i].key);
        auto object = factory.createObject(sets[i]).object;
        targets[object->instanceUID()] = object;
    }
    // Resolve the third, the first, then the second.
    std::vector<std::pair<MXFUID, std::shared_ptr<dangling_ref_base>>> records(created.references.begin(),
                                                                               created.references.end());
    // Indexes the pending references by the UID of their target, so that the loop below can
    // resolve them in an order of its choosing.
    std::map<MXFUID, std::shared_ptr<dangling_ref_base>> byUid(records.begin(), records.end());
    for (int i : {2, 0, 1})
        byUid.at(clips[i]->instanceUID())->resolve(targets.at(clips[i]->instanceUID()));
    auto const decoded = std::dynamic_pointer_cast<Sequence>(created.object);
    // Each target has to land in the slot it had in the file. Appending in order of resolution
    // would give 2, 0, 1 instead.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::dynamic_pointer_cast<SourceClip const>(decoded->getComponent(i))->startPosition(), i);
    // A reference can be resolved once. A second attempt fails even with the same target.
    EXPECT_THROW(byUid.at(clips[0]->instanceUID())->resolve(targets.at(clips[0]->instanceUID())),
                 util::assertion_failure);
}

namespace {

// One damaged property and the reports it must cause. The value is hexadecimal text, and because
// empty text means removal, a property that is present with zero octets cannot be expressed here.
struct DecodeCase {
    char const* name;
    KLVKey setKey;
    // Property to change: removed when value is empty, replaced otherwise.
    KLVKey property;
    std::string value;
    std::vector<std::string> reports;
};

// The opening parts of the two reports. Each case adds the property name and, for an invalid
// value, the failed condition.
std::string const Missing = "error(6F1200B3-CA1B-46E9-9813-47C4806FC9EC, missing ";
std::string const Invalid = "error(A8F1F360-BB0D-437E-A293-749F44B8F9B2, invalid ";

} // namespace

TEST(StructuralSets, DecodingReportsMissingAndInvalidPropertiesAndGoesOn)
{
    KLVKey const unknown = createKLVKey(6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 0x0E, 0x7F, 1, 2, 3, 4, 5, 6);
    // The product version is five 16-bit numbers, 10 octets: with 8 the fifth read fails, and with
    // 12 two octets are left over, so the conditions differ. The tracks value announces 5 items of
    // 16 octets, 80 in all, but ends after the header. The 66 digits of the package UID case make
    // 33 octets.
    std::vector<DecodeCase> const cases = {
        {"optional absent", PrefaceKey, PrefaceObjectModelVersion, "", {}},
        {"required absent", PrefaceKey, PrefaceIdentifications, "", {Missing + "Preface.identifications)"}},
        {"short integer", PrefaceKey, PrefaceVersion, "010203",
         {Invalid + "Preface.version value - assertion failure: valid external length)"}},
        {"instance UID absent", PrefaceKey, MetadataRootInstanceUID, "", {Missing + "MetadataRoot.instanceUID)"}},
        {"odd UTF-16", IdentificationKey, IdentificationCompanyName, "004100",
         {Invalid + "Identification.companyName value - assertion failure: correct size of UTF16 string)"}},
        {"product version of 8 octets", IdentificationKey, IdentificationProductVersion, "0001000200030004",
         {Invalid + "Identification.productVersion value - assertion failure: successful get())"}},
        {"product version of 12 octets", IdentificationKey, IdentificationProductVersion, "000100020003000400050006",
         {Invalid + "Identification.productVersion value - assertion failure: valid external length)"}},
        {"UMID of 33 octets", MaterialPackageKey, GenericPackagePackageUID, std::string(66, '0'),
         {Invalid + "GenericPackage.packageUID value - assertion failure: valid size)"}},
        {"track batch too long for its value", MaterialPackageKey, GenericPackageTracks, "0000000500000010",
         {Invalid + "GenericPackage.tracks value - assertion failure: valid external length)"}},
        {"unknown label", MaterialPackageKey, unknown, "AABB", {}},
    };
    MXFFormatMetadataModelFactory factory;
    for (DecodeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        auto errors = std::make_shared<RecordingErrorHandler>();
        factory.setErrorHandler(errors);
        // Encoding needs a complete object, so each set key gets a suitable one. The preface must
        // have a storage, or encodeObject would fail before the property under test is touched.
        std::shared_ptr<MetadataRoot> original = Identification::create();
        if (c.setKey == PrefaceKey) {
            auto preface = Preface::create();
            preface->setContentStorage(ContentStorage::create());
            original = preface;
        } else if (c.setKey == MaterialPackageKey) {
            original = MaterialPackage::create();
        }
        ASSERT_TRUE(factory.canHandleType(typeid(*original)));
        MXFPrimedSet set;
        set.key = c.setKey;
        set = factory.encodeObject(original).set;
        if (c.value.empty())
            set.properties.erase(c.property);
        else
            set.properties[c.property] = hexBytes(c.value);
        ASSERT_TRUE(factory.canHandleSetKey(set.key));
        // An object is returned even when a property is missing or invalid; the fault shows in the
        // reports alone.
        CreatedObject const created = factory.createObject(set);
        EXPECT_EQ(errors->events, c.reports);
        if (c.property == unknown) {
            // A label the class does not know is no error. Its octets are kept as a dark property,
            // and the lines below check that encoding writes them out unchanged.
            EXPECT_EQ(created.object->getDarkProperty(unknown), hexBytes("AABB"));
            factory.canHandleType(typeid(*created.object));
            EXPECT_EQ(factory.encodeObject(created.object).set.properties.at(unknown), hexBytes("AABB"));
        } else if (!c.reports.empty() && c.property != MetadataRootInstanceUID) {
            // Known but rejected values are neither kept nor made dark.
            EXPECT_FALSE(created.object->hasDarkProperty(c.property));
        }
    }
}

TEST(StructuralSets, EncodingWritesDefaultsAndLeavesAbsentOptionalsOut)
{
    MXFFormatMetadataModelFactory factory;
    auto identification = Identification::create();
    factory.canHandleType(typeid(Identification));
    MXFPrimedSet const set = factory.encodeObject(identification).set;
    // Instance UID plus six required properties; no generation UID.
    EXPECT_EQ(set.properties.size(), 7u);
    // Required properties are written even when nobody set them, so a new object already gives a
    // complete set.
    EXPECT_EQ(set.properties.at(IdentificationProductUID), std::vector<unsigned char>(16, 0));

    auto storage = ContentStorage::create();
    factory.canHandleType(typeid(ContentStorage));
    MXFPrimedSet const storageSet = factory.encodeObject(storage).set;
    // An empty required array still has its header: four octets for a count of 0 and four for the
    // item size of 16.
    EXPECT_EQ(storageSet.properties.at(ContentStoragePackages), hexBytes("0000000000000010"));
    // The optional array was not set, so it is left out altogether instead of being written as
    // empty.
    EXPECT_EQ(storageSet.properties.count(ContentStorageEssenceContainerData), 0u);

    auto timecode = TimecodeComponent::create();
    timecode->setDropFrame(true);
    factory.canHandleType(typeid(TimecodeComponent));
    MXFPrimedSet const timecodeSet = factory.encodeObject(timecode).set;
    EXPECT_EQ(timecodeSet.properties.at(TimecodeComponentDropFrame), hexBytes("01"));
    EXPECT_EQ(timecodeSet.properties.at(ComponentDataDefinition), std::vector<unsigned char>(16, 0));
    EXPECT_EQ(timecodeSet.properties.count(ComponentDuration), 0u);

    // Each object lacks a required property that has no default to fall back on. The failure names
    // the class that declares the property, which is why a TimelineTrack reports Track.segment.
    struct Unencodable {
        char const* text;
        std::shared_ptr<MetadataRoot> object;
    } const cases[] = {
        {"assertion failure: SourcePackage.descriptor is present", SourcePackage::create()},
        {"assertion failure: Track.segment is present", TimelineTrack::create()},
        {"assertion failure: Preface.contentStorage is present", Preface::create()},
    };
    for (Unencodable const& c : cases) {
        // Without this call, encodeObject would fail on the unaccepted type and the text would not
        // match.
        factory.canHandleType(typeid(*c.object));
        try {
            factory.encodeObject(c.object);
            ADD_FAILURE() << c.text;
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), c.text);
        }
    }
}

TEST(StructuralSets, OwnTablesAgreeWithTheClassPropertyPairs)
{
    // Collects the tags in the order the table declares them. The comparisons below are therefore
    // sensitive to order: the preface, for instance, lists 0x3B06 after 0x3B08.
    auto tags = [](auto const& specs) {
        std::vector<unsigned short> result;
        for (auto const& spec : specs)
            result.push_back(spec.tag);
        return result;
    };
    using Tags = std::vector<unsigned short>;
    EXPECT_EQ(tags(MetadataObjectFactory::ownProperties()), (Tags{0x0102}));
    EXPECT_EQ(tags(ComponentFactory::ownProperties()), (Tags{0x0201, 0x0202}));
    EXPECT_EQ(tags(SequenceFactory::ownProperties()), (Tags{0x1001}));
    EXPECT_EQ(tags(SourceReferenceFactory::ownProperties()), (Tags{0x1101, 0x1102}));
    EXPECT_EQ(tags(SourceClipFactory::ownProperties()), (Tags{0x1201}));
    EXPECT_EQ(tags(TimecodeComponentFactory::ownProperties()), (Tags{0x1501, 0x1502, 0x1503}));
    EXPECT_EQ(tags(ContentStorageFactory::ownProperties()), (Tags{0x1901, 0x1902}));
    EXPECT_EQ(tags(EssenceContainerDataFactory::ownProperties()), (Tags{0x2701, 0x3F06, 0x3F07}));
    EXPECT_EQ(tags(GenericDescriptorFactory::ownProperties()), (Tags{0x2F01}));
    EXPECT_EQ(tags(PrefaceFactory::ownProperties()),
              (Tags{0x3B02, 0x3B05, 0x3B07, 0x3B08, 0x3B06, 0x3B03, 0x3B09, 0x3B0A, 0x3B0B}));
    EXPECT_EQ(tags(IdentificationFactory::ownProperties()),
              (Tags{0x3C09, 0x3C01, 0x3C02, 0x3C03, 0x3C04, 0x3C05, 0x3C06, 0x3C07, 0x3C08}));
    EXPECT_EQ(tags(NetworkLocatorFactory::ownProperties()), (Tags{0x4001}));
    EXPECT_EQ(tags(TextLocatorFactory::ownProperties()), (Tags{0x4101}));
    EXPECT_EQ(tags(GenericPackageFactory::ownProperties()), (Tags{0x4401, 0x4402, 0x4405, 0x4404, 0x4403}));
    EXPECT_EQ(tags(SourcePackageFactory::ownProperties()), (Tags{0x4701}));
    EXPECT_EQ(tags(TrackFactory::ownProperties()), (Tags{0x4801, 0x4804, 0x4802, 0x4803}));
    EXPECT_EQ(tags(TimelineTrackFactory::ownProperties()), (Tags{0x4B01, 0x4B02}));
    // These two classes add no properties of their own, so whatever their sets contain comes from
    // their base classes.
    EXPECT_TRUE(MaterialPackageFactory::ownProperties().empty());
    EXPECT_TRUE(StaticTrackFactory::ownProperties().empty());

    // Whole tables: the root's instance UID, every base's labels and the own ones.
    PropertyTable const& clip = SourceClipFactory::propertyTable();
    // The 7 entries are the instance UID (1), the metadata object (1), the component (2), the
    // source reference (2) and the clip's own start position (1).
    EXPECT_EQ(clip.size(), 7u);
    EXPECT_EQ(clip.at(MetadataRootInstanceUID), 0x3C0A);
    EXPECT_EQ(clip.at(SourceClipStartPosition), 0x1201);
}

TEST(ModelFactory, AnswersFromItsCachesAndRefusesWhatItNeverAccepted)
{
    MXFFormatMetadataModelFactory factory;
    // typeForSetKey answers for keys that canHandleSetKey has accepted before. The same question
    // succeeds two lines further down, once the key has been offered.
    EXPECT_THROW(factory.typeForSetKey(PrefaceKey), util::assertion_failure);
    EXPECT_TRUE(factory.canHandleSetKey(PrefaceKey));
    EXPECT_EQ(factory.typeForSetKey(PrefaceKey), typeid(Preface));
    EXPECT_TRUE(factory.canHandleType(typeid(Preface)));
    EXPECT_EQ(factory.setKeyForType(typeid(Preface)), PrefaceKey);
    // Base classes have set keys too, but objects are not created from them, so the factory
    // refuses these keys.
    for (KLVKey const& key : {GenericPackageKey, MetadataObjectKey, TrackKey, ComponentKey})
        EXPECT_FALSE(factory.canHandleSetKey(key));
    // Differs from the known key in octet 7 alone, which shows that this octet takes part in the
    // match.
    KLVKey otherVersion = PrefaceKey;
    otherVersion[7] = 0x02;
    EXPECT_FALSE(factory.canHandleSetKey(otherVersion));

    try {
        // Sequence is a supported class, but this factory has not been asked about it, so the call
        // is refused.
        factory.encodeObject(Sequence::create());
        ADD_FAILURE();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: can handle type");
    }
    try {
        // The set is empty as well, but the key is checked first, so the failure names the key and
        // no missing property is involved.
        factory.createObject(MXFPrimedSet{SequenceKey, {}});
        ADD_FAILURE();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: can handle set key");
    }

    // Nested model factories answer for the union of their classes.
    struct Outer : MXFMetadataModelFactory {
        // getFactories returns a reference, so the list is a member and lives as long as the outer
        // factory.
        Factories factories{std::make_shared<MXFFormatMetadataModelFactory>()};
        Factories const& getFactories() override { return factories; }
    } outer;
    // The outer factory has no classes of its own here, so both answers come from the nested one.
    EXPECT_TRUE(outer.canHandleSetKey(SourceClipKey));
    EXPECT_TRUE(outer.canHandleType(typeid(MaterialPackage)));
}
