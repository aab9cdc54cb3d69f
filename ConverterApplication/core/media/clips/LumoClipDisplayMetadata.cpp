/*
 * Answers and stores a clip's display values under the names the views bind to. A static table of
 * getters reads the metadata by key path and often falls back to the owning clip; a matching table
 * of setters writes back under the metadata key. ClipKeys ties together the binding, the metadata
 * key, the catalogue column and the document key of an editable value, and the mapping methods are
 * lookups in it. The clip arrives with setDisplayMetadata and may be null, so the code tests it
 * before use. Edits reach the catalogue under the clip's UMID, the document through
 * applyChangesToNRT, and the rate sorting works on numbers made from the display texts.
 */
#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/core/media/clips/LumoDisplayTransformers.h"
#include "ConverterApplication/core/support/LumoCodecLookup.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "ConverterLibrary/UTF16Text.h"
#include "Foundation/PathStrings.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

using Foundation::Dictionary;
using Foundation::Value;
using OptionalValue = LumoDisplayMetadata::OptionalValue;

namespace {

// The keys a user may edit, in the order searchableMetadataKeys answers.
struct ClipKey {
    // The path the value is read and stored under; lookups compare it whole, including a part
    // after a dot.
    char const* metadataKey;
    // The name of the value in the searchable metadata, which applyChangesToNRT walks.
    char const* column;
    char const* nrtKey; // null: not in the document
    // The name the getter and setter tables go by.
    char const* bindingKey;
    bool revertable;
};
// A new row gets a plain getter and a place among the searchable keys by itself. Its setter
// ignores values until the binding is named in clipSetters, and a document key has no effect until
// applyChangesToNRT has a branch for it.
constexpr ClipKey ClipKeys[] = {
    {"MXFClipDisplayFilename", "FILENAME", nullptr, "clipFilename", false},
    {"MXFClipDisplayTitle", "TITLE", "titleUsAscii", "clipTitle", true},
    {"MXFClipDisplayCreator", "CREATOR", "creator", "clipCreator", true},
    {"MXFClipDisplayDescription", "COMMENT", "clipDescription", "clipDescription", true},
    {"MXFClipStatusDisplayPackage.display", "STATUS", "targetMaterialStatus", "clipStatus", true},
    {"MXFClipKeyFrameDisplay", "KEYFRAME", "keyFrame", "clipKeyFrame", true},
};

// The two summary keys are answered by objectForVirtualKey, which passes them on to the summary
// bindings.
constexpr char VideoSummaryKey[] = "LumoClipVideoSummaryVirtualKey";
constexpr char AudioSummaryKey[] = "LumoClipAudioSummaryVirtualKey";
// Unlike the summaries this key has no value in objectForVirtualKey: it only maps to the STATUS
// column and passes validation unchecked.
constexpr char StatusVirtualKey[] = "LumoClipStatusDisplayVirtualKey";

// Validation of the texts: the binding key, its code, its UTF-8 limit and
// its texts (the string-table keys). The file name's row gives only its
// code and texts: a rename is validated by the source (validateClipFilename).
constexpr LumoDisplayMetadata::TextRule TextRules[] = {
    {"clipFilename", 1, 0, "<not localized - Invalid Clip Filename>",
     "<not localized - The clip cannot be renamed. The name is limited to 63 bytes. This will correspond to 63 "
     "characters or less depending on the language used.>"},
    {"clipTitle", 3, 127, "<not localized - Invalid Clip Title>",
     "<not localized - The title is limited to 127 bytes. This will correspond to 127 characters or less depending "
     "on the language used.>"},
    {"clipCreator", 3, 127, "<not localized - Invalid Clip Creator>",
     "<not localized - The creator is limited to 127 bytes. This will correspond to 127 characters or less depending "
     "on the language used.>"},
    {"clipDescription", 2, 2047, "<not localized - Invalid Clip Comment>",
     "<not localized - The comment is limited to 2047 bytes. This will correspond to 2047 characters or less "
     "depending on the language used.>"},
};

// Null means the key is not an editable one; the callers then answer nothing or ask the base
// class.
ClipKey const* keyByMetadataKey(std::string const& key)
{
    for (ClipKey const& entry : ClipKeys)
        if (key == entry.metadataKey)
            return &entry;
    return nullptr;
}

ClipKey const* keyByColumn(std::string const& column)
{
    for (ClipKey const& entry : ClipKeys)
        if (column == entry.column)
            return &entry;
    return nullptr;
}

// clipSetters uses the answer without testing it, so the names it passes must have a row in
// ClipKeys.
ClipKey const* keyByBinding(std::string const& binding)
{
    for (ClipKey const& entry : ClipKeys)
        if (binding == entry.bindingKey)
            return &entry;
    return nullptr;
}

// A bool counts as a number because the locked state is stored as one and read back through this
// test.
bool isNumber(Value const& value)
{
    return value.is<std::int64_t>() || value.is<double>() || value.is<bool>();
}

// Turns a value of the wrong kind into nothing, so that a sort or a formatter never meets, say, a
// text among numbers. Nothing stays nothing. The kind function must not be null.
OptionalValue onlyIf(OptionalValue value, bool (*kind)(Value const&))
{
    if (value && !kind(*value))
        return std::nullopt;
    return value;
}

bool isString(Value const& value)
{
    return value.is<std::string>();
}

bool isDate(Value const& value)
{
    return value.is<Foundation::Date>();
}

// An empty text is passed on as it is, so callers that need content test for it themselves.
std::optional<std::string> displayTextOf(OptionalValue const& value)
{
    if (!value || !value->is<std::string>())
        return std::nullopt;
    return value->as<std::string>();
}

// A summary part is left out when it is nothing or the several-values mark.
bool shown(OptionalValue const& value)
{
    return value && !value->isNull() && !LumoBindings::isMultipleValues(value);
}

// Other kinds, such as dates and arrays, give an empty text; a bool is written as 1 or 0.
std::string partText(Value const& value)
{
    if (value.is<std::string>())
        return value.as<std::string>();
    if (value.is<std::int64_t>() || value.is<bool>())
        return std::to_string(value.integerValue());
    if (value.is<double>()) {
        // A whole real loses its decimals: 16.0 becomes "16", while 23.976 becomes "23.976000".
        // The limit of 1e15 keeps the cast well inside the range of long long.
        double const real = value.realValue();
        if (real == std::floor(real) && std::fabs(real) < 1e15)
            return std::to_string(static_cast<long long>(real));
        return std::to_string(real);
    }
    return std::string();
}

// The table functions take the base class, so the cast is unchecked. It holds because only this
// class's getter and setter methods hand the tables out.
LumoClipDisplayMetadata const& self(LumoDisplayMetadata const& metadata)
{
    return static_cast<LumoClipDisplayMetadata const&>(metadata);
}

// A value from the metadata wins; the clip is asked only when there is none, and under the
// binding's name rather than the metadata key. Without a clip the answer is nothing.
OptionalValue elseClip(LumoDisplayMetadata const& metadata, OptionalValue value, char const* name)
{
    if (value)
        return value;
    LumoClipDisplayMetadataOwner const* clip = self(metadata).clip();
    return clip != nullptr ? clip->valueForClipsKeyPath(name) : std::nullopt;
}

using Getter = std::function<OptionalValue(LumoDisplayMetadata const&)>;
using Setter = std::function<void(LumoDisplayMetadata&, OptionalValue const&)>;

// Reads a key by path.
Getter byPath(char const* key)
{
    // The function keeps the pointer, not a copy of the text, so the key must live as long as the
    // table: a literal or an entry of ClipKeys.
    return [key](LumoDisplayMetadata const& m) { return m.valueForKeyPath(key); };
}

// Reads a key by path, else asks the clip under the binding's name.
Getter byPathElseClip(char const* key, char const* name, bool (*kind)(Value const&) = nullptr)
{
    // The kind is tested after the fallback. A metadata value of the wrong kind therefore gives
    // nothing and does not send the question on to the clip.
    return [key, name, kind](LumoDisplayMetadata const& m) {
        OptionalValue value = elseClip(m, m.valueForKeyPath(key), name);
        return kind != nullptr ? onlyIf(std::move(value), kind) : value;
    };
}

// Puts the separator only between parts that are there: 2 with "ch" and 16 with "bit" give
// "2ch/16bit", and without the first just "16bit". With no part at all the text is empty, not
// missing.
std::string joined(std::vector<std::pair<OptionalValue, std::string>> const& parts, std::string const& separator)
{
    std::string text;
    for (auto const& [value, suffix] : parts) {
        if (!shown(value))
            continue;
        if (!text.empty())
            text += separator;
        text += partText(*value) + suffix;
    }
    return text;
}

// The table is built on the first call and shared by all clips. Its functions must therefore keep
// nothing of a clip and take what they need from the metadata object passed in.
std::map<std::string, Getter> const& clipGetters()
{
    static std::map<std::string, Getter> const getters = [] {
        std::map<std::string, Getter> table;
        // The editable keys come first, so that the special clipKeyFrame getter below replaces the
        // plain one made here.
        for (ClipKey const& entry : ClipKeys)
            table[entry.bindingKey] = byPath(entry.metadataKey);
        table["clipKeyFrame"] = [](LumoDisplayMetadata const& m) {
            return onlyIf(m.valueForKeyPath("MXFClipKeyFrameDisplay"), isNumber);
        };
        // Goes through the clipStatus binding; a status that is missing or not a text reaches the
        // transformer as nothing, and the transformer still picks its place in the order.
        table["clipStatusForSorting"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            return Value(LumoClipStatusTransformer::displayOrderForStatus(displayTextOf(m.valueForKey("clipStatus"))));
        };
        table["clipStatusItems"] = [](LumoDisplayMetadata const&) -> OptionalValue {
            Foundation::Array items;
            for (std::string const& text : LumoClipStatusTransformer::clipStatusDisplayValues())
                items.emplace_back(text);
            return Value(std::move(items));
        };
        table["clipDisplayOrder"] = byPath("MXFClipDisplayOrder");
        table["clipVideoBitRate"] = byPathElseClip("MXFClipDisplayBitRatePackage.display", "clipVideoBitRate");
        table["clipVideoAbbreviatedBitRate"] =
            byPathElseClip("MXFClipDisplayBitRatePackage.abbreviated", "clipVideoAbbreviatedBitRate");
        table["clipVideoBitRateForSorting"] =
            byPathElseClip("MXFClipDisplayBitRatePackage.bitrate", "clipVideoBitRateForSorting", isNumber);
        // The transformer gets the whole metadata object instead of one key. An empty rate counts
        // as missing and leads to the clip's own answer.
        table["clipVideoEditRate"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            std::optional<std::string> const rate = LumoFrameRateDisplayTransformer::classTransformedValue(&m);
            if (rate && !rate->empty())
                return Value(*rate);
            return elseClip(m, std::nullopt, "clipVideoEditRate");
        };
        table["clipVideoAbbreviatedEditRate"] =
            byPathElseClip("MXFClipDisplayEditRatePackage.display", "clipVideoAbbreviatedEditRate");
        table["clipVideoAspectRatio"] = byPathElseClip("MXFClipAspectRatioDisplay", "clipVideoAspectRatio");
        table["clipVideoDimensions"] = byPathElseClip("MXFClipDisplayDimensions", "clipVideoDimensions");
        // Having an entry that answers nothing matters: the lookup ends here instead of going on
        // to the base class.
        table["clipVideoDimensionsForSorting"] = [](LumoDisplayMetadata const&) -> OptionalValue { return std::nullopt; };
        table["clipVideoFormat"] = byPathElseClip("MXFClipDisplayFormat", "clipVideoFormat");
        // The name comes from the clip's codec number, not from the display metadata. When there
        // is no clip or the system has no name for the number, elseClip decides.
        table["clipVideoCodec"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            LumoClipDisplayMetadataOwner const* clip = self(m).clip();
            if (clip != nullptr)
                if (std::optional<std::string> const name = LumoCodecLookup::systemCodecName(clip->codec()))
                    return Value(*name);
            return elseClip(m, std::nullopt, "clipVideoCodec");
        };
        // Reads the binding above, so sorting uses the same name that is displayed.
        table["clipVideoCodecForSorting"] = [](LumoDisplayMetadata const& m) {
            return onlyIf(m.valueForKey("clipVideoCodec"), isString);
        };
        table["clipStartTimecode"] =
            byPathElseClip("MXFClipDisplayStartTimecodePackage.display", "clipStartTimecode", isString);
        table["clipEndTimecode"] =
            byPathElseClip("MXFClipDisplayEndTimecodePackage.display", "clipEndTimecode", isString);
        table["clipStartTimecodeForSorting"] =
            byPathElseClip("MXFClipDisplayStartTimecodePackage.duration", "clipStartTimecodeForSorting", isNumber);
        table["clipEndTimecodeForSorting"] =
            byPathElseClip("MXFClipDisplayEndTimecodePackage.duration", "clipEndTimecodeForSorting", isNumber);
        table["clipDuration"] = byPathElseClip("MXFClipDisplayDuration", "clipDuration", isString);
        table["clipDurationForSorting"] =
            byPathElseClip("MXFClipDisplayDurationPackage.duration", "clipDurationForSorting", isNumber);
        table["clipTimecodeType"] = byPath("MXFTimecodeTypeVerboseDisplay");
        table["clipAbbreviatedTimecodeType"] = byPath("MXFTimecodeTypeDisplay");
        table["clipAudioFormat"] = byPathElseClip("MXFClipDisplayAudioFormat", "clipAudioFormat");
        table["clipAudioChannelCount"] = byPathElseClip("MXFClipChannelCount", "clipAudioChannelCount");
        table["clipAudioQuantizationBits"] = byPathElseClip("MXFClipQuantizationBits", "clipAudioQuantizationBits");
        // Asks in turn the clip's metadata, the clips key path and a default of 48000. The default
        // needs metadata to be there: a clip without any answers nothing.
        table["clipAudioSampleRate"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            LumoClipDisplayMetadataOwner const* clip = self(m).clip();
            std::optional<Dictionary> const metadata = clip != nullptr ? clip->metadata() : std::nullopt;
            if (!metadata)
                return std::nullopt;
            Value rate = PaldMXFUserMetadataAccessors::samplingFrequency(*metadata);
            if (!rate.isNull())
                return rate;
            // The clip needs no test here, since metadata can only have come from one.
            if (OptionalValue fromClips = clip->valueForClipsKeyPath("clipAudioSampleRate"))
                return fromClips;
            return Value(48000.0);
        };
        table["clipCompanyName"] = byPathElseClip("MXFClipCompanyName", "clipCompanyName");
        table["clipModelName"] = byPathElseClip("MXFClipDeviceModelName", "clipModelName");
        table["clipVersion"] = byPathElseClip("MXFClipVersionString", "clipVersion");
        table["clipType"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            LumoClipDisplayMetadataOwner const* clip = self(m).clip();
            std::optional<std::string> const type = clip != nullptr ? clip->displayType() : std::nullopt;
            return type ? OptionalValue(Value(*type)) : std::nullopt;
        };
        // Both date getters drop a value that is not a date, so the column holds dates or nothing.
        table["clipCreationDate"] = [](LumoDisplayMetadata const& m) {
            return onlyIf(m.valueForKeyPath("MXFFileCreationDate"), isDate);
        };
        table["clipModificationDate"] = [](LumoDisplayMetadata const& m) {
            return onlyIf(m.valueForKeyPath("MXFFileModificationDate"), isDate);
        };
        table["clipSize"] = [](LumoDisplayMetadata const& m) {
            return onlyIf(m.valueForKeyPath("MXFClipDisplaySize"), isNumber);
        };
        table["clipLockedState"] = [](LumoDisplayMetadata const& m) {
            return onlyIf(m.objectForKey("MXFFileLockedState"), isNumber);
        };
        // An unknown state counts as unlocked, so this answers true when clipLockedState has
        // nothing.
        table["clipLockedStateInverse"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            OptionalValue const locked = m.valueForKey("clipLockedState");
            return Value(!(locked && locked->boolValue()));
        };
        // The lock can be edited only if the source is there and writable and the clip has a
        // physical path in a writable folder. It is the folder that is tested, not the file, and a
        // missing clip, source or path answers false rather than nothing.
        table["clipLockedStateEditable"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            LumoClipDisplayMetadataOwner const* clip = self(m).clip();
            MXFFileSource const* source = clip != nullptr ? clip->source() : nullptr;
            if (source == nullptr || !source->isAvailable() || !source->isWritable())
                return Value(false);
            std::optional<std::string> const physical = clip->physicalPath();
            return Value(physical.has_value() &&
                         LumoVolumeUtilities::directoryIsWritable(PathStrings::deletingLastPathComponent(*physical)));
        };
        // The summaries read other bindings, not metadata keys, so the fallbacks to the clip and
        // the type checks of those bindings apply here too.
        table["videoSummary"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            return Value(joined({{m.valueForKey("clipVideoFormat"), ""}, {m.valueForKey("clipVideoEditRate"), ""}},
                                ", "));
        };
        table["audioSummary"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            return Value(joined({{m.valueForKey("clipAudioChannelCount"), "ch"},
                                 {m.valueForKey("clipAudioQuantizationBits"), "bit"}},
                                "/"));
        };
        table["identificationSummary"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            return Value(joined({{m.valueForKey("clipModelName"), ""}, {m.valueForKey("clipVersion"), ""}}, " "));
        };
        return table;
    }();
    return getters;
}

// Gives each binding of clipGetters a setter. The pass at the end uses try_emplace, which leaves
// the setters made before it alone and fills only the gaps; for those bindings the base class's
// setter is not reached.
std::map<std::string, Setter> const& clipSetters()
{
    static std::map<std::string, Setter> const setters = [] {
        std::map<std::string, Setter> table;
        // The key frame is editable too but is left out here, because it has its own setter below
        // that first compares.
        for (char const* binding : {"clipFilename", "clipTitle", "clipCreator", "clipDescription", "clipStatus"}) {
            char const* key = keyByBinding(binding)->metadataKey;
            // The views bound to the key (the pane's field) follow a value
            // set from anywhere: the menus, a script, the status pop-up.
            table[binding] = [key, binding](LumoDisplayMetadata& m, OptionalValue const& value) {
                // The value is stored before the change is told, so a view that reads the binding
                // again on being told gets the new value.
                m.setValueDirectly(value, key);
                m.bindingChangedForKey(binding);
            };
        }
        table["clipDisplayOrder"] = [](LumoDisplayMetadata& m, OptionalValue const& value) {
            m.setValueDirectly(value, "MXFClipDisplayOrder");
        };
        // Writes only a real change, with nothing and non-numbers counting as 0. With 120 stored,
        // giving 120 writes nothing, while giving nothing compares 0 with 120 and stores the
        // nothing. Clearing a key frame that was never set leaves the metadata untouched.
        table["clipKeyFrame"] = [](LumoDisplayMetadata& m, OptionalValue const& value) {
            std::int64_t const now = onlyIf(m.valueForKeyPath("MXFClipKeyFrameDisplay"), isNumber).value_or(Value(0)).integerValue();
            std::int64_t const given = value && isNumber(*value) ? value->integerValue() : 0;
            if (given != now)
                m.setValueDirectly(value, "MXFClipKeyFrameDisplay");
        };
        table["clipLockedState"] = [](LumoDisplayMetadata& m, OptionalValue const& value) {
            // The file comes first: the new state is recorded only when setIsLocked answers 0, so
            // a failed change leaves the metadata as it was. No value means unlock, and without a
            // physical path nothing happens.
            LumoClipDisplayMetadataOwner* clip = self(m).clip();
            std::optional<std::string> const physical = clip != nullptr ? clip->physicalPath() : std::nullopt;
            bool const locked = value && value->boolValue();
            if (physical && LumoExtensions::setIsLocked(*physical, locked) == 0)
                m.setValueDirectly(Value(locked), "MXFFileLockedState");
        };
        // Every other binding takes a value and ignores it.
        for (auto const& [binding, get] : clipGetters())
            table.try_emplace(binding, [](LumoDisplayMetadata&, OptionalValue const&) {});
        return table;
    }();
    return setters;
}

} // namespace

