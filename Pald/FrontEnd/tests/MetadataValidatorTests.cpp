/*
 * Exercises the metadata validator on complete models and on single checks, comparing findings as
 * exact strings. A Clip is turned into a full Preface by build(), optionally changed by helpers
 * that reach into or rebuild parts of it, and then passed to walk(), which records what the
 * validator and the cross validator report in one shared list. The fault table is built on this
 * path: one clip, one change, one expected list. Later tests call individual checks directly, with
 * hand-made tracks, timecode components and null objects. The last one runs the validator as a
 * link in a handler chain, looking at what it forwards as well as what it reports.
 */
#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "FrontEnd/PaldMetadataValidator.h"
#include "FrontEnd/PaldValidationReports.h"
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/EssenceMappings.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Preface.h"
#include "Model/tests/ModelTestSupport.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

namespace {

using namespace PaldEssenceFormat;
using Findings = std::vector<std::string>;

// The identifiers as a client sees them.
std::string const MissingId = "C8D60D50-A1AF-466A-8225-B37B9FD94343";
// Shared by wrong values and wrong counts, and by errors and warnings alike, so only the severity
// word and the text tell such findings apart.
std::string const UnexpectedId = "8A572713-7461-4E65-9B4E-3FEBC310E8C2";

// This and the five helpers after it spell a finding just as RecordingErrorHandler stores it:
// severity, then identifier and text in parentheses. missingError("Preface") gives
// "error(C8D60D50-A1AF-466A-8225-B37B9FD94343, missing Preface)". A change to the wording in the
// validator has to be matched here, or nearly every test below fails.
std::string missingError(std::string const& name)
{
    return "error(" + MissingId + ", missing " + name + ")";
}
std::string missingWarning(std::string const& name)
{
    return "warning(" + MissingId + ", missing " + name + ")";
}
std::string valueError(std::string const& name)
{
    return "error(" + UnexpectedId + ", unexpected " + name + " value)";
}
std::string valueWarning(std::string const& name)
{
    return "warning(" + UnexpectedId + ", unexpected " + name + " value)";
}
// Counts differ from values in the last word alone, "count" in place of "value"; the identifier is
// the same.
std::string countError(std::string const& name)
{
    return "error(" + UnexpectedId + ", unexpected " + name + " count)";
}
std::string countWarning(std::string const& name)
{
    return "warning(" + UnexpectedId + ", unexpected " + name + " count)";
}

// What a clip's master metadata says about its essence.
struct Clip {
    // The order of the fields matters: the clip constants and the accepting test fill this struct
    // by position. Two neighbours of the same type, such as channels and bits, could be swapped
    // without a compile error.
    Enum format;
    MXFRational rate;
    // Zero for Proxy clips, which are described without a bit rate.
    std::uint32_t bitRate;
    std::uint32_t channels;
    std::uint32_t bits;
    bool progressive = false;
    // Nonzero in the MPEGHD clips of these tests and zero in the other formats.
    std::uint8_t profileAndLevel = 0;
    bool halfHeight = false;
};

// Fills in the builder's input from the clip and gives everything the clip does not mention one
// fixed value, so two models differ only by their Clip. Each call makes a new model, which is why
// the tests may change the result freely.
std::shared_ptr<Preface> build(Clip const& clip)
{
    auto r = std::make_shared<PaldDefaultMetadata>();
    r->essenceFormat = clip.format;
    r->editRate = clip.rate;
    r->bitRate = clip.bitRate;
    r->progressive = clip.progressive;
    r->profileAndLevel = clip.profileAndLevel;
    r->halfVerticalResolution = clip.halfHeight;
    r->aspectRatio = {16, 9};
    r->channelCount = clip.channels;
    r->quantizationBits = clip.bits;
    r->startTimecode = 90000;
    r->origin = 3;
    // Tied to sequence() further down, which gives hand-made segments the same 250 so that they
    // add no duration finding. The row with a sequence of another duration uses 249 to miss it by
    // one.
    r->duration = 250;
    // Both stream identifiers are set to nonzero values because rows of the fault table take them
    // away: resetting indexSID brings a warning, and a bodySID of 0 brings an error from the cross
    // validator.
    r->indexSID = 2;
    r->bodySID = 1;
    return createPaldMetadataModel(r);
}

// Coded into local sets and decoded again, as a reader gets it.
std::shared_ptr<MetadataRoot> throughCoding(std::shared_ptr<Preface> const& preface)
{
    PaldMetadataFactory factory;
    return decodeModel(factory, encodeModel(factory, preface));
}

// The findings of one walk, the cross validator's among them.
Findings walk(MetadataModel const& models, std::vector<KLVKey> const* partitionContainers = nullptr)
{
    // One recorder serves both validators, so their findings land in a single list in the order
    // they are raised.
    RecordingErrorHandler errors;
    PaldCrossValidator cross;
    // Comes before the container check so that a finding raised there is recorded too.
    cross.setErrorHandler(errors);
    // A null pointer, the default, stands for a walk with no partition pack seen beforehand. The
    // fault table runs that way; the accepting test passes the Preface's own containers.
    if (partitionContainers)
        cross.validateEssenceContainers(*partitionContainers);
    PaldMetadataValidator::validate(models, cross, &errors);
    return errors.events;
}

// Reaching into a built model to change it. The builder puts the material
// package first and the file package second, each with the timecode track
// first and the picture track second; the picture descriptor is the first
// sub-descriptor.
template <class T>
std::shared_ptr<T> mut(std::shared_ptr<T const> const& p)
{
    // The getters hand out pointers to const objects. The cast shares ownership with the pointer
    // it is given and copies nothing, so a change made through the result is a change to the model
    // itself.
    return std::const_pointer_cast<T>(p);
}
std::shared_ptr<ContentStorage> storageOf(Preface const& p)
{
    return mut(p.contentStorage());
}
std::shared_ptr<GenericPackage> packageOf(Preface const& p, std::size_t i)
{
    return mut(storageOf(p)->getPackage(i));
}
// Both indexes hold for a model as built. Once rebuildPackages() has dropped the first package,
// the file package sits at index 0 and Source no longer points at it.
constexpr std::size_t Material = 0;
constexpr std::size_t Source = 1;
// The dynamic casts here and in the helpers below yield null when the object has another type, and
// the callers dereference the result at once. Use them only where the model is known to hold the
// requested type at that index.
std::shared_ptr<TimelineTrack> trackOf(Preface const& p, std::size_t package, std::size_t i)
{
    return std::dynamic_pointer_cast<TimelineTrack>(mut(packageOf(p, package)->getTrack(i)));
}
std::shared_ptr<Sequence> sequenceOf(Preface const& p, std::size_t package, std::size_t i)
{
    return std::dynamic_pointer_cast<Sequence>(mut(trackOf(p, package, i)->segment()));
}
template <class T>
std::shared_ptr<T> componentOf(Preface const& p, std::size_t package, std::size_t i)
{
    // Takes the first component, so the sequence must not be empty. As built, every sequence
    // reached this way holds the one component the walk expects.
    return std::dynamic_pointer_cast<T>(mut(sequenceOf(p, package, i)->getComponent(0)));
}
std::shared_ptr<EssenceContainerData> dataOf(Preface const& p)
{
    return mut(storageOf(p)->getEssenceContainerDataItem(0));
}
std::shared_ptr<SourcePackage> sourceOf(Preface const& p)
{
    return std::dynamic_pointer_cast<SourcePackage>(packageOf(p, Source));
}
std::shared_ptr<MultipleDescriptor> multipleOf(Preface const& p)
{
    return std::dynamic_pointer_cast<MultipleDescriptor>(mut(sourceOf(p)->descriptor()));
}
// Index 0 is the picture and the sound descriptors follow from 1: a D10 clip has one of them, the
// DV, MPEGHD and Proxy clips used here have four. T may be a base type such as PictureDescriptor
// or SoundDescriptor when the change concerns a property they share.
template <class T>
std::shared_ptr<T> subOf(Preface const& p, std::size_t i)
{
    return std::dynamic_pointer_cast<T>(mut(multipleOf(p)->getSubDescriptor(i)));
}

// The model's arrays cannot drop or swap an entry: the owner is replaced by a
// fresh one that adopts the entries the edit keeps, once the old owner is gone.
template <class T>
using List = std::vector<std::shared_ptr<T>>;

// Lets the edit add, drop or replace packages through a plain list. The essence container data is
// carried over unchanged, since it hangs on the same storage object and would otherwise be lost
// with it.
void rebuildPackages(Preface& preface, std::function<void(List<GenericPackage>&)> const& edit)
{
    std::shared_ptr<ContentStorage> old = storageOf(preface);
    List<GenericPackage> packages;
    for (std::size_t i = 0; i < old->countPackages(); ++i)
        packages.push_back(mut(old->getPackage(i)));
    List<EssenceContainerData> data;
    for (std::size_t i = 0; i < old->countEssenceContainerData(); ++i)
        data.push_back(mut(old->getEssenceContainerDataItem(i)));
    // The old storage still stands while the edit runs. The lists hold shared references, so the
    // entries that stay in them outlive the storage.
    edit(packages);
    // Two references have to go, the Preface's and then the local one. While either remained, the
    // old storage would still own the packages that the fresh one is about to adopt.
    preface.setContentStorage(nullptr);
    old.reset();
    auto const fresh = ContentStorage::create();
    for (auto const& package : packages)
        fresh->appendPackage(package);
    for (auto const& item : data)
        fresh->appendEssenceContainerDataItem(item);
    preface.setContentStorage(fresh);
}

// Replaces a package by an empty one of the same kind and hands it the edited tracks. What carries
// over is the package UID, the tracks and, for a file package, its descriptor; other properties
// are left as create() sets them, so a test that depends on one of those must set it again.
void rebuildTracks(Preface& preface, std::size_t packageIndex, std::function<void(List<Track>&)> const& edit)
{
    std::shared_ptr<GenericPackage> old = packageOf(preface, packageIndex);
    List<Track> tracks;
    for (std::size_t i = 0; i < old->countTracks(); ++i)
        tracks.push_back(mut(old->getTrack(i)));
    edit(tracks);
    // The cast doubles as the test for the kind of package: null means a material package, which
    // has no descriptor to move.
    auto const oldSource = std::dynamic_pointer_cast<SourcePackage>(old);
    std::shared_ptr<GenericDescriptor> const descriptor = oldSource ? mut(oldSource->descriptor()) : nullptr;
    std::shared_ptr<SourcePackage> const freshSource = oldSource ? SourcePackage::create() : nullptr;
    std::shared_ptr<GenericPackage> const fresh =
        freshSource ? std::shared_ptr<GenericPackage>(freshSource) : MaterialPackage::create();
    // Source clips and the essence container data refer to a package by this UID. With a new one
    // the walk would add warnings about sourcePackageID or linkedPackageUID to the finding a row
    // is after.
    fresh->setPackageUID(old->packageUID());
    rebuildPackages(preface, [&](List<GenericPackage>& packages) { packages[packageIndex] = fresh; });
    old.reset();
    for (auto const& track : tracks)
        fresh->appendTrack(track);
    if (freshSource)
        freshSource->setDescriptor(descriptor);
}

// Swaps the multiple descriptor for a fresh one holding the edited list. Sample rate and essence
// container are copied because the walk checks them on the multiple descriptor as well; without
// them a row about its sub-descriptors would collect extra findings.
void rebuildSubDescriptors(Preface& preface, std::function<void(List<FileDescriptor>&)> const& edit)
{
    std::shared_ptr<MultipleDescriptor> old = multipleOf(preface);
    List<FileDescriptor> subs;
    for (std::size_t i = 0; i < old->countSubDescriptors(); ++i)
        subs.push_back(mut(old->getSubDescriptor(i)));
    edit(subs);
    auto const fresh = MultipleDescriptor::create();
    fresh->setSampleRate(old->sampleRate());
    fresh->setEssenceContainer(old->essenceContainer());
    // Setting the new descriptor drops the package's reference to the old one and the reset below
    // drops the last, so the sub-descriptors are free before they are appended again.
    sourceOf(preface)->setDescriptor(fresh);
    old.reset();
    for (auto const& sub : subs)
        fresh->appendSubDescriptor(sub);
}

// Identifications cannot be taken out of a Preface, so a new one is made and given the rest:
// operational pattern, essence containers and content storage. The version stays as create() sets
// it. The Preface passed in is left without its content storage and should not be used for a walk
// afterwards.
std::shared_ptr<Preface> withoutIdentifications(Preface& old)
{
    auto const fresh = Preface::create();
    fresh->setOperationalPattern(old.operationalPattern());
    fresh->setEssenceContainers(old.essenceContainers());
    auto const storage = storageOf(old);
    // The storage has to leave its old owner before the new Preface takes it; the local pointer
    // keeps it alive in between.
    old.setContentStorage(nullptr);
    fresh->setContentStorage(storage);
    return fresh;
}

// Makes a segment that is right in everything but what the caller wants wrong: sequence and
// component get the same data definition and the duration that build() uses. A null component
// gives an empty sequence, which one row needs.
std::shared_ptr<Sequence> sequence(KLVKey const& dataDefinition, std::shared_ptr<Component> const& component)
{
    auto const s = Sequence::create();
    s->setDataDefinition(dataDefinition);
    s->setDuration(250);
    if (component) {
        component->setDataDefinition(dataDefinition);
        component->setDuration(250);
        s->appendComponent(component);
    }
    return s;
}

// Starting points of the fault table, one for each format. They walk without a finding of their
// own, so whatever a row reports comes from its change.
Clip const D10Clip{D10, {25, 1}, 50000000, 4, 24};
Clip const DVClip{DV, {30000, 1001}, 25000000, 4, 16};
// Pairs profile 0x82 with a picture that is not progressive, a combination the accepting test does
// not list. The rows built on this clip expect no finding from it.
Clip const MPEGClip{MPEGHD, {25, 1}, 35000000, 4, 24, false, 0x82};
Clip const ProxyClip{Proxy, {25, 1}, 0, 8, 16, true};

} // namespace

