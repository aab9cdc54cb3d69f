/*
 * Translates between the application's clips and sources and version 1 logging documents, which
 * are nested dictionaries. For reading, the factory picks a logger by the document's version and
 * hands it the document; applyLoggingInfo() then needs a clips locator to find each entry's clip,
 * and setLoggingInfoV1() writes the entry into it. For writing, extractLoggingInfo() builds an
 * entry for each clip and source that has an identifier, and the defaults decide which parts go
 * in. Wrongly typed parts of an entry are passed over, so that one bad value does not cost the
 * rest.
 */
#include "ConverterApplication/core/actions/LumoLogger.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Foundation/Exception.h"
#include "Foundation/PropertyList.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <unordered_set>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

// The element keys of a "Logging" array and the subclip keys they carry.
struct LoggingElementKey {
    // The kind decides the check a value gets on reading. A frame is required and must be a
    // non-negative integer, an index must fit 32 bits, and a flag may be a Boolean or an integer.
    enum class Kind { Frame, Index, Flag };
    char const* document;
    char const* subclip;
    Kind kind;
};
// Both directions walk this table: inOutPointsForLoggingV1() copies from the subclip key to the
// document key, loggingSubclipForm() the other way. A new row is served by both, but a new kind
// also needs a case in the latter's switch.
constexpr LoggingElementKey LoggingElementKeys[] = {
    {"StartFrame", LumoSubclipKeys::kMarkFrameInKey, LoggingElementKey::Kind::Frame},
    {"EndFrame", LumoSubclipKeys::kMarkFrameOutKey, LoggingElementKey::Kind::Frame},
    {"Index", LumoSubclipKeys::kMarkIndexKey, LoggingElementKey::Kind::Index},
    {"Enabled", LumoSubclipKeys::kMarkEnabledKey, LoggingElementKey::Kind::Flag},
};

constexpr char SoundBalanceKey[] = "SoundBalance";
// The position in this array is the pair number given to the clip's properties, so the order
// matters. The loops over it count to 4 and must agree with its length.
constexpr char const* SoundChannelKeys[] = {"SoundChannel0", "SoundChannel1", "SoundChannel2", "SoundChannel3"};

// This and the two case helpers below know ASCII only. They do not depend on the locale, and the
// bytes of other UTF-8 characters pass through unchanged.
bool loggingIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char loggingUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

char loggingLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only white space starts a new word: "FILE NAME" becomes "File Name", but "FILE_NAME" becomes
// "File_name".
std::string loggingCapitalised(std::string text)
{
    bool wordStart = true;
    for (char& c : text) {
        if (loggingIsSpace(c)) {
            wordStart = true;
            continue;
        }
        c = wordStart ? loggingUpper(c) : loggingLower(c);
        wordStart = false;
    }
    return text;
}

// Undoes loggingCapitalised() on reading, so a column name that was upper case in ASCII comes back
// as it was.
std::string loggingUppercased(std::string text)
{
    for (char& c : text)
        c = loggingUpper(c);
    return text;
}

// A non-negative integer, as a frame number must be.
bool loggingIsFrame(Value const& value)
{
    // The stored type itself must be an integer: 12.0 held as a double is refused, as is -1.
    return value.is<std::int64_t>() && value.as<std::int64_t>() >= 0;
}

// setLoggingInfoV1() relies on this range before it narrows the next subclip number to 32 bits;
// 2147483648 would not fit.
bool loggingIsInt32(Value const& value)
{
    return value.is<std::int64_t>() && value.as<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
           value.as<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
}

// The value of a document key, else of the subclip key an element written
// in the subclip's own form carries.
Value const* loggingElementValue(Dictionary const& element, LoggingElementKey const& key)
{
    // The document key wins when both are present, even if its value turns out to have the wrong
    // type: the subclip key is not tried then. The answer points into the element, which must
    // outlive it.
    if (auto const found = element.find(key.document); found != element.end())
        return &found->second;
    if (auto const found = element.find(key.subclip); found != element.end())
        return &found->second;
    return nullptr;
}

