/*
 * Builds metadata packages for clips, either from an MXF file or stream through the toolkit or
 * from an XML document alone, and turns a package into the texts and numbers shown for a clip. The
 * XML route reads attributes by path into one dictionary, keeping display texts apart under
 * "Derived". Both routes end in fixupEndTimecode, which works the end timecode out again from the
 * LTC change table where there is one. displayPropertiesUsingMetadata comes last and reads the
 * package without changing it.
 */
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"

#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/core/support/LumoFormatters.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"
#include "ConverterLibrary/MovieFormats.h"
#include "Foundation/Exception.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using Foundation::Dictionary;
using Foundation::Value;
namespace Md = PaldMXFUserMetadataAccessors;

namespace {

// The whole number a text starts with (after spaces, with a sign), as the
// platform's intValue read it; nothing when it starts with none.
std::optional<long long> leadingInteger(std::string const& text)
{
    char const* const start = text.c_str();
    char* stop = nullptr;
    // strtoll leaves errno alone when it succeeds, so an old ERANGE left here would make a good
    // number look too large. "1920px" gives 1920 and "px" gives nothing.
    errno = 0;
    long long const value = std::strtoll(start, &stop, 10);
    if (stop == start || errno == ERANGE)
        return std::nullopt;
    return value;
}

// What a clip's document may say: a frame count a movie's 32-bit time
// values hold at any rate, and no more sound channels than a file carries.
constexpr long long kLumoLargestClipDuration = 0x7FFFFFFF;
constexpr long long kLumoLargestChannelCount = 64;

// Raises the clip's refusal, naming the value over its limit.
[[noreturn]] void refuseValue(char const* name, std::string const& value)
{
    // The marks are filled from left to right, the name first and then the value, as find returns
    // the first mark still left. A translation with fewer marks loses the rest without failing. A
    // value longer than 64 characters is cut and ends in "...".
    std::string text = lumoLocalized("<not localized - The clip's document gives %@ the value %@, which is out of "
                                     "its range.>");
    for (std::string const& part : {std::string(name), value.size() > 64 ? value.substr(0, 64) + "..." : value})
        if (std::size_t const at = text.find("%@"); at != std::string::npos)
            text.replace(at, 2, part);
    throw Foundation::Exception("Invalid File", text);
}

// The counterpart of leadingInteger for decimals. Overflow comes back from strtod as infinity, so
// the finite test refuses it together with the texts "inf" and "nan", which strtod accepts.
std::optional<double> leadingReal(std::string const& text)
{
    char const* const start = text.c_str();
    char* stop = nullptr;
    double const value = std::strtod(start, &stop);
    if (stop == start || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A count that must be a positive whole number to mean anything.
std::optional<long long> positiveInteger(std::string const& text)
{
    std::optional<long long> const value = leadingInteger(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

// The pattern must take exactly one double. snprintf cuts a result longer than 63 characters
// instead of writing past the buffer.
std::string format(char const* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Frames per second as a fraction, because a rate such as 30000/1001 has no exact decimal form.
struct EditRate {
    int numerator = 0;
    int denominator = 0;
};

// The builder over a clip's LTC changes at a movie format's rate; runs `use`
// and answers false when the builder cannot (a table from a medium may be
// anything).
template <class Use>
bool withTimecodeBuilder(PaldLtcChangeSource table, EditRate rate, int movieFormat, Use use)
{
    // `use` runs inside the try as well, so an exception while it reads a frame also ends in the
    // log and a false answer. What it stored before that point stays stored.
    try {
        LumoTimecodeTrackBuilder builder(std::move(table), rate.numerator, rate.denominator);
        builder.setMovieFormat(movieFormat);
        builder.setTimeScale(Pald::GetTimescaleFromMovieFormat(movieFormat));
        builder.setSampleDuration(Pald::GetSampleDurationFromMovieFormat(movieFormat));
        use(builder);
        return true;
    } catch (std::exception const& failure) {
        Foundation::log("The LTC change table cannot be read: %s", failure.what());
        return false;
    }
}

// The first value at a path of the document; nothing without a document.
class Reading {
public:
    // The document is not owned and must outlive this object.
    explicit Reading(PaldNRTMetadata const* nrt) : nrt_(nrt) {}
    std::optional<std::string> operator()(std::string const& path) const
    {
        if (nrt_ == nullptr)
            return std::nullopt;
        std::vector<std::string> const values = nrt_->stringsForXPath(path);
        if (values.empty())
            return std::nullopt;
        return values.front();
    }

private:
    PaldNRTMetadata const* nrt_;
};

// An unknown family leaves the dictionary as it was. A known one sets EssenceFormat even when no
// bit rate can be read from the name.
void readVideoCodec(std::string const& codec, Dictionary& md)
{
    // The rate follows the family's prefix in Mb/s.
    auto const rateAfter = [&](std::size_t prefix, std::size_t digits) -> std::optional<long long> {
        // A name that ends inside the rate gives none, and substr is kept from starting past the
        // end, which would throw. "DV25" gives 25000000, "DV" alone gives nothing.
        if (codec.size() < prefix + digits)
            return std::nullopt;
        std::optional<double> const rate = leadingReal(codec.substr(prefix, digits));
        if (!rate || *rate < 0)
            return std::nullopt;
        return static_cast<long long>(*rate * 1000000.0);
    };
    std::optional<long long> bitRate;
    if (codec.starts_with("DV")) {
        md["EssenceFormat"] = 1;
        bitRate = rateAfter(2, 2);
    } else if (codec.starts_with("Mivo")) {
        md["EssenceFormat"] = 0;
        bitRate = rateAfter(4, 2);
    } else if (codec.starts_with("MPEG2HD")) {
        md["EssenceFormat"] = 2;
        // The two characters after the family tell how long the rate is: "17", "12" and "8." begin
        // a rate with decimals and take four characters, others take two. "MPEG2HD17.5" gives
        // 17500000, and "MPEG2HD35_422P@HL" gives 35000000 with 0x82 as its profile and level.
        std::string const two = codec.substr(7, 2);
        bitRate = rateAfter(7, two == "17" || two == "12" || two == "8." ? 4 : 2);
        if (codec.ends_with("_422P@HL"))
            md["ProfileAndLevel"] = 0x82;
        else if (codec.ends_with("_MP@HL"))
            md["ProfileAndLevel"] = 0x44;
        else if (codec.ends_with("_MP@H-14"))
            md["ProfileAndLevel"] = 0x46;
    } else {
        return;
    }
    if (bitRate)
        md["BitRate"] = *bitRate;
}

// Two sources are tried in turn: the video frame's formatFps, then the LTC table's tcFps. A figure
// that the first list doesn't hold falls through to the second instead of ending the search.
std::optional<EditRate> editRateOf(Reading const& read, std::optional<bool> progressive)
{
    if (std::optional<std::string> const fps = read("NonRealTimeMeta/VideoFormat/VideoFrame/@formatFps");
        fps && !fps->empty()) {
        // The last character is the scan letter and is cut off, as "progressive" already carries
        // it. The figures 50 and 59.94 count fields unless the clip is progressive, so "50i" gives
        // 25/1 and "50p" gives 50/1.
        std::string const rate = fps->substr(0, fps->size() - 1);
        bool const p = progressive.value_or(false);
        if (rate == "23.98")
            return EditRate{24000, 1001};
        if (rate == "25")
            return EditRate{25, 1};
        if (rate == "50")
            return p ? EditRate{50, 1} : EditRate{25, 1};
        if (rate == "29.97")
            return EditRate{30000, 1001};
        if (rate == "59.94")
            return p ? EditRate{60000, 1001} : EditRate{30000, 1001};
    }
    // tcFps is a rounded count, so 24, 30 and 60 stand for the rates over 1001. halfStep doubles
    // 25 and 30 only: "30" with it gives 60000/1001. The other figures ignore it.
    std::optional<std::string> const tcFps = read("NonRealTimeMeta/LtcChangeTable/@tcFps");
    if (!tcFps)
        return std::nullopt;
    std::optional<std::string> halfStepText = read("NonRealTimeMeta/LtcChangeTable/@halfStep");
    bool halfStep = false;
    if (halfStepText) {
        // Upper and lower case are treated alike, so "True" counts too. The cast to unsigned char
        // is needed because tolower is undefined for negative values other than EOF.
        for (char& c : *halfStepText)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        halfStep = *halfStepText == "true";
    }
    if (*tcFps == "24")
        return EditRate{24000, 1001};
    if (*tcFps == "25")
        return halfStep ? EditRate{50, 1} : EditRate{25, 1};
    if (*tcFps == "30")
        return halfStep ? EditRate{60000, 1001} : EditRate{30000, 1001};
    if (*tcFps == "50")
        return EditRate{50, 1};
    if (*tcFps == "60")
        return EditRate{60000, 1001};
    return std::nullopt;
}

// The dictionary is copied into the caller's `kept` and a reference to that is returned, so the
// result lives as long as `kept` and changes when `kept` is used for another key.
std::optional<Dictionary> const& dictionaryValue(Dictionary const& d, char const* key, std::optional<Dictionary>& kept)
{
    Value const& value = Foundation::valueForKey(d, key);
    kept = value.is<Dictionary>() ? std::optional(value.as<Dictionary>()) : std::nullopt;
    return kept;
}

// Strings pass unchanged, doubles are printed with six significant digits at most and no trailing
// zeros (1.50 becomes "1.5"), and other values go through their integer form.
std::string text(Value const& value)
{
    if (value.is<std::string>())
        return value.as<std::string>();
    if (value.is<double>())
        return format("%g", value.as<double>());
    return std::to_string(value.integerValue());
}

void fail(char const* what)
{
    Foundation::throwString(std::string("+[PaldObjCAPI ") + what + "] returned nil !");
}

LumoMetadataPackage packageOf(PaldMXFMetadata metadata, char const* what)
{
    // Either part alone makes a package; the read counts as failed only when both are missing.
    if (!metadata.user && !metadata.nrt)
        fail(what);
    LumoMetadataPackage package;
    package.mxfMetadata = std::move(metadata.user);
    if (metadata.nrt) {
        package.nrtMetadata = std::dynamic_pointer_cast<PaldMXFNRTMetadata>(metadata.nrt);
        // The package holds the derived document type. When the toolkit hands over another type,
        // the cast gives null and the document is built again from its XML text.
        if (!package.nrtMetadata)
            package.nrtMetadata = std::make_shared<PaldMXFNRTMetadata>(metadata.nrt->XMLString().value_or(""));
    }
    return MXFFileMetadata::fixupEndTimecode(package);
}

} // namespace

LumoMetadataPackage MXFFileMetadata::fetchMetadataForPath(std::string const& path)
{
    return packageOf(PaldObjCAPI::readMetadataFromFile(path), "readMetadataFromFile:");
}

LumoMetadataPackage MXFFileMetadata::fetchMetadataForStream(std::shared_ptr<PaldMXFStream> stream)
{
    return packageOf(PaldObjCAPI::readMetadataFromStream(std::move(stream)), "readMetadataFromStream:");
}

std::optional<LumoMetadataPackage> MXFFileMetadata::fetchMetadataForXMLPath(std::string const& path)
{
    // What cannot be read is no document, as an empty file is. The
    // document is read a piece at a time: its text is never held beside
    // the model.
    std::optional<std::uint64_t> const size = LumoFileReading::documentSize(path);
    if (!size || *size == 0)
        return std::nullopt;
    return metadataOfDocument(PaldMXFNRTMetadata::fromFile(path));
}

std::optional<LumoMetadataPackage> MXFFileMetadata::fetchMetadataForXML(Foundation::Data const& bytes)
{
    if (bytes.size() == 0)
        return std::nullopt;
    return metadataOfDocument(PaldObjCAPI::readNonRealTimeMetadataFromData(bytes));
}

// The order of the steps matters: scan type and edit rate come first, because the timecodes, the
// stored height and the duration texts depend on them. A null document is accepted too: each read
// then finds nothing, no rate is known, and the LTC table is not asked for.
LumoMetadataPackage MXFFileMetadata::metadataOfDocument(std::shared_ptr<PaldMXFNRTMetadata> document)
{
    LumoMetadataPackage package;
    package.nrtMetadata = std::move(document);
    Reading const read(package.nrtMetadata.get());
    Dictionary md, derived;

    if (auto const umid = read("NonRealTimeMeta/TargetMaterial/@umidRef"))
        md["MaterialPackageUID"] = *umid;
    if (auto const codec = read("NonRealTimeMeta/VideoFormat/VideoFrame/@videoCodec"))
        readVideoCodec(*codec, md);
    // Stays empty when the document has no formatFps. IsProgressive is then left out altogether,
    // while the steps below treat the clip as not progressive.
    std::optional<bool> progressive;
    if (auto const fps = read("NonRealTimeMeta/VideoFormat/VideoFrame/@formatFps")) {
        progressive = fps->ends_with("p");
        md["IsProgressive"] = *progressive;
    }
    std::optional<EditRate> const rate = editRateOf(read, progressive);
    if (rate) {
        md["EditRate"] = double(rate->numerator) / double(rate->denominator);
        md["EditRateNumerator"] = rate->numerator;
        md["EditRateDenominator"] = rate->denominator;
        // A rate that divides evenly is shown as a whole number, 25/1 as "25Hz". 30000/1001 leaves
        // a remainder and is shown with two decimals as "29.97Hz".
        derived["EditRateDisplay"] = rate->numerator % rate->denominator == 0
            ? std::to_string(rate->numerator / rate->denominator) + "Hz"
            : format("%0.2fHz", double(rate->numerator) / double(rate->denominator));
    }

    // Both keep these defaults when there is no table or it fails before they are set. The
    // duration and end texts further down are then still made, counting without dropped frames
    // from 0.
    bool dropFrame = false;
    std::int64_t startTimecode = 0;
    // 0 stands for a missing rate as well as for one without a movie format. Past the test for 0
    // the rate is therefore present, and *rate can be read.
    int const movieFormat = rate ? Pald::GetMovieFormatFromEditRate(rate->numerator, rate->denominator) : 0;
    if (movieFormat == 0) {
        Foundation::log("Unable to determine edit rate from XML");
    } else if (package.nrtMetadata->hasLtcChanges()) {
        withTimecodeBuilder(package.nrtMetadata->ltcChangeSource(), *rate, movieFormat, [&](LumoTimecodeTrackBuilder& builder) {
            std::int64_t const ticks = builder.timecodeTicksForFrame(0);
            // A drop-frame flag in the table counts only at 30000/1001 and 60000/1001. At other
            // rates it is ignored and IsDropFrame is stored as false.
            bool const ntsc = (rate->numerator == 30000 || rate->numerator == 60000) && rate->denominator == 1001;
            dropFrame = ntsc && builder.dropFrame();
            md["IsDropFrame"] = dropFrame;
            // A negative answer becomes 0, so the unsigned sum for the end timecode below cannot
            // wrap around.
            startTimecode = ticks < 0 ? 0 : ticks;
            md["StartTimecode"] = startTimecode;
            if (std::shared_ptr<LumoSMPTE12MTimecode> const start = builder.timecodeForFrame(0))
                derived["StartTimecodeDisplay"] = start->description();
        });
    }

    Dictionary picture;
    if (auto const pixel = read("NonRealTimeMeta/VideoFormat/VideoLayout/@pixel"); pixel && positiveInteger(*pixel)) {
        long long const width = *positiveInteger(*pixel);
        derived["DisplayWidth"] = width;
        picture["DisplayWidth"] = width;
        picture["StoredWidth"] = width;
    }
    if (auto const lines = read("NonRealTimeMeta/VideoFormat/VideoLayout/@numOfVerticalLine");
        lines && positiveInteger(*lines)) {
        long long const height = *positiveInteger(*lines);
        // The picture descriptor holds the lines of one field unless the clip is progressive: 1080
        // lines give 540 here, while the derived DisplayHeight stays 1080 for display. An unknown
        // scan type is halved too.
        long long const stored = progressive.value_or(false) ? height : height / 2;
        derived["DisplayHeight"] = height;
        picture["DisplayHeight"] = stored;
        picture["StoredHeight"] = stored;
    }
    // Stored even when neither size was found, as an empty dictionary.
    md["PictureDescriptor"] = picture;

    // Both parts must be positive whole numbers: "16:0" would make an
    // infinite ratio.
    if (auto const aspect = read("NonRealTimeMeta/VideoFormat/VideoLayout/@aspectRatio")) {
        std::size_t const colon = aspect->find(':');
        if (colon != std::string::npos) {
            std::optional<long long> const numerator = positiveInteger(aspect->substr(0, colon));
            std::optional<long long> const denominator = positiveInteger(aspect->substr(colon + 1));
            if (numerator && denominator) {
                // "16:9" gives 16, 9 and about 1.78. The three keys are set together or not at
                // all.
                md["AspectRatioNumerator"] = *numerator;
                md["AspectRatioDenominator"] = *denominator;
                md["AspectRatio"] = double(*numerator) / double(*denominator);
            }
        }
    }
    // A text that starts with no number is passed over and leaves the count out. A number outside
    // 0 to 64 refuses the whole document, since refuseValue throws.
    if (auto const channels = read("NonRealTimeMeta/AudioFormat/@numOfChannel"); channels && leadingInteger(*channels)) {
        long long const count = *leadingInteger(*channels);
        if (count < 0 || count > kLumoLargestChannelCount)
            refuseValue("numOfChannel", *channels);
        md["ChannelCount"] = count;
    }
    // The bit depth is taken from the last two characters of the codec's name, so a name ending in
    // "24" gives 24. One ending in a letter and a digit gives nothing, because the pair doesn't
    // start with a number.
    if (auto const codec = read("NonRealTimeMeta/AudioFormat/AudioRecPort/@audioCodec"); codec && codec->size() >= 2)
        if (std::optional<long long> const bits = positiveInteger(codec->substr(codec->size() - 2)))
            md["QuantizationBits"] = *bits;

    if (auto const durationText = read("NonRealTimeMeta/Duration/@value"); durationText && leadingInteger(*durationText)) {
        long long const duration = *leadingInteger(*durationText);
        // -1 is a clip whose length is not known; beyond the largest a movie
        // can hold, the document is refused before any count is made of it.
        if (duration < -1 || duration > kLumoLargestClipDuration)
            refuseValue("Duration", *durationText);
        md["Duration"] = duration;
        // -1 is a clip whose length is not known; a count below 1 has no end.
        if (rate && duration > 0) {
            derived["DurationDisplay"] = LumoTimecodeUtilities::timecodeDisplayForDuration(
                static_cast<std::uint64_t>(duration), rate->numerator, rate->denominator, dropFrame);
            // The end is the last frame itself, hence the 1 taken off: a start of 100 and a
            // duration of 50 give 149. This sum takes the timecode to run on without a jump;
            // fixupEndTimecode replaces both end values when the LTC table can answer for the last
            // frame.
            std::uint64_t const end = static_cast<std::uint64_t>(startTimecode) + static_cast<std::uint64_t>(duration) - 1;
            derived["EndTimecodeDisplay"] =
                LumoTimecodeUtilities::timecodeDisplayForDuration(end, rate->numerator, rate->denominator, dropFrame);
            md["EndTimecode"] = end;
        }
    }
    if (auto const model = read("NonRealTimeMeta/Device/@modelName"))
        derived["DeviceModelName"] = *model;

    md["MXFMetadataFromNRT"] = true;
    // derived is copied in here, so an entry added to it later would be lost. It must be in place
    // before the call below, as fixupEndTimecode leaves a package without this key alone.
    md["Derived"] = derived;
    package.mxfMetadata = std::move(md);
    return fixupEndTimecode(package);
}

// Changes the package in place and returns the same reference. It needs both parts, a "Derived"
// dictionary, an LTC table, a known movie format and a usable duration; if one is missing, the end
// values already there stay.
LumoMetadataPackage& MXFFileMetadata::fixupEndTimecode(LumoMetadataPackage& package)
{
    if (!package.mxfMetadata || !package.nrtMetadata)
        return package;
    Dictionary& md = *package.mxfMetadata;
    auto const derived = md.find("Derived");
    if (derived == md.end() || !derived->second.is<Dictionary>())
        return package;
    if (!package.nrtMetadata->hasLtcChanges())
        return package;
    EditRate const rate{static_cast<int>(Md::editRateNumerator(md).integerValue()),
                        static_cast<int>(Md::editRateDenominator(md).integerValue())};
    int const movieFormat = Pald::GetMovieFormatFromEditRate(rate.numerator, rate.denominator);
    std::int64_t const duration = Md::duration(md).integerValue();
    // The builder is asked by 32-bit frame number, so a larger duration is left out, as is one of
    // 0 or below, which has no last frame.
    if (movieFormat == 0 || duration <= 0 || duration > INT32_MAX)
        return package;
    withTimecodeBuilder(package.nrtMetadata->ltcChangeSource(), rate, movieFormat, [&](LumoTimecodeTrackBuilder& builder) {
        // Frames count from 0: a clip of 250 frames ends at frame 249.
        std::int32_t const last = static_cast<std::int32_t>(duration - 1);
        std::shared_ptr<LumoSMPTE12MTimecode> const end = builder.timecodeForFrame(last);
        std::int64_t const ticks = builder.timecodeTicksForFrame(last);
        // Text and number are replaced independently. A null timecode keeps the earlier text, and
        // ticks of -1 keep the earlier number.
        if (end)
            derived->second.as<Dictionary>()["EndTimecodeDisplay"] = end->description();
        if (ticks != -1)
            md["EndTimecode"] = ticks;
    });
    return package;
}

// Mostly, a key is set only when its value is known, so a missing key means unknown. The title,
// creator, description, status and verbose timecode type are set in any case, the first three as
// empty texts when there is nothing to show.
Dictionary MXFFileMetadata::displayPropertiesUsingMetadata(LumoMetadataPackage const& package)
{
    // Without MXF metadata an empty dictionary stands in, so the values taken from the document
    // are still filled in.
    Dictionary const md = package.mxfMetadata.value_or(Dictionary{});
    std::optional<Dictionary> kept;
    Dictionary const derived = dictionaryValue(md, "Derived", kept).value_or(Dictionary{});
    PaldMXFNRTMetadata const* const nrt = package.nrtMetadata.get();
    Dictionary properties;
    auto const put = [&](char const* key, std::optional<std::string> const& value) {
        if (value)
            properties[key] = *value;
    };
    auto const fromDerived = [&](char const* key) -> Value const& { return Foundation::valueForKey(derived, key); };
    // Takes the getter as a member pointer, so that the test for a missing document is written
    // once for all the texts read this way.
    auto const nrtText = [&](std::optional<std::string> (PaldNRTMetadata::*get)() const) {
        return nrt != nullptr ? (nrt->*get)() : std::nullopt;
    };

    if (Value const& format = Md::essenceFormat(md); !format.isNull()) {
        // Format 0 is named here by its bit rate, which must match exactly: 50000000 gives "Mivo
        // 50", and a rate between the three gives plain "Mivo". Other formats get their name from
        // the metadata accessor.
        if (format.integerValue() == 0) {
            std::int64_t const bitRate = Md::bitRate(md).integerValue();
            properties["MXFClipDisplayFormat"] = bitRate == 30000000 ? "Mivo 30"
                : bitRate == 40000000                               ? "Mivo 40"
                : bitRate == 50000000                               ? "Mivo 50"
                                                                    : "Mivo";
        } else {
            put("MXFClipDisplayFormat", Md::essenceFormatString(md));
        }
        properties["MXFClipDisplayAudioFormat"] = format.integerValue() == 3 ? "A-Law" : "AES-3";
    }
    properties["MXFClipDisplayTitle"] = nrtText(&PaldNRTMetadata::title).value_or("");
    properties["MXFClipDisplayCreator"] = nrtText(&PaldNRTMetadata::creator).value_or("");
    properties["MXFClipDisplayDescription"] = nrtText(&PaldNRTMetadata::clipDescription).value_or("");

    // A display text with its number, for sorting by the number.
    auto const package2 = [&](char const* key, Value const& display, Value const& number) {
        // No display text, no entry. A text without a number is kept, but lacks the "duration"
        // key; that key holds the number for the start and end timecodes too.
        if (display.isNull())
            return;
        Dictionary entry{{"display", display}};
        if (!number.isNull())
            entry["duration"] = number;
        properties[key] = entry;
    };
    if (Value const& duration = fromDerived("DurationDisplay"); !duration.isNull())
        properties["MXFClipDisplayDuration"] = duration;
    package2("MXFClipDisplayDurationPackage", fromDerived("DurationDisplay"), Md::duration(md));
    package2("MXFClipDisplayStartTimecodePackage", fromDerived("StartTimecodeDisplay"), Md::startTimecode(md));
    package2("MXFClipDisplayEndTimecodePackage", fromDerived("EndTimecodeDisplay"), Md::endTimecode(md));

    auto const textOf = [](Value const& value) -> std::optional<std::string> {
        if (value.isNull())
            return std::nullopt;
        return text(value);
    };
    // For the maker, the version and the model, the document goes before the MXF metadata. The
    // test is for presence, so an empty text from the document also wins.
    put("MXFClipCompanyName", nrtText(&PaldNRTMetadata::deviceManufacturer).has_value()
                                  ? nrtText(&PaldNRTMetadata::deviceManufacturer)
                                  : textOf(Md::companyName(md)));
    put("MXFClipVersionString", nrtText(&PaldNRTMetadata::devicePackageVersion).has_value()
                                    ? nrtText(&PaldNRTMetadata::devicePackageVersion)
                                    : textOf(Md::versionString(md)));
    put("MXFClipDeviceModelName", nrtText(&PaldNRTMetadata::deviceModelName).has_value()
                                      ? nrtText(&PaldNRTMetadata::deviceModelName)
                                      : textOf(fromDerived("DeviceModelName")));
    put("MXFClipEditRateDisplay", textOf(fromDerived("EditRateDisplay")));
    if (Value const &n = Md::aspectRatioNumerator(md), &d = Md::aspectRatioDenominator(md); !n.isNull() && !d.isNull())
        properties["MXFClipAspectRatioDisplay"] = text(n) + ":" + text(d);
    if (Value const &w = fromDerived("DisplayWidth"), &h = fromDerived("DisplayHeight"); !w.isNull() && !h.isNull())
        properties["MXFClipDisplayDimensions"] = text(w) + " x " + text(h);
    put("MXFClipChannelCount", textOf(Md::channelCount(md)));
    put("MXFClipQuantizationBits", textOf(Md::quantizationBits(md)));

    if (Value const& bitRate = Md::bitRate(md); !bitRate.isNull()) {
        std::int64_t const rate = bitRate.integerValue();
        // The figure for display is held in 32 bits. A negative or larger rate is shown as 0,
        // while "bitrate" keeps the value as it was stored.
        std::uint32_t const shown = rate < 0 || rate > UINT32_MAX ? 0 : static_cast<std::uint32_t>(rate);
        properties["MXFClipDisplayBitRatePackage"] = Dictionary{{"bitrate", bitRate},
            {"display", LumoBitRateFormatter::stringForBitRate(shown, Md::vbr(md), false)},
            {"abbreviated", LumoBitRateFormatter::stringForBitRate(shown, Md::vbr(md), true)}};
    }
    if (Value const &rate = Md::editRate(md), &numerator = Md::editRateNumerator(md);
        !rate.isNull() && !numerator.isNull()) {
        bool const progressive = Md::progressive(md);
        // "editrate" is doubled unless the clip is progressive, so it counts pictures or fields
        // per second: an interlaced clip at 25 and a progressive one at 50 both give 50.
        properties["MXFClipDisplayEditRatePackage"] = Dictionary{
            {"display", LumoEditRateFormatter::stringForEditRateNumerator(numerator.integerValue(), progressive)},
            {"editrate", progressive ? rate.realValue() : 2 * rate.realValue()}};
    }
    if (std::optional<std::string> const capture = nrtText(&PaldNRTMetadata::captureFps);
        capture && (capture->ends_with("i") || capture->ends_with("p"))) {
        // "59.94i" is split into the rate 59.94 and the type "i". A lone letter leaves no figure
        // and gives 0.0, as does a figure that can't be read; a text with another ending gets no
        // entry.
        std::string const figure = capture->substr(0, capture->size() - 1);
        properties["MXFClipDisplayCaptureRatePackage"] = Dictionary{{"display", *capture},
            {"captureratetype", capture->substr(capture->size() - 1)},
            {"capturerate", figure.empty() ? 0.0 : leadingReal(figure).value_or(0.0)}};
    }
    std::optional<std::string> const status = nrtText(&PaldNRTMetadata::targetMaterialStatus);
    // A clip without a status still gets an entry, with an empty text and order 0.
    properties["MXFClipStatusDisplayPackage"] = Dictionary{{"display", status.value_or("")},
        {"order", status ? LumoClipStatusTransformer::displayOrderForStatus(status) : 0}};
    bool const dropFrame = Md::dropFrame(md);
    // The short form is set for drop frame only, while the verbose one names both modes.
    if (dropFrame)
        properties["MXFTimecodeTypeDisplay"] = "DF";
    properties["MXFTimecodeTypeVerboseDisplay"] = dropFrame ? "Drop frame" : "Non-drop frame";
    if (nrt != nullptr)
        if (std::optional<int> const keyFrame = nrt->keyFrame())
            properties["MXFClipKeyFrameDisplay"] = *keyFrame;
    return properties;
}

// Combines a clip list's file with its XML document. The list gives a small dictionary with its
// UMID, and the document's dictionary then replaces it whole: nothing is merged, so the list's
// values remain only when the XML gives no package.
LumoMetadataPackage LumoClipListMetadata::fetchMetadataForClipPath(std::optional<std::string> const& clipPath,
                                                                   std::string const& xmlPath)
{
    LumoMetadataPackage package;
    // Read before the XML, so an exception raised by a bad list leaves this function without the
    // document being opened.
    LumoOmbraClipListReader const list = LumoOmbraClipListReader::readerWithPath(clipPath);
    if (list.umid())
        package.mxfMetadata = Dictionary{{"EssenceFormat", -1}, {"MaterialPackageUID", *list.umid()}};
    if (std::optional<LumoMetadataPackage> const document = MXFFileMetadata::fetchMetadataForXMLPath(xmlPath)) {
        if (document->nrtMetadata)
            package.nrtMetadata = document->nrtMetadata;
        if (document->mxfMetadata)
            package.mxfMetadata = document->mxfMetadata;
    }
    return package;
}
