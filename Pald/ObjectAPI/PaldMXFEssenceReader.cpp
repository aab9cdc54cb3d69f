/*
 * Gathers the parts of one edit unit, namely sound, picture, picture key and timecodes, in
 * optional members, and packs those present into a dictionary for the delegate when the unit ends.
 * The parts stay until resetForReadEssence clears them, so it has to run between units, or sound
 * elements would pile up and old parts would reappear. User and non-real-time metadata are held
 * apart from this cycle. The accessors and mutators at the end share the dictionary keys, so both
 * sides must change together.
 */
#include "ObjectAPI/PaldMXFEssenceReader.h"

#include "KLV/Assertion.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <algorithm>
#include <string_view>

using Foundation::Array;
using Foundation::Data;
using Foundation::Dictionary;

namespace {

char const PictureKey[] = "Picture";
char const PictureKeyKey[] = "PictureKey";
char const SoundChannelsKey[] = "SoundChannels";
char const TimecodesKey[] = "Timecodes";

// SMPTE 326M: bit 4 of the system metadata bitmap announces the user date/time stamp.
constexpr std::uint8_t UserDateTimeStampPresent = 0x10;

} // namespace

void PaldMXFEssenceReader::addSoundElement(unsigned char const* bytes, unsigned long long length)
{
    addSoundElement(Data(bytes, bytes + length));
}

void PaldMXFEssenceReader::addSoundElement(Data element)
{
    // The array is made with the first element, so a unit without sound has no sound entry at all
    // rather than an empty one. Elements keep their order of arrival.
    if (!soundEssence_)
        soundEssence_.emplace();
    soundEssence_->emplace_back(std::move(element));
}

void PaldMXFEssenceReader::setPictureElement(unsigned char const* bytes, unsigned long long length, KLVKey const& key)
{
    setPictureElement(Data(bytes, bytes + length), key);
}

void PaldMXFEssenceReader::setPictureElement(Data element, KLVKey const& key)
{
    pictureElement_ = std::move(element);
    // The last key is kept across units and rebuilt only when the octets differ. The sizes are
    // compared first because this form of std::equal takes no end for the second range and would
    // read past a shorter one.
    if (latestPictureKey_.size() != key.octets().size() ||
        !std::equal(key.octets().begin(), key.octets().end(), latestPictureKey_.begin()))
        latestPictureKey_ = Data(key.octets().begin(), key.octets().end());
    pictureElementKey_ = latestPictureKey_;
}

template <class Entry>
void PaldMXFEssenceReader::replaceTimecodes(std::vector<Entry> const& entries)
{
    // Filled aside and moved in only when complete: if the second of three entries fails, none of
    // the three is kept, nor any timecodes set earlier for this unit. An empty input yields an
    // empty list, which still counts as present.
    std::vector<std::shared_ptr<PaldMXFTimecode>> timecodes;
    try {
        for (Entry const& entry : entries)
            timecodes.push_back(std::make_shared<PaldMXFTimecodeImpl>(entry));
    } catch (util::assertion_failure const& failure) {
        // One unreadable timecode costs its edit unit's timecodes, not the read.
        timecodes_.reset();
        timecodeDropped(failure.what());
        return;
    }
    timecodes_ = std::move(timecodes);
}

void PaldMXFEssenceReader::setSystemMetadata(MXFSDTICPSystemMetadata const& pack)
{
    // A bitmap of 0x5C has the bit and replaces the timecodes; 0x4C lacks it and leaves those
    // already set untouched.
    if ((pack.bitmap & UserDateTimeStampPresent) != 0)
        replaceTimecodes(std::vector<SMPTE326MDateTime>{pack.userDateTime});
}

void PaldMXFEssenceReader::setGDProxyMetadata(std::vector<MXFGDProxyTimecode> const& timecodes)
{
    replaceTimecodes(timecodes);
}

void PaldMXFEssenceReader::timecodeDropped(std::string const& reason)
{
    Foundation::log("Edit unit read without its timecode (%s)", reason.c_str());
}

void PaldMXFEssenceReader::resetForReadEssence()
{
    // latestPictureKey_ is left alone so that the next unit can reuse it, and so are both kinds of
    // metadata.
    soundEssence_.reset();
    pictureElement_.reset();
    pictureElementKey_.reset();
    timecodes_.reset();
}