// The subclip form of one element, or none when a value has the wrong type.
std::optional<Dictionary> loggingSubclipForm(Dictionary const& element)
{
    // Built from the table's keys alone, so anything else in the element is dropped.
    Dictionary form;
    for (LoggingElementKey const& key : LoggingElementKeys) {
        Value const* value = loggingElementValue(element, key);
        // A subclip is its frames: an element without them is none.
        if (value == nullptr) {
            if (key.kind == LoggingElementKey::Kind::Frame)
                return std::nullopt;
            // A missing index or flag stays out of the form; no default is put in its place here.
            continue;
        }
        switch (key.kind) {
        case LoggingElementKey::Kind::Frame:
            if (!loggingIsFrame(*value))
                return std::nullopt;
            form[key.subclip] = *value;
            break;
        case LoggingElementKey::Kind::Index:
            if (!loggingIsInt32(*value))
                return std::nullopt;
            form[key.subclip] = *value;
            break;
        case LoggingElementKey::Kind::Flag:
            if (!value->is<bool>() && !value->is<std::int64_t>())
                return std::nullopt;
            // Stored as a Boolean whichever type came in, so that 1 and true end up the same.
            form[key.subclip] = Value(value->boolValue());
            break;
        }
    }
    return form;
}

// Having no cache, no cached picture or no readable file is not an error: the entry simply goes
// without a thumbnail.
std::optional<Foundation::Data> loggingThumbnail(std::string const& umid)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    if (!cache)
        return std::nullopt;
    std::optional<std::string> const path = cache->cachedThumbnailForUMID(umid);
    if (!path)
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators stop at a read error just as they do at the end of the file. This check tells
    // the two apart, so that half a picture is not passed on.
    if (in.bad())
        return std::nullopt;
    return Foundation::Data(bytes.begin(), bytes.end());
}

// The clip's metadata package as an XML property list, its non-real-time
// document as the document's text; none for a clip without a package.
std::optional<Foundation::Data> loggingMetadataArchive(LumoMediaObject& clip)
{
    LumoMetadataPackage const package = clip.metadataPackage();
    if (!package.mxfMetadata && !package.nrtMetadata && !package.clipListReferences && !package.klobMetadata)
        return std::nullopt;
    Value form = LumoCatalogueArchives::packageForm(package);
    // A reference into the form, so the changes below reach the property list written at the end.
    Dictionary& entries = form.as<Dictionary>();
    // The packaged form of this document is removed first, so that the key is absent, not left in
    // another form, when no XML text can be had.
    entries.erase("MXFNRTMetadata");
    if (package.nrtMetadata)
        if (std::optional<std::string> const xml = package.nrtMetadata->XMLString())
            entries["MXFNRTMetadata"] = Value(*xml);
    return Foundation::PropertyList::toData(form, Foundation::PropertyList::Format::XML);
}

void loggingApplySound(LumoClipProperties& properties, Dictionary const& sound)
{
    if (auto const found = sound.find(SoundBalanceKey); found != sound.end()) {
        Value const& balance = found->second;
        // A value that is no number becomes NaN, which fails the test below. Wrong types and
        // numbers out of range thus share one path and one message, while an integer such as 1 is
        // accepted.
        double const number = balance.is<std::int64_t>() || balance.is<double>() ? balance.realValue() : std::numeric_limits<double>::quiet_NaN();
        // The balance runs from full left to full right.
        if (std::isfinite(number) && number >= -1.0 && number <= 1.0)
            properties.setSoundChannelBalance(static_cast<float>(number));
        else
            Foundation::log("Logging: a sound balance that is no number from -1 to 1 is skipped");
    }
    for (int pair = 0; pair < 4; ++pair) {
        auto const found = sound.find(SoundChannelKeys[pair]);
        // A missing key leaves the clip's present setting alone.
        if (found == sound.end())
            continue;
        // Only a true Boolean is taken here; an integer 1 is refused, unlike for a subclip's
        // enabled flag.
        if (found->second.is<bool>())
            properties.setSoundChannelEnabledAtIndex(pair, found->second.as<bool>());
        else
            Foundation::log("Logging: %s that is no Boolean is skipped", SoundChannelKeys[pair]);
    }
}

} // namespace

// --- the logger -------------------------------------------------------------------

