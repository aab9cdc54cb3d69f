/*
 * Turns one master metadata record into a tree of linked sets and returns its root. Builder::build
 * checks the record, derives the values that several sets share and keeps them in fields, and the
 * fill methods then read those fields. ModelSets creates the sets beforehand, and a null pointer
 * there means that the format has no such set. The order of steps matters: the source package
 * needs its UID before other sets refer to it, and the source tracks need their IDs before the
 * descriptors can link to them.
 */
#include "FrontEnd/PaldMetadataModelBuilder.h"

#include "FrontEnd/PaldEssenceContainers.h"
#include "FrontEnd/PaldUserMetadata.h"
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/EssenceMappings.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Timestamps.h"

#include <array>
#include <optional>

namespace {

using Format = PaldEssenceFormat::Enum;

// The picture coding of proxy clips, MPEG-4 visual (the label table files it
// with the MPEG codings of family 20).
KLVKey const& ProxyPictureCoding = MPEG2Code200204;

// The essence tracks of a package after its timecode track, in track order:
// the picture, up to eight sound tracks, the data track.
constexpr int MaximumSoundTracks = 8;
// The values come out as picture 0, sound 1 to 8, data 9 and SlotCount 10. Sound track k sits at
// Sound0Slot + k, and fillTracks numbers tracks in this order, so moving an entry changes the
// track IDs of the model.
enum Slot { PictureSlot, Sound0Slot, DataSlot = Sound0Slot + MaximumSoundTracks, SlotCount };

KLVKey const& dataDefinition(int slot)
{
    // The default branch serves all eight sound slots, so a new kind of slot needs its own case or
    // it will be labelled as sound.
    switch (slot) {
    case PictureSlot:
        return DataDefinitionPicture;
    case DataSlot:
        return DataDefinitionData;
    default:
        return DataDefinitionSound;
    }
}

// D-10 carries its sound in one track, DV in four beside a data track, MPEG HD
// in one per channel, proxy in four. Both packages have the same tracks.
std::array<bool, SlotCount> slotsOf(Format format, std::uint32_t channelCount)
{
    bool const dv = format == PaldEssenceFormat::DV;
    std::uint32_t const soundTracks = format == PaldEssenceFormat::D10      ? 1
                                      : format == PaldEssenceFormat::MPEGHD ? channelCount
                                                                            : 4;
    std::array<bool, SlotCount> slots{};
    slots[PictureSlot] = true;
    // DV gets slots 0, 1 to 4 and 9; MPEG HD with two channels gets 0, 1 and 2. The second bound
    // keeps the write inside the array, although build has already refused larger counts through
    // carriesChannels.
    for (std::uint32_t k = 0; k < soundTracks && k < MaximumSoundTracks; ++k)
        slots[Sound0Slot + k] = true;
    slots[DataSlot] = dv;
    return slots;
}

// The channel counts whose every channel the format's model describes, and
// whose tracks agree with the element counts of the sound track numbers.
bool carriesChannels(Format format, std::uint32_t channelCount)
{
    // D-10 puts its channels in one track, so only the count is limited. DV has four tracks of one
    // channel. The default is proxy, whose four sound descriptors state two channels each, 4 x 2 =
    // 8. These numbers must stay in step with slotsOf and fillSoundDescriptors.
    switch (format) {
    case PaldEssenceFormat::D10:
        return channelCount == 4 || channelCount == 8;
    case PaldEssenceFormat::DV:
        return channelCount == 4;
    case PaldEssenceFormat::MPEGHD:
        return channelCount >= 1 && channelCount <= MaximumSoundTracks;
    default:
        return channelCount == 8;
    }
}

struct TimecodeTrackSets {
    std::shared_ptr<TimelineTrack> track = TimelineTrack::create();
    std::shared_ptr<Sequence> sequence = Sequence::create();
    std::shared_ptr<TimecodeComponent> component = TimecodeComponent::create();
};

// The three pointers are set together or stay null together. fillTracks tests only the track and
// then uses the other two without a check.
struct EssenceTrackSets {
    std::shared_ptr<TimelineTrack> track;
    std::shared_ptr<Sequence> sequence;
    std::shared_ptr<SourceClip> clip;
};

struct PackageTracks {
    TimecodeTrackSets timecode;
    std::array<EssenceTrackSets, SlotCount> essence;

