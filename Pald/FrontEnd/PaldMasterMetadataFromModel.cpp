/*
 * Reduces a header-metadata model to a flat record by walking down from the Preface: last
 * identification, storage, first material package and its timecode track, first source package,
 * then the descriptors beneath it. The picture's container label fixes the essence format, and
 * that format decides which picture and sound values are read. Contract checks guard the required
 * pieces, so a model lacking one ends the walk instead of yielding a half-filled record. Optional
 * properties that are absent leave the record's defaults standing.
 */
#include "FrontEnd/PaldMasterMetadataFromModel.h"

#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/EssenceMappings.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/MultipleDescriptor.h"
#include "Model/SoundDescriptors.h"

namespace {

// Bits per second, recorded for every proxy clip without consulting its descriptor.
constexpr std::uint32_t ProxyBitRate = 1536000;

// The first element of a list, in list order, that is a T (or derived from
// one); the count is asked again before each element.
template <class T, class Container, class Count, class Get>
std::shared_ptr<T const> findFirst(Container const& container, Count count, Get get)
{
    // A null entry or one of another type fails the cast and is passed over, so null comes back
    // only when no entry fits.
    for (std::size_t i = 0; i < (container.*count)(); ++i)
        if (auto found = std::dynamic_pointer_cast<T const>((container.*get)(i)))
            return found;
    return nullptr;
}

// A label outside the four families fails the contract, so NotSet is never returned.
PaldEssenceFormat::Enum essenceFormatOf(KLVKey const& container)
{
    if (isD10EssenceContainer(container))
        return PaldEssenceFormat::D10;
    if (isDVEssenceContainer(container))
        return PaldEssenceFormat::DV;
    if (container == MPEGESVideo0FrameWrappedLabel)
        return PaldEssenceFormat::MPEGHD;
    if (container == MPEGProxyContainerLabel)
        return PaldEssenceFormat::Proxy;
    util::assertion_fail("recognized essence container");
}

} // namespace

