/*
 * Flattens the metadata model of a clip into a dictionary of plain values, and gives clients
 * accessors over it. The values come from the master metadata and from the packages and
 * descriptors that findPaldMXFUserMetadataSources picks out of the model. What is computed for
 * display goes into the nested dictionary "Derived", and several values that cannot be stated are
 * left out instead of being stored as null. The accessors see only the dictionary, so the keys and
 * value types written by makePaldMXFUserMetadata are the contract between the two halves.
 */
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include "FrontEnd/PaldMasterMetadataFromModel.h"
#include "KLV/Assertion.h"
#include "Labels/EssenceLabels.h"
#include "Model/ContentStorage.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Preface.h"
#include "ObjectAPI/PaldObjectText.h"
#include "Timecode/TimecodeCalculator.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

using Foundation::Array;
using Foundation::Data;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

Data bytesOf(UMID const& umid) { return Data(umid.bytes().begin(), umid.bytes().end()); }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long year, long long month, long long day)
{
    // Years are counted from March, so that a leap day is the last day of its year; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division rounded down, also below zero: year -1 gives (-1 - 399) / 400 = -1. An era is 400
    // years, after which the calendar repeats.
    long long const era = (year >= 0 ? year : year - 399) / 400;
    long long const yearOfEra = year - era * 400;
    // March counts as month 0 and February as 11. The factor 153 / 5 yields the days before a
    // month: for April, month 1, (153 + 2) / 5 = 31, the length of March.
    long long const dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // No term for the 400-year rule is needed: yearOfEra stops at 399, and that leap day is the
    // last day of the era.
    long long const dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// A stored date and time in UTC, to the second. Fields beyond their range
// carry into the next larger unit (month 0 is December of the year before).
// An unset stamp (year, month and day 0, as some writers leave it) and one
// that lands outside the years 1 to 9999, or outside the years a date of
// this system's clock holds (about 1678 to 2262), are no date: the key is
// left out, and the clip is listed without it.
std::optional<Foundation::Date> dateFrom(MXFTimestamp const& stamp)
{
    if (stamp.year == 0 && stamp.month == 0 && stamp.day == 0)
        return std::nullopt;
    // Months counted from January of year 0, which lets a month out of range carry. Year 2024 with
    // month 0 gives 24287, hence year 2023 and, two lines on, 24287 - 24276 + 1 = 12.
    long long const months = static_cast<long long>(stamp.year) * 12 + stamp.month - 1;
    // Rounded down for negative counts as well: -1 gives (-1 - 11) / 12 = -1, where plain division
    // would give year 0.
    long long const year = months >= 0 ? months / 12 : (months - 11) / 12;
    long long const month = months - year * 12 + 1;
    // The day is added to the first of the month, so 31 April becomes 1 May and day 0 the last day
    // of the month before.
    long long const days = daysFromCivil(year, month, 1) + stamp.day - 1;
    long long const seconds = days * 86400 + stamp.hour * 3600LL + stamp.minute * 60LL + stamp.second;
    // 0001-01-01 and 10000-01-01, in seconds from 1970.
    constexpr long long first = -62135596800LL;
    constexpr long long end = 253402300800LL;
    // The end is exclusive: the last second of year 9999 passes, the next one does not.
    if (seconds < first || seconds >= end)
        return std::nullopt;
    using Clock = std::chrono::system_clock;
    // The clock's range in whole seconds, less one to stay clear of its edge. With nanosecond
    // ticks this is the narrower limit; with coarser ticks the range of years above can decide
    // instead.
    constexpr long long reach = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 1;
    if (seconds <= -reach || seconds >= reach)
        return std::nullopt;
    // The conversion multiplies the seconds up to clock ticks, which would overflow without the
    // test above.
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(seconds)));
}

void setDate(Dictionary& metadata, char const* key, MXFTimestamp const& stamp)
{
    // Without a date the key stays absent, so clients find no null or made-up date under it.
    if (std::optional<Foundation::Date> const date = dateFrom(stamp))
        metadata[key] = *date;
}

// A rational as single-precision numerator over denominator.
double ratio(MXFRational const& rational)
{
    // The quotient is rounded to single precision before it is widened, so 30000 / 1001 is not the
    // exact double quotient. Callers test the denominator first, as a zero would give infinity or
    // NaN here.
    return static_cast<double>(static_cast<float>(rational.numerator) / static_cast<float>(rational.denominator));
}