void LumoClipDisplayMetadata::setDisplayMetadata(Dictionary display, std::optional<Dictionary> searchable,
                                                 LumoClipDisplayMetadataOwner* clip, bool merge)
{
    // The base class works before the clip is replaced, so whatever it calls on this object
    // meanwhile still sees the previous clip.
    LumoDisplayMetadata::setDisplayMetadata(std::move(display), std::move(searchable), merge);
    // A plain pointer that owns nothing: the clip must outlive its use here. It is replaced in a
    // merge as well, so passing null then detaches the clip.
    clip_ = clip;
}

std::span<Foundation::Observable::KeyDependency const> LumoClipDisplayMetadata::keyDependencies() const
{
    // The first name follows the second: a change told for the status path is told for clipStatus
    // too.
    static KeyDependency const dependencies[] = {{"clipStatus", "MXFClipStatusDisplayPackage.display"}};
    return dependencies;
}

LumoDisplayMetadata::Getter const* LumoClipDisplayMetadata::getter(std::string const& key) const
{
    // This class's table is asked first, so an entry in it hides one of the base class with the
    // same name. The answer points into a static table and stays valid.
    Getter const* own = entryOf(clipGetters(), key);
    return own != nullptr ? own : LumoDisplayMetadata::getter(key);
}

LumoDisplayMetadata::Setter const* LumoClipDisplayMetadata::setter(std::string const& key) const
{
    // An entry that ignores its value is found here like the others and also ends the search.
    Setter const* own = entryOf(clipSetters(), key);
    return own != nullptr ? own : LumoDisplayMetadata::setter(key);
}

