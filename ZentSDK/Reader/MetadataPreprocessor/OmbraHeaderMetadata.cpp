// The header metadata model of a synthesized clip file: the toolkit's model of
// the clip's essence format, its S436M data track in data-item mode, and, read
// from the clip's video file, the identity, dates, timecode and picture
// description, with instance UIDs derived from the video file's Preface so
// that the same clip gives the same bytes at every opening.
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/AncillaryDescriptors.h"
#include "Model/MultipleDescriptor.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/SoundDescriptors.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MXFHeaderMetadataParser.h"
#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

namespace ZENTCORE::NS_ClipReader {

namespace {

// Numbers of the sets beyond the fourth sound track of a package and the
// fourth sound descriptor: the fixed numbering has room for four, so these
// run from here on, far above every index table segment's.
constexpr unsigned long ExtraSoundNumbers = 0x1000000;

// Removes const as well as casting down to T, because the model hands out its sets as pointers to
// const and the builder has to change them. A null input and a set of another type both give a
// null cast, so one check covers the missing and the unexpected set, and the message tells which
// set it was. Callers dereference the result without a test of their own.
template <class T, class U>
std::shared_ptr<T> located(std::shared_ptr<U const> const& set, char const* message)
{
    auto found = std::dynamic_pointer_cast<T>(std::const_pointer_cast<U>(set));
    assertionCheck(__FILE__, __LINE__, found != nullptr, SDKError::Internal, message);
    return found;
}

// One timeline track of a package with its sequence and the sequence's first
// component.
template <class C>
struct TrackSets {
    std::shared_ptr<TimelineTrack> track;
    std::shared_ptr<Sequence> sequence;
    std::shared_ptr<C> component;
};

// Despite the field names these are failure messages, one for each step of locateTrack, so that an
// error tells at which level the search stopped.
struct TrackNames {
    char const* track;
    char const* sequence;
    char const* component;
};

// Walks from the track to its segment and on to component 0, each step relying on the check of the
// one before. Indexes are compared with the counts before a getter is called: index 2 in a package
// of two tracks becomes a null pointer and so the track's message, not an access out of range.
template <class C>
TrackSets<C> locateTrack(GenericPackage const& package, std::size_t index, TrackNames const& names)
{
    TrackSets<C> sets;
    sets.track = located<TimelineTrack>(index < package.countTracks() ? package.getTrack(index) : nullptr,
                                        names.track);
    sets.sequence = located<Sequence>(sets.track->segment(), names.sequence);
    sets.component =
        located<C>(sets.sequence->countComponents() > 0 ? sets.sequence->getComponent(0) : nullptr, names.component);
    return sets;
}

// Uses three numbers in a row: with first = 12 the track gets 12, its sequence 13 and its
// component 14. The next track has to start at least three higher, or two sets would ask for the
// same number.
template <class C>
void number(TrackSets<C> const& sets, InstanceUIDGenerator const& uids, unsigned long first)
{
    sets.track->setInstanceUID(uids.get(first));
    sets.sequence->setInstanceUID(uids.get(first + 1));
    sets.component->setInstanceUID(uids.get(first + 2));
}

// Every set of the model that the builder adapts, located by the toolkit's
// model shape.
struct ModelSets {
    std::shared_ptr<Preface> preface;
    std::shared_ptr<Identification> identification;
    std::shared_ptr<ContentStorage> storage;
    std::shared_ptr<EssenceContainerData> containerData;
    std::shared_ptr<MaterialPackage> material;
    TrackSets<TimecodeComponent> materialTimecode;
    TrackSets<SourceClip> materialVideo;
    // In track order. This vector, sourceAudio and sounds are of equal length, because locate
    // fills all three from one count; numberSets takes the size of this one to index the others.
    std::vector<TrackSets<SourceClip>> materialAudio;
    // Set for DV only. The tracks of the data item have no field here: they are appended after
    // locate has run and are looked up as the last track of their package.
    std::optional<TrackSets<SourceClip>> materialData;
    std::shared_ptr<SourcePackage> source;
    std::shared_ptr<MultipleDescriptor> multiple;
    std::shared_ptr<PictureDescriptor> picture;
    std::vector<std::shared_ptr<SoundDescriptor>> sounds;
    TrackSets<TimecodeComponent> sourceTimecode;
    TrackSets<SourceClip> sourceVideo;
    std::vector<TrackSets<SourceClip>> sourceAudio;
    std::optional<TrackSets<SourceClip>> sourceData;
};

// Goes by position, so it depends on the order in which the toolkit's model is built: package 0 is
// the material package and package 1 the source package, and in both, track 0 is timecode, track 1
// video, and the sound tracks start at 2. A change of that order shows up as a failed check where
// the types differ, but two SourceClip tracks that swap places would go unnoticed.
ModelSets locate(std::shared_ptr<Preface> const& root, bool dv, std::size_t soundTracks)
{
    ModelSets m;
    m.preface = root;
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "Preface not found");
    m.identification = located<Identification>(
        root->countIdentifications() > 0 ? root->getIdentification(0) : nullptr, "Identification not found");
    m.storage = located<ContentStorage>(root->contentStorage(), "ContentStorage not found");
    // The property is asked for before its items are counted, and counted before item 0 is
    // fetched.
    m.containerData = located<EssenceContainerData>(
        m.storage->hasEssenceContainerData() && m.storage->countEssenceContainerData() > 0
            ? m.storage->getEssenceContainerDataItem(0)
            : nullptr,
        "EssenceContainerData not found");
    m.material = located<MaterialPackage>(m.storage->countPackages() > 0 ? m.storage->getPackage(0) : nullptr,
                                          "MaterialPackage not found");
    m.materialTimecode = locateTrack<TimecodeComponent>(
        *m.material, 0,
        {"TimelineTrack (materialTimecodeTrack) not found", "Sequence (materialTimecodeSequence) not found",
         "TimecodeComponent (materialTimecodeComponent) not found"});
    m.materialVideo = locateTrack<SourceClip>(*m.material, 1,
                                              {"TimelineTrack (materialVideoTrack) not found",
                                               "Sequence (materialVideoSequence) not found",
                                               "SourceClip (materialVideoComponent) not found"});
    TrackNames const materialAudio{"TimelineTrack (materialAudioTrackArray) not found",
                                   "Sequence (materialAudioSequenceArray) not found",
                                   "SourceClip (materialAudioComponentArray) not found"};
    for (std::size_t i = 0; i < soundTracks; ++i)
        m.materialAudio.push_back(locateTrack<SourceClip>(*m.material, 2 + i, materialAudio));
    // The data track follows the last sound track: with four sound tracks these are 2 to 5 and the
    // data track is 6.
    if (dv)
        m.materialData = locateTrack<SourceClip>(*m.material, 2 + soundTracks,
                                                 {"TimelineTrack (materialDataTrack) not found",
                                                  "Sequence (materialDataSequence) not found",
                                                  "SourceClip (materialDataComponent) not found"});
    m.source = located<SourcePackage>(m.storage->countPackages() > 1 ? m.storage->getPackage(1) : nullptr,
                                      "SourcePackage not found");
    m.multiple = located<MultipleDescriptor>(m.source->descriptor(), "MultipleDescriptor not found");
    // Sub-descriptors run parallel to the essence tracks: the picture is 0 and sound track i has
    // its descriptor at 1 + i.
    m.picture = located<PictureDescriptor>(
        m.multiple->countSubDescriptors() > 0 ? m.multiple->getSubDescriptor(0) : nullptr,
        "PictureDescriptor not found");
    for (std::size_t i = 0; i < soundTracks; ++i)
        m.sounds.push_back(located<SoundDescriptor>(
            m.multiple->countSubDescriptors() > 1 + i ? m.multiple->getSubDescriptor(1 + i) : nullptr,
            "SoundDescriptor not found"));
    m.sourceTimecode = locateTrack<TimecodeComponent>(
        *m.source, 0,
        {"TimelineTrack (sourceTimecodeTrack) not found", "Sequence (sourceTimecodeSequence) not found",
         "TimecodeComponent (sourceTimecodeComponent) not found"});
    m.sourceVideo = locateTrack<SourceClip>(*m.source, 1,
                                            {"TimelineTrack (sourceVideoTrack) not found",
                                             "Sequence (sourceVideoSequence) not found",
                                             "SourceClip (sourceVideoComponent) not found"});
    TrackNames const sourceAudio{"TimelineTrack (sourceAudioTrackArray) not found",
                                 "Sequence (sourceAudioSequenceArray) not found",
                                 "SourceClip (sourceAudioComponentArray) not found"};
    for (std::size_t i = 0; i < soundTracks; ++i)
        m.sourceAudio.push_back(locateTrack<SourceClip>(*m.source, 2 + i, sourceAudio));
    if (dv)
        m.sourceData = locateTrack<SourceClip>(*m.source, 2 + soundTracks,
                                               {"TimelineTrack (sourceDataTrack) not found",
                                                "Sequence (sourceDataSequence) not found",
                                                "SourceClip (sourceDataComponent) not found"});
    return m;
}

// The fixed numbers of the header sets; sound tracks and descriptors beyond
// the fourth take numbers from ExtraSoundNumbers on, in the same order.
void numberSets(ModelSets const& m, InstanceUIDGenerator const& uids, bool d10, bool dataItem)
{
    std::size_t const n = m.materialAudio.size();
    unsigned long extra = ExtraSoundNumbers;
    // The first four sound tracks have places at first + 3 * i, so the third material track (i =
    // 2) starts at 18. Later ones draw on the one counter that material tracks, source tracks and
    // descriptors share. With eight sound tracks, material tracks 4 to 7 take 0x1000000 to
    // 0x100000B, source tracks 4 to 7 go on to 0x1000017, and the descriptors take 0x1000018 to
    // 0x100001B. The order of the three loops therefore decides these UIDs.
    auto const soundTrack = [&](TrackSets<SourceClip> const& sets, std::size_t i, unsigned long first) {
        if (i < 4) {
            number(sets, uids, first + 3 * i);
        } else {
            number(sets, uids, extra);
            extra += 3;
        }
    };

    // Apart from the extra sounds, numbers are fixed and not counted up, so a set keeps its number
    // whether or not optional sets are present. Changing a number changes the UID of that set for
    // every clip.
    m.preface->setInstanceUID(uids.get(0));
    m.identification->setInstanceUID(uids.get(1));
    // Number 2 goes to a property of the Identification, not to a set of its own.
    m.identification->setThisGenerationUID(uids.get(2));
    m.storage->setInstanceUID(uids.get(3));
    m.containerData->setInstanceUID(uids.get(4));
    m.material->setInstanceUID(uids.get(5));
    number(m.materialTimecode, uids, 6);
    number(m.materialVideo, uids, 9);
    for (std::size_t i = 0; i < n; ++i)
        soundTrack(m.materialAudio[i], i, 12);
    // Directly after the sound tracks in use: with two of them, 12 + 3 * 2 = 18.
    if (m.materialData)
        number(*m.materialData, uids, 12 + 3 * n);
    // The data item's track is the last one of the package only once addDataItemTrack has run, so
    // that call has to come before this one. Number 24 lies just past the four fixed sound places,
    // 12 to 23.
    if (dataItem)
        number(locateTrack<SourceClip>(*m.material, m.material->countTracks() - 1, {"", "", ""}), uids, 24);
    m.source->setInstanceUID(uids.get(27));
    number(m.sourceTimecode, uids, 28);
    number(m.sourceVideo, uids, 31);
    for (std::size_t i = 0; i < n; ++i)
        soundTrack(m.sourceAudio[i], i, 34);
    // The same rule as in the material package, counted from 34: two sound tracks give 40.
    if (m.sourceData)
        number(*m.sourceData, uids, 34 + 3 * n);
    if (dataItem)
        number(locateTrack<SourceClip>(*m.source, m.source->countTracks() - 1, {"", "", ""}), uids, 46);
    m.multiple->setInstanceUID(uids.get(49));
    m.picture->setInstanceUID(uids.get(50));
    // D-10 has a single sound descriptor with a number of its own, and sounds must not be empty
    // here. The other formats use 54 to 57 for the first four and then the shared counter, which
    // by now stands past all the extra tracks.
    if (d10) {
        m.sounds[0]->setInstanceUID(uids.get(53));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            m.sounds[i]->setInstanceUID(uids.get(i < 4 ? 54 + i : extra++));
    }
    // addDataDescriptor appended this one last, after picture and sounds, so the last position
    // finds it whatever the number of sound tracks.
    if (dataItem)
        std::const_pointer_cast<FileDescriptor>(m.multiple->getSubDescriptor(m.multiple->countSubDescriptors() - 1))
            ->setInstanceUID(uids.get(58));
}

// Takes pointers to the has, get and set members of one property. When the source lacks the
// property, the destination is left as it is and not cleared, so a value that the model already
// holds survives the copy.
template <class T, class Has, class Get, class Set>
void copyOptional(T const& src, T& dst, Has has, Get get, Set set)
{
    if ((src.*has)())
        (dst.*set)((src.*get)());
}

} // namespace