// Checks severity, wording and return value together. A failed required property is an error and a
// failed optional one a warning, while values and counts have a helper for each severity. The
// returned bool repeats the test's outcome, which lets a caller skip checks that depend on it.
TEST(MetadataValidationReports, EachHelperReportsOnceWhenItsTestFails)
{
    using Helper = bool (*)(bool, std::string const&, ErrorHandler*);
    struct Case {
        Helper helper;
        std::string finding;
    } const cases[] = {
        {PaldValidationReports::checkRequiredPropertyPresent, missingError("TimecodeComponent")},
        {PaldValidationReports::checkOptionalPropertyPresent, missingWarning("TimecodeComponent")},
        {PaldValidationReports::checkPropertyValueError, valueError("TimecodeComponent")},
        {PaldValidationReports::checkPropertyValueWarning, valueWarning("TimecodeComponent")},
        {PaldValidationReports::checkPropertyCountError, countError("TimecodeComponent")},
        {PaldValidationReports::checkPropertyCountWarning, countWarning("TimecodeComponent")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.finding);
        RecordingErrorHandler errors;
        // The passing call goes first on an empty recorder. The failing call then has to leave
        // exactly one entry, so a helper that reported on success, or twice on failure, would be
        // caught.
        EXPECT_TRUE(c.helper(true, "TimecodeComponent", &errors));
        EXPECT_TRUE(errors.events.empty());
        EXPECT_FALSE(c.helper(false, "TimecodeComponent", &errors));
        EXPECT_EQ(errors.events, Findings{c.finding});
        // Without a handler the outcome still steers the caller.
        EXPECT_FALSE(c.helper(false, "TimecodeComponent", nullptr));
    }
}