std::vector<std::string> const& LumoClipDisplayMetadata::searchableMetadataKeys() const
{
    // Built once in the order of ClipKeys; reordering that table changes the order callers get.
    static std::vector<std::string> const keys = [] {
        std::vector<std::string> list;
        for (ClipKey const& entry : ClipKeys)
            list.emplace_back(entry.metadataKey);
        return list;
    }();
    return keys;
}

OptionalValue LumoClipDisplayMetadata::objectForVirtualKey(std::string const& key) const
{
    if (key == VideoSummaryKey)
        return valueForKey("videoSummary");
    if (key == AudioSummaryKey)
        return valueForKey("audioSummary");
    return std::nullopt;
}

std::optional<std::string> LumoClipDisplayMetadata::mapMetadataKeyToSearchableKey(std::string const& key) const
{
    // For example "MXFClipDisplayTitle" gives "TITLE"; mapSearchableKeyToMetadataKey goes the
    // other way.
    ClipKey const* entry = keyByMetadataKey(key);
    return entry != nullptr ? std::optional<std::string>(entry->column) : std::nullopt;
}

std::optional<std::string> LumoClipDisplayMetadata::mapSearchableKeyToMetadataKey(std::string const& column) const
{
    ClipKey const* entry = keyByColumn(column);
    return entry != nullptr ? std::optional<std::string>(entry->metadataKey) : std::nullopt;
}