std::optional<LumoLogger::Clips> LumoLoggerV1::applyLoggingInfo()
{
    Clips applied;
    // Plain pointers are enough, because the list of applied clips holds a shared pointer to each
    // clip in this set and keeps it alive.
    std::unordered_set<LumoMediaObject const*> seen;
    Value const& clips = Foundation::valueForKey(loggingInfo(), "Clips");
    // A document without a clips dictionary, or a logger without a locator, answers an empty list,
    // not an absent one.
    if (!clips.is<Dictionary>() || clipsLocator() == nullptr)
        return applied;
    for (auto const& [key, value] : clips.as<Dictionary>()) {
        if (!value.is<Dictionary>()) {
            Foundation::log("Logging: a clip entry that is no dictionary is skipped");
            continue;
        }
        Dictionary const& entry = value.as<Dictionary>();
        Value const& proxy = Foundation::valueForKey(entry, "Proxy");
        // This stays the UMID looked up when the entry is no proxy's or the locator knows no
        // parent for it.
        std::string umid = key;
        // A proxy's log goes to its full-resolution clip.
        if (proxy.is<bool>() && proxy.as<bool>())
            if (std::optional<std::string> parent = clipsLocator()->parentUMIDForProxyUMID(key))
                umid = std::move(*parent);
        std::shared_ptr<LumoMediaObject> const clip = clipsLocator()->clipForLoggingKey(umid);
        // A clip the locator does not find is passed over without a message and is missing from
        // the answer.
        if (!clip)
            continue;
        // Runs for every entry found, also when the clip was met before: a later entry is applied
        // on top of an earlier one, in the dictionary's order.
        LoggingV1::setLoggingInfoV1(*clip, entry);
        // A clip named twice (its own entry and its proxy's, or its UMID in
        // two cases) is one clip updated.
        if (seen.insert(clip.get()).second)
            applied.push_back(clip);
    }
    return applied;
}

std::optional<Foundation::Dictionary> LumoLoggerV1::extractLoggingInfo()
{
    // The version is what loggerForDocument() looks at to choose the logger when the document is
    // read again.
    Dictionary document{{"Version", Value(1)}};
    Dictionary clipEntries;
    for (std::shared_ptr<LumoMediaObject> const& clip : clips()) {
        // The UMID is the entry's key, by which the clip is found on reading, so a clip without
        // one cannot be written.
        std::optional<std::string> const umid = clip ? clip->umidString() : std::nullopt;
        if (umid && !umid->empty())
            clipEntries[*umid] = Value(LoggingV1::loggingInfoV1(*clip));
    }
    // An empty section is left out altogether. A document without clips is still returned, but
    // validateLoggingInfo() would answer false for it.
    if (!clipEntries.empty())
        document["Clips"] = Value(std::move(clipEntries));
    Dictionary sourceEntries;
    for (std::shared_ptr<MXFFileSource> const& source : sources()) {
        if (!source)
            continue;
        std::string const key = source->sourceUniqueIdentifier();
        // Sources that share an identifier share one entry, and the last one written stays.
        if (!key.empty())
            sourceEntries[key] = Value(LoggingV1::loggingInfoV1(*source));
    }
    if (!sourceEntries.empty())
        document["Sources"] = Value(std::move(sourceEntries));
    return document;
}

bool LumoLoggerV1::validateLoggingInfo()
{
    Value const& clips = Foundation::valueForKey(loggingInfo(), "Clips");
    // Checks only that there is at least one entry; whether the entries can be used shows when
    // they are applied.
    return clips.is<Dictionary>() && !clips.as<Dictionary>().empty();
}

// Any version other than 1 gives a null pointer, which callers have to check.
std::shared_ptr<LumoLogger> LumoLoggerFactory::loggerForVersion(std::int64_t version)
{
    return version == 1 ? std::make_shared<LumoLoggerV1>() : nullptr;
}

std::shared_ptr<LumoLogger> LumoLoggerFactory::loggerForDocument(Dictionary document)
{
    // This may refer into the document, so the version has to be read before the document is moved
    // into the logger.
    Value const& version = Foundation::valueForKey(document, "Version");
    std::shared_ptr<LumoLogger> const logger =
        loggerForVersion(version.is<std::int64_t>() || version.is<double>() ? version.integerValue() : 0);
    if (logger)
        logger->setLoggingInfo(std::move(document));
    return logger;
}