    explicit PackageTracks(std::array<bool, SlotCount> const& slots)
    {
        for (int slot = 0; slot < SlotCount; ++slot)
            if (slots[slot])
                essence[slot] = {TimelineTrack::create(), Sequence::create(), SourceClip::create()};
    }
};

// Every set of the model, created before any is filled.
struct ModelSets {
    std::shared_ptr<Preface> preface = Preface::create();
    std::shared_ptr<Identification> identification = Identification::create();
    std::shared_ptr<ContentStorage> contentStorage = ContentStorage::create();
    std::shared_ptr<EssenceContainerData> essenceContainerData = EssenceContainerData::create();
    std::shared_ptr<MaterialPackage> materialPackage = MaterialPackage::create();
    PackageTracks materialTracks;
    std::shared_ptr<SourcePackage> sourcePackage = SourcePackage::create();
    std::shared_ptr<MultipleDescriptor> multipleDescriptor = MultipleDescriptor::create();
    std::shared_ptr<CDCIPictureDescriptor> cdciPicture;
    std::shared_ptr<MPEGVideoDescriptor> mpegPicture;
    std::shared_ptr<SoundDescriptor> d10Sound;
    std::array<std::shared_ptr<SoundDescriptor>, 4> proxySound;
    std::array<std::shared_ptr<AES3AudioDescriptor>, MaximumSoundTracks> aes3Sound;
    // PackageTracks creates its sets as it is constructed. Holding it in an optional delays the
    // source tracks until the constructor body has created the descriptors; from then on it always
    // has a value, so fillSourcePackage may dereference it.
    std::optional<PackageTracks> sourceTracks;

    ModelSets(Format format, std::array<bool, SlotCount> const& slots, KLVKey const& primaryContainer)
        : materialTracks(slots)
    {
        // Exactly one picture pointer and one family of sound pointers are filled per format. The
        // D-10 and DV picture descriptors are derived from the container label, so that label must
        // have been chosen before this constructor runs.
        switch (format) {
        case PaldEssenceFormat::D10:
            cdciPicture = createD10PictureDescriptor(primaryContainer);
            d10Sound = SoundDescriptor::create();
            break;
        case PaldEssenceFormat::DV:
            cdciPicture = createDVPictureDescriptor(primaryContainer);
            for (std::size_t k = 0; k < 4; ++k)
                aes3Sound[k] = AES3AudioDescriptor::create();
            break;
        case PaldEssenceFormat::MPEGHD:
            mpegPicture = MPEGVideoDescriptor::create();
            // Descriptors are created only where slotsOf made a sound track, because fillSound
            // looks up the ID of that track, and a slot without a track has ID 0.
            for (std::size_t k = 0; k < aes3Sound.size(); ++k)
                if (slots[Sound0Slot + k])
                    aes3Sound[k] = AES3AudioDescriptor::create();
            break;
        default:
            cdciPicture = CDCIPictureDescriptor::create();
            for (auto& sound : proxySound)
                sound = SoundDescriptor::create();
            break;
        }
        sourceTracks.emplace(slots);
    }
};

// The edit rate as a whole number of frames per second, a half rounding up.
// Only called with one of the front end's edit rates.
std::uint16_t roundedTimecodeBase(MXFRational const& rate)
{
    // The division is done in floating point: 30000/1001 gives 29.97, plus 0.5 is 30.47, cut to
    // 30, where an integer division would give 29. A rate of 25/1 becomes 25.5 and is cut back to
    // 25.
    double const framesPerSecond = static_cast<double>(rate.numerator) / rate.denominator;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(framesPerSecond + 0.5));
}

// Meant for a single build call. It keeps references to the record and the toolkit identity, not
// copies, so both must outlive that call.
class Builder {
public:
    Builder(PaldMasterMetadata const& metadata, ToolkitIdentity const& toolkit)
        : metadata_(metadata), toolkit_(toolkit), format_(metadata.getEssenceFormat())
    {
    }

