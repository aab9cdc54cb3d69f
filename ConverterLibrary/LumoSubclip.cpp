/*
 * Keeps the in and out points and related marks of a subclip as entries of a keyed property
 * dictionary, and makes such subclips from clips and movies. A marker adds frame arithmetic to the
 * dictionary, and a subclip adds flags, display texts, a clip and an owner. Reads and writes by
 * name go through valueForKey and setValue, which ask the object's getter and setter tables first
 * and fall back to the stored entry. To restore a saved subclip, make it from the property list
 * form and then call fromPropertyListForm, which turns the saved times back into QTTime. Frame
 * numbers are inclusive at both ends, and the movie functions convert them to and from movie time
 * by the sample duration.
 */
#include "ConverterLibrary/LumoSubclip.h"

#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/MovieFormats.h"

#include "Foundation/Exception.h"

#include <cctype>
#include <sstream>

using namespace LumoSubclipKeys;
using QuickTime::QTTime;

namespace {

// Null both for a missing entry and for one that holds a time or an object, so the readers built
// on it treat a wrong type like an absent entry.
Foundation::Value const* valueOf(LumoProperty const* property)
{
    return property != nullptr ? std::get_if<Foundation::Value>(property) : nullptr;
}

// Keeps "not set" apart from a stored zero or false, which flagOf and the AsLongLong readers fold
// together.
std::optional<Foundation::Value> optionalValue(LumoProperty const* property)
{
    Foundation::Value const* const value = valueOf(property);
    return value != nullptr ? std::optional<Foundation::Value>(*value) : std::nullopt;
}

bool flagOf(LumoProperty const* property)
{
    Foundation::Value const* const value = valueOf(property);
    return value != nullptr && value->boolValue();
}

Foundation::Dictionary timeDictionary(QTTime time)
{
    Foundation::Dictionary dictionary;
    LumoQTTimeExtensions::fromQTTime(dictionary, time);
    return dictionary;
}

// Lets a getter pass on "no entry" as nullopt, so valueForKey reports the key as absent.
std::optional<LumoProperty> asProperty(std::optional<Foundation::Value> value)
{
    return value ? std::optional<LumoProperty>(*value) : std::nullopt;
}

// A null object becomes nullopt, so setClip and setOwner given null remove the entry instead of
// storing an empty object.
std::optional<LumoProperty> asProperty(LumoObject object)
{
    return object ? std::optional<LumoProperty>(std::move(object)) : std::nullopt;
}

// Text is quoted, numbers and booleans are both printed as integers, and a time appears as
// value/scale, so 5005 at scale 30000 reads 5005/30000. Objects and other values get a fixed word,
// so their contents never reach the description.
std::string describe(LumoProperty const& property)
{
    if (auto const* value = std::get_if<Foundation::Value>(&property)) {
        if (value->is<std::string>())
            return "\"" + value->as<std::string>() + "\"";
        if (value->is<std::int64_t>() || value->is<bool>())
            return std::to_string(value->integerValue());
        return "<value>";
    }
    if (auto const* time = std::get_if<QTTime>(&property))
        return std::to_string(time->timeValue) + "/" + std::to_string(time->timeScale);
    return "<object>";
}

} // namespace

// --- the property dictionary ----------------------------------------------------

std::string LumoDictionary::description() const
{
    std::ostringstream text;
    text << className() << ": {";
    for (auto const& [key, value] : properties_)
        text << ' ' << key << " = " << describe(value) << ';';
    text << " }";
    return text.str();
}

// Copies the property map, so entries set or removed on the copy leave this object's map alone.
// The marker and the subclip have their own versions, which keep the copy in their class and with
// it their named getters.
std::shared_ptr<LumoDictionary> LumoDictionary::mutableCopy() const
{
    return std::make_shared<LumoDictionary>(properties_);
}

// The plain dictionary accepts any other; the marker and subclip versions narrow this for isEqual.
bool LumoDictionary::isKindOfMyClass(LumoDictionary const&) const
{
    return true;
}

// The class test is the receiver's: a marker accepts a subclip, since a subclip is a marker too,
// but a subclip refuses a plain marker even when the entries match.
bool LumoDictionary::isEqual(LumoDictionary const& other) const
{
    return isKindOfMyClass(other) && properties_ == other.properties_;
}

// The pointer leads into the map and is good only until that entry is erased or the dictionary is
// gone. It reads the stored entry directly and does not ask the getter table.
LumoProperty const* LumoDictionary::objectForKey(std::string const& key) const
{
    auto const found = properties_.find(key);
    return found != properties_.end() ? &found->second : nullptr;
}

// On a key both have, the other dictionary's value wins.
void LumoDictionary::addEntriesFromDictionary(LumoDictionary const& other)
{
    for (auto const& [key, value] : other.properties_)
        properties_[key] = value;
}