// The generation UID is left out on purpose of the numbering: numberSets gives the destination its
// own. Product version, toolkit version and platform are not copied either, so they stay absent
// after the caller's resets.
void copyIdentification(std::shared_ptr<Identification const> const& src, std::shared_ptr<Identification> const& dst)
{
    dst->setCompanyName(src->companyName());
    dst->setProductName(src->productName());
    dst->setVersionString(src->versionString());
    dst->setProductUID(src->productUID());
    dst->setModificationDate(src->modificationDate());
}

// Copies property by property into the existing descriptor instead of replacing it, so the set
// keeps its place in the model and its own instance UID. Active format descriptor and alpha
// transparency are not among the properties copied, which leaves the caller's resets in force.
void copyPictureDescriptor(std::shared_ptr<PictureDescriptor const> const& src,
                           std::shared_ptr<PictureDescriptor> const& dst)
{
    PictureDescriptor const& s = *src;
    PictureDescriptor& d = *dst;
    using P = PictureDescriptor;
    // Properties without a has test are copied unconditionally; the others go through
    // copyOptional.
    d.setSampleRate(s.sampleRate());
    copyOptional(s, d, &P::hasSignalStandard, &P::signalStandard, &P::setSignalStandard);
    d.setFrameLayout(s.frameLayout());
    d.setStoredWidth(s.storedWidth());
    d.setStoredHeight(s.storedHeight());
    copyOptional(s, d, &P::hasStoredF2Offset, &P::storedF2Offset, &P::setStoredF2Offset);
    copyOptional(s, d, &P::hasSampledWidth, &P::sampledWidth, &P::setSampledWidth);
    copyOptional(s, d, &P::hasSampledHeight, &P::sampledHeight, &P::setSampledHeight);
    copyOptional(s, d, &P::hasSampledXOffset, &P::sampledXOffset, &P::setSampledXOffset);
    copyOptional(s, d, &P::hasSampledYOffset, &P::sampledYOffset, &P::setSampledYOffset);
    copyOptional(s, d, &P::hasDisplayHeight, &P::displayHeight, &P::setDisplayHeight);
    copyOptional(s, d, &P::hasDisplayWidth, &P::displayWidth, &P::setDisplayWidth);
    copyOptional(s, d, &P::hasDisplayXOffset, &P::displayXOffset, &P::setDisplayXOffset);
    copyOptional(s, d, &P::hasDisplayYOffset, &P::displayYOffset, &P::setDisplayYOffset);
    copyOptional(s, d, &P::hasDisplayF2Offset, &P::displayF2Offset, &P::setDisplayF2Offset);
    d.setAspectRatio(s.aspectRatio());
    d.setVideoLineMap(s.videoLineMap());
    copyOptional(s, d, &P::hasCaptureGamma, &P::captureGamma, &P::setCaptureGamma);
    copyOptional(s, d, &P::hasImageAlignmentOffset, &P::imageAlignmentOffset, &P::setImageAlignmentOffset);
    copyOptional(s, d, &P::hasImageStartOffset, &P::imageStartOffset, &P::setImageStartOffset);
    copyOptional(s, d, &P::hasImageEndOffset, &P::imageEndOffset, &P::setImageEndOffset);
    copyOptional(s, d, &P::hasFieldDominance, &P::fieldDominance, &P::setFieldDominance);
    copyOptional(s, d, &P::hasPictureEssenceCoding, &P::pictureEssenceCoding, &P::setPictureEssenceCoding);

    // The colour component properties are copied only if both descriptors are of this type.
    // Otherwise they are skipped without an error, and the destination keeps what the model gave
    // it.
    auto const sc = std::dynamic_pointer_cast<CDCIPictureDescriptor const>(src);
    auto const dc = std::dynamic_pointer_cast<CDCIPictureDescriptor>(dst);
    if (sc && dc) {
        using C = CDCIPictureDescriptor;
        dc->setComponentDepth(sc->componentDepth());
        dc->setHorizontalSubsampling(sc->horizontalSubsampling());
        copyOptional(*sc, *dc, &C::hasVerticalSubsampling, &C::verticalSubsampling, &C::setVerticalSubsampling);
        copyOptional(*sc, *dc, &C::hasColourSiting, &C::colourSiting, &C::setColourSiting);
        copyOptional(*sc, *dc, &C::hasReversedByteOrder, &C::reversedByteOrder, &C::setReversedByteOrder);
        copyOptional(*sc, *dc, &C::hasPaddingBits, &C::paddingBits, &C::setPaddingBits);
        copyOptional(*sc, *dc, &C::hasBlackReferenceLevel, &C::blackReferenceLevel, &C::setBlackReferenceLevel);
        copyOptional(*sc, *dc, &C::hasWhiteReferenceLevel, &C::whiteReferenceLevel, &C::setWhiteReferenceLevel);
        copyOptional(*sc, *dc, &C::hasColourRange, &C::colourRange, &C::setColourRange);
    }
    // A second, separate test, as a descriptor can be CDCI without being MPEG. For such a pair the
    // general and the CDCI properties are still copied.
    auto const sm = std::dynamic_pointer_cast<MPEGVideoDescriptor const>(src);
    auto const dm = std::dynamic_pointer_cast<MPEGVideoDescriptor>(dst);
    if (sm && dm) {
        using M = MPEGVideoDescriptor;
        copyOptional(*sm, *dm, &M::hasSingleSequence, &M::singleSequence, &M::setSingleSequence);
        copyOptional(*sm, *dm, &M::hasConstantBFrames, &M::constantBFrames, &M::setConstantBFrames);
        copyOptional(*sm, *dm, &M::hasCodedContentType, &M::codedContentType, &M::setCodedContentType);
        copyOptional(*sm, *dm, &M::hasLowDelay, &M::lowDelay, &M::setLowDelay);
        copyOptional(*sm, *dm, &M::hasClosedGOP, &M::closedGOP, &M::setClosedGOP);
        copyOptional(*sm, *dm, &M::hasIdenticalGOP, &M::identicalGOP, &M::setIdenticalGOP);
        copyOptional(*sm, *dm, &M::hasMaxGOP, &M::maxGOP, &M::setMaxGOP);
        copyOptional(*sm, *dm, &M::hasBPictureCount, &M::bPictureCount, &M::setBPictureCount);
        copyOptional(*sm, *dm, &M::hasBitRate, &M::bitRate, &M::setBitRate);
        copyOptional(*sm, *dm, &M::hasProfileAndLevel, &M::profileAndLevel, &M::setProfileAndLevel);
    }
}