    std::shared_ptr<Preface> build()
    {
        // This check has to come first, since the later switches treat every format they do not
        // list as proxy and would quietly build a proxy model for an unknown value.
        util::assertion_check(format_ >= PaldEssenceFormat::D10 && format_ <= PaldEssenceFormat::Proxy,
                              "supported essence format");
        editRate_ = metadata_.getEditRate();
        primaryContainer_ = getPrimaryEssenceContainer(format_, metadata_.getBitRate(), editRate_);
        std::uint32_t const channelCount = metadata_.getChannelCount();
        audioTracks_ = getAudioTracks(format_, channelCount);
        // A count the model cannot describe is refused here rather than
        // truncated into the track numbers or described as fewer channels.
        util::assertion_check(carriesChannels(format_, channelCount), "valid audioChannels count");

        ModelSets sets(format_, slotsOf(format_, channelCount), primaryContainer_);
        // Set before anything else is filled, because the essence container data and the material
        // clips read the UID back from the package rather than from the record.
        sets.sourcePackage->setPackageUID(metadata_.getSourcePackageUID());
        // Every date of the model is this one reading, whatever the clock does
        // while the sets are filled.
        timestamp_ = currentTimestamp();
        // An unknown duration (-1) is left out of the components: a file
        // must not claim it.
        std::int64_t const duration = metadata_.getDuration();
        // Zero counts as a known duration and is written; only a negative value leaves duration_
        // empty.
        if (duration >= 0)
            duration_ = duration;

        fillPreface(sets);
        fillIdentification(*sets.identification);
        sets.contentStorage->appendPackage(sets.materialPackage);
        sets.contentStorage->appendPackage(sets.sourcePackage);
        sets.contentStorage->appendEssenceContainerDataItem(sets.essenceContainerData);
        // Ties the source package to its streams in the file: the UID names the package, and the
        // two SIDs say which body and index streams belong to it.
        sets.essenceContainerData->setLinkedPackageUID(sets.sourcePackage->packageUID());
        sets.essenceContainerData->setIndexSID(metadata_.getIndexSID());
        sets.essenceContainerData->setBodySID(metadata_.getBodySID());

        fillMaterialPackage(sets);
        fillSourcePackage(sets);
        fillPictureDescriptor(sets);
        fillSoundDescriptors(sets);
        return sets.preface;
    }

private:
    void fillPreface(ModelSets& sets)
    {
        Preface& preface = *sets.preface;
        preface.setLastModifiedDate(timestamp_);
        preface.appendIdentification(sets.identification);
        preface.setContentStorage(sets.contentStorage);
        preface.setOperationalPattern(format_ == PaldEssenceFormat::Proxy ? ProxyOperationalPattern : OP1aMultiTrack);
        preface.setEssenceContainers(getEssenceContainers(format_, metadata_.getBitRate(), editRate_));
    }

    void fillIdentification(Identification& identification)
    {
        PaldProductIdentification const product = metadata_.getProductIdentification();
        identification.setCompanyName(product.companyName);
        identification.setProductName(product.productName);
        // A version equal to a default-constructed one counts as not given, so the property stays
        // absent instead of claiming version zero. The other product properties are set whatever
        // they hold.
        if (!(product.productVersion == ProductVersion{}))
            identification.setProductVersion(product.productVersion);
        identification.setVersionString(product.versionString);
        identification.setProductUID(product.productUID);
        identification.setToolkitVersion(toolkit_.version);
        identification.setPlatform(toolkit_.platform);
        identification.setModificationDate(timestamp_);
    }

    // Used for sequences as well as for the components inside them, so both state the same length,
    // or both state none.
    void setDuration(Component& component) const
    {
        if (duration_)
            component.setDuration(*duration_);
    }