// try_emplace leaves an existing entry as it is, whatever its value.
void LumoDictionary::setObjectIfNotSet(LumoProperty value, std::string const& key)
{
    properties_.try_emplace(key, std::move(value));
}

// Here nullopt means "remove the entry", unlike in setObjectIfNotNil, where it means "leave the
// entry as it is".
void LumoDictionary::setObjectIfChanged(std::optional<LumoProperty> value, std::string const& key)
{
    if (!value) {
        properties_.erase(key);
        return;
    }
    LumoProperty const* const current = objectForKey(key);
    if (current == nullptr || !(*current == *value))
        properties_[key] = std::move(*value);
}

void LumoDictionary::setObjectIfNotNil(std::optional<LumoProperty> value, std::string const& key)
{
    if (value)
        properties_[key] = std::move(*value);
}

// End of the lookup chain: a subclass searches its own table and then calls its base's version, so
// null here means that no class has a getter for the key and the stored entry answers.
LumoDictionary::Getter const* LumoDictionary::getter(std::string const&) const
{
    return nullptr;
}

LumoDictionary::Setter const* LumoDictionary::setter(std::string const&) const
{
    return nullptr;
}

// Forms the name under which the setter tables are keyed: "clip" gives "setClip:" and "displayIn"
// gives "setDisplayIn:". Only the first letter changes, so a new entry in a setter table must
// follow this spelling exactly or setValue will not find it.
std::string LumoDictionary::setSelectorForKey(std::string const& key)
{
    std::string name = key;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "set" + name + ":";
}

// A getter takes precedence over a stored entry with the same key, and its answer is final: when
// it gives nullopt, the stored entry is not tried.
std::optional<LumoProperty> LumoDictionary::valueForKey(std::string const& key) const
{
    if (Getter const* const method = getter(key))
        return (*method)(*this);
    LumoProperty const* const entry = objectForKey(key);
    return entry != nullptr ? std::optional<LumoProperty>(*entry) : std::nullopt;
}

// The first part of the path goes through valueForKey and so may be computed by a getter; the
// later parts are looked up in nested plain dictionaries. For "a.b.c" the first dot is at 1, so
// "a" is read first, then "b" from position 2 and "c" from position 4. A part that is missing, or
// a value in mid-path that is not a dictionary, gives nullopt.
std::optional<LumoProperty> LumoDictionary::valueForKeyPath(std::string const& keyPath) const
{
    std::size_t const dot = keyPath.find('.');
    // Without a dot, find gives npos, substr takes the whole string and the loop below is not
    // entered.
    std::optional<LumoProperty> value = valueForKey(keyPath.substr(0, dot));
    std::size_t from = dot;
    while (value && from != std::string::npos) {
        std::size_t const next = keyPath.find('.', from + 1);
        // The last part has no following dot; npos as the length then takes the rest of the path.
        std::string const key = keyPath.substr(from + 1, next == std::string::npos ? next : next - from - 1);
        Foundation::Value const* const nested = valueOf(&*value);
        if (nested == nullptr || !nested->is<Foundation::Dictionary>())
            return std::nullopt;
        Foundation::Value const& found = Foundation::valueForKey(nested->as<Foundation::Dictionary>(), key);
        // found refers into the dictionary that value itself holds, so the new optional must be a
        // full copy before the assignment replaces value.
        value = found.isNull() ? std::nullopt : std::optional<LumoProperty>(found);
        from = next;
    }
    return value;
}

// A named setter may do more than store: "enabled" reaches setEnabled, which tells the owner's
// clip properties of a change. Writing to the map directly skips that. Without a setter, nullopt
// removes the entry.
void LumoDictionary::setValue(std::optional<LumoProperty> value, std::string const& key)
{
    if (Setter const* const method = setter(setSelectorForKey(key))) {
        (*method)(*this, value);
        return;
    }
    if (value)
        properties_[key] = std::move(*value);
    else
        properties_.erase(key);
}

// Objects such as the clip and owner are left out, since they have no plain form; whoever restores
// the archive must set them again. Times are written as dictionaries.
Foundation::Dictionary LumoDictionary::archive() const
{
    Foundation::Dictionary properties;
    for (auto const& [key, value] : properties_) {
        if (auto const* plain = std::get_if<Foundation::Value>(&value))
            properties[key] = *plain;
        else if (auto const* time = std::get_if<QTTime>(&value))
            properties[key] = timeDictionary(*time);
    }
    return Foundation::Dictionary{{"properties", Foundation::Value(std::move(properties))}};
}