// Every clip the model builder can make passes the walk without a finding, as
// built and as a reader decodes it, with a cross validator that has seen the
// Preface's essence containers in a partition pack first.
TEST(MetadataValidator, AcceptsEveryClipTheBuilderMakes)
{
    using Sound = std::pair<std::uint32_t, std::uint32_t>;
    // These three values belong together and are not combined freely: 0x44, for example, appears
    // only with half height.
    struct Picture {
        bool progressive;
        std::uint8_t profileAndLevel;
        bool halfHeight;
    };
    struct Family {
        Enum format;
        std::vector<std::uint32_t> bitRates;
        std::vector<MXFRational> rates;
        std::vector<Sound> sounds;
        std::vector<Picture> pictures;
    } const families[] = {
        {D10, {30000000, 40000000, 50000000}, {{25, 1}, {30000, 1001}}, {{4, 24}, {8, 16}}, {{false, 0, false}}},
        {DV, {25000000}, {{25, 1}, {30000, 1001}}, {{4, 16}}, {{false, 0, false}}},
        {MPEGHD,
         {35000000},
         {{24000, 1001}, {25, 1}, {30000, 1001}, {50, 1}, {60000, 1001}},
         {{1, 24}, {2, 16}, {2, 24}, {3, 16}, {4, 16}, {4, 24}, {6, 24}, {8, 16}, {8, 24}},
         {{true, 0x82, false}, {false, 0x44, true}, {false, 0x46, false}}},
        {Proxy, {0}, {{24000, 1001}, {25, 1}, {30000, 1001}}, {{8, 16}}, {{true, 0, false}}},
    };
    // Every combination within a family is built. D10 gives 3 bit rates x 2 rates x 2 sounds x 1
    // picture = 12 clips, DV 2, MPEGHD 5 x 9 x 3 = 135 and Proxy 3: 152 clips in all, each walked
    // twice. An added list entry multiplies the count for its family.
    std::vector<Clip> clips;
    for (Family const& f : families)
        for (std::uint32_t const bitRate : f.bitRates)
            for (MXFRational const& rate : f.rates)
                for (Sound const& sound : f.sounds)
                    for (Picture const& picture : f.pictures)
                        clips.push_back({f.format, rate, bitRate, sound.first, sound.second, picture.progressive,
                                         picture.profileAndLevel, picture.halfHeight});
    for (Clip const& clip : clips) {
        SCOPED_TRACE(testing::Message() << "format " << clip.format << " at " << clip.rate.numerator << "/"
                                        << clip.rate.denominator << ", " << clip.bitRate << " b/s, " << clip.channels
                                        << " channels of " << clip.bits << " bits, progressive " << clip.progressive
                                        << ", profile " << int{clip.profileAndLevel});
        std::shared_ptr<Preface> const preface = build(clip);
        std::vector<KLVKey> const containers = preface->essenceContainers();
        EXPECT_EQ(walk({preface}, &containers), Findings{});
        EXPECT_EQ(walk({throughCoding(preface)}, &containers), Findings{});
    }
}