    // Links and fills the tracks of one package, numbering them from 1.
    // Returns the track IDs by slot (0 where there is no track).
    template <class TrackNumber, class ClipReference>
    std::array<std::uint32_t, SlotCount> fillTracks(GenericPackage& package, PackageTracks& tracks,
                                                    std::int64_t origin, TrackNumber trackNumber,
                                                    ClipReference clipReference)
    {
        package.setPackageCreationDate(timestamp_);
        package.setPackageModifiedDate(timestamp_);
        package.appendTrack(tracks.timecode.track);
        // Appended in slot order behind the timecode track, the same order in which the IDs are
        // given out below, so the package lists its tracks by rising ID.
        for (EssenceTrackSets const& essence : tracks.essence)
            if (essence.track)
                package.appendTrack(essence.track);

        std::uint32_t trackID = 1;
        TimecodeTrackSets& timecode = tracks.timecode;
        // The timecode track takes ID 1 and track number 0, as no essence element belongs to it.
        // Both packages get the same start timecode, base and drop-frame flag.
        fillTrack(*timecode.track, trackID, 0, origin, timecode.sequence);
        timecode.sequence->setDataDefinition(DataDefinitionTimecode);
        setDuration(*timecode.sequence);
        timecode.sequence->appendComponent(timecode.component);
        timecode.component->setDataDefinition(DataDefinitionTimecode);
        setDuration(*timecode.component);
        timecode.component->setRoundedTimecodeBase(roundedTimecodeBase(editRate_));
        timecode.component->setStartTimecode(metadata_.getStartTimecode());
        timecode.component->setDropFrame(metadata_.isDropFrame());

        std::array<std::uint32_t, SlotCount> trackIDs{};
        for (int slot = 0; slot < SlotCount; ++slot) {
            EssenceTrackSets& essence = tracks.essence[slot];
            if (!essence.track)
                continue;
            // IDs run without gaps even when slots are skipped. For DV the picture gets 2, the
            // sound tracks 3 to 6 and the data track 7, while the empty slots 5 to 8 keep 0 in the
            // returned array.
            trackIDs[slot] = ++trackID;
            fillTrack(*essence.track, trackID, trackNumber(slot), origin, essence.sequence);
            essence.sequence->setDataDefinition(dataDefinition(slot));
            setDuration(*essence.sequence);
            essence.sequence->appendComponent(essence.clip);
            essence.clip->setDataDefinition(dataDefinition(slot));
            setDuration(*essence.clip);
            // The one step in which the packages' clips differ: the material package points the
            // clip at the source package here, and the source package passes a callback that does
            // nothing.
            clipReference(*essence.clip, trackID);
        }
        return trackIDs;
    }

    void fillTrack(TimelineTrack& track, std::uint32_t trackID, std::uint32_t trackNumber, std::int64_t origin,
                   std::shared_ptr<Sequence> const& sequence)
    {
        track.setTrackID(trackID);
        track.setTrackNumber(trackNumber);
        track.setEditRate(editRate_);
        track.setOrigin(origin);
        track.setSegment(sequence);
    }

    // Every material track carries number 0 and origin 0; its clip names the
    // source track of the same ID.
    void fillMaterialPackage(ModelSets& sets)
    {
        sets.materialPackage->setPackageUID(metadata_.getMaterialPackageUID());
        UMID const& sourcePackageUID = sets.sourcePackage->packageUID();
        fillTracks(*sets.materialPackage, sets.materialTracks, 0, [](int) { return 0u; },
                   [&](SourceClip& clip, std::uint32_t trackID) {
                       clip.setStartPosition(0);
                       clip.setSourcePackageID(sourcePackageUID);
                       // The clip can reuse its own track's ID because both packages are built
                       // from the same slots and numbered by the same loop. Giving one package an
                       // extra track would make these references point at the wrong source track.
                       clip.setSourceTrackID(trackID);
                   });
    }