Dictionary channelStatus(AES3ChannelStatusData const& block)
{
    // Indexed by the top two bits of the first octet, so the index stays within 0 to 3. The entry
    // 0 stands for a block that names no frequency, and samplingFrequency() reads it that way.
    static int const frequencies[] = {0, 44100, 48000, 32000};
    unsigned char const first = block[0];
    // A first octet of 0x85 gives professional use true, non-audio use false, emphasis 1, unlocked
    // false and index 2, which is 48000.
    return Dictionary{
        {"Data", Data(block.octets().begin(), block.octets().end())},
        {"ProfessionalUse", (first & 0x01) != 0},
        {"NonAudioUse", (first & 0x02) != 0},
        {"Emphasis", (first >> 2) & 0x07},
        {"Unlocked", (first & 0x20) != 0},
        {"SamplingFrequency", frequencies[first >> 6]},
    };
}

std::string editRateDisplay(double rate)
{
    // An exact comparison is enough, because 25 is exact in single precision. Other rates get two
    // decimals: 30000 / 1001 shows as "29.97Hz" and 50 as "50.00Hz".
    if (rate == 25.0)
        return "25Hz";
    char text[64];
    std::snprintf(text, sizeof text, "%0.2fHz", rate);
    return text;
}

void setIfPresent(Dictionary& dictionary, char const* key, std::optional<std::string> const& text)
{
    if (text)
        dictionary[key] = *text;
}

} // namespace

PaldMXFUserMetadataSources findPaldMXFUserMetadataSources(Preface const& preface)
{
    PaldMXFUserMetadataSources sources;
    auto const storage = preface.contentStorage();
    util::assertion_check(storage != nullptr, "model has a ContentStorage");
    for (std::size_t i = 0; i < storage->countPackages(); ++i) {
        auto const package = storage->getPackage(i);
        // The first package of each kind wins. Without this guard a later package of another kind
        // would overwrite the pointer with the null of a failed cast.
        if (!sources.materialPackage)
            sources.materialPackage = std::dynamic_pointer_cast<MaterialPackage const>(package);
        if (!sources.sourcePackage)
            sources.sourcePackage = std::dynamic_pointer_cast<SourcePackage const>(package);
    }
    util::assertion_check(sources.materialPackage != nullptr, "model has a MaterialPackage");
    util::assertion_check(sources.sourcePackage != nullptr, "model has a SourcePackage");
    // A source package with no descriptor, or with one of another kind, gives null here and fails
    // the next check.
    auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor const>(sources.sourcePackage->descriptor());
    util::assertion_check(multiple != nullptr, "model has a MultipleDescriptor");
    for (std::size_t i = 0; i < multiple->countSubDescriptors(); ++i) {
        auto const descriptor = multiple->getSubDescriptor(i);
        // Guarded like the packages above, so the first picture and the first sound descriptor are
        // kept.
        if (!sources.pictureDescriptor)
            sources.pictureDescriptor = std::dynamic_pointer_cast<PictureDescriptor const>(descriptor);
        if (!sources.soundDescriptor)
            sources.soundDescriptor = std::dynamic_pointer_cast<SoundDescriptor const>(descriptor);
    }
    // Only the picture is required. A missing sound descriptor stays null, and users of the result
    // have to test for it.
    util::assertion_check(sources.pictureDescriptor != nullptr, "model has a PictureDescriptor");
    return sources;
}

Dictionary makePaldMXFUserMetadata(MetadataModel const& model)
{
    auto const preface = model.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(model.front());
    std::shared_ptr<PaldMasterMetadata> const master = createPaldMasterMetadata(preface);
    // Here the sources are searched from the same preface that the master metadata is built from,
    // so both describe one clip.
    return makePaldMXFUserMetadata(*master, findPaldMXFUserMetadataSources(*preface));
}