// Hand-made faults in built models, each with exactly the findings it gets, in
// the order the walk reports them.
TEST(MetadataValidator, ReportsEachFaultOfAModel)
{
    using Mutate = std::function<MetadataModel(std::shared_ptr<Preface> const&)>;
    // A row's mutate function receives a newly built model and returns the list to walk, so it may
    // change the model, replace it or put other objects around it. Findings is the complete
    // expected list; an empty one marks a change the validator tolerates, such as 50/2 in place of
    // 25/1.
    struct Case {
        char const* name;
        Clip clip;
        Mutate mutate;
        Findings findings;
    };
    // Most faults change the model in place.
    auto const edit = [](std::function<void(Preface&)> change) -> Mutate {
        // The change is captured by value because the returned function outlives the parameter it
        // was made from; a reference would dangle by the time the table is run.
        return [change](std::shared_ptr<Preface> const& p) {
            change(*p);
            return MetadataModel{p};
        };
    };
    // After the two findings about the packages come three groups, one for each material track.
    // Every group opens with the edit rate and two durations, those of the sequence and its
    // component. The timecode track then adds its base, 25 in the model where a rate of 0/0 calls
    // for 0, and the picture and sound tracks each add the package their clip names.
    Findings const materialWithoutTimeline = {
        // Without a file package the material package is held to a rate of
        // 0/0, which no track has, a duration of -1 and a package UID of its
        // own.
        countWarning("ContentStorage.packages"),
        missingError("SourcePackage"),
        valueWarning("TimelineTrack.editRate"),
        valueWarning("Component.duration"),
        valueWarning("Component.duration"),
        valueError("TimecodeComponent.roundedTimecodeBase"),
        valueWarning("TimelineTrack.editRate"),
        valueWarning("Component.duration"),
        valueWarning("Component.duration"),
        valueWarning("SourceReference.sourcePackageID"),
        valueWarning("TimelineTrack.editRate"),
        valueWarning("Component.duration"),
        valueWarning("Component.duration"),
        valueWarning("SourceReference.sourcePackageID"),
    };
    // Each row runs on a model of its own, so changes cannot add up from row to row. To add a row,
    // choose the clip whose format has the part in question and list the follow-on findings too,
    // since the walk often goes on after a fault.
    Case const cases[] = {
        // The walk from the Preface to the packages.
        {"empty model list", D10Clip, [](auto const&) { return MetadataModel{}; }, {missingError("Preface")}},
        {"Identification first", D10Clip,
         [](std::shared_ptr<Preface> const& p) { return MetadataModel{Identification::create(), p}; },
         {missingError("Preface")}},
        {"version 1.3", D10Clip, edit([](Preface& p) { p.setVersion(0x0103); }), {valueError("Preface.version")}},
        {"no Identification", D10Clip,
         [](std::shared_ptr<Preface> const& p) { return MetadataModel{withoutIdentifications(*p)}; },
         {missingError("Preface.identifications")}},
        {"two Identifications", D10Clip, edit([](Preface& p) { p.appendIdentification(Identification::create()); }),
         {countWarning("Preface.identifications")}},
        {"no content storage", D10Clip, edit([](Preface& p) { p.setContentStorage(nullptr); }),
         {missingError("Preface.contentStorage")}},
        {"a second file package", D10Clip,
         edit([](Preface& p) { storageOf(p)->appendPackage(SourcePackage::create()); }),
         {countWarning("ContentStorage.packages")}},
        {"no essence container data", D10Clip, edit([](Preface& p) { storageOf(p)->resetEssenceContainerData(); }),
         {missingError("ContentStorage.essenceContainerData")}},
        {"two essence container data", D10Clip,
         edit([](Preface& p) { storageOf(p)->appendEssenceContainerDataItem(EssenceContainerData::create()); }),
         {countError("ContentStorage.essenceContainerData")}},
        {"data linked to another package", D10Clip, edit([](Preface& p) { dataOf(p)->setLinkedPackageUID(UMID()); }),
         {"warning(" + UnexpectedId +
          ", inconsistent EssenceContainerData.linkedPackageUID and SourcePackage.packageUID)"}},
        {"no indexSID", D10Clip, edit([](Preface& p) { dataOf(p)->resetIndexSID(); }),
         {missingWarning("EssenceContainerData.indexSID")}},
        {"bodySID 0 goes to the cross validator", D10Clip, edit([](Preface& p) { dataOf(p)->setBodySID(0); }),
         {"error(D2B285AC-3D69-4BBF-8EF6-A15BD8744508, unexpected bodySID value)"}},
        {"no material package", D10Clip,
         edit([](Preface& p) { rebuildPackages(p, [](auto& packages) { packages.erase(packages.begin()); }); }),
         {countWarning("ContentStorage.packages"), missingError("MaterialPackage")}},
        {"no file package", D10Clip,
         edit([](Preface& p) { rebuildPackages(p, [](auto& packages) { packages.pop_back(); }); }),
         materialWithoutTimeline},

        // Tracks and components.
        {"a fourth material track", D10Clip,
         edit([](Preface& p) { packageOf(p, Material)->appendTrack(TimelineTrack::create()); }),
         {countWarning("GenericPackage.tracks")}},
        {"a static track in place of the picture track", D10Clip,
         edit([](Preface& p) { rebuildTracks(p, Material, [](auto& tracks) { tracks[1] = StaticTrack::create(); }); }),
         {missingError("TimelineTrack")}},
        {"material track origin", D10Clip, edit([](Preface& p) { trackOf(p, Material, 1)->setOrigin(5); }),
         {valueWarning("TimelineTrack.origin")}},
        {"track edit rate 30000/1001", D10Clip,
         edit([](Preface& p) { trackOf(p, Material, 2)->setEditRate({30000, 1001}); }),
         {valueWarning("TimelineTrack.editRate")}},
        {"track edit rate 50/2 is 25/1", D10Clip,
         edit([](Preface& p) { trackOf(p, Material, 2)->setEditRate({50, 2}); }), {}},
        {"track without segment", D10Clip, edit([](Preface& p) { trackOf(p, Material, 1)->setSegment(nullptr); }),
         {missingError("Track.segment")}},
        {"segment that is no sequence", D10Clip,
         edit([](Preface& p) {
             // The clip gets the right definition and duration, which leaves its type as the one
             // thing wrong: the track's segment must be a Sequence, even when it would hold a
             // single clip.
             auto const clip = SourceClip::create();
             clip->setDataDefinition(DataDefinitionPicture);
             clip->setDuration(250);
             trackOf(p, Material, 1)->setSegment(clip);
         }),
         {missingError("Sequence")}},
        {"sequence of two components", D10Clip,
         edit([](Preface& p) { sequenceOf(p, Material, 1)->appendComponent(SourceClip::create()); }),
         {countWarning("Sequence.component")}},
        {"empty sequence", D10Clip,
         edit([](Preface& p) { trackOf(p, Material, 1)->setSegment(sequence(DataDefinitionPicture, nullptr)); }),
         {countWarning("Sequence.component")}},
        {"component without duration", D10Clip,
         edit([](Preface& p) { componentOf<SourceClip>(p, Material, 1)->resetDuration(); }),
         {missingWarning("Component.duration")}},
        {"sequence of another duration", D10Clip,
         edit([](Preface& p) { sequenceOf(p, Source, 2)->setDuration(249); }), {valueWarning("Component.duration")}},
        {"data definition of another version", D10Clip,
         edit([](Preface& p) {
             // A copy is changed because the label itself is a constant. Index 7 is the version
             // byte of a SMPTE universal label, and the expected error shows that labels are
             // compared with that byte included.
             KLVKey definition = DataDefinitionPicture;
             definition[7] = 0x02;
             componentOf<SourceClip>(p, Material, 1)->setDataDefinition(definition);
         }),
         {valueError("Component.dataDefinition")}},
        {"timecode track holding a source clip", D10Clip,
         edit([](Preface& p) {
             // sequence() fills in definition and duration, so the component's type is all the
             // walk can object to. The next row does the same the other way round.
             trackOf(p, Material, 0)->setSegment(sequence(DataDefinitionTimecode, SourceClip::create()));
         }),
         {missingError("TimecodeComponent")}},
        {"picture track holding a timecode component", D10Clip,
         edit([](Preface& p) {
             trackOf(p, Material, 1)->setSegment(sequence(DataDefinitionPicture, TimecodeComponent::create()));
         }),
         {missingError("SourceClip")}},
        {"timecode base 24 at 25/1", D10Clip,
         edit([](Preface& p) { componentOf<TimecodeComponent>(p, Source, 0)->setRoundedTimecodeBase(24); }),
         {valueError("TimecodeComponent.roundedTimecodeBase")}},
        {"material clip naming another package", D10Clip,
         edit([](Preface& p) { componentOf<SourceClip>(p, Material, 2)->setSourcePackageID(UMID()); }),
         {valueWarning("SourceReference.sourcePackageID")}},
        {"material clip naming another track", D10Clip,
         edit([](Preface& p) { componentOf<SourceClip>(p, Material, 2)->setSourceTrackID(2); }),
         {valueWarning("SourceReference.sourceTrackID")}},
        {"file package clip naming a track", D10Clip,
         edit([](Preface& p) { componentOf<SourceClip>(p, Source, 1)->setSourceTrackID(2); }),
         {valueWarning("SourceReference.sourceTrackID")}},
        {"clip starting later", D10Clip,
         edit([](Preface& p) { componentOf<SourceClip>(p, Source, 1)->setStartPosition(1); }),
         {valueWarning("SourceClip.startPosition")}},
        {"DV data track declared as sound", DVClip,
         edit([](Preface& p) { sequenceOf(p, Source, 6)->setDataDefinition(DataDefinitionSound); }),
         {valueError("Component.dataDefinition")}},

        // The multiple descriptor and its picture.
        {"descriptor that is no multiple descriptor", D10Clip,
         edit([](Preface& p) { sourceOf(p)->setDescriptor(CDCIPictureDescriptor::create()); }),
         {missingError("MultipleDescriptor")}},
        {"MPEG HD multiple descriptor with the picture container", MPEGClip,
         edit([](Preface& p) { multipleOf(p)->setEssenceContainer(MPEGESVideo0FrameWrappedLabel); }),
         {valueError("FileDescriptor.essenceContainer")}},
        {"picture container of another version", D10Clip,
         edit([](Preface& p) {
             // The same one-byte change as for the data definition above, here on the essence
             // container: a label that differs only in its version is refused as well.
             KLVKey container = D10Container625x50I50Defined;
             container[7] = 0x02;
             subOf<PictureDescriptor>(p, 0)->setEssenceContainer(container);
         }),
         {valueError("FileDescriptor.essenceContainer")}},
        {"picture sample rate 30000/1001", D10Clip,
         edit([](Preface& p) { subOf<PictureDescriptor>(p, 0)->setSampleRate({30000, 1001}); }),
         {valueWarning("FileDescriptor.sampleRate")}},
        {"picture sample rate 0/0", D10Clip,
         edit([](Preface& p) { subOf<PictureDescriptor>(p, 0)->setSampleRate({0, 0}); }),
         {valueWarning("FileDescriptor.sampleRate")}},
        {"no picture descriptor", D10Clip,
         edit([](Preface& p) { rebuildSubDescriptors(p, [](auto& subs) { subs.erase(subs.begin()); }); }),
         {countWarning("MultipleDescriptor.subDescriptors"), missingError("PictureDescriptor")}},
        {"no capture gamma", D10Clip, edit([](Preface& p) { subOf<PictureDescriptor>(p, 0)->resetCaptureGamma(); }),
         {missingWarning("PictureDescriptor.captureGamma")}},
        {"fields without dominance", D10Clip,
         edit([](Preface& p) { subOf<PictureDescriptor>(p, 0)->resetFieldDominance(); }),
         {missingWarning("PictureDescriptor.fieldDominance")}},
        {"full frame without dominance", D10Clip,
         edit([](Preface& p) {
             // With frame layout 0 the absent dominance goes unreported. The row before leaves the
             // layout as built and gets a warning for the same reset.
             subOf<PictureDescriptor>(p, 0)->setFrameLayout(0);
             subOf<PictureDescriptor>(p, 0)->resetFieldDominance();
         }),
         {}},
        {"RGBA picture", D10Clip,
         edit([](Preface& p) {
             rebuildSubDescriptors(p, [](auto& subs) {
                 // Only sample rate and container are set, so those two checks pass. The eleven
                 // warnings are the optional properties shared by picture descriptors, and the
                 // error about the type comes last: the shared part is checked before the walk
                 // asks for a CDCI descriptor.
                 auto const rgba = RGBAPictureDescriptor::create();
                 rgba->setSampleRate({25, 1});
                 rgba->setEssenceContainer(D10Container625x50I50Defined);
                 subs[0] = rgba;
             });
         }),
         {missingWarning("PictureDescriptor.pictureEssenceCoding"), missingWarning("PictureDescriptor.signalStandard"),
          missingWarning("PictureDescriptor.sampledWidth"), missingWarning("PictureDescriptor.sampledHeight"),
          missingWarning("PictureDescriptor.displayHeight"), missingWarning("PictureDescriptor.displayWidth"),
          missingWarning("PictureDescriptor.displayXOffset"), missingWarning("PictureDescriptor.displayYOffset"),
          missingWarning("PictureDescriptor.captureGamma"), missingWarning("PictureDescriptor.imageStartOffset"),
          missingWarning("PictureDescriptor.imageEndOffset"), missingError("CDCIPictureDescriptor")}},
        {"MPEG HD picture as a CDCI descriptor", MPEGClip,
         edit([](Preface& p) {
             rebuildSubDescriptors(p, [](auto& subs) {
                 // Borrowed from the D-10 builder because it comes with its picture properties
                 // filled in, unlike the bare RGBA descriptor above. With rate and container then
                 // set to what the MPEG HD clip needs, the wrong type is the single finding left.
                 auto const cdci = createD10PictureDescriptor(D10Container625x50I50Defined);
                 cdci->setSampleRate({25, 1});
                 cdci->setEssenceContainer(MPEGESVideo0FrameWrappedLabel);
                 subs[0] = cdci;
             });
         }),
         {missingError("MPEGVideoDescriptor")}},
        {"MPEG HD picture without bit rate", MPEGClip,
         edit([](Preface& p) { subOf<MPEGVideoDescriptor>(p, 0)->resetBitRate(); }),
         {missingWarning("MPEGVideoDescriptor.bitRate")}},
        {"proxy picture without coding", ProxyClip,
         edit([](Preface& p) { subOf<PictureDescriptor>(p, 0)->resetPictureEssenceCoding(); }),
         {missingWarning("PictureDescriptor.pictureEssenceCoding")}},

        // Sound descriptors.
        {"no sound descriptor", D10Clip,
         edit([](Preface& p) { rebuildSubDescriptors(p, [](auto& subs) { subs.pop_back(); }); }),
         {countWarning("MultipleDescriptor.subDescriptors"), missingError("SoundDescriptor")}},
        {"D-10 sound of four 16-bit channels", D10Clip,
         edit([](Preface& p) { subOf<SoundDescriptor>(p, 1)->setQuantizationBits(16); }),
         {valueError("SoundDescriptor.quantizationBits")}},
        {"D-10 sound of six channels", D10Clip,
         edit([](Preface& p) { subOf<SoundDescriptor>(p, 1)->setChannelCount(6); }),
         {valueError("SoundDescriptor.channelCount")}},
        {"D-10 sound without reference level", D10Clip,
         edit([](Preface& p) { subOf<SoundDescriptor>(p, 1)->resetAudioReferenceLevel(); }),
         {missingWarning("SoundDescriptor.audioReferenceLevel")}},
        {"DV first sound of 24 bits holds the others to it", DVClip,
         edit([](Preface& p) { subOf<SoundDescriptor>(p, 1)->setQuantizationBits(24); }),
         {valueError("SoundDescriptor.quantizationBits"), valueError("SoundDescriptor.quantizationBits"),
          valueError("SoundDescriptor.quantizationBits"), valueError("SoundDescriptor.quantizationBits")}},
        {"MPEG HD sound of 20 bits", MPEGClip,
         edit([](Preface& p) {
             // All four descriptors change together, which is why one finding is enough: the first
             // is refused for its 20 bits and the others agree with it. In the DV row above only
             // the first changes, so it is refused and the other three then differ from it, four
             // findings in all.
             for (std::size_t i = 1; i <= 4; ++i)
                 subOf<SoundDescriptor>(p, i)->setQuantizationBits(20);
         }),
         {valueError("SoundDescriptor.quantizationBits")}},
        {"AES3 sound of two channels", MPEGClip,
         edit([](Preface& p) { subOf<SoundDescriptor>(p, 3)->setChannelCount(2); }),
         {valueError("SoundDescriptor.channelCount")}},
        {"AES3 sound without channel status", DVClip,
         edit([](Preface& p) {
             // Index 2 is the second sound descriptor, which shows that these properties are
             // checked beyond the first one. Each reset accounts for one of the two warnings.
             subOf<AES3AudioDescriptor>(p, 2)->resetChannelStatusDataMode();
             subOf<AES3AudioDescriptor>(p, 2)->resetFixedChannelStatusData();
         }),
         {missingWarning("AES3AudioDescriptor.channelStatusDataMode"),
          missingWarning("AES3AudioDescriptor.fixedChannelStatusData")}},
        {"MPEG HD sound that is no AES3 descriptor", MPEGClip,
         edit([](Preface& p) { rebuildSubDescriptors(p, [](auto& subs) { subs[4] = SoundDescriptor::create(); }); }),
         {missingError("AES3AudioDescriptor")}},
        {"a sixth sub-descriptor is not visited", MPEGClip,
         edit([](Preface& p) { multipleOf(p)->appendSubDescriptor(AES3AudioDescriptor::create()); }),
         {countWarning("MultipleDescriptor.subDescriptors")}},
        {"proxy sound at 48 kHz", ProxyClip,
         edit([](Preface& p) { subOf<SoundDescriptor>(p, 2)->setAudioSamplingRate({48000, 1}); }),
         {valueError("SoundDescriptor.audioSamplingRate")}},
        {"proxy with three sound descriptors", ProxyClip,
         edit([](Preface& p) { rebuildSubDescriptors(p, [](auto& subs) { subs.pop_back(); }); }),
         {countWarning("MultipleDescriptor.subDescriptors"), missingError("SoundDescriptor")}},
    };
    // No containers are passed to walk(), so the cross validator meets these models without a
    // partition pack before them.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.mutate(build(c.clip))), c.findings);
    }
}

