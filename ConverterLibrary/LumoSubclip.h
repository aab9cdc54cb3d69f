// Subclips and the in/out markers they are built on: a range of a clip's
// frames with the texts the interface shows for it, links to the clip and
// to the object that shows it, and a few flags. Each is one property
// dictionary, so that it passes unchanged through key-value access, keyed
// archives and property lists.
//
// Values are Foundation values, movie times, or the clip and owner objects
// (held by identity: two properties holding the same clip are equal,
// copies share the object). Reading an absent entry never fails: numbers
// read 0, flags NO, texts "", times the zero time, objects null.
#pragma once

#include "Foundation/Value.h"
#include "QuickTime/Kit.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class LumoSubclip;

// The object that keeps a clip's subclips and hears when one of them is
// enabled or disabled.
class LumoSubclipOwner {
public:
    virtual ~LumoSubclipOwner() = default;
    virtual void subclipEnabledStateChanged() = 0;
};

// What the engine asks of the application's clip objects (clips, clip
// lists, takes): a subclip's "clip" and usually its "owner".
class LumoMediaObjectProtocol {
public:
    virtual ~LumoMediaObjectProtocol() = default;
    // Lower case; nothing when the metadata has none.
    virtual std::optional<std::string> umidString() const = 0;
    virtual bool isProxy() const = 0;
    virtual std::optional<std::string> displayStartTimecode() const = 0;
    virtual std::optional<std::string> displayEndTimecode() const = 0;
    virtual std::optional<std::string> displayDuration() const = 0;
    // Null when none is available.
    virtual std::shared_ptr<QuickTime::QTMovie> proxyMovie() const = 0;
    // The toolkit's user metadata ("EditRateNumerator", "Duration", ...).
    virtual std::optional<Foundation::Dictionary> metadata() const = 0;
    virtual bool canEditSubclips() const = 0;
    virtual std::string displayNameForSubclip(LumoSubclip const& subclip) const = 0;
    // Null when the object keeps no subclips.
    virtual std::shared_ptr<LumoSubclipOwner> clipProperties() const = 0;
    // What a marker shows of its clip: the timecode text of a frame from
    // the clip's start, a frame count as a duration text, and the clip's
    // name as the user asked to see it (title or file name).
    virtual std::string displayTimecodeForFrame(std::int64_t frame) const = 0;
    virtual std::string displayTimecodeForDuration(std::int64_t frames) const = 0;
    virtual std::string displayNameUsingShowTitleDefault() const = 0;
};

namespace LumoSubclipKeys {
inline constexpr char kMarkFrameInKey[] = "frameIn";
inline constexpr char kMarkFrameOutKey[] = "frameOut";
inline constexpr char kMarkTimeInKey[] = "timeIn";
inline constexpr char kMarkTimeOutKey[] = "timeOut";
inline constexpr char kMarkDisplayInKey[] = "displayIn";
inline constexpr char kMarkDisplayOutKey[] = "displayOut";
inline constexpr char kMarkDisplayDurationKey[] = "displayDuration";
inline constexpr char kMarkDisplayOrderKey[] = "displayOrder";
inline constexpr char kMarkIndexKey[] = "index";
inline constexpr char kMarkClipKey[] = "clip";
inline constexpr char kMarkOwnerKey[] = "owner";
inline constexpr char kMarkUMIDKey[] = "umid";
inline constexpr char kMarkProxyKey[] = "proxy";
inline constexpr char kMarkWholeClipKey[] = "wholeClip";
inline constexpr char kMarkEnabledKey[] = "enabled";
inline constexpr char kMarkHiddenKey[] = "hidden";
inline constexpr char kMarkPlaceholderKey[] = "placeholder";
inline constexpr char kMarkEditableKey[] = "editable";
inline constexpr char kMarkInhibitEnabledCheckboxKey[] = "inhibitEnabledCheckbox";
inline constexpr char kMarkDisplayOwnerKey[] = "displayOwner";
inline constexpr char kMarkNameKey[] = "name";
inline constexpr char kMarkCommentKey[] = "comment";
} // namespace LumoSubclipKeys

