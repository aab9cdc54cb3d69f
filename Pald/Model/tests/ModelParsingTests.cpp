/*
 * These tests run the metadata parser and coder against each other's data format, a sequence of
 * primed sets. A small model is encoded into sets, the sets are reordered, duplicated or altered,
 * and the parser's error reports and remaining root objects are compared with what is expected.
 * Faults in the object graph are reported while parsing goes on, and objects that found no owner
 * come out as extra roots beside the preface. The coder tests go the other way: they record the
 * primer and sets written for a model, and check that a bad model is refused before anything
 * reaches the target.
 */
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Model/MetadataModelCoder.h"
#include "Model/MetadataModelParser.h"
#include "Model/ModelFactory.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/Preface.h"
#include "Model/tests/ModelTestSupport.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

namespace {

// Logs the order of the callbacks and the number of roots in each model. The copy in last holds
// shared pointers, so the object graph outlives the parser that built it.
struct ModelRecorder : MXFMetadataModelHandler {
    std::vector<std::string> events;
    MetadataModel last;
    void startMetadata() override { events.push_back("start"); }
    void endMetadata() override { events.push_back("end"); }
    void model(MetadataModel const& objects) override
    {
        events.push_back("model(" + std::to_string(objects.size()) + ")");
        last = objects;
    }
};

// The receiving end for the coder. Events keep the order of primer and sets, while the contents
// are stored apart so that tests can compare them by value.
struct SetRecorder : MXFMetadataHandler {
    std::vector<std::pair<unsigned short, KLVKey>> primerEntries;
    std::vector<MXFPrimedSet> sets;
    std::vector<std::string> events;
    void startMetadata() override { events.push_back("start"); }
    void endMetadata() override { events.push_back("end"); }
    void primer(std::vector<std::pair<unsigned short, KLVKey>> const& entries) override
    {
        events.push_back("primer");
        primerEntries = entries;
    }
    // Accepts every key, so that no set is filtered out before it is recorded.
    bool wantsSet(KLVKey const&) override { return true; }
    void primedSet(MXFPrimedSet const& set) override
    {
        events.push_back("set");
        sets.push_back(set);
    }
};

// Preface -> ContentStorage -> one material package with one track and sequence.
std::shared_ptr<Preface> smallModel()
{
    // The encoder walks breadth first, so this model gives five sets in a fixed order: Preface,
    // ContentStorage, MaterialPackage, TimelineTrack, Sequence. Tests below pick sets by that
    // index, so a change here shifts them.
    auto preface = Preface::create();
    auto storage = ContentStorage::create();
    preface->setContentStorage(storage);
    auto package = MaterialPackage::create();
    storage->appendPackage(package);
    // This is a weak reference. The storage stays the owner of the package, which therefore has
    // one owner although two objects refer to it.
    preface->setPrimaryPackage(package);
    auto track = TimelineTrack::create();
    track->setSegment(Sequence::create());
    package->appendTrack(track);
    return preface;
}

struct Parse {
    std::vector<std::string> reports;
    ModelRecorder models;
};

// Feeds the sets through one complete metadata region and returns both the reports and the model.
// Without errors the parser runs with no handler installed, and reports stays empty whatever
// happens.
Parse parse(std::vector<MXFPrimedSet> const& sets, bool withErrors = true)
{
    // The parser is given references to the recorder and the factory, and a pointer to the
    // handler, so these are declared before it and outlive it.
    Parse result;
    MXFFormatMetadataModelFactory factory;
    RecordingErrorHandler errors;
    MXFMetadataModelParser parser(result.models, factory);
    if (withErrors)
        parser.setErrorHandler(&errors);
    parser.startMetadata();
    // Each key is offered to wantsSet first, and a refused set is not delivered. This is how an
    // unknown key gets reported even though its set is dropped.
    for (MXFPrimedSet const& set : sets)
        if (parser.wantsSet(set.key))
            parser.primedSet(set);
    parser.endMetadata();
    result.reports = errors.events;
    return result;
}

// The full texts that the recording handler stores for three warnings: severity, event identifier
// and message. Comparing whole strings also fixes the identifiers.
std::string const DanglingWarning = "warning(86FF3E6B-E8B0-42D1-BB48-BEA1BE066D03, model has dangling references)";
std::string const BackwardWarning = "warning(D25449C8-C750-4EA2-AA26-16023525969F, backward strong reference)";
std::string const Unreferenced = "warning(5F4BA239-06C5-4AE9-8AD9-1D2A0657EBCE, unreferenced objects)";

} // namespace