// Rates are compared by value, not by their terms: 60000/2002 passes as 30000/1001. The two flags
// widen the set, so 24000/1001 needs the film flag, and 50/1 is refused with the film flag alone
// but accepted with both. A rate of -25/-1 is refused although its quotient is 25.
TEST(MetadataValidator, FindsTheTimelineAtTheProfileRates)
{
    struct Case {
        MXFRational rate;
        bool acceptFilmRate;
        bool acceptDoubleRates;
        bool accepted;
    } const cases[] = {
        {{25, 1}, false, false, true},
        {{60000, 2002}, false, false, true},
        {{24000, 1001}, false, false, false},
        {{24000, 1001}, true, false, true},
        {{50, 1}, true, false, false},
        {{50, 1}, true, true, true},
        {{60000, 1001}, true, true, true},
        // No rate at all, whatever it would equal as a cross product.
        {{0, 0}, true, true, false},
        {{-25, -1}, true, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate.numerator << "/" << c.rate.denominator << " film "
                                        << c.acceptFilmRate << " double " << c.acceptDoubleRates);
        auto const track = TimelineTrack::create();
        track->setEditRate(c.rate);
        // 7 and 99 differ from the starting values 0 and -1 below, so an output that was never
        // written would show.
        track->setOrigin(7);
        auto const segment = Sequence::create();
        segment->setDuration(99);
        track->setSegment(segment);
        RecordingErrorHandler errors;
        MXFRational rate;
        std::int64_t origin = 0;
        std::int64_t duration = -1;
        PaldMetadataValidator::findTimelineParameters(track, c.acceptFilmRate, c.acceptDoubleRates, rate, origin,
                                                      duration, &errors);
        EXPECT_EQ(errors.events, c.accepted ? Findings{} : Findings{valueError("TimelineTrack.editRate")});
        // Stored whatever the check finds.
        EXPECT_EQ(rate.numerator, c.rate.numerator);
        EXPECT_EQ(rate.denominator, c.rate.denominator);
        EXPECT_EQ(origin, 7);
        EXPECT_EQ(duration, 99);
    }

    // Without a duration the caller's value stands.
    auto const track = TimelineTrack::create();
    track->setEditRate({25, 1});
    // This sequence has no duration, so there is nothing to store and a warning is due instead.
    track->setSegment(Sequence::create());
    RecordingErrorHandler errors;
    MXFRational rate;
    std::int64_t origin = 0;
    // Has to come back untouched. This is the -1 that the material package's durations are held to
    // in the fault table when there is no file package.
    std::int64_t duration = -1;
    PaldMetadataValidator::findTimelineParameters(track, false, false, rate, origin, duration, &errors);
    EXPECT_EQ(errors.events, Findings{missingWarning("Component.duration")});
    EXPECT_EQ(duration, -1);
}