Dictionary makePaldMXFUserMetadata(PaldMasterMetadata const& master, PaldMXFUserMetadataSources const& sources)
{
    using PaldObjectText::utf8FromWide;
    PictureDescriptor const& picture = *sources.pictureDescriptor;
    Dictionary metadata;
    Dictionary derived;

    metadata["PaldMetadataVersion"] = 1;

    // Holds the sizes as the file states them, display sizes only where it has them. The size to
    // show, with its fallback, goes into "Derived".
    Dictionary pictureValues{{"StoredWidth", picture.storedWidth()}, {"StoredHeight", picture.storedHeight()}};
    if (picture.hasDisplayWidth())
        pictureValues["DisplayWidth"] = picture.displayWidth();
    if (picture.hasDisplayHeight())
        pictureValues["DisplayHeight"] = picture.displayHeight();
    metadata["PictureDescriptor"] = std::move(pictureValues);
    derived["DisplayWidth"] = picture.hasDisplayWidth() ? picture.displayWidth() : picture.storedWidth();
    // The stored height of an interlaced picture counts one field.
    std::int64_t const height = picture.hasDisplayHeight() ? picture.displayHeight() : picture.storedHeight();
    // Interlaced with a height of 540 gives 1080, while a progressive 1080 stays as it is. The
    // doubling applies to a stated display height as well as to the stored one.
    derived["DisplayHeight"] = master.isProgressive() ? height : 2 * height;

    // This property is optional, so it is asked for before it is fetched, and clips without it get
    // no key.
    if (picture.hasDarkProperty(ProxyDecoderSpecificInfoKey)) {
        std::vector<unsigned char> const& info = picture.getDarkProperty(ProxyDecoderSpecificInfoKey);
        metadata["DecoderSpecificInfo"] = Data(info.begin(), info.end());
    }

    PaldProductIdentification const product = master.getProductIdentification();
    ProductVersion const& version = product.productVersion;
    metadata["ProductIdentification"] = Dictionary{
        {"CompanyName", utf8FromWide(product.companyName)},
        {"ProductName", utf8FromWide(product.productName)},
        {"VersionString", utf8FromWide(product.versionString)},
        {"VersionMajor", version.major},
        {"VersionMinor", version.minor},
        {"VersionTertiary", version.tertiary},
        {"VersionBuild", version.patchLevel},
        {"VersionRelease", version.releaseType},
        {"ProductUID", Data(product.productUID.octets().begin(), product.productUID.octets().end())},
    };
    // The table's name comes first, then the product name written in the file, then "Unknown"; an
    // empty name in the file counts as none.
    std::optional<std::string> modelName = lookupPaldProductName(product.productUID);
    if (!modelName && !utf8FromWide(product.productName).empty())
        modelName = utf8FromWide(product.productName);
    derived["DeviceModelName"] = modelName.value_or("Unknown");

    PaldEssenceFormat::Enum const format = master.getEssenceFormat();
    // Stored as a bare number that essenceFormatString and vbr read back as 0 to 3, so renumbering
    // the enum would silently break them.
    metadata["EssenceFormat"] = static_cast<int>(format);
    metadata["MaterialPackageUID"] = bytesOf(master.getMaterialPackageUID());
    MaterialPackage const& material = *sources.materialPackage;
    if (material.hasName())
        metadata["MaterialPackageName"] = utf8FromWide(material.name());
    setDate(metadata, "MaterialCreationTime", material.packageCreationDate());
    setDate(metadata, "MaterialModificationTime", material.packageModifiedDate());
    SourcePackage const& source = *sources.sourcePackage;
    metadata["SourcePackageUID"] = bytesOf(source.packageUID());
    if (source.hasName())
        metadata["SourcePackageName"] = utf8FromWide(source.name());
    setDate(metadata, "SourceCreationTime", source.packageCreationDate());
    setDate(metadata, "SourceModificationTime", source.packageModifiedDate());

    MXFRational const editRate = master.getEditRate();
    // With a zero denominator both the rate and its display text are left out; numerator and
    // denominator are stored below in either case.
    if (editRate.denominator != 0) {
        metadata["EditRate"] = ratio(editRate);
        derived["EditRateDisplay"] = editRateDisplay(ratio(editRate));
    }
    metadata["EditRateNumerator"] = editRate.numerator;
    metadata["EditRateDenominator"] = editRate.denominator;
    metadata["BitRate"] = master.getBitRate();
    metadata["IsProgressive"] = master.isProgressive();
    MXFRational const aspectRatio = master.getAspectRatio();
    if (aspectRatio.denominator != 0)
        metadata["AspectRatio"] = ratio(aspectRatio);
    metadata["AspectRatioNumerator"] = aspectRatio.numerator;
    metadata["AspectRatioDenominator"] = aspectRatio.denominator;

    // Other formats get none of these keys, so their accessors have to cope with a missing entry.
    if (format == PaldEssenceFormat::MPEGHD) {
        metadata["IsSingleSequence"] = master.isSingleSequence();
        metadata["IsConstantBFrames"] = master.isConstantBFrames();
        metadata["IsLowDelay"] = master.isLowDelay();
        metadata["IsClosedGOP"] = master.isClosedGOP();
        metadata["IsIdenticalGOP"] = master.isIdenticalGOP();
        metadata["MaxGOP"] = master.getMaxGOP();
        metadata["BPictureCount"] = master.getBPictureCount();
        metadata["ProfileAndLevel"] = master.getProfileAndLevel();
        metadata["IsHalfVerticalResolution"] = master.isHalfVerticalResolution();
    }

    std::uint32_t const channels = master.getChannelCount();
    metadata["QuantizationBits"] = master.getQuantizationBits();
    metadata["ChannelCount"] = channels;
    // The descriptor's own rate, when usable. Without this key samplingFrequency() falls back to
    // the channel status blocks.
    if (sources.soundDescriptor && sources.soundDescriptor->audioSamplingRate().denominator != 0)
        metadata["AudioSamplingRate"] = ratio(sources.soundDescriptor->audioSamplingRate());
    // For the other formats the key is absent, not an empty array.
    if (format == PaldEssenceFormat::DV || format == PaldEssenceFormat::MPEGHD) {
        // One block per sound descriptor of the model, so the count is bounded
        // by the model's size.
        Array blocks;
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            blocks.emplace_back(channelStatus(master.getFixedChannelStatusData(channel)));
        metadata["AES3ChannelStatusData"] = std::move(blocks);
    }

    bool const dropFrame = master.isDropFrame();
    std::int64_t const start = master.getStartTimecode();
    std::int64_t const duration = master.getDuration();
    // A duration of -1 means unknown. The sum below is formed even then, but it is stored and
    // shown only when this is true.
    bool const durationKnown = duration != -1;
    // Wrapping sums: both values come from the file.
    std::int64_t const end = static_cast<std::int64_t>(static_cast<std::uint64_t>(start) +
                                                       static_cast<std::uint64_t>(duration) - 1u);
    metadata["IsDropFrame"] = dropFrame;
    metadata["StartTimecode"] = static_cast<long long>(start);
    // The end is the last frame itself, not the one after it: start 90000 with duration 250 gives
    // 90249.
    if (durationKnown)
        metadata["EndTimecode"] = static_cast<long long>(end);
    metadata["Origin"] = static_cast<long long>(master.getOrigin());
    // Stored even when it is -1, so clients that read this key have to know that value.
    metadata["Duration"] = static_cast<long long>(duration);
    metadata["IndexSID"] = master.getIndexSID();
    metadata["BodySID"] = master.getBodySID();

    // A length is shown in the form of a timecode: 250 frames at 25 per second read 00:00:10:00.
    if (durationKnown)
        setIfPresent(derived, "DurationDisplay", paldTimecodeText(duration, editRate, dropFrame));
    else
        derived["DurationDisplay"] = "Unknown";
    // The start does not depend on the duration, so its text is tried even when the length is
    // unknown.
    setIfPresent(derived, "StartTimecodeDisplay", paldTimecodeText(start, editRate, dropFrame));
    if (durationKnown)
        setIfPresent(derived, "EndTimecodeDisplay", paldTimecodeText(end, editRate, dropFrame));
    // Has to stay last: derived is moved away here, and anything added to it later would not reach
    // the result.
    metadata["Derived"] = std::move(derived);
    return metadata;
}