std::optional<std::string> LumoClipDisplayMetadata::mapSearchableKeyToNrtKey(std::string const& column) const
{
    // The answer is nothing both for an unknown column and for FILENAME, whose row has a null
    // document key; the null must be caught before a string is made of it.
    ClipKey const* entry = keyByColumn(column);
    return entry != nullptr && entry->nrtKey != nullptr ? std::optional<std::string>(entry->nrtKey) : std::nullopt;
}

std::optional<std::string> LumoClipDisplayMetadata::mapVirtualKeyToSearchableKey(std::string const& key) const
{
    return key == StatusVirtualKey ? std::optional<std::string>("STATUS") : std::nullopt;
}

std::string LumoClipDisplayMetadata::bindingKeyFromStorageKey(std::string const& key) const
{
    // "MXFClipStatusDisplayPackage.display", for example, becomes "clipStatus"; keys without a row
    // are left to the base class.
    ClipKey const* entry = keyByMetadataKey(key);
    return entry != nullptr ? entry->bindingKey : LumoDisplayMetadata::bindingKeyFromStorageKey(key);
}

bool LumoClipDisplayMetadata::searchableKeyIsRevertable(std::string const& key) const
{
    // Takes the metadata key, not the column name. Of the rows in ClipKeys only the file name
    // answers no.
    ClipKey const* entry = keyByMetadataKey(key);
    return entry != nullptr ? entry->revertable : LumoDisplayMetadata::searchableKeyIsRevertable(key);
}