// Adds one track to each package and links them, the material clip pointing at the source track.
// The material half is built first, while the source package does not yet hold its new track, and
// the ID arithmetic below counts on that.
void addDataItemTrack(std::shared_ptr<PaldDefaultMetadata const> const& record,
                      std::shared_ptr<MaterialPackage> const& material, std::shared_ptr<SourcePackage> const& source)
{
    // Puts a clip into a new sequence, giving both the same data definition and duration, so that
    // the sequence is exactly as long as its only component. It changes the clip it is handed.
    auto const sequenceOf = [&](std::shared_ptr<SourceClip> const& clip) {
        auto sequence = Sequence::create();
        sequence->setDataDefinition(DataEssenceTrackLabel);
        sequence->setDuration(record->getDuration());
        clip->setDataDefinition(DataEssenceTrackLabel);
        clip->setDuration(record->getDuration());
        clip->setStartPosition(0);
        sequence->appendComponent(clip);
        return sequence;
    };

    auto const materialClip = SourceClip::create();
    materialClip->setSourcePackageID(source->packageUID());
    // Foretells the ID that the source track gets further down. With three tracks in the source
    // package both expressions give 4; appending the source track before this line would make the
    // clip point at 5, which does not exist.
    materialClip->setSourceTrackID(static_cast<std::uint32_t>(source->countTracks() + 1));
    auto const materialTrack = TimelineTrack::create();
    materialTrack->setTrackID(static_cast<std::uint32_t>(material->countTracks() + 1));
    // The material track has no essence element of its own, so its number is 0; the source track
    // takes its number from the key of the ANC data element.
    materialTrack->setTrackNumber(0);
    materialTrack->setEditRate(record->getEditRate());
    materialTrack->setOrigin(0);
    materialTrack->setSegment(sequenceOf(materialClip));
    material->appendTrack(materialTrack);

    auto const sourceClip = SourceClip::create();
    // The chain of references ends here: the clip names track 0 and a newly made UMID, not one of
    // the two packages.
    sourceClip->setSourcePackageID(UMID(UMID::Basic));
    sourceClip->setSourceTrackID(0);
    auto const sourceTrack = TimelineTrack::create();
    sourceTrack->setTrackID(static_cast<std::uint32_t>(source->countTracks() + 1));
    sourceTrack->setTrackNumber(elementTrackNumber(ANCDataElementKey));
    sourceTrack->setEditRate(record->getEditRate());
    // The recorded origin belongs to the source track alone, while the material track starts at 0.
    sourceTrack->setOrigin(record->getOrigin());
    sourceTrack->setSegment(sequenceOf(sourceClip));
    source->appendTrack(sourceTrack);
}