    // Source tracks carry the numbers of their essence elements and the
    // clip's origin; their clips end the reference chain as created.
    void fillSourcePackage(ModelSets& sets)
    {
        KLVKey const& pictureElement = getPictureEssenceElement(format_);
        KLVKey soundElement = getSoundEssenceElement(format_).key;
        // Indexes 13 and 15 are the fourteenth and sixteenth octets, which in generic container
        // element keys hold the element count and the element number. The count is the same for
        // every sound track and is set once; the number is set per track on a copy below.
        soundElement[13] = audioTracks_;
        auto const trackNumber = [&](int slot) -> std::uint32_t {
            // The data track shares the picture's number, since DV data travels in the picture
            // element and has no element of its own.
            if (slot == PictureSlot || slot == DataSlot)
                return elementTrackNumber(pictureElement);
            // One AES3 element per channel, keyed as the writing driver keys it.
            if (format_ == PaldEssenceFormat::DV || format_ == PaldEssenceFormat::MPEGHD)
                return elementTrackNumber(aes3SoundElementKey(static_cast<unsigned>(slot - Sound0Slot), audioTracks_));
            KLVKey element = soundElement;
            element[15] = static_cast<unsigned char>(slot - Sound0Slot);
            return elementTrackNumber(element);
        };
        // The returned IDs are kept for the descriptors, whose LinkedTrackID has to name a track
        // of this package. The descriptor steps must therefore run after this one.
        sourceTrackIDs_ = fillTracks(*sets.sourcePackage, *sets.sourceTracks, metadata_.getOrigin(), trackNumber,
                                     [](SourceClip&, std::uint32_t) {});
        sets.sourcePackage->setDescriptor(sets.multipleDescriptor);

        MultipleDescriptor& multiple = *sets.multipleDescriptor;
        multiple.setSampleRate(editRate_);
        // In D-10 the picture and sound descriptors carry the same container label, so the
        // multiple descriptor can carry it too. In the other formats the sound has a container
        // label of its own, and the label for multiple wrappings is used instead.
        multiple.setEssenceContainer(format_ == PaldEssenceFormat::D10 ? primaryContainer_
                                                                        : GenericContainerMultipleWrappings);
        // The descriptors are linked here while still incomplete; the later steps fill them
        // through the same shared pointers. The picture comes first, then the sound descriptors in
        // track order.
        if (sets.cdciPicture)
            multiple.appendSubDescriptor(sets.cdciPicture);
        if (sets.mpegPicture)
            multiple.appendSubDescriptor(sets.mpegPicture);
        if (sets.d10Sound)
            multiple.appendSubDescriptor(sets.d10Sound);
        for (auto const& sound : sets.proxySound)
            if (sound)
                multiple.appendSubDescriptor(sound);
        for (auto const& sound : sets.aes3Sound)
            if (sound)
                multiple.appendSubDescriptor(sound);
    }

    void fillPictureDescriptor(ModelSets& sets)
    {
        std::uint32_t const pictureTrackID = sourceTrackIDs_[PictureSlot];
        // Proxy uses the same pointer as D-10 and DV but starts from a blank descriptor, so it
        // must be told apart by format and filled property by property.
        if (sets.cdciPicture && format_ != PaldEssenceFormat::Proxy) {
            // The D-10 and DV descriptors come complete from their container label.
            CDCIPictureDescriptor& picture = *sets.cdciPicture;
            picture.setLinkedTrackID(pictureTrackID);
            picture.setAspectRatio(metadata_.getAspectRatio());
            picture.resetAlphaTransparency();
        } else if (sets.cdciPicture) {
            fillProxyPicture(*sets.cdciPicture, pictureTrackID);
        } else if (sets.mpegPicture) {
            fillMPEGPicture(*sets.mpegPicture, pictureTrackID);
        }
    }

    void fillProxyPicture(CDCIPictureDescriptor& picture, std::uint32_t trackID)
    {
        picture.setLinkedTrackID(trackID);
        picture.setSampleRate(editRate_);
        picture.setEssenceContainer(primaryContainer_);
        // Frame layout 0, written next, means full frames, so an interlaced record is refused
        // rather than described wrongly.
        util::assertion_check(metadata_.isProgressive(), "valid frame layout");
        picture.setFrameLayout(0);
        picture.setStoredWidth(352);
        picture.setStoredHeight(proxy::getStoredHeight(editRate_));
        picture.setAspectRatio(metadata_.getAspectRatio());
        picture.setVideoLineMap(proxy::getVideoLineMap(editRate_));
        picture.resetAlphaTransparency();
        picture.setPictureEssenceCoding(ProxyPictureCoding);
        picture.setComponentDepth(8);
        picture.setHorizontalSubsampling(2);
        // The decoder information goes in under its own key as a dark property, one that the model
        // stores without a named setter. It depends on both the edit rate and the aspect ratio.
        picture.setDarkProperty(ProxyDecoderSpecificInfoKey,
                                proxy::getDecoderSpecificInfo(editRate_, metadata_.getAspectRatio()));
    }