void LumoClipDisplayMetadata::writeChangesToDatabase(Dictionary const& changes, std::int32_t changedMode,
                                                     bool useTransaction)
{
    // The UMID is what the catalogue files the changes under. With no clip, or a clip whose UMID
    // is missing or empty, the changes are dropped without any sign to the caller.
    std::optional<std::string> const umid = clip_ != nullptr ? clip_->umidString() : std::nullopt;
    if (!umid || umid->empty())
        return;
    LumoDatabase::sharedDatabase().setSearchableMediaMetadata(changes, *umid, changedMode, useTransaction);
}

void LumoClipDisplayMetadata::metadataWasChangedForKeyPath(std::string const& key)
{
    // The base class handles the change before the clip hears of it, so the clip reacts to
    // metadata that is already up to date.
    LumoDisplayMetadata::metadataWasChangedForKeyPath(key);
    if (clip_ != nullptr)
        clip_->clipMetadataWasChangedForKeyPath(key);
}

// --- validation ------------------------------------------------------------------------

bool LumoClipDisplayMetadata::validateValue(OptionalValue* value, std::string const& key, Foundation::Error* error)
{
    // Must come before the text rules: the file name has a row there with a limit of 0, which is
    // not a limit to check against. This path also renames the clip.
    if (key == "clipFilename")
        return validateClipFilename(value, error);
    if (key == StatusVirtualKey)
        return true;
    // An empty answer passes the key on to the base class; a verdict of either kind ends the
    // validation here.
    if (std::optional<bool> const valid = validateText(TextRules, value, key, error))
        return *valid;
    return LumoDisplayMetadata::validateValue(value, key, error);
}