TEST(MetadataModelParser, WellFormedRegionGivesOneRootAndNoReport)
{
    MXFFormatMetadataModelFactory factory;
    std::vector<MXFPrimedSet> const sets = encodeModel(factory, smallModel());
    Parse const result = parse(sets);
    EXPECT_TRUE(result.reports.empty());
    // One root means that the other four objects were all adopted by an owner.
    EXPECT_EQ(result.models.events, (std::vector<std::string>{"start", "model(1)", "end"}));
    auto const preface = std::dynamic_pointer_cast<Preface>(result.models.last.at(0));
    ASSERT_NE(preface, nullptr);
    // Both paths must end at the same object, not at equal copies: the weak reference and the
    // strong one resolve to a single package.
    EXPECT_EQ(preface->primaryPackage(), preface->contentStorage()->getPackage(0));
    // The same model again, without an error handler, and an empty region.
    EXPECT_EQ(parse(sets, false).models.events.size(), 3u);
    // With no sets, model is not called at all; the handler sees just the start and the end of the
    // region.
    EXPECT_EQ(parse({}).models.events, (std::vector<std::string>{"start", "end"}));
    EXPECT_TRUE(parse({}).reports.empty());
}

TEST(MetadataModelParser, GraphFaultsAreReportedAndParsingGoesOn)
{
    MXFFormatMetadataModelFactory factory;
    std::vector<MXFPrimedSet> const sets = encodeModel(factory, smallModel());
    // sets: Preface, ContentStorage, MaterialPackage, TimelineTrack, Sequence
    ASSERT_EQ(sets.size(), 5u);
    // Takes the set by value, so the shared sets stay unaltered for the other cases.
    auto withKey = [](MXFPrimedSet set, KLVKey const& key) {
        set.key = key;
        return set;
    };
    // Changing one octet of a known label gives a key that the factory does not recognise.
    KLVKey unknownKey = SequenceKey;
    unknownKey[14] = 0x7E;
    MXFPrimedSet sequenceCopy = sets[4];
    // The storage is already owned by the preface when this reference is resolved, so the expected
    // report is about ownership and not about the class. A test further down uses an unowned
    // target to reach the class check.
    MXFPrimedSet trackAsSequence = sets[3];
    // A track whose segment names the content storage (not a segment).
    trackAsSequence.properties[TrackSegment] = sets[1].properties.at(MetadataRootInstanceUID);
    MXFPrimedSet selfOwning = sets[4];
    // An array value starts with two big-endian 32-bit numbers, the item count and the item size:
    // here one item of 16 octets. The sequence's own instance UID is appended as that item, so the
    // sequence names itself as its component.
    selfOwning.properties[SequenceComponents] = std::vector<unsigned char>{0, 0, 0, 1, 0, 0, 0, 16};
    auto const& uid = sets[4].properties.at(MetadataRootInstanceUID);
    selfOwning.properties[SequenceComponents].insert(selfOwning.properties[SequenceComponents].end(), uid.begin(),
                                                     uid.end());

    // roots is the number of objects left without an owner. With an unknown key the sequence is
    // skipped, leaving one root and a dangling reference. In "two owners" the repeated track
    // clashes on its instance UID and finds the sequence taken, so it remains as a second root. In
    // the last two cases the second root is the sequence, which nothing managed to adopt.
    struct Case {
        char const* name;
        std::vector<MXFPrimedSet> sets;
        std::vector<std::string> reports;
        std::size_t roots;
    } const cases[] = {
        {"unknown set key", {sets[0], sets[1], sets[2], sets[3], withKey(sets[4], unknownKey)},
         {"warning(EC3D9E32-E93F-4039-AC7C-203189634AD0, unrecognized (dark) metadata - " + toString(unknownKey) + ")",
          DanglingWarning},
         1},
        {"child before its owner", {sets[4], sets[0], sets[1], sets[2], sets[3]},
         {BackwardWarning, "error(8E00FD85-9C76-441B-B72E-51EB1C8D58F9, first object is not model root)"},
         1},
        {"two owners", {sets[0], sets[1], sets[2], sets[3], sets[4], withKey(sets[3], TimelineTrackKey)},
         {"error(56BE6895-1811-4F06-B0BE-F2A6F1DED538, duplicate MetadataRoot.instanceUID)",
          "error(9DB4ADF4-3698-47CC-B13D-6C7A1F19B271, referenced object is already owned)", DanglingWarning,
          Unreferenced},
         2},
        {"reference to the wrong class", {sets[0], sets[1], sets[2], trackAsSequence, sets[4]},
         {"error(9DB4ADF4-3698-47CC-B13D-6C7A1F19B271, referenced object is already owned)",
          DanglingWarning, Unreferenced},
         2},
        {"sequence owning itself", {sets[0], sets[1], sets[2], selfOwning},
         {BackwardWarning,
          "error(02208239-69EB-4371-A976-E5A10272781C, invalid reference - assertion failure: object does not own this)",
          DanglingWarning, Unreferenced},
         2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Parse const result = parse(c.sets);
        EXPECT_EQ(result.reports, c.reports);
        EXPECT_EQ(result.models.last.size(), c.roots);
        // The preface comes first among the roots even when another set preceded it in the input,
        // as in "child before its owner".
        EXPECT_NE(std::dynamic_pointer_cast<Preface>(result.models.last.at(0)), nullptr);
    }
}

TEST(MetadataModelParser, ReferenceToAnObjectOfTheWrongClassIsInvalid)
{
    MXFFormatMetadataModelFactory factory;
    std::vector<MXFPrimedSet> sets = encodeModel(factory, smallModel());
    // The track's segment names an unowned identification, not a segment.
    auto identification = Identification::create();
    // The factory encodes just those types it was asked about before, so this call is needed
    // although its result is not used.
    factory.canHandleType(typeid(Identification));
    MXFPrimedSet const stray = factory.encodeObject(identification).set;
    // The identification has no owner, so the ownership check passes and the class check is what
    // refuses the reference. The track's reference stays dangling, and both the original sequence
    // and the stray object lose their place in the tree.
    sets[3].properties[TrackSegment] = stray.properties.at(MetadataRootInstanceUID);
    sets.push_back(stray);
    Parse const result = parse(sets);
    EXPECT_EQ(result.reports,
              (std::vector<std::string>{
                  "error(02208239-69EB-4371-A976-E5A10272781C, invalid reference - assertion failure: object is value type)",
                  DanglingWarning, Unreferenced}));
}

// A file's chain of sequences each owning the next: adopted up to the depth
// limit, counted from the preface, and refused past it, so that the model
// never nests (nor is destroyed) deeper than that.
TEST(MetadataModelParser, AChainOfStrongReferencesPastTheDepthLimitIsCut)
{
    MXFFormatMetadataModelFactory factory;
    std::vector<MXFPrimedSet> sets = encodeModel(factory, smallModel());
    MXFPrimedSet const sequence = sets.back();
    sets.pop_back();
    // Gives each link its own instance UID by writing n into the last two octets, high octet
    // first. Link 252, for example, ends in 0x00 0xFC.
    auto uid = [&](std::size_t n) {
        std::vector<unsigned char> bytes = sequence.properties.at(MetadataRootInstanceUID);
        bytes[14] = static_cast<unsigned char>(n >> 8);
        bytes[15] = static_cast<unsigned char>(n);
        return bytes;
    };
    // Preface, storage, package and track hold the first four levels.
    std::size_t const links = MetadataRoot::MaximumOwnershipDepth - 4 + 1;
    // The original sequence was popped, so the last set is now the track; its segment is pointed
    // at the first link.
    sets.back().properties[TrackSegment] = uid(0);
    for (std::size_t n = 0; n < links; ++n) {
        MXFPrimedSet link = sequence;
        link.properties[MetadataRootInstanceUID] = uid(n);
        // An empty array header: zero items of 16 octets. For each link but the last, the count
        // becomes 1 and the UID of the next link follows.
        std::vector<unsigned char> components{0, 0, 0, 0, 0, 0, 0, 16};
        if (n + 1 < links) {
            components[3] = 1;
            std::vector<unsigned char> const next = uid(n + 1);
            components.insert(components.end(), next.begin(), next.end());
        }
        link.properties[SequenceComponents] = components;
        sets.push_back(link);
    }
    Parse const result = parse(sets);
    EXPECT_EQ(result.reports,
              (std::vector<std::string>{"error(02208239-69EB-4371-A976-E5A10272781C, invalid reference - assertion "
                                        "failure: ownership chain is at most 256 objects deep)",
                                        DanglingWarning, Unreferenced}));
    ASSERT_EQ(result.models.last.size(), 2u);
    // The refused link, number 252, is the second root. Cutting the chain there leaves the rest of
    // the model under the preface intact.
    EXPECT_EQ(result.models.last[1]->instanceUID(), MXFUID(uid(links - 1).data()));
}

TEST(MetadataModelCoder, WritesPrimerThenSetsBreadthFirst)
{
    MXFFormatMetadataModelFactory factory;
    SetRecorder target;
    MXFMetadataModelCoder coder(target, factory);
    std::shared_ptr<Preface> const preface = smallModel();
    KLVKey const darkA = createKLVKey(6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 0x0E, 1, 0, 0, 0, 0, 0, 1);
    KLVKey const darkB = createKLVKey(6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 0x0E, 1, 0, 0, 0, 0, 0, 2);
    // darkB is set before darkA on purpose. The tags expected below follow the order of the
    // labels, not the order in which the properties were set.
    preface->setDarkProperty(darkB, {2});
    preface->setDarkProperty(darkA, {1});
    // A class label met as a dark property gets a dynamic tag.
    std::const_pointer_cast<ContentStorage>(preface->contentStorage())->setDarkProperty(PrefaceVersion, {0, 1});
    coder.startMetadata();
    coder.model({preface});
    coder.endMetadata();

    EXPECT_EQ(target.events, (std::vector<std::string>{"start", "primer", "set", "set", "set", "set", "set", "end"}));
    // The sets must match the plain breadth-first walk of encodeModel, in content as well as in
    // order.
    EXPECT_EQ(target.sets, encodeModel(factory, preface));
    std::map<KLVKey, unsigned short> byLabel;
    unsigned short previous = 0;
    for (auto const& [tag, label] : target.primerEntries) {
        // Strictly rising tags also prove that no tag is listed twice. Starting from 0 excludes a
        // zero tag as well.
        EXPECT_GT(tag, previous);
        previous = tag;
        byLabel[label] = tag;
    }
    // Labels without a fixed tag are numbered upwards from 0x8000, while properties of known
    // classes keep the tag from their class table, such as 0x3B02.
    EXPECT_EQ(byLabel.at(darkA), 0x8000);
    EXPECT_EQ(byLabel.at(darkB), 0x8001);
    EXPECT_EQ(byLabel.at(PrefaceVersion), 0x8002);
    EXPECT_EQ(byLabel.at(PrefaceLastModifiedDate), 0x3B02);
    EXPECT_EQ(byLabel.at(MetadataRootInstanceUID), 0x3C0A);
}

// The coder must have the primer complete before the first set, so a model that cannot be encoded
// is noticed while the target has still received nothing.
TEST(MetadataModelCoder, RefusesBadModelsBeforeWritingAnything)
{
    MXFFormatMetadataModelFactory factory;
    SetRecorder target;
    MXFMetadataModelCoder coder(target, factory);
    std::shared_ptr<Preface> const preface = smallModel();
    auto const owned = std::const_pointer_cast<ContentStorage>(preface->contentStorage());
    auto const unwritable = Preface::create(); // no content storage
    // A valid model is exactly one root that is a preface. The cases break this with two roots,
    // with an owned storage as the root, and with no root. The last one has the right shape but
    // lacks a required property, so the failure comes from encoding it.
    struct Case {
        char const* text;
        MetadataModel model;
    } const cases[] = {
        {"assertion failure: valid model", {preface, Preface::create()}},
        {"assertion failure: valid model", {owned}},
        {"assertion failure: valid model", {}},
        {"assertion failure: Preface.contentStorage is present", {unwritable}},
    };
    for (Case const& c : cases) {
        try {
            coder.model(c.model);
            ADD_FAILURE() << c.text;
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), c.text);
        }
    }
    // One check after the loop covers every case, since they share the same target.
    EXPECT_TRUE(target.events.empty());

    // Two classes claiming one static tag for different labels.
    struct Conflicting : MXFFormatMetadataModelFactory {
        // Assigns 0x3B02 to PrefaceVersion, whereas the preface's own table uses that tag for
        // PrefaceLastModifiedDate. One primer cannot map a tag to two labels.
        PropertyTable table{{MetadataRootInstanceUID, 0x3C0A}, {PrefaceVersion, 0x3B02}};
        PropertyTable const& propertiesForType(std::type_info const& type) override
        {
            // Just the storage gets the altered table; other types keep the regular one, so the
            // clash arises between two classes of the same model.
            return type == typeid(ContentStorage) ? table : MXFFormatMetadataModelFactory::propertiesForType(type);
        }
    } conflicting;
    MXFMetadataModelCoder conflictingCoder(target, conflicting);
    EXPECT_THROW(conflictingCoder.model({smallModel()}), util::assertion_failure);
    EXPECT_TRUE(target.events.empty());
}