Dictionary PaldMXFEssenceReader::packageEditUnit() const
{
    Dictionary essence;
    // A part that was not set leaves its key out, which the accessors then report as null or
    // nullopt.
    if (soundEssence_)
        PaldMXFEssenceMutators::setSoundChannelElements(essence, *soundEssence_);
    if (pictureElement_)
        PaldMXFEssenceMutators::setPictureElement(essence, *pictureElement_);
    if (pictureElementKey_)
        PaldMXFEssenceMutators::setPictureElementKey(essence, *pictureElementKey_);
    if (timecodes_)
        PaldMXFEssenceMutators::setTimecodes(essence, *timecodes_);
    return essence;
}

bool PaldMXFEssenceReader::editUnitDidEnd()
{
    // Without a delegate the unit is not packed at all, and true lets the reading go on.
    if (delegate_ == nullptr)
        return true;
    return delegate_->editUnitDidEnd(packageEditUnit());
}

std::optional<Foundation::Exception> PaldMXFEssenceReader::addMetadataModel(MetadataModel const& model)
{
    // The failure is logged and returned instead of thrown, so the caller decides whether it ends
    // the read. One catch is enough because addMetadataModelImpl turns whatever building the
    // dictionary throws into a Foundation::Exception.
    try {
        addMetadataModelImpl(model);
        return std::nullopt;
    } catch (Foundation::Exception const& failure) {
        Foundation::log("%s: %s", failure.name().c_str(), failure.reason().c_str());
        return failure;
    }
}

void PaldMXFEssenceReader::addMetadataModelImpl(MetadataModel const& model)
{
    // The dictionary is made whole before it replaces the old one: a model
    // that fails leaves no half-made dictionary behind.
    try {
        userMetadata_ = makePaldMXFUserMetadata(model);
    } catch (std::exception const& failure) {
        throw Foundation::Exception("Metadata Exception", failure.what());
    } catch (...) {
        throw Foundation::Exception("Metadata Exception", "Unknown exception");
    }
}

void PaldMXFEssenceReader::addNRTMetadata(unsigned char const* bytes, long long length)
{
    // Tested before the cast, since a negative length would become a huge size_t. Metadata read
    // earlier stays in this case.
    if (bytes == nullptr || length <= 0)
        return;
    auto metadata = std::make_shared<PaldMXFNRTMetadata>(
        std::string_view(reinterpret_cast<char const*>(bytes), static_cast<std::size_t>(length)));
    // Unlike an empty packet, one that yields no document replaces earlier metadata with null.
    nrtMetadata_ = metadata->hasDocument() ? metadata : nullptr;
}

namespace PaldMXFEssenceAccessors {

namespace {
template <class T>
T const* valueOf(Dictionary const& essence, char const* key)
{
    // A value of another type answers null, just as a missing one does. The pointer refers to the
    // stored value and not to a copy, so the dictionary must outlive its use.
    Foundation::Value const& value = Foundation::valueForKey(essence, key);
    return value.is<T>() ? &value.as<T>() : nullptr;
}
} // namespace

Data const* pictureElement(Dictionary const& essence) { return valueOf<Data>(essence, PictureKey); }
Data const* pictureElementKey(Dictionary const& essence) { return valueOf<Data>(essence, PictureKeyKey); }
Array const* soundChannelElements(Dictionary const& essence) { return valueOf<Array>(essence, SoundChannelsKey); }

std::optional<std::vector<std::shared_ptr<PaldMXFTimecode>>> timecodes(Dictionary const& essence)
{
    Array const* values = valueOf<Array>(essence, TimecodesKey);
    // No entry gives nullopt, while an entry holding an empty array gives an empty list.
    if (values == nullptr)
        return std::nullopt;
    std::vector<std::shared_ptr<PaldMXFTimecode>> result;
    for (Foundation::Value const& value : *values)
        result.push_back(timecodeFromValue(value));
    return result;
}

} // namespace PaldMXFEssenceAccessors

namespace PaldMXFEssenceMutators {

void setPictureElement(Dictionary& essence, Data picture) { essence[PictureKey] = std::move(picture); }
void setPictureElementKey(Dictionary& essence, Data key) { essence[PictureKeyKey] = std::move(key); }
void setSoundChannelElements(Dictionary& essence, Array sound) { essence[SoundChannelsKey] = std::move(sound); }

void setTimecodes(Dictionary& essence, std::vector<std::shared_ptr<PaldMXFTimecode>> const& timecodes)
{
    Array values;
    // Each pointer is dereferenced, so the list must hold no null; replaceTimecodes fills it from
    // make_shared only.
    for (auto const& timecode : timecodes)
        values.push_back(timecodeValue(*timecode));
    essence[TimecodesKey] = std::move(values);
}

} // namespace PaldMXFEssenceMutators