// More than a check: a valid name is applied at once by the source, and true means the rename was
// done. The value is read and written. It comes back as the name in effect after a rename, or as
// the clip's present name when the source's rename failed.
bool LumoClipDisplayMetadata::validateClipFilename(OptionalValue* value, Foundation::Error* error)
{
    if (value == nullptr)
        return false;
    // Stays empty when the value is missing or not a text, and then no rename is tried and the
    // error is given.
    std::string name;
    if (*value && (*value)->is<std::string>()) {
        name = LumoExtensions::stringByAppendingPathExtensionIfNotExists((*value)->as<std::string>(),
                                                                         clip_ != nullptr ? clip_->standardExtension()
                                                                                          : std::string());
        // At most 255 characters, never splitting one.
        name = UTF16Text::toUTF8(UTF16Text::prefix(UTF16Text::fromUTF8(name), 255));
        *value = Value(name);
    }
    MXFFileSource* source = clip_ != nullptr ? clip_->source() : nullptr;
    std::optional<std::string> renamed;
    // The source works on media objects while the clip is held as its metadata owner. An owner of
    // another class gives null here, and the rename is not tried.
    auto* clip = dynamic_cast<LumoMediaObject*>(clip_);
    if (!name.empty() && source != nullptr && clip != nullptr && source->canRenameClip(*clip)) {
        renamed = source->renameClip(*clip, name);
        if (!renamed) {
            // The rename was tried and failed, so the field goes back to the file's present name
            // instead of keeping the one typed.
            std::optional<std::string> const current = clip_->path();
            *value = current ? OptionalValue(Value(PathStrings::lastPathComponent(*current))) : std::nullopt;
        }
    }
    if (renamed) {
        *value = Value(*renamed);
        // Returns before the error is touched; the value already holds the name the source
        // answered, which need not be the one asked for.
        return true;
    }
    if (error != nullptr) {
        // Taken by position: the file name's row must stay the first of TextRules.
        LumoDisplayMetadata::TextRule const& rule = TextRules[0];
        *error = validationError(rule.code, rule.title, rule.message);
    }
    return false;
}