std::shared_ptr<PaldMasterMetadata> createPaldMasterMetadata(std::shared_ptr<Preface const> preface)
{
    auto record = std::make_shared<PaldDefaultMetadata>();
    util::assertion_check(preface != nullptr, "model starts with Preface");
    util::assertion_check(preface->countIdentifications() > 0, "model has Identifications");
    // The last entry names the product: of three identifications, index 2 is read. The count check
    // above keeps this index from dropping below zero.
    auto const identification = preface->getIdentification(preface->countIdentifications() - 1);
    util::assertion_check(identification != nullptr, "model has an Identification");
    PaldProductIdentification& product = record->productIdentification;
    product.companyName = identification->companyName();
    product.productName = identification->productName();
    product.versionString = identification->versionString();
    product.productUID = identification->productUID();
    if (identification->hasProductVersion())
        product.productVersion = identification->productVersion();

    auto const storage = preface->contentStorage();
    util::assertion_check(storage != nullptr, "model has a ContentStorage");
    // Without container data the record keeps its preset identifiers, 1 for index and 2 for body.
    // With several entries the first one counts.
    if (storage->hasEssenceContainerData()) {
        auto const data = storage->getEssenceContainerDataItem(0);
        util::assertion_check(data != nullptr, "model has valid EssenceContainerData");
        record->indexSID = data->indexSID();
        record->bodySID = data->bodySID();
    }

    auto const material = findFirst<MaterialPackage>(*storage, &ContentStorage::countPackages, &ContentStorage::getPackage);
    util::assertion_check(material != nullptr, "model has a MaterialPackage");
    record->materialPackageUID = material->packageUID();

    bool timecodeFound = false;
    // Stops at the first timecode track. Tracks of other kinds are skipped outright, but a
    // timeline track met on the way must have a segment even if it turns out not to carry
    // timecode.
    for (std::size_t i = 0; i < material->countTracks() && !timecodeFound; ++i) {
        auto const track = std::dynamic_pointer_cast<TimelineTrack const>(material->getTrack(i));
        if (!track)
            continue;
        auto const segment = track->segment();
        util::assertion_check(segment != nullptr, "TIMECODE Track has Segment");
        if (segment->dataDefinition() != DataDefinitionTimecode)
            continue;
        util::assertion_check(segment->hasDuration(), "TIMECODE Track Segment has duration");
        record->duration = segment->duration();
        auto const sequence = std::dynamic_pointer_cast<Sequence const>(segment);
        util::assertion_check(sequence != nullptr, "TIMECODE Track Segment is a Sequence");
        // The record holds a single start value, so timecode split into several components cannot
        // be expressed and fails here.
        util::assertion_check(sequence->countComponents() == 1, "TIMECODE Track Sequence has 1 Component");
        auto const timecode = std::dynamic_pointer_cast<TimecodeComponent const>(sequence->getComponent(0));
        util::assertion_check(timecode != nullptr, "TIMECODE Track has a TimecodeComponent");
        // Taken from the same track as the duration above, which is counted in edit units of this
        // rate.
        record->editRate = track->editRate();
        record->startTimecode = timecode->startTimecode();
        record->dropFrame = timecode->dropFrame();
        timecodeFound = true;
    }
    util::assertion_check(timecodeFound, "MaterialPackage has a TIMECODE Track");

    auto const source = findFirst<SourcePackage>(*storage, &ContentStorage::countPackages, &ContentStorage::getPackage);
    util::assertion_check(source != nullptr, "model has a SourcePackage");
    record->sourcePackageUID = source->packageUID();
    // The first timeline track speaks for the whole package, whatever its data definition; the
    // origins of later tracks are not compared.
    auto const sourceTrack = findFirst<TimelineTrack>(*source, &GenericPackage::countTracks, &GenericPackage::getTrack);
    util::assertion_check(sourceTrack != nullptr, "SourcePackage has a TimelineTrack");
    record->origin = sourceTrack->origin();

    // The cast also gives null for a missing descriptor or a lone picture descriptor, so both are
    // refused by the next check.
    auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor const>(source->descriptor());
    util::assertion_check(multiple != nullptr, "model has a MultipleDescriptor");
    auto const picture = findFirst<PictureDescriptor>(*multiple, &MultipleDescriptor::countSubDescriptors,
                                                      &MultipleDescriptor::getSubDescriptor);
    util::assertion_check(picture != nullptr, "model has a PictureDescriptor");

    KLVKey const& container = picture->essenceContainer();
    record->essenceFormat = essenceFormatOf(container);
    record->aspectRatio = picture->aspectRatio();
    // Layout 0 is MXF's full-frame layout; every other value is recorded as not progressive.
    record->progressive = picture->frameLayout() == 0;

    // For D-10 and DV the container label alone determines the bit rate; MPEG HD reads it from the
    // descriptor, where it may be absent and then stays 0.
    switch (record->essenceFormat) {
    case PaldEssenceFormat::D10:
        record->bitRate = getD10BitRate(container);
        break;
    case PaldEssenceFormat::DV:
        record->bitRate = getDVBitRate(container);
        break;
    case PaldEssenceFormat::MPEGHD: {
        auto const mpeg = std::dynamic_pointer_cast<MPEGVideoDescriptor const>(picture);
        util::assertion_check(mpeg != nullptr, "model has a MPEGVideoDescriptor");
        if (mpeg->hasBitRate())
            record->bitRate = mpeg->bitRate();
        if (mpeg->hasSingleSequence())
            record->singleSequence = mpeg->singleSequence();
        if (mpeg->hasConstantBFrames())
            record->constantBFrames = mpeg->constantBFrames();
        if (mpeg->hasLowDelay())
            record->lowDelay = mpeg->lowDelay();
        if (mpeg->hasClosedGOP())
            record->closedGOP = mpeg->closedGOP();
        if (mpeg->hasIdenticalGOP())
            record->identicalGOP = mpeg->identicalGOP();
        if (mpeg->hasMaxGOP())
            record->maxGOP = mpeg->maxGOP();
        if (mpeg->hasBPictureCount())
            record->bPictureCount = mpeg->bPictureCount();
        if (mpeg->hasProfileAndLevel())
            record->profileAndLevel = mpeg->profileAndLevel();
        // Interlaced pictures store the height of one field, so the expected value depends on the
        // scan: 272 counts as half height when interlaced but not when progressive.
        record->halfVerticalResolution = picture->storedHeight() == (record->progressive ? 544u : 272u);
        // Other heights keep the preset 1080, so a half-height picture stored as 544 lines still
        // reports 1080.
        if (record->progressive && picture->storedHeight() == 720u)
            record->pictureLines = 720;
        break;
    }
    case PaldEssenceFormat::Proxy:
        record->bitRate = ProxyBitRate;
        // Presence is all that is required; the property's value does not enter the record.
        util::assertion_check(picture->hasDarkProperty(ProxyDecoderSpecificInfoKey),
                              "PictureDescriptor has decoderSpecificInfo");
        break;
    default:
        break;
    }

    bool soundFound = false;
    // Zero means "no depth yet", so the first non-zero depth is kept and later descriptors must
    // equal it: 24 then 24 passes, 24 then 16 fails.
    auto takeBits = [&](SoundDescriptor const& sound) {
        if (record->quantizationBits == 0)
            record->quantizationBits = sound.quantizationBits();
        else
            util::assertion_check(sound.quantizationBits() == record->quantizationBits,
                                  "SoundDescriptor has consistent quantizationBits");
    };
    // A clip with no sound descriptor is accepted and keeps a channel count of 0.
    for (std::size_t i = 0; i < multiple->countSubDescriptors(); ++i) {
        auto const sound = std::dynamic_pointer_cast<SoundDescriptor const>(multiple->getSubDescriptor(i));
        if (!sound)
            continue;
        switch (record->essenceFormat) {
        case PaldEssenceFormat::D10:
            // One descriptor covers all D-10 channels, so its count is assigned, not added; a
            // second would overwrite the first.
            util::assertion_check(!soundFound, "SoundDescriptor not already found");
            soundFound = true;
            record->channelCount = sound->channelCount();
            record->quantizationBits = sound->quantizationBits();
            break;
        case PaldEssenceFormat::DV:
        case PaldEssenceFormat::MPEGHD: {
            auto const aes3 = std::dynamic_pointer_cast<AES3AudioDescriptor const>(sound);
            // Leaves the switch, not the loop: other kinds of sound descriptor are ignored and the
            // search goes on.
            if (!aes3)
                break;
            // Each descriptor stands for one channel, so four of them add up to a channel count of
            // 4.
            util::assertion_check(aes3->channelCount() == 1, "AES3AudioDescriptor has 1 channel");
            record->channelCount += 1;
            takeBits(*aes3);
            if (aes3->hasFixedChannelStatusData()) {
                util::assertion_check(aes3->fixedChannelStatusData().size() == 1,
                                      "AES3AudioDescriptor has 1 fixedChannelStatusData");
                record->fixedChannelStatusData.push_back(aes3->fixedChannelStatusData().front());
            } else {
                // The default block holds the channel's place, keeping list position equal to
                // channel number: if channel 1 has no data, channel 2's block still sits at index
                // 2.
                record->fixedChannelStatusData.push_back(AES3ChannelStatusData());
            }
            break;
        }
        case PaldEssenceFormat::Proxy:
            // Proxy sound is counted in pairs: four descriptors give 8 channels.
            util::assertion_check(sound->channelCount() == 2, "SoundDescriptor has 2 channels");
            record->channelCount += sound->channelCount();
            takeBits(*sound);
            break;
        default:
            break;
        }
    }
    return record;
}