TEST(MetadataModelCoder, DynamicTagsSkipTheMPEGDescriptorsFixedTags)
{
    auto const factory = makeToolkitFactory(false);
    SetRecorder target;
    MXFMetadataModelCoder coder(target, *factory);
    std::shared_ptr<Preface> const preface = smallModel();
    auto source = SourcePackage::create();
    source->setDescriptor(MPEGVideoDescriptor::create());
    std::const_pointer_cast<ContentStorage>(preface->contentStorage())->appendPackage(source);
    // Three dark properties whose labels differ in the last octet, so their order is known.
    for (unsigned char i = 1; i <= 3; ++i)
        preface->setDarkProperty(createKLVKey(6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 0x0E, 1, 0, 0, 0, 0, 0, i), {i});
    coder.model({preface});
    std::vector<unsigned short> dynamic;
    // Fixed tags can also lie at 0x8000 or above, so the tag alone does not tell a dynamic one.
    // Octet 8 of the label, 0x0E, picks out the three dark keys.
    for (auto const& [tag, label] : target.primerEntries)
        if (tag >= 0x8000 && label[8] == 0x0E)
            dynamic.push_back(tag);
    // With the MPEG descriptor in the model, numbering starts at 0x800A instead of 0x8000, because
    // the tags below it are taken.
    EXPECT_EQ(dynamic, (std::vector<unsigned short>{0x800A, 0x800B, 0x800C}));
    std::set<KLVKey> labels;
    for (auto const& entry : target.primerEntries)
        labels.insert(entry.second);
    // Equal counts mean that no label appears in the primer under two tags.
    EXPECT_EQ(labels.size(), target.primerEntries.size());
}