// --- the document and sorting ------------------------------------------------------------

std::shared_ptr<PaldMXFNRTMetadata> LumoClipDisplayMetadata::applyChangesToNRT(PaldMXFNRTMetadata const& nrt) const
{
    // The document passed in is never changed; the edits go into a copy, and null is answered if
    // the copy is not of the expected class.
    auto copy = std::dynamic_pointer_cast<PaldMXFNRTMetadata>(nrt.copy());
    if (!copy)
        return nullptr;
    // Only columns present in the searchable metadata are applied; the other fields keep what the
    // document had.
    for (auto const& [column, value] : searchableMetadata()) {
        std::optional<std::string> const nrtKey = mapSearchableKeyToNrtKey(column);
        if (!nrtKey)
            continue;
        // An empty text, or a value that is no text, becomes nothing, and the text setters below
        // are called with that nothing instead of being skipped.
        std::optional<std::string> text;
        if (value.is<std::string>() && !value.as<std::string>().empty())
            text = value.as<std::string>();
        // The one numeric field: a value that is not a number leaves the document's key frame as
        // it is.
        if (*nrtKey == "keyFrame") {
            if (isNumber(value))
                copy->setKeyFrame(value.integerValue());
        } else if (*nrtKey == "titleUsAscii") {
            copy->setTitleUsAscii(text);
        } else if (*nrtKey == "creator") {
            copy->setCreator(text);
        } else if (*nrtKey == "clipDescription") {
            copy->setClipDescription(text);
        } else if (*nrtKey == "targetMaterialStatus") {
            copy->setTargetMaterialStatus(text);
        }
    }
    return copy;
}