using LumoObject = std::shared_ptr<LumoMediaObjectProtocol>;
using LumoProperty = std::variant<Foundation::Value, QuickTime::QTTime, LumoObject>;
using LumoProperties = std::map<std::string, LumoProperty>;

class LumoDictionary {
public:
    LumoDictionary() = default;
    explicit LumoDictionary(LumoProperties properties) : properties_(std::move(properties)) {}
    virtual ~LumoDictionary() = default;

    LumoProperties const& properties() const { return properties_; }
    virtual void setProperties(LumoProperties properties) { properties_ = std::move(properties); }
    std::string description() const;
    virtual char const* className() const { return "LumoDictionary"; }

    // A new object of the receiver's class with a copy of its properties
    // (one level: objects are shared).
    virtual std::shared_ptr<LumoDictionary> mutableCopy() const;
    // Of the receiver's class or a subclass, with equal properties.
    bool isEqual(LumoDictionary const& other) const;

    LumoProperty const* objectForKey(std::string const& key) const;
    void setObject(LumoProperty value, std::string const& key) { properties_[key] = std::move(value); }
    void removeObjectForKey(std::string const& key) { properties_.erase(key); }
    void addEntriesFromDictionary(LumoDictionary const& other);
    void setObjectIfNotSet(LumoProperty value, std::string const& key);
    // Nothing removes the entry.
    void setObjectIfChanged(std::optional<LumoProperty> value, std::string const& key);
    void setObjectIfNotNil(std::optional<LumoProperty> value, std::string const& key);

    // Key-value access: a key that names an accessor of the receiver's
    // class runs it ("setKey:" for the setter); any other reads or writes
    // the entry. A key path descends into nested dictionaries.
    std::optional<LumoProperty> valueForKey(std::string const& key) const;
    std::optional<LumoProperty> valueForKeyPath(std::string const& keyPath) const;
    void setValue(std::optional<LumoProperty> value, std::string const& key);
    static std::string setSelectorForKey(std::string const& key);

    // The keyed archive: {"properties": ...} with times as time
    // dictionaries; the clip and owner objects are not archived.
    Foundation::Dictionary archive() const;
    static LumoProperties propertiesFromArchive(Foundation::Dictionary const& archive);

protected:
    using Getter = std::function<std::optional<LumoProperty>(LumoDictionary const&)>;
    using Setter = std::function<void(LumoDictionary&, std::optional<LumoProperty> const&)>;
    // The accessor a key or a setter's name names in the receiver's class
    // or above; null for none.
    virtual Getter const* getter(std::string const& key) const;
    virtual Setter const* setter(std::string const& selector) const;
    virtual bool isKindOfMyClass(LumoDictionary const& other) const;

    LumoProperties properties_;
};

class LumoInOutMarker : public LumoDictionary {
public:
    using LumoDictionary::LumoDictionary;

    static std::shared_ptr<LumoInOutMarker> markerWithDictionary(LumoProperties const& properties);
    static std::shared_ptr<LumoInOutMarker> markerWithInFrame(std::int64_t in, std::int64_t out);

    char const* className() const override { return "LumoInOutMarker"; }
    std::shared_ptr<LumoDictionary> mutableCopy() const override;

    std::optional<Foundation::Value> frameIn() const;
    std::optional<Foundation::Value> frameOut() const;
    std::uint64_t frameInAsLongLong() const;
    std::uint64_t frameOutAsLongLong() const;
    // Inclusive: a marker from 10 to 10 is 1 long; 0, with a log line, for
    // a marker without both frames or whose out frame is before its in.
    std::uint64_t duration() const;
    // By frameIn, then frameOut: negative, 0 or positive.
    int compare(LumoInOutMarker const& other) const;

protected:
    Getter const* getter(std::string const& key) const override;
    bool isKindOfMyClass(LumoDictionary const& other) const override;
};

class LumoSubclip : public LumoInOutMarker {
public:
    using LumoInOutMarker::LumoInOutMarker;

    static std::shared_ptr<LumoSubclip> subclipWithSubclip(LumoSubclip const& subclip);
    static std::shared_ptr<LumoSubclip> subclipWithDictionary(LumoProperties const& properties);
    // Of a property-list form.
    static std::shared_ptr<LumoSubclip> subclipWithDictionary(Foundation::Dictionary const& form);