// Reverses archive. A time and an ordinary nested dictionary look alike once archived, so the key
// decides: only the in and out times are turned back into QTTime. A new time property must be
// added to this test, or it comes back as a plain dictionary. An archive without a "properties"
// dictionary gives an empty set.
LumoProperties LumoDictionary::propertiesFromArchive(Foundation::Dictionary const& archive)
{
    LumoProperties properties;
    Foundation::Value const& archived = Foundation::valueForKey(archive, "properties");
    if (!archived.is<Foundation::Dictionary>())
        return properties;
    for (auto const& [key, value] : archived.as<Foundation::Dictionary>()) {
        if ((key == kMarkTimeInKey || key == kMarkTimeOutKey) && value.is<Foundation::Dictionary>())
            properties[key] = LumoQTTimeExtensions::asQTTime(value.as<Foundation::Dictionary>());
        else
            properties[key] = value;
    }
    return properties;
}

// --- markers ----------------------------------------------------------------------

std::shared_ptr<LumoInOutMarker> LumoInOutMarker::markerWithDictionary(LumoProperties const& properties)
{
    return std::make_shared<LumoInOutMarker>(properties);
}

// Both frames belong to the marked range: in 10 and out 14 mark five frames.
std::shared_ptr<LumoInOutMarker> LumoInOutMarker::markerWithInFrame(std::int64_t in, std::int64_t out)
{
    return std::make_shared<LumoInOutMarker>(
        LumoProperties{{kMarkFrameInKey, Foundation::Value(in)}, {kMarkFrameOutKey, Foundation::Value(out)}});
}

std::shared_ptr<LumoDictionary> LumoInOutMarker::mutableCopy() const
{
    return std::make_shared<LumoInOutMarker>(properties_);
}

bool LumoInOutMarker::isKindOfMyClass(LumoDictionary const& other) const
{
    return dynamic_cast<LumoInOutMarker const*>(&other) != nullptr;
}

std::optional<Foundation::Value> LumoInOutMarker::frameIn() const
{
    return optionalValue(objectForKey(kMarkFrameInKey));
}

std::optional<Foundation::Value> LumoInOutMarker::frameOut() const
{
    return optionalValue(objectForKey(kMarkFrameOutKey));
}

// A missing in frame reads as 0, just like a real frame 0; use frameIn to tell them apart.
std::uint64_t LumoInOutMarker::frameInAsLongLong() const
{
    std::optional<Foundation::Value> const frame = frameIn();
    return frame ? static_cast<std::uint64_t>(frame->integerValue()) : 0;
}

std::uint64_t LumoInOutMarker::frameOutAsLongLong() const
{
    std::optional<Foundation::Value> const frame = frameOut();
    return frame ? static_cast<std::uint64_t>(frame->integerValue()) : 0;
}

// Counts both end frames: in 10 and out 14 give 14 - 10 + 1 = 5, and equal frames give 1. A
// missing frame or an in after the out is logged and gives 0, so 0 means that there is no usable
// range.
std::uint64_t LumoInOutMarker::duration() const
{
    if (!frameIn() || !frameOut()) {
        Foundation::log("LumoInOutMarker -duration called before frameIn and frameOut set");
        return 0;
    }
    std::uint64_t const in = frameInAsLongLong();
    std::uint64_t const out = frameOutAsLongLong();
    // Must come before the subtraction, which is unsigned and would wrap round to a huge number.
    if (in > out) {
        Foundation::log("LumoInOutMarker has negative duration");
        return 0;
    }
    return out - in + 1;
}