    void fillMPEGPicture(MPEGVideoDescriptor& picture, std::uint32_t trackID)
    {
        bool const progressive = metadata_.isProgressive();
        bool const halfHeight = metadata_.isHalfVerticalResolution();
        unsigned char const profileAndLevel = metadata_.getProfileAndLevel();
        // A 720-line picture is 4:2:2 Profile at High Level, progressive and
        // stored as it is, 1280 wide.
        bool const lines720 = metadata_.getPictureLines() == 720;
        // The 720-line values below are fixed numbers, so every property they depend on is checked
        // here. A 1080-line record passes with either scan type and with half height.
        util::assertion_check(metadata_.getPictureLines() == 1080 ||
                                  (lines720 && progressive && !halfHeight && profileAndLevel == 0x82),
                              "valid picture lines");
        std::uint32_t const width = lines720 ? 1280u : mpeg::getWidth(profileAndLevel);
        // One field of an interlaced picture; half height halves once more.
        std::uint32_t const storedHeight = lines720 ? 720u : (progressive ? 1088u : 544u) / (halfHeight ? 2 : 1);
        std::uint32_t const displayHeight = lines720 ? 720u : (progressive ? 1080u : 540u) / (halfHeight ? 2 : 1);

        picture.setLinkedTrackID(trackID);
        picture.setSampleRate(editRate_);
        picture.setEssenceContainer(primaryContainer_);
        picture.setSignalStandard(4);
        // Layout 1 means separate fields, which is why the interlaced heights above count the
        // lines of one field. The two must change together.
        picture.setFrameLayout(progressive ? 0 : 1);
        picture.setStoredWidth(width);
        picture.setStoredHeight(storedHeight);
        picture.setStoredF2Offset(0);
        picture.setSampledWidth(width);
        picture.setSampledHeight(storedHeight);
        picture.setSampledXOffset(0);
        picture.setSampledYOffset(0);
        picture.setDisplayHeight(displayHeight);
        picture.setDisplayWidth(width);
        picture.setDisplayXOffset(0);
        picture.setDisplayYOffset(0);
        picture.setDisplayF2Offset(0);
        picture.setAspectRatio(metadata_.getAspectRatio());
        // The 720-line picture is always progressive here, so the second entry is 0: there is no
        // second field to locate.
        picture.setVideoLineMap(lines720 ? std::vector<std::int32_t>{26, 0} : mpeg::getVideoLineMap(progressive));
        picture.resetAlphaTransparency();
        picture.setCaptureGamma(TransferCharacteristicBT709);
        picture.setImageAlignmentOffset(0);
        picture.setImageStartOffset(0);
        picture.setImageEndOffset(0);
        // Field dominance has no meaning without fields, so the property stays absent for
        // progressive pictures.
        if (!progressive)
            picture.setFieldDominance(1);
        picture.setPictureEssenceCoding(mpeg::getPictureEssenceCoding(profileAndLevel, halfHeight));
        picture.setComponentDepth(8);
        picture.setHorizontalSubsampling(mpeg::getMPEGSubsampling(profileAndLevel).first);
        picture.setVerticalSubsampling(mpeg::getMPEGSubsampling(profileAndLevel).second);
        picture.setColourSiting(255);
        picture.setReversedByteOrder(false);
        picture.setPaddingBits(0);
        // Video levels for 8-bit components, matching the depth set above: luma runs from 16 to
        // 235, and colour difference from 16 to 240, which is 225 levels. Another component depth
        // would need other values.
        picture.setBlackReferenceLevel(16);
        picture.setWhiteReferenceLevel(235);
        picture.setColourRange(225);
        picture.setSingleSequence(metadata_.isSingleSequence());
        picture.setConstantBFrames(metadata_.isConstantBFrames());
        picture.setCodedContentType(progressive ? 1 : 2);
        picture.setLowDelay(metadata_.isLowDelay());
        picture.setClosedGOP(metadata_.isClosedGOP());
        picture.setIdenticalGOP(metadata_.isIdenticalGOP());
        picture.setMaxGOP(metadata_.getMaxGOP());
        picture.setBPictureCount(metadata_.getBPictureCount());
        picture.setBitRate(metadata_.getBitRate());
        picture.setProfileAndLevel(profileAndLevel);
    }