// --- the version-1 entries ---------------------------------------------------------------

namespace LoggingV1 {

Dictionary metadataForLoggingV1(Dictionary const& metadata)
{
    Dictionary capitalised;
    // A null value becomes empty text, which setLoggingInfoV1() accepts, as it skips metadata that
    // is no text. Names that differ only in the case of their letters fall together, and the later
    // one stays.
    for (auto const& [key, value] : metadata)
        capitalised[loggingCapitalised(key)] = value.isNull() ? Value(std::string()) : value;
    return capitalised;
}

Array inOutPointsForLoggingV1(LumoMediaObject& clip)
{
    Array elements;
    std::shared_ptr<LumoClipProperties> const properties = clip.properties();
    for (std::shared_ptr<LumoSubclip> const& point : properties->inOutPoints()) {
        // The selection of the whole clip is known by its flag or by being the very object the
        // properties hold. It is left out, so that it does not come back as an in/out point.
        if (!point || point->wholeClipAsBool() || point == properties->wholeClipSelection())
            continue;
        Dictionary const form = point->propertyListForm();
        Dictionary element;
        // A key the subclip does not have is not written, and a subclip with none of them adds no
        // element.
        for (LoggingElementKey const& key : LoggingElementKeys)
            if (auto const found = form.find(key.subclip); found != form.end())
                element[key.document] = found->second;
        if (!element.empty())
            elements.emplace_back(std::move(element));
    }
    return elements;
}

Dictionary loggingInfoV1(LumoMediaObject& clip)
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    Dictionary entry;
    if (defaults.loggingIncludesSubclips()) {
        // Written even when there are no points. On reading, an empty array clears the clip's
        // points, whereas a missing key leaves them alone.
        entry["Logging"] = Value(inOutPointsForLoggingV1(clip));
        // Written only when true; a reader takes a missing mark as false.
        if (clip.isProxy())
            entry["Proxy"] = Value(true);
        entry["SubclipIndex"] = Value(clip.properties()->nextSubclip());
    }
    if (defaults.loggingIncludesMetadata()) {
        Dictionary const searchable = clip.displayMetadata().searchableMetadata();
        if (!searchable.empty())
            entry["Metadata"] = Value(metadataForLoggingV1(searchable));
        if (std::optional<Foundation::Data> archive = loggingMetadataArchive(clip))
            entry["MetadataArchive"] = Value(std::move(*archive));
        std::shared_ptr<LumoClipProperties> const properties = clip.properties();
        // Uses the keys loggingApplySound() looks for, nested in a dictionary of their own. The
        // balance is widened to a double, and is narrowed to a float again on reading.
        Dictionary sound{{SoundBalanceKey, Value(double(properties->soundChannelBalance()))}};
        for (int pair = 0; pair < 4; ++pair)
            sound[SoundChannelKeys[pair]] = Value(properties->soundChannelEnabledAtIndex(pair));
        entry["Sound"] = Value(std::move(sound));
    }
    // A clip without a UMID or a cached picture gets no thumbnail key.
    if (defaults.loggingIncludesThumbnail())
        if (std::optional<std::string> const umid = clip.umidString())
            if (std::optional<Foundation::Data> thumbnail = loggingThumbnail(*umid))
                entry["Thumbnail"] = Value(std::move(*thumbnail));
    return entry;
}

Points inOutPointsFromLoggingV1(Array const& elements)
{
    Points points;
    std::size_t skipped = 0;
    for (std::size_t position = 0; position < elements.size(); ++position) {
        Value const& element = elements[position];
        // An element that is no dictionary is refused in the same way as one with bad values, and
        // both are counted.
        std::optional<Dictionary> const form =
            element.is<Dictionary>() ? loggingSubclipForm(element.as<Dictionary>()) : std::nullopt;
        if (!form) {
            ++skipped;
            continue;
        }
        // The position passed on is the one in the document, with refused elements counted: if the
        // second of three is refused, the third still gets 2, not 1.
        std::shared_ptr<LumoSubclip> const point = LumoSubclip::subclipWithDictionary(*form);
        // Positions past the int range never carry an index of their own: a
        // document holds far fewer elements than that.
        point->fromPropertyListForm(*form, static_cast<int>(std::min<std::size_t>(position, INT32_MAX)));
        points.push_back(point);
    }
    // One message covers the whole list, however many elements were refused.
    if (skipped != 0)
        Foundation::log("Logging: %zu of %zu in/out points without frames, index or enabled flag of the right type "
                        "are skipped",
                        skipped, elements.size());
    return points;
}