// The expected base is the rate rounded to the nearest whole number: 30000/1001 is about 29.97 and
// gives 30, 24000/1001 about 23.98 and gives 24. In the last row the quotient is 2147483648, one
// more than a signed 32-bit integer can hold, and the base falls back to 0, as it does for 0/0.
TEST(MetadataValidator, RoundsTheEditRateToTheTimecodeBase)
{
    struct Case {
        MXFRational rate;
        std::uint16_t base;
    } const cases[] = {
        {{25, 1}, 25},
        {{30000, 1001}, 30},
        {{24000, 1001}, 24},
        {{60000, 1001}, 60},
        {{0, 0}, 0},
        // Past the 32-bit range: no base rather than an undefined conversion.
        {{std::numeric_limits<std::int32_t>::min(), -1}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate.numerator << "/" << c.rate.denominator);
        // Definition and duration match the arguments of the call below, so the timecode base
        // alone can cause a finding.
        auto const component = TimecodeComponent::create();
        component->setDataDefinition(DataDefinitionTimecode);
        component->setDuration(10);
        component->setRoundedTimecodeBase(c.base);
        RecordingErrorHandler errors;
        PaldMetadataValidator::validateTimecodeComponent(component, DataDefinitionTimecode, c.rate, 10, &errors);
        EXPECT_EQ(errors.events, Findings{});
        // One above the right base must fail, also in the rows that expect 0: there a base of 1 is
        // refused, which shows that 0 is really demanded and the check is not skipped. The sum is
        // an int and is cast back; it reaches 61 at most.
        component->setRoundedTimecodeBase(static_cast<std::uint16_t>(c.base + 1));
        PaldMetadataValidator::validateTimecodeComponent(component, DataDefinitionTimecode, c.rate, 10, &errors);
        EXPECT_EQ(errors.events, Findings{valueError("TimecodeComponent.roundedTimecodeBase")});
    }
}