    void fillSound(SoundDescriptor& sound, int soundTrack, KLVKey const& container, MXFRational const& samplingRate)
    {
        // The first sound track usually links to ID 3, after the timecode track with 1 and the
        // picture with 2. The sample rate set next is the edit rate, not the audio rate, which
        // goes into AudioSamplingRate.
        sound.setLinkedTrackID(sourceTrackIDs_[Sound0Slot + soundTrack]);
        sound.setSampleRate(editRate_);
        sound.setEssenceContainer(container);
        sound.setAudioSamplingRate(samplingRate);
        sound.setLocked(true);
    }

    void fillSoundDescriptors(ModelSets& sets)
    {
        if (sets.d10Sound) {
            // All channels travel together in one AES3 element.
            SoundDescriptor& sound = *sets.d10Sound;
            fillSound(sound, 0, primaryContainer_, {48000, 1});
            sound.setAudioReferenceLevel(0);
            sound.setChannelCount(metadata_.getChannelCount());
            sound.setQuantizationBits(metadata_.getQuantizationBits());
        }
        // The index k is both the descriptor's place in the array and its sound track, so
        // descriptor 2 links to the track in slot Sound0Slot + 2. The AES3 loop below relies on
        // the same pairing.
        for (std::size_t k = 0; k < sets.proxySound.size(); ++k) {
            if (!sets.proxySound[k])
                continue;
            // Two channels of 8-bit A-law at 8 kHz in each element.
            SoundDescriptor& sound = *sets.proxySound[k];
            fillSound(sound, static_cast<int>(k), ALawContainerCustomWrapped, {8000, 1});
            sound.setChannelCount(2);
            sound.setQuantizationBits(8);
            sound.setSoundEssenceCompression(ALawSoundCoding);
        }
        for (std::size_t k = 0; k < sets.aes3Sound.size(); ++k) {
            if (!sets.aes3Sound[k])
                continue;
            // One channel per element.
            AES3AudioDescriptor& sound = *sets.aes3Sound[k];
            fillSound(sound, static_cast<int>(k), AES3ContainerFrameWrapped, {48000, 1});
            sound.setAudioReferenceLevel(0);
            sound.setChannelCount(1);
            std::uint32_t const bits = metadata_.getQuantizationBits();
            sound.setQuantizationBits(bits);
            // Bits are rounded up to whole octets: 16 gives 23 >> 3 = 2, and 20 or 24 gives 3.
            // With one channel per element this is the whole block, so 16-bit sound averages 2 x
            // 48000 = 96000 octets per second and 24-bit sound 144000.
            auto const blockAlign = static_cast<std::uint16_t>((bits + 7) >> 3);
            sound.setBlockAlign(blockAlign);
            sound.setAverageBytesPerSecond(static_cast<std::uint32_t>(blockAlign) * 48000u);
            sound.setChannelStatusDataMode({1});
            // Mode and data are lists by channel; each has one entry because the element carries
            // one channel, and k picks that channel's status from the record.
            sound.setFixedChannelStatusData({metadata_.getFixedChannelStatusData(static_cast<unsigned>(k))});
        }
    }

    PaldMasterMetadata const& metadata_;
    ToolkitIdentity const& toolkit_;
    Format const format_;
    // The fields from here to duration_ are set by build before the first fill step reads them.
    // sourceTrackIDs_ is set later, by fillSourcePackage.
    MXFRational editRate_;
    KLVKey primaryContainer_;
    std::uint8_t audioTracks_ = 0;
    MXFTimestamp timestamp_;
    std::optional<std::int64_t> duration_;
    std::array<std::uint32_t, SlotCount> sourceTrackIDs_{};
};

} // namespace

std::shared_ptr<Preface> createPaldMetadataModel(std::shared_ptr<PaldMasterMetadata const> const& metadata,
                                                 ToolkitIdentity const& toolkit)
{
    // Must precede the dereference below. The builder is a temporary; the returned Preface alone
    // keeps the tree alive.
    util::assertion_check(metadata != nullptr, "metadata is present");
    return Builder(*metadata, toolkit).build();
}

std::shared_ptr<Preface> createPaldMetadataModel(std::shared_ptr<PaldMasterMetadata const> const& metadata)
{
    // The identity only has to last for this call, as the builder merely refers to it.
    return createPaldMetadataModel(metadata, paldToolkitIdentity());
}