std::optional<std::string> paldTimecodeText(std::int64_t frames, MXFRational editRate, bool dropFrame)
{
    if (editRate.denominator == 0)
        return std::nullopt;
    // Adding one half makes the cast below round a positive rate to the nearest whole number:
    // 30000 / 1001 becomes about 30.47 and then 30.
    float const rounded = static_cast<float>(editRate.numerator) / static_cast<float>(editRate.denominator) + 0.5f;
    // Converting a float outside the range of int is undefined, so such a rate gets no text. The
    // negated form would reject a NaN too.
    if (!(rounded > -2147483648.0f && rounded < 2147483648.0f))
        return std::nullopt;
    auto const base = static_cast<unsigned char>(static_cast<int>(rounded) & 0xFF);
    std::unique_ptr<TimecodeCalculator> calculator;
    try {
        // The calculator refuses some combinations of base and drop frame by a failed assertion.
        // That costs the clip only this text and not its whole metadata; other exceptions pass
        // through.
        calculator = createTimecodeCalculator(base, dropFrame, false);
    } catch (util::assertion_failure const&) {
        return std::nullopt;
    }
    // Keeps the low 32 bits of the count, going through unsigned types: 4294967546 frames, which
    // is 2^32 + 250, become 250.
    auto const ticks = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(frames)));
    unsigned char hours = 0, minutes = 0, seconds = 0, frame = 0;
    calculator->timecodeFrom(calculator->normalizeTicks(ticks), hours, minutes, seconds, frame, nullptr);
    // Room enough for any result: four values of up to three digits, three colons and the
    // terminator take 16 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frame);
    return text;
}