// Has to follow addDataItemTrack: it takes the last track of the source package as the data track
// and copies its ID and edit rate. Called earlier, it would link the descriptor to a sound track
// or another track.
void addDataDescriptor(std::shared_ptr<SourcePackage> const& source)
{
    auto const last = located<TimelineTrack>(source->getTrack(source->countTracks() - 1), "TimelineTrack not found");
    auto const descriptor = ANCDataDescriptor::create();
    descriptor->setLinkedTrackID(last->trackID());
    descriptor->setSampleRate(last->editRate());
    descriptor->setEssenceContainer(ANCDataContainerLabel);
    // Appending puts it behind picture and sounds, whose positions therefore stay valid;
    // numberSets relies on its being last.
    located<MultipleDescriptor>(source->descriptor(), "MultipleDescriptor not found")->appendSubDescriptor(descriptor);
}

// Works in two stages. The first builds the toolkit's model from the record, adds the data item
// and drops a few optional properties; without readEssenceHeader that model is the result, and no
// file is opened. The second opens the clip's video file and overwrites identification, picture
// description, timecode, instance UIDs, dates and package IDs. The sets in m are the model's own,
// so changes made through them appear in the returned Preface.
std::shared_ptr<Preface> MetadataPreprocessor::createOmbraHeaderMetadata(
    std::shared_ptr<PaldDefaultMetadata> const& source, bool readEssenceHeader) const
{
    try {
        PaldEssenceFormat::Enum const format = source->getEssenceFormat();
        bool const d10 = format == PaldEssenceFormat::D10;
        bool const dv = format == PaldEssenceFormat::DV;
        // D-10 counts as one sound track whatever its number of channels; the other formats have
        // one track per channel. Every position in locate and every sound number depends on this
        // count.
        std::size_t const n = d10 ? 1 : source->getChannelCount();
        // A data size of zero means that there is no data item, and then neither its tracks nor
        // its descriptor nor its container label are added.
        bool const dataItem = s436mDataSize_ != 0;

        std::shared_ptr<Preface> const root = createPaldMetadataModel(source);
        ModelSets m = locate(root, dv, n);

        if (dataItem) {
            addDataItemTrack(source, m.material, m.source);
            addDataDescriptor(m.source);
            // The list is a local copy, so the longer one has to be set again to reach the
            // Preface.
            std::vector<KLVKey> containers = m.preface->essenceContainers();
            containers.push_back(ANCDataContainerLabel);
            m.preface->setEssenceContainers(containers);
        }
        // Only a default: copyPictureDescriptor replaces it later if the video file's descriptor
        // states a field dominance, and leaves it alone otherwise.
        if (!m.picture->hasFieldDominance())
            m.picture->setFieldDominance(1);
        // Done before the early return, so both kinds of result lack these five properties. The
        // later copies do not bring them back.
        m.identification->resetProductVersion();
        m.identification->resetToolkitVersion();
        m.identification->resetPlatform();
        m.picture->resetActiveFormatDescriptor();
        m.picture->resetAlphaTransparency();
        if (!readEssenceHeader)
            return root;

        std::wstring const videoPath = getVideoFileName();
        // Only a regular file inside the disc folder: opening a FIFO under
        // the video file's name would wait for a writer that never comes.
        std::shared_ptr<std::istream> const file = PATH::openRegularStream(rootPath_, videoPath);
        // A file that could not be opened ends here, with its path as the message, before the
        // parser is given the stream.
        assertionCheck(__FILE__, __LINE__, file != nullptr, SDKError::VideoFileOpen, videoPath);
        auto const essence = MXFHeaderMetadataParser::create(file);
        // Pictures recorded at one rate and timed at another would play at a
        // wrong speed, with their sound and timecode out of step.
        if (std::optional<MXFRational> recorded = essence->getPictureEditRate()) {
            MXFRational indexed = getEditRate();
            // Both rates are normalised first, so that two spellings of one rate do not count as a
            // mismatch; the message shows the normalised values. If the video file gives no
            // picture edit rate, the check is skipped.
            MXFRational const theirs = MXF::normalizeMXFRational(*recorded);
            MXFRational const ours = MXF::normalizeMXFRational(indexed);
            assertionCheck(__FILE__, __LINE__, theirs == ours, SDKError::Content,
                           "edit rate = " + std::to_string(ours.numerator) + "/" + std::to_string(ours.denominator) +
                               ", " + util::narrow(videoPath) + " has " + std::to_string(theirs.numerator) + "/" +
                               std::to_string(theirs.denominator));
        }

        copyIdentification(essence->getIdentification(), m.identification);
        copyPictureDescriptor(essence->getPictureDescriptor(), m.picture);
        // Drop frame and start come from the material package's timecode and go into both
        // packages, so the two timecode tracks agree and the values from the record are replaced.
        bool const dropFrame = essence->getMaterialTimecodeComponentDropFrame();
        m.materialTimecode.component->setDropFrame(dropFrame);
        m.sourceTimecode.component->setDropFrame(dropFrame);
        std::int64_t const start = essence->getMaterialTimecodeComponentStartTimecode();
        m.materialTimecode.component->setStartTimecode(start);
        m.sourceTimecode.component->setStartTimecode(start);

        // The base has to be set before any number is turned into a UID. Numbering also has to
        // wait until the data item's tracks and descriptor are in place, since it finds them by
        // their last position.
        uids_->setBase(essence->getInstanceUID());
        numberSets(m, *uids_, d10, dataItem);

        // A valid time of last update in the non-real-time metadata takes precedence for the
        // Preface and the material package. If it is invalid, the converted value goes unused and
        // the video file's dates stand. Creation dates and both dates of the source package come
        // from the video file in either case.
        _ZENT_TIMESTAMP const lastUpdate = nrtMeta_->getEssenceLastUpdate();
        bool const updated = NS_TIMESTAMP::isValidTimeStamp(lastUpdate);
        MXFTimestamp const updateDate = NS_TIMESTAMP::toMXFTimestamp(lastUpdate, false);
        m.preface->setLastModifiedDate(updated ? updateDate : essence->getPrefaceLastModifiedDate());
        m.material->setPackageCreationDate(essence->getMaterialPackageCreationDate());
        m.material->setPackageModifiedDate(updated ? updateDate : essence->getMaterialPackageModifiedDate());
        m.source->setPackageCreationDate(essence->getSourcePackageCreationDate());
        m.source->setPackageModifiedDate(essence->getSourcePackageModifiedDate());

        UMID sourceID = essence->getSourcePackageID();
        // The source package of the result gets the video file's package ID with this one byte
        // replaced. The changed value then has to go to everything that refers to the package: the
        // material clips for video, sound, DV data and data item, and the LinkedPackageUID of the
        // container data. A reference left out would still hold the ID from the model and point at
        // no package in this header.
        sourceID[10] = 0x0D;
        m.materialVideo.component->setSourcePackageID(sourceID);
        for (auto const& audio : m.materialAudio)
            audio.component->setSourcePackageID(sourceID);
        if (m.materialData)
            m.materialData->component->setSourcePackageID(sourceID);
        // addDataItemTrack stored the package UID that was current at the time, so this clip needs
        // the new ID as well. It is looked up again because m has no field for it.
        if (dataItem)
            locateTrack<SourceClip>(*m.material, m.material->countTracks() - 1, {"", "", ""})
                .component->setSourcePackageID(sourceID);
        m.source->setPackageUID(sourceID);
        m.containerData->setLinkedPackageUID(sourceID);
        return root;
    } catch (SDKException const&) {
        // Errors of the SDK pass through with their own code and message. Everything else,
        // including standard library exceptions, becomes an Internal error, so callers have one
        // exception type to handle.
        throw;
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string("unknown error on header metadata manipulation"));
    }
}

} // namespace ZENTCORE::NS_ClipReader