void setLoggingInfoV1(LumoMediaObject& clip, Dictionary const& entry)
{
    Value const& proxy = Foundation::valueForKey(entry, "Proxy");
    // Only a Boolean true marks a proxy; anything else is taken as false.
    bool const isProxy = proxy.is<bool>() && proxy.as<bool>();

    // Metadata: the catalogue's column names are upper case; documents
    // (ours among them) may capitalise them otherwise.
    Dictionary columns;
    Value const& metadata = Foundation::valueForKey(entry, "Metadata");
    if (metadata.is<Dictionary>()) {
        for (auto const& [key, value] : metadata.as<Dictionary>()) {
            std::string const column = loggingUppercased(key);
            // A proxy's entry is meant for its full-resolution clip, whose file name must not be
            // replaced by the proxy's.
            if (isProxy && column == "FILENAME")
                continue;
            if (value.is<std::string>())
                columns[column] = value;
            else
                Foundation::log("Logging: the metadata value of %s is no text and is skipped", key.c_str());
        }
    }
    clip.displayMetadata().setSearchableMetadata(columns);

    std::shared_ptr<LumoClipProperties> const properties = clip.properties();
    Value const& logging = Foundation::valueForKey(entry, "Logging");
    // There are three outcomes. Usable points are set, an empty array clears the list, and an
    // array whose elements were all refused changes nothing. Of three elements with one refused,
    // the other two are set.
    if (logging.is<Array>() && clip.canEditSubclips()) {
        Array const& elements = logging.as<Array>();
        Points points = inOutPointsFromLoggingV1(elements);
        // Points that were all refused lose no work.
        if (!points.empty() || elements.empty())
            properties->setInOutPoints(std::move(points));
    }

    // Set after the points, so that the document's number has the last word. A missing number
    // leaves the clip's own in place without a message.
    Value const& next = Foundation::valueForKey(entry, "SubclipIndex");
    if (loggingIsInt32(next))
        properties->setNextSubclip(static_cast<std::int32_t>(next.as<std::int64_t>()));
    else if (!next.isNull())
        Foundation::log("Logging: a next subclip number that is no integer is skipped");

    // Our documents nest the sound settings; others carry them in the entry.
    Value const& sound = Foundation::valueForKey(entry, "Sound");
    // Handing over the whole entry does no harm, as only the balance and the four channel keys are
    // looked at. A "Sound" value that is no dictionary is treated like a missing one.
    loggingApplySound(*properties, sound.is<Dictionary>() ? sound.as<Dictionary>() : entry);
}

// The type is written in any case, the other parts only when they hold something.
// applyLoggingInfo() does not read the source entries back.
Dictionary loggingInfoV1(MXFFileSource& source)
{
    Dictionary entry{{"Type", Value(source.discType())}};
    if (std::string const name = source.displayName(); !name.empty())
        entry["Name"] = Value(name);
    std::vector<std::string> const umids = source.umids();
    // Here "Clips" is a plain list of UMID texts, unlike the document's own "Clips", which is a
    // dictionary keyed by UMID.
    if (!umids.empty()) {
        Array texts;
        for (std::string const& umid : umids)
            texts.emplace_back(umid);
        entry["Clips"] = Value(std::move(texts));
    }
    // The same setting governs the metadata of clips and of sources.
    if (LumoDefaults::sharedDefaults().loggingIncludesMetadata()) {
        Dictionary const searchable = source.displayMetadata().searchableMetadata();
        if (!searchable.empty())
            entry["Metadata"] = Value(metadataForLoggingV1(searchable));
    }
    return entry;
}

} // namespace LoggingV1