// Makes a rate sortable as hundredths times ten plus a digit for the scan letter. "59.94i" gives
// 5994 * 10 + 1 = 59941, "25i" gives 25001 and "25p" 25002, so at the same rate interlaced comes
// before progressive. A missing or empty text gives 0.
std::int64_t LumoClipDisplayMetadata::numberFromSortString(std::optional<std::string> const& text)
{
    if (!text || text->empty())
        return 0;
    // The last character is always split off as the scan letter, so the text must end in one. Any
    // letter but i and p adds 0.
    char const last = text->back();
    int const suffix = last == 'i' ? 1 : last == 'p' ? 2 : 0;
    std::string const rest = text->substr(0, text->size() - 1);
    double const rate = rest.empty() ? 0.0 : std::strtod(rest.c_str(), nullptr);
    // The cast cuts off the fraction; adding 0.005 first keeps a rate whose binary form lies just
    // below its hundredth from dropping to the one before.
    return static_cast<std::int64_t>((rate + 0.005) * 100) * 10 + suffix;
}

std::int64_t LumoClipDisplayMetadata::frameRateSortNumber() const
{
    return numberFromSortString(displayTextOf(valueForKeyPath("MXFClipDisplayEditRatePackage.display")));
}

std::int64_t LumoClipDisplayMetadata::captureRateSortNumber() const
{
    // A result of 0 stands for a missing capture rate and leads to the edit rate.
    std::int64_t const capture = numberFromSortString(displayTextOf(valueForKeyPath("MXFClipDisplayCaptureRatePackage.display")));
    if (capture != 0)
        return capture;
    std::optional<std::string> edit = displayTextOf(valueForKeyPath("MXFClipDisplayEditRatePackage.display"));
    if (!edit || edit->empty())
        return 0;
    // Swapping the scan letter for x makes its digit 0: an edit rate of "25p" counts as 25000
    // here. A clip without a capture rate thus sorts just before one captured at "25i" or "25p".
    // The text is a local copy, and the test above ensures it has a last character.
    edit->back() = 'x';
    return numberFromSortString(edit);
}

int LumoClipDisplayMetadata::compareFrameAndCaptureRate(LumoClipDisplayMetadata const* other) const
{
    // A clip compared with nothing comes after it.
    if (other == nullptr)
        return 1;
    auto const order = [](std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    // The capture rate only breaks a tie. Two clips at "25p", one captured at "50p" and one with
    // no capture rate, compare as 50002 against 25000, so the first comes later.
    int const frames = order(frameRateSortNumber(), other->frameRateSortNumber());
    return frames != 0 ? frames : order(captureRateSortNumber(), other->captureRateSortNumber());
}