// Orders by in frame and, when those are equal, by out frame, so 10-14 comes before 10-20 and both
// before 11-12. A missing frame counts as 0. The comparison is made on signed numbers and by less
// and greater, so no difference can overflow.
int LumoInOutMarker::compare(LumoInOutMarker const& other) const
{
    auto const number = [](std::optional<Foundation::Value> const& v) { return v ? v->integerValue() : 0; };
    auto const order = [](std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    if (int const byIn = order(number(frameIn()), number(other.frameIn())); byIn != 0)
        return byIn;
    return order(number(frameOut()), number(other.frameOut()));
}

// The table is built on the first call and shared by all markers, so the returned pointer stays
// good. The casts hold because valueForKey hands each function the very object whose getter
// supplied it.
LumoDictionary::Getter const* LumoInOutMarker::getter(std::string const& key) const
{
    static std::map<std::string, Getter> const methods{
        {"frameIn", [](LumoDictionary const& d) { return asProperty(static_cast<LumoInOutMarker const&>(d).frameIn()); }},
        {"frameOut",
         [](LumoDictionary const& d) { return asProperty(static_cast<LumoInOutMarker const&>(d).frameOut()); }},
        {"duration",
         [](LumoDictionary const& d) {
             // Gives a value in every case: with no frames set it is 0, and the log entry of
             // duration is written.
             return std::optional<LumoProperty>(
                 Foundation::Value(static_cast<LumoInOutMarker const&>(d).duration()));
         }},
    };
    auto const found = methods.find(key);
    return found != methods.end() ? &found->second : LumoDictionary::getter(key);
}

// --- subclips ---------------------------------------------------------------------

std::shared_ptr<LumoSubclip> LumoSubclip::subclipWithSubclip(LumoSubclip const& subclip)
{
    return std::make_shared<LumoSubclip>(subclip.properties());
}

std::shared_ptr<LumoSubclip> LumoSubclip::subclipWithDictionary(LumoProperties const& properties)
{
    return std::make_shared<LumoSubclip>(properties);
}

// Stores the values as they stand, so times remain plain dictionaries here and timeInAsQTTime does
// not see them. Call fromPropertyListForm next to convert them.
std::shared_ptr<LumoSubclip> LumoSubclip::subclipWithDictionary(Foundation::Dictionary const& form)
{
    LumoProperties properties;
    for (auto const& [key, value] : form)
        properties[key] = value;
    return std::make_shared<LumoSubclip>(std::move(properties));
}

std::shared_ptr<LumoDictionary> LumoSubclip::mutableCopy() const
{
    return std::make_shared<LumoSubclip>(properties_);
}

// Refuses a plain marker, so a subclip never equals one in isEqual.
bool LumoSubclip::isKindOfMyClass(LumoDictionary const& other) const
{
    return dynamic_cast<LumoSubclip const*>(&other) != nullptr;
}

// Compares the frames alone, with a missing frame taken as 0; the two may belong to different
// clips.
bool LumoSubclip::isEquivalentToSubclip(LumoSubclip const& other) const
{
    return frameInAsLongLong() == other.frameInAsLongLong() && frameOutAsLongLong() == other.frameOutAsLongLong();
}

// Narrower than isEqual: frames, index and clip count, but display texts, flags and times do not.
bool LumoSubclip::isEqualToSubclip(LumoSubclip const& other) const
{
    return isEquivalentToSubclip(other) && indexAsInt() == other.indexAsInt() && clip() == other.clip();
}

int LumoSubclip::indexAsInt() const
{
    Foundation::Value const* const value = valueOf(objectForKey(kMarkIndexKey));
    return value != nullptr ? static_cast<int>(value->integerValue()) : 0;
}

// False when the entry is missing. fromPropertyListForm fills a missing entry by its own rule, so
// a restored subclip can be enabled where this one was not.
bool LumoSubclip::enabledAsBool() const
{
    return flagOf(objectForKey(kMarkEnabledKey));
}

bool LumoSubclip::wholeClipAsBool() const
{
    return flagOf(objectForKey(kMarkWholeClipKey));
}

bool LumoSubclip::hiddenAsBool() const
{
    return flagOf(objectForKey(kMarkHiddenKey));
}

bool LumoSubclip::placeholderAsBool() const
{
    return flagOf(objectForKey(kMarkPlaceholderKey));
}

bool LumoSubclip::proxyAsBool() const
{
    return flagOf(objectForKey(kMarkProxyKey));
}

bool LumoSubclip::inhibitEnablingAsBool() const
{
    return flagOf(objectForKey(kMarkInhibitEnabledCheckboxKey));
}

std::uint64_t LumoSubclip::displayOrderAsLongLong() const
{
    Foundation::Value const* const value = valueOf(objectForKey(kMarkDisplayOrderKey));
    return value != nullptr ? static_cast<std::uint64_t>(value->integerValue()) : 0;
}

namespace {

std::string textOf(LumoProperty const* property)
{
    Foundation::Value const* const value = valueOf(property);
    return value != nullptr && value->is<std::string>() ? value->as<std::string>() : std::string();
}

// A missing time, or one still held as a plain dictionary, gives a default QTTime, which the
// caller can't tell from a stored one. resolveSubclip looks for the entry itself for this reason.
QTTime timeOf(LumoProperty const* property)
{
    QTTime const* const time = property != nullptr ? std::get_if<QTTime>(property) : nullptr;
    return time != nullptr ? *time : QTTime{};
}

LumoObject objectOf(LumoProperty const* property)
{
    LumoObject const* const object = property != nullptr ? std::get_if<LumoObject>(property) : nullptr;
    return object != nullptr ? *object : nullptr;
}

} // namespace

std::string LumoSubclip::displayIn() const
{
    return textOf(objectForKey(kMarkDisplayInKey));
}

std::string LumoSubclip::displayOut() const
{
    return textOf(objectForKey(kMarkDisplayOutKey));
}

std::string LumoSubclip::displayDuration() const
{
    return textOf(objectForKey(kMarkDisplayDurationKey));
}

QTTime LumoSubclip::timeInAsQTTime() const
{
    return timeOf(objectForKey(kMarkTimeInKey));
}

QTTime LumoSubclip::timeOutAsQTTime() const
{
    return timeOf(objectForKey(kMarkTimeOutKey));
}

LumoObject LumoSubclip::clip() const
{
    return objectOf(objectForKey(kMarkClipKey));
}

// The stored entry, not a question to the clip; the two can differ until propertyListForm writes
// the clip's own value.
std::optional<Foundation::Value> LumoSubclip::clipUmid() const
{
    return optionalValue(objectForKey(kMarkUMIDKey));
}

LumoObject LumoSubclip::owner() const
{
    return objectOf(objectForKey(kMarkOwnerKey));
}

std::optional<Foundation::Value> LumoSubclip::enabled() const
{
    return optionalValue(objectForKey(kMarkEnabledKey));
}

// An entry on the subclip decides first, even when it is false. Without one the owner is asked,
// and a subclip with no owner is not editable.
Foundation::Value LumoSubclip::editable() const
{
    if (std::optional<Foundation::Value> const entry = optionalValue(objectForKey(kMarkEditableKey)))
        return *entry;
    LumoObject const by = owner();
    return Foundation::Value(by != nullptr && by->canEditSubclips());
}

bool LumoSubclip::editableAsBool() const
{
    return editable().boolValue();
}

// The owner stands in for the clip only when the display-owner flag is set and there is an owner.
// resolveSubclip takes its movie and metadata from this object.
LumoObject LumoSubclip::displayClip() const
{
    LumoObject const by = owner();
    if (by != nullptr && flagOf(objectForKey(kMarkDisplayOwnerKey)))
        return by;
    return clip();
}

std::string LumoSubclip::displayNameUsingShowTitleDefault() const
{
    LumoObject const by = owner();
    return by != nullptr ? by->displayNameForSubclip(*this) : std::string();
}

// The form that is saved. It leaves out the clip and owner, which are objects, and the display
// order and inhibit entries, which are therefore lost on a round trip. The loop copies the rest,
// and the lines after it overwrite some entries with values worked out now, so they must stay
// after the loop.
Foundation::Dictionary LumoSubclip::propertyListForm() const
{
    Foundation::Dictionary form;
    for (auto const& [key, value] : properties_) {
        if (key == kMarkClipKey || key == kMarkOwnerKey || key == kMarkDisplayOrderKey ||
            key == kMarkInhibitEnabledCheckboxKey)
            continue;
        // Times of whole-clip subclips too, so that the form is always a
        // property list; objects under other keys have no such form.
        if (auto const* plain = std::get_if<Foundation::Value>(&value))
            form[key] = *plain;
        else if (auto const* time = std::get_if<QTTime>(&value))
            form[key] = timeDictionary(*time);
    }
    LumoObject const of = clip();
    // A clip that knows its UMID replaces the stored one; with no clip, or a clip without one, the
    // stored UMID copied by the loop is kept.
    if (of != nullptr)
        if (std::optional<std::string> const umid = of->umidString())
            form[kMarkUMIDKey] = *umid;
    // Written in each form, replacing a stored flag: it is false when there is no clip.
    form[kMarkProxyKey] = of != nullptr && of->isProxy();
    if (wholeClipAsBool()) {
        form[kMarkWholeClipKey] = true;
        // Written out even when the entry is missing. Left out, it would be read back as enabled
        // by fromPropertyListForm unless the subclip is a placeholder.
        form[kMarkEnabledKey] = enabledAsBool();
    }
    return form;
}

// Second step of restoring, after subclipWithDictionary has taken over the form's entries: only
// the times, index and enabled state are read from the form here. subclipIndex serves when the
// form has no index, so a caller can number such subclips by their position.
void LumoSubclip::fromPropertyListForm(Foundation::Dictionary const& form, int subclipIndex)
{
    for (char const* key : {kMarkTimeInKey, kMarkTimeOutKey}) {
        Foundation::Value const& time = Foundation::valueForKey(form, key);
        // A time that is missing or of another type leaves the present entry untouched.
        if (time.is<Foundation::Dictionary>())
            properties_[key] = LumoQTTimeExtensions::asQTTime(time.as<Foundation::Dictionary>());
    }
    Foundation::Value const& index = Foundation::valueForKey(form, kMarkIndexKey);
    properties_[kMarkIndexKey] = index.isNull() ? Foundation::Value(subclipIndex) : index;
    Foundation::Value const& enabled = Foundation::valueForKey(form, kMarkEnabledKey);
    // The placeholder flag is read from this object and not from the form, so it must already be
    // set. A form without an enabled entry enables an ordinary subclip and disables a placeholder.
    properties_[kMarkEnabledKey] = enabled.isNull() ? Foundation::Value(!placeholderAsBool()) : enabled;
}

void LumoSubclip::setIndexWithInt(int index)
{
    properties_[kMarkIndexKey] = Foundation::Value(index);
}

// Compares the states as booleans, with a missing entry as false. When the state stays the same
// nothing is stored and nobody is told, so clearing an entry that holds false leaves it in place.
void LumoSubclip::setEnabled(std::optional<Foundation::Value> const& value)
{
    bool const now = value && value->boolValue();
    if (now == enabledAsBool())
        return;
    if (value)
        properties_[kMarkEnabledKey] = *value;
    else
        properties_.erase(kMarkEnabledKey);
    // Told after the entry is changed, so that a listener reading enabledAsBool sees the new
    // state. Both the owner and its clip properties may be absent.
    if (LumoObject const by = owner())
        if (std::shared_ptr<LumoSubclipOwner> const keeper = by->clipProperties())
            keeper->subclipEnabledStateChanged();
}

// Stores false too, unlike the flags set through setOrRemoveFlag: removing the entry would hand
// the decision back to the owner in editable.
void LumoSubclip::setEditableWithBool(bool editable)
{
    properties_[kMarkEditableKey] = Foundation::Value(editable);
}

void LumoSubclip::setInhibitEnablingWithBool(bool inhibit)
{
    properties_[kMarkInhibitEnabledCheckboxKey] = Foundation::Value(inhibit);
}

namespace {

// A cleared flag is kept as no entry at all. A flag that was set and cleared again thus leaves the
// dictionary equal, in isEqual, to one where it was never set.
void setOrRemoveFlag(LumoDictionary& dictionary, char const* key, bool flag)
{
    if (flag)
        dictionary.setObject(Foundation::Value(true), key);
    else
        dictionary.removeObjectForKey(key);
}

void setOrRemove(LumoDictionary& dictionary, char const* key, std::optional<LumoProperty> value)
{
    if (value)
        dictionary.setObject(std::move(*value), key);
    else
        dictionary.removeObjectForKey(key);
}

// Anything that is not text becomes nullopt, so setting a display text to a number through
// setValue removes the entry.
std::optional<std::string> textFrom(std::optional<LumoProperty> const& value)
{
    Foundation::Value const* const plain = value ? std::get_if<Foundation::Value>(&*value) : nullptr;
    return plain != nullptr && plain->is<std::string>() ? std::optional<std::string>(plain->as<std::string>())
                                                        : std::nullopt;
}

} // namespace

void LumoSubclip::setWholeClipWithBool(bool wholeClip)
{
    setOrRemoveFlag(*this, kMarkWholeClipKey, wholeClip);
}

void LumoSubclip::setHiddenWithBool(bool hidden)
{
    setOrRemoveFlag(*this, kMarkHiddenKey, hidden);
}

void LumoSubclip::setDisplayOwnerWithBool(bool displayOwner)
{
    setOrRemoveFlag(*this, kMarkDisplayOwnerKey, displayOwner);
}

void LumoSubclip::setPlaceholderWithBool(bool placeholder)
{
    setOrRemoveFlag(*this, kMarkPlaceholderKey, placeholder);
}

void LumoSubclip::setClip(LumoObject clip)
{
    setOrRemove(*this, kMarkClipKey, asProperty(std::move(clip)));
}

void LumoSubclip::setOwner(LumoObject owner)
{
    setOrRemove(*this, kMarkOwnerKey, asProperty(std::move(owner)));
}

void LumoSubclip::setDisplayIn(std::optional<std::string> text)
{
    setOrRemove(*this, kMarkDisplayInKey, text ? std::optional<LumoProperty>(Foundation::Value(*text)) : std::nullopt);
}

void LumoSubclip::setDisplayOut(std::optional<std::string> text)
{
    setOrRemove(*this, kMarkDisplayOutKey, text ? std::optional<LumoProperty>(Foundation::Value(*text)) : std::nullopt);
}

void LumoSubclip::setDisplayDuration(std::optional<std::string> text)
{
    setOrRemove(*this, kMarkDisplayDurationKey,
                text ? std::optional<LumoProperty>(Foundation::Value(*text)) : std::nullopt);
}

// Serves the running program only, as propertyListForm leaves this entry out.
void LumoSubclip::setDisplayOrderWithLongLong(std::uint64_t order)
{
    properties_[kMarkDisplayOrderKey] = Foundation::Value(order);
}

// Adds the subclip's names to those of the marker, which is asked for whatever is not found here.
// The display texts answer with an empty string when not set, while clip, owner, clipUmid and
// enabled answer nullopt.
LumoDictionary::Getter const* LumoSubclip::getter(std::string const& key) const
{
    auto const subclip = [](LumoDictionary const& d) -> LumoSubclip const& { return static_cast<LumoSubclip const&>(d); };
    auto const text = [](std::string s) { return std::optional<LumoProperty>(Foundation::Value(std::move(s))); };
    // The functions must capture the two helpers by copy: the table is static and outlives this
    // call, so references to the local lambdas would dangle.
    static std::map<std::string, Getter> const methods{
        {"clip", [=](LumoDictionary const& d) { return asProperty(subclip(d).clip()); }},
        {"owner", [=](LumoDictionary const& d) { return asProperty(subclip(d).owner()); }},
        {"displayClip", [=](LumoDictionary const& d) { return asProperty(subclip(d).displayClip()); }},
        {"clipUmid", [=](LumoDictionary const& d) { return asProperty(subclip(d).clipUmid()); }},
        {"enabled", [=](LumoDictionary const& d) { return asProperty(subclip(d).enabled()); }},
        {"editable", [=](LumoDictionary const& d) { return std::optional<LumoProperty>(subclip(d).editable()); }},
        {"displayIn", [=](LumoDictionary const& d) { return text(subclip(d).displayIn()); }},
        {"displayOut", [=](LumoDictionary const& d) { return text(subclip(d).displayOut()); }},
        {"displayDuration", [=](LumoDictionary const& d) { return text(subclip(d).displayDuration()); }},
    };
    auto const found = methods.find(key);
    return found != methods.end() ? &found->second : LumoInOutMarker::getter(key);
}

// The names must match what setSelectorForKey makes, colon included. A key without an entry here
// is stored directly by setValue.
LumoDictionary::Setter const* LumoSubclip::setter(std::string const& selector) const
{
    using Value = std::optional<LumoProperty>;
    auto const subclip = [](LumoDictionary& d) -> LumoSubclip& { return static_cast<LumoSubclip&>(d); };
    // A value that is not an object counts as null, so setClip and setOwner then remove their
    // entry.
    auto const object = [](Value const& v) {
        LumoObject const* const held = v ? std::get_if<LumoObject>(&*v) : nullptr;
        return held != nullptr ? *held : nullptr;
    };
    static std::map<std::string, Setter> const methods{
        {"setEnabled:",
         [=](LumoDictionary& d, Value const& v) {
             Foundation::Value const* const plain = v ? std::get_if<Foundation::Value>(&*v) : nullptr;
             // A time or an object given as the value is treated like nullopt and so disables the
             // subclip.
             subclip(d).setEnabled(plain != nullptr ? std::optional<Foundation::Value>(*plain) : std::nullopt);
         }},
        {"setClip:", [=](LumoDictionary& d, Value const& v) { subclip(d).setClip(object(v)); }},
        {"setOwner:", [=](LumoDictionary& d, Value const& v) { subclip(d).setOwner(object(v)); }},
        {"setDisplayIn:", [=](LumoDictionary& d, Value const& v) { subclip(d).setDisplayIn(textFrom(v)); }},
        {"setDisplayOut:", [=](LumoDictionary& d, Value const& v) { subclip(d).setDisplayOut(textFrom(v)); }},
        {"setDisplayDuration:", [=](LumoDictionary& d, Value const& v) { subclip(d).setDisplayDuration(textFrom(v)); }},
    };
    auto const found = methods.find(selector);
    return found != methods.end() ? &found->second : LumoInOutMarker::setter(selector);
}

// --- subclips of clips and movies --------------------------------------------------

namespace LumoTimecodeUtilities {

namespace {

int movieFormatOf(Foundation::Dictionary const& metadata)
{
    return Pald::GetMovieFormatFromEditRate(
        static_cast<int>(Foundation::valueForKey(metadata, "EditRateNumerator").integerValue()),
        static_cast<int>(Foundation::valueForKey(metadata, "EditRateDenominator").integerValue()));
}

} // namespace

// Carries only display texts and the whole-clip flag; no frames, times, clip or owner are set. A
// timecode the clip does not have is shown as kUnknownTimecode.
std::shared_ptr<LumoSubclip> wholeClipSubclipForClip(LumoMediaObjectProtocol const& clip)
{
    auto subclip = std::make_shared<LumoSubclip>();
    subclip->setDisplayIn(clip.displayStartTimecode().value_or(kUnknownTimecode));
    subclip->setDisplayOut(clip.displayEndTimecode().value_or(kUnknownTimecode));
    subclip->setDisplayDuration(clip.displayDuration().value_or(kUnknownTimecode));
    subclip->setWholeClipWithBool(true);
    return subclip;
}

// Turns two movie times into a subclip with frames, times and display texts. Null comes back when
// the movie or metadata is missing or the edit rate belongs to no known format, so callers must
// test the result. The time scale is not looked at: both times must be in the units that the
// format's sample duration counts.
std::shared_ptr<LumoSubclip> subclipForMovie(QuickTime::QTMovie const* movie, QTTime startTime, QTTime endTime,
                                             Foundation::Dictionary const* metadata)
{
    if (movie == nullptr || metadata == nullptr)
        return nullptr;
    int const format = movieFormatOf(*metadata);
    if (format == 0)
        return nullptr;
    std::int64_t const d = Pald::GetSampleDurationFromMovieFormat(format);
    // Whole-number division gives the frame that the time falls in: with d = 1001, time 5005 is
    // frame 5 and so is 5500. The test for 0 keeps an unknown duration from dividing by zero.
    std::int64_t const frameIn = d != 0 ? startTime.timeValue / d : 0;
    std::int64_t const frameOut = d != 0 ? endTime.timeValue / d : 0;
    QuickTime::Movie const quickTimeMovie = movie->quickTimeMovie();
    auto subclip = std::make_shared<LumoSubclip>(LumoProperties{
        {kMarkDisplayInKey, Foundation::Value(timecodeDisplayString(
                                quickTimeMovie, static_cast<QuickTime::TimeValue>(static_cast<std::int32_t>(startTime.timeValue))))},
        {kMarkDisplayOutKey, Foundation::Value(timecodeDisplayString(
                                 quickTimeMovie, static_cast<QuickTime::TimeValue>(static_cast<std::int32_t>(endTime.timeValue))))},
        {kMarkFrameInKey, Foundation::Value(static_cast<std::int32_t>(frameIn))},
        {kMarkFrameOutKey, Foundation::Value(static_cast<std::int32_t>(frameOut))},
        {kMarkTimeInKey, startTime},
        {kMarkTimeOutKey, endTime},
    });
    // Has to follow the construction, because duration reads the frames just stored. Frames 5 to
    // 10 give 6, the out frame included.
    subclip->setDisplayDuration(timecodeDurationFromDuration(static_cast<std::int64_t>(subclip->duration()), *metadata));
    return subclip;
}

// Goes by way of movie time, so the subclip gets its times as well; the frame numbers stored are
// those that subclipForMovie works out again from them.
std::shared_ptr<LumoSubclip> subclipForMovieFrames(QuickTime::QTMovie const& movie, std::int32_t startFrame,
                                                   std::int32_t endFrame, Foundation::Dictionary const& metadata)
{
    return subclipForMovie(&movie, qtTimeforFrameNumber(startFrame, movie), qtTimeforFrameNumber(endFrame, movie),
                           &metadata);
}

std::shared_ptr<LumoSubclip> wholeClipSubclipForMovie(QuickTime::QTMovie const& movie,
                                                      Foundation::Dictionary const& metadata)
{
    // The out frame is inclusive, so it is one less than the length: a Duration of 250 gives
    // frames 0 to 249, and duration then returns 250 again.
    auto const last = static_cast<std::int32_t>(Foundation::valueForKey(metadata, "Duration").integerValue() - 1);
    std::shared_ptr<LumoSubclip> subclip = subclipForMovieFrames(movie, 0, last, metadata);
    if (subclip)
        subclip->setWholeClipWithBool(true);
    return subclip;
}

std::shared_ptr<LumoSubclip> currentSubclipFromMovie(QuickTime::QTMovie const* movie,
                                                     Foundation::Dictionary const& metadata)
{
    if (movie == nullptr)
        return nullptr;
    return subclipForMovie(movie, movie->selectionStart(), movie->selectionEnd(), &metadata);
}

// Gives a copy that has movie times where they can be worked out; the subclip passed in is not
// changed. Existing times are kept only when both are there; if one is missing, both are computed
// anew from the frames. Without a proxy movie to give the time scale, the copy comes back without
// new times.
std::shared_ptr<LumoSubclip> resolveSubclip(LumoSubclip const& subclip)
{
    std::shared_ptr<LumoSubclip> copy = LumoSubclip::subclipWithSubclip(subclip);
    if (copy->objectForKey(kMarkTimeInKey) != nullptr && copy->objectForKey(kMarkTimeOutKey) != nullptr)
        return copy;
    LumoObject const shown = copy->displayClip();
    std::shared_ptr<QuickTime::QTMovie> const proxy = shown ? shown->proxyMovie() : nullptr;
    if (!proxy)
        return copy;
    QTTime const duration = proxy->duration();
    std::optional<Foundation::Dictionary> const metadata = shown->metadata();
    // Without metadata the frame length is 0, which puts both times at 0.
    std::int64_t const d =
        metadata ? Pald::GetSampleDurationFromMovieFormat(movieFormatOf(*metadata)) : 0;
    // The reverse of the division in subclipForMovie: with d = 1001, frame 100 becomes 100100.
    // Scale and flags are borrowed from the proxy's duration, so the times fit that movie.
    auto const at = [&](std::uint64_t frame) {
        return QTTime{static_cast<std::int64_t>(frame) * d, duration.timeScale, duration.flags};
    };
    copy->setObject(at(copy->frameInAsLongLong()), kMarkTimeInKey);
    copy->setObject(at(copy->frameOutAsLongLong()), kMarkTimeOutKey);
    return copy;
}

} // namespace LumoTimecodeUtilities