// A null object is a broken contract, not a finding about the metadata, so each check throws an
// assertion failure. The error handler is null in these calls too, which shows the refusal does
// not depend on having one.
TEST(MetadataValidator, ChecksRefuseAnEmptyObject)
{
    MXFRational const rate{25, 1};
    std::int64_t const value = 0;
    std::uint32_t const trackID = 1;
    unsigned int const bits = 16;
    UMID const null(UMID::Basic);
    KLVKey const label = DataDefinitionPicture;
    MXFRational out;
    std::int64_t origin = 0;
    std::int64_t duration = 0;
    std::function<void()> const calls[] = {
        [&] { PaldMetadataValidator::validatePackage(nullptr, 3, 1, null, rate, 0, 0, nullptr); },
        [&] { PaldMetadataValidator::validateEssenceTrack(nullptr, label, rate, value, value, null, nullptr); },
        [&] { PaldMetadataValidator::validateTimecodeComponent(nullptr, label, rate, value, nullptr); },
        [&] { PaldMetadataValidator::validateSourceClip(nullptr, label, trackID, value, null, nullptr); },
        [&] { PaldMetadataValidator::validateComponent(nullptr, label, value, nullptr); },
        [&] { PaldMetadataValidator::findTimelineParameters(nullptr, true, true, out, origin, duration, nullptr); },
        [&] { PaldMetadataValidator::validateFileDescriptor(nullptr, rate, label, nullptr); },
        [&] { PaldMetadataValidator::validateCDCIDescriptor(nullptr, rate, label, nullptr); },
        [&] { PaldMetadataValidator::validateMPEGDescriptor(nullptr, rate, label, nullptr); },
        [&] { PaldMetadataValidator::validateALawSoundDescriptor(nullptr, rate, label, nullptr); },
        [&] { PaldMetadataValidator::validateD10SoundDescriptor(nullptr, rate, label, nullptr); },
        [&] { PaldMetadataValidator::validateAES3Descriptor(nullptr, rate, label, bits, nullptr); },
    };
    for (auto const& call : calls) {
        try {
            call();
            // Reached only when the call returns normally. An exception of another type is not
            // caught here and fails the test through the framework.
            ADD_FAILURE() << "no contract failure";
        } catch (util::assertion_failure const& failure) {
            // The text is compared as well, so that some other assertion failing deeper in a check
            // does not pass for the null check.
            EXPECT_STREQ(failure.what(), "assertion failure: is not null");
        }
    }
}