std::vector<PaldProductName> const& paldProductNameTable()
{
    // The model names of the maker's recording devices come with the
    // product's data; none are built in.
    static std::vector<PaldProductName> const table;
    // The table is static, so the reference stays valid after the return.
    return table;
}

std::optional<std::string> lookupPaldProductName(MXFUID const& productUID, std::vector<PaldProductName> const& table)
{
    MXFUID key = productUID;
    // Byte 7 is set to 3 in a copy of the UID, so UIDs that differ only there find the same entry.
    // An entry has to carry 3 in that byte itself, or it can never match.
    key[7] = 3;
    // Searched from the front; of two entries with the same UID the first one answers.
    for (PaldProductName const& entry : table)
        if (entry.productUID == key)
            return entry.modelName;
    return std::nullopt;
}

namespace PaldMXFUserMetadataAccessors {

namespace {

Value const& subValue(Dictionary const& metadata, char const* dictionary, char const* key)
{
    Value const& sub = Foundation::valueForKey(metadata, dictionary);
    // Static because a reference is returned: a local value would be gone by the time the caller
    // looks at it.
    static Value const null;
    // An entry that is missing or is no dictionary gives null, so callers need not test the outer
    // level.
    return sub.is<Dictionary>() ? Foundation::valueForKey(sub.as<Dictionary>(), key) : null;
}

} // namespace

using Foundation::valueForKey;

// These accessors return references into the dictionary, which has to outlive them. The key must
// be spelled as makePaldMXFUserMetadata writes it; a slip would not fail but look like a missing
// entry.
Value const& duration(Dictionary const& m) { return valueForKey(m, "Duration"); }
Value const& startTimecode(Dictionary const& m) { return valueForKey(m, "StartTimecode"); }
// Missing when the duration is unknown, in which case duration() gives -1.
Value const& endTimecode(Dictionary const& m) { return valueForKey(m, "EndTimecode"); }
Value const& origin(Dictionary const& m) { return valueForKey(m, "Origin"); }
// Missing when the denominator is 0, while the numerator and denominator are stored for every
// clip.
Value const& editRate(Dictionary const& m) { return valueForKey(m, "EditRate"); }
Value const& editRateNumerator(Dictionary const& m) { return valueForKey(m, "EditRateNumerator"); }
Value const& editRateDenominator(Dictionary const& m) { return valueForKey(m, "EditRateDenominator"); }
Value const& essenceFormat(Dictionary const& m) { return valueForKey(m, "EssenceFormat"); }
Value const& bitRate(Dictionary const& m) { return valueForKey(m, "BitRate"); }
Value const& aspectRatio(Dictionary const& m) { return valueForKey(m, "AspectRatio"); }
Value const& aspectRatioNumerator(Dictionary const& m) { return valueForKey(m, "AspectRatioNumerator"); }
Value const& aspectRatioDenominator(Dictionary const& m) { return valueForKey(m, "AspectRatioDenominator"); }
// Written for MPEG HD only, as is profileAndLevel.
Value const& maxGOP(Dictionary const& m) { return valueForKey(m, "MaxGOP"); }
Value const& channelCount(Dictionary const& m) { return valueForKey(m, "ChannelCount"); }
Value const& quantizationBits(Dictionary const& m) { return valueForKey(m, "QuantizationBits"); }
Value const& decoderSpecificInfo(Dictionary const& m) { return valueForKey(m, "DecoderSpecificInfo"); }
Value const& profileAndLevel(Dictionary const& m) { return valueForKey(m, "ProfileAndLevel"); }
Value const& umid(Dictionary const& m) { return valueForKey(m, "MaterialPackageUID"); }
Value const& sourceUmid(Dictionary const& m) { return valueForKey(m, "SourcePackageUID"); }
Value const& companyName(Dictionary const& m) { return subValue(m, "ProductIdentification", "CompanyName"); }
Value const& productName(Dictionary const& m) { return subValue(m, "ProductIdentification", "ProductName"); }
Value const& versionString(Dictionary const& m) { return subValue(m, "ProductIdentification", "VersionString"); }
Value const& storedWidth(Dictionary const& m) { return subValue(m, "PictureDescriptor", "StoredWidth"); }
// For interlaced pictures this is the height of one field; the full height is under "Derived".
Value const& storedHeight(Dictionary const& m) { return subValue(m, "PictureDescriptor", "StoredHeight"); }
// Present only if the file states it. The width with its fallback to the stored one is under
// "Derived".
Value const& displayWidth(Dictionary const& m) { return subValue(m, "PictureDescriptor", "DisplayWidth"); }
Value const& displayHeight(Dictionary const& m) { return subValue(m, "PictureDescriptor", "DisplayHeight"); }
bool dropFrame(Dictionary const& m) { return valueForKey(m, "IsDropFrame").boolValue(); }
bool progressive(Dictionary const& m) { return valueForKey(m, "IsProgressive").boolValue(); }
// A plain bool cannot report a missing key, and this one is missing for every format but MPEG HD.
bool halfHeight(Dictionary const& m) { return valueForKey(m, "IsHalfVerticalResolution").boolValue(); }

std::optional<std::string> essenceFormatString(Dictionary const& m)
{
    Value const& format = essenceFormat(m);
    // Tested apart from the number, because 0 is a real format: a missing entry must not read as
    // D-10.
    if (format.isNull())
        return std::nullopt;
    switch (format.integerValue()) {
    case 0:
        return "D-10";
    case 1:
        return "DV";
    case 2:
        return "MPEG HD";
    case 3:
        return "GDProxy";
    default:
        return std::nullopt;
    }
}

Value samplingFrequency(Dictionary const& m)
{
    // The rate of the sound descriptor takes precedence over what the channel status blocks say.
    Value const& rate = valueForKey(m, "AudioSamplingRate");
    if (!rate.isNull())
        return rate;
    Value const& blocks = valueForKey(m, "AES3ChannelStatusData");
    if (!blocks.is<Foundation::Array>() || blocks.as<Foundation::Array>().empty())
        return Value();
    // The first channel answers for all of them; the blocks of the others are not compared with
    // it.
    Value const& first = blocks.as<Foundation::Array>().front();
    if (!first.is<Dictionary>())
        return Value();
    Value const& frequency = valueForKey(first.as<Dictionary>(), "SamplingFrequency");
    // A frequency of 0 means that the block names none, so it is given back as null and not as a
    // rate.
    return frequency.integerValue() == 0 ? Value() : frequency;
}

bool vbr(Dictionary const& m)
{
    // A missing format, or any but number 2, which is MPEG HD, answers false before the level is
    // looked at.
    if (essenceFormat(m).isNull() || essenceFormat(m).integerValue() != 2)
        return false;
    Value const& level = profileAndLevel(m);
    // Only the low four bits count: level 0x46 gives 6 and so false, 0x44 gives 4 and so true.
    // Without a level the answer is true.
    return level.isNull() || (level.integerValue() & 0x0F) != 6;
}

std::optional<std::string> umidToString(Value const& value)
{
    // A value that is text already passes through unchanged, so converting twice does no harm.
    if (value.is<std::string>())
        return value.as<std::string>();
    if (!value.is<Data>())
        return std::nullopt;
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : value.as<Data>()) {
        // The high half of the byte comes first: 0xA7 becomes "a7", and a UMID of 32 bytes gives
        // 64 characters. Empty data gives an empty text, not nothing.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::optional<std::string> umidString(Dictionary const& m) { return umidToString(umid(m)); }
std::optional<std::string> sourceUmidString(Dictionary const& m) { return umidToString(sourceUmid(m)); }

} // namespace PaldMXFUserMetadataAccessors