    char const* className() const override { return "LumoSubclip"; }
    std::shared_ptr<LumoDictionary> mutableCopy() const override;

    // The same frames.
    bool isEquivalentToSubclip(LumoSubclip const& other) const;
    // The same frames, index and clip object.
    bool isEqualToSubclip(LumoSubclip const& other) const;

    int indexAsInt() const;
    bool enabledAsBool() const;
    bool wholeClipAsBool() const;
    bool hiddenAsBool() const;
    bool placeholderAsBool() const;
    bool proxyAsBool() const;
    bool inhibitEnablingAsBool() const;
    std::uint64_t displayOrderAsLongLong() const;
    std::string displayIn() const;
    std::string displayOut() const;
    std::string displayDuration() const;
    QuickTime::QTTime timeInAsQTTime() const;
    QuickTime::QTTime timeOutAsQTTime() const;
    LumoObject clip() const;
    std::optional<Foundation::Value> clipUmid() const;
    LumoObject owner() const;
    std::optional<Foundation::Value> enabled() const;
    // The entry, or whether the owner lets subclips be edited.
    Foundation::Value editable() const;
    bool editableAsBool() const;
    // The owner when it is set and shown; otherwise the clip.
    LumoObject displayClip() const;
    std::string displayNameUsingShowTitleDefault() const;

    // Without the clip and owner objects and the display state, with the
    // clip's UMID and proxy flag, and movie times as time dictionaries.
    Foundation::Dictionary propertyListForm() const;
    // On a subclip made from the same form: times back, the index given
    // when the form has none, enabled unless a placeholder when it has none.
    void fromPropertyListForm(Foundation::Dictionary const& form, int subclipIndex);

    void setIndexWithInt(int index);
    // Tells the owner's clip properties when the flag changes.
    void setEnabled(std::optional<Foundation::Value> const& enabled);
    void setEnabledWithBool(bool enabled) { setEnabled(Foundation::Value(enabled)); }
    // NO is stored.
    void setEditableWithBool(bool editable);
    void setInhibitEnablingWithBool(bool inhibit);
    // NO removes the entry.
    void setWholeClipWithBool(bool wholeClip);
    void setHiddenWithBool(bool hidden);
    void setDisplayOwnerWithBool(bool displayOwner);
    void setPlaceholderWithBool(bool placeholder);
    // Null or nothing removes the entry.
    void setClip(LumoObject clip);
    void setOwner(LumoObject owner);
    void setDisplayIn(std::optional<std::string> text);
    void setDisplayOut(std::optional<std::string> text);
    void setDisplayDuration(std::optional<std::string> text);
    void setDisplayOrderWithLongLong(std::uint64_t order);

protected:
    Getter const* getter(std::string const& key) const override;
    Setter const* setter(std::string const& selector) const override;
    bool isKindOfMyClass(LumoDictionary const& other) const override;
};

namespace LumoTimecodeUtilities {

// Subclips built from a clip or a movie; "metadata" is the clip's user
// metadata. Null for no movie or an edit rate without a movie format.
std::shared_ptr<LumoSubclip> wholeClipSubclipForClip(LumoMediaObjectProtocol const& clip);
std::shared_ptr<LumoSubclip> subclipForMovie(QuickTime::QTMovie const* movie, QuickTime::QTTime startTime,
                                             QuickTime::QTTime endTime, Foundation::Dictionary const* metadata);
std::shared_ptr<LumoSubclip> subclipForMovieFrames(QuickTime::QTMovie const& movie, std::int32_t startFrame,
                                                   std::int32_t endFrame, Foundation::Dictionary const& metadata);
std::shared_ptr<LumoSubclip> wholeClipSubclipForMovie(QuickTime::QTMovie const& movie,
                                                      Foundation::Dictionary const& metadata);
std::shared_ptr<LumoSubclip> currentSubclipFromMovie(QuickTime::QTMovie const* movie,
                                                     Foundation::Dictionary const& metadata);
// A copy with its movie times filled in from the shown clip's proxy movie;
// the subclip itself is left as it is.
std::shared_ptr<LumoSubclip> resolveSubclip(LumoSubclip const& subclip);

} // namespace LumoTimecodeUtilities