namespace {

// Stands in for the next handler in the chain. Writing every event as text into one list lets a
// single comparison cover order, number and content.
struct RecordingMetadataHandler : PaldMetadataHandler {
    std::vector<std::string> events;
    void startMetadata() override { events.push_back("startMetadata"); }
    void endMetadata() override { events.push_back("endMetadata"); }
    void model(MetadataModel const& objects) override
    {
        // Keeps the number of objects, not the objects, which is enough to see that the whole list
        // was passed on.
        events.push_back("model of " + std::to_string(objects.size()));
    }
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override
    {
        // The string is built from pointer and length because the bytes carry no terminator; the
        // test's array is just the four characters of <a/>.
        events.push_back("xmlMetadata " + std::string(reinterpret_cast<char const*>(bytes), size));
    }
};

// Stands for a client that stops at the first error. Warnings are still only recorded.
struct ThrowingErrorHandler : RecordingErrorHandler {
    void error(ErrorId const& id, std::string const& text) override
    {
        // Recorded before the throw, so the test can see afterwards which finding ended the walk.
        RecordingErrorHandler::error(id, text);
        throw std::runtime_error(text);
    }
};

} // namespace

// Takes one validator through three states in turn: no error handler, a recording one and a
// throwing one. Each setErrorHandler() call replaces the handler before it, and next.events is
// cleared between the states so that each comparison sees only its own events.
TEST(MetadataValidator, PassesEveryEventOnWhateverItFinds)
{
    RecordingMetadataHandler next;
    PaldCrossValidator cross;
    RecordingErrorHandler crossErrors;
    // Unlike in walk(), the cross validator gets a recorder of its own, which keeps its findings
    // apart from those of the walk.
    cross.setErrorHandler(crossErrors);
    PaldMetadataValidator validator(next, cross);
    unsigned char const xml[] = {'<', 'a', '/', '>'};

    // No error handler yet: the walk reports nothing itself, but the cross
    // validator still gets the Preface's values.
    auto const faulty = build(D10Clip);
    // Two faults for two listeners: the version is the walk's to report and goes unheard without a
    // handler, while the operational pattern is judged by the cross validator and shows up in
    // crossErrors.
    faulty->setVersion(0x0103);
    faulty->setOperationalPattern(OP1aUniTrack);
    validator.startMetadata();
    validator.model({faulty, Identification::create()});
    validator.xmlMetadata(xml, sizeof xml);
    validator.endMetadata();
    EXPECT_EQ(next.events,
              (std::vector<std::string>{"startMetadata", "model of 2", "xmlMetadata <a/>", "endMetadata"}));
    EXPECT_EQ(crossErrors.events,
              Findings{"error(7F0FBE09-412B-451E-BD27-1475EAFDF6A6, unsupported operationalPattern value)"});
    // The essence container reached the cross validator too, although the version before it was
    // wrong.
    EXPECT_EQ(cross.getPrimaryEssenceKey(), D10Container625x50I50Defined);

    // With one, the findings come and the model still goes on.
    RecordingErrorHandler errors;
    validator.setErrorHandler(errors);
    next.events.clear();
    // The first object is not a Preface, so there is nothing to walk and one error is all that
    // comes. The list is forwarded all the same.
    validator.model({Identification::create()});
    EXPECT_EQ(errors.events, Findings{missingError("Preface")});
    EXPECT_EQ(next.events, std::vector<std::string>{"model of 1"});

    // An error handler that throws ends the walk, and the model stays back.
    ThrowingErrorHandler throwing;
    validator.setErrorHandler(throwing);
    next.events.clear();
    // The exception leaves model() before the list is forwarded, so the walk has to come before
    // the forwarding. The version error is the single entry because nothing after it was checked.
    EXPECT_THROW(validator.model({faulty}), std::runtime_error);
    EXPECT_EQ(throwing.events, Findings{valueError("Preface.version")});
    EXPECT_TRUE(next.events.empty());
}
