// Logging documents: the user's logging work on clips and sources (subclips
// with their frames, the next subclip number, metadata, sound settings, a
// thumbnail) as a versioned property list kept outside the catalogue, and
// applied again to the catalogue's clips later.
//
// A logger turns its clips and sources into the document's top-level
// dictionary and applies a document to the clips its locator finds. Only
// version 1 exists; the LoggingV1 functions make and apply its per-clip and
// per-source entries.
#pragma once

#include "Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoMediaObject;
class LumoSubclip;
class MXFFileSource;

// Finds the clips a document's entries name.
class LumoLoggingClipLocator {
public:
    virtual ~LumoLoggingClipLocator() = default;
    // The known clip of that UMID text (any case); null when none is known.
    virtual std::shared_ptr<LumoMediaObject> clipForLoggingKey(std::string const& key) = 0;
    // The UMID of the full-resolution clip whose proxy has this UMID; none
    // when the catalogue knows no such parent.
    virtual std::optional<std::string> parentUMIDForProxyUMID(std::string const& proxyUMID) = 0;
};

class LumoLogger {
public:
    using Clips = std::vector<std::shared_ptr<LumoMediaObject>>;
    using Sources = std::vector<std::shared_ptr<MXFFileSource>>;

    virtual ~LumoLogger() = default;

    Clips const& clips() const { return clips_; }
    void setClips(Clips clips) { clips_ = std::move(clips); }
    Sources const& sources() const { return sources_; }
    void setSources(Sources sources) { sources_ = std::move(sources); }
    Foundation::Dictionary const& loggingInfo() const { return loggingInfo_; }
    void setLoggingInfo(Foundation::Dictionary info) { loggingInfo_ = std::move(info); }
    // Not owned.
    LumoLoggingClipLocator* clipsLocator() const { return locator_; }
    void setClipsLocator(LumoLoggingClipLocator* locator) { locator_ = locator; }

    // The clips that received an entry; none in the base.
    virtual std::optional<Clips> applyLoggingInfo() { return std::nullopt; }
    // The document of the clips and sources; none in the base.
    virtual std::optional<Foundation::Dictionary> extractLoggingInfo() { return std::nullopt; }
    virtual bool validateLoggingInfo() { return false; }

private:
    Clips clips_;
    Sources sources_;
    Foundation::Dictionary loggingInfo_;
    LumoLoggingClipLocator* locator_ = nullptr;
};

class LumoLoggerV1 : public LumoLogger {
public:
    // The clips updated, each once, in the order of the "Clips" keys;
    // entries whose clip is not found are skipped. Without a locator nothing
    // is found.
    std::optional<Clips> applyLoggingInfo() override;
    std::optional<Foundation::Dictionary> extractLoggingInfo() override;
    // "Clips" is a dictionary with at least one key.
    bool validateLoggingInfo() override;
};

class LumoLoggerFactory {
public:
    // A version-1 logger for 1; null for every other version.
    static std::shared_ptr<LumoLogger> loggerForVersion(std::int64_t version);
    // The logger for the integer value of the document's "Version" (0 when
    // it holds no number), with the document set.
    static std::shared_ptr<LumoLogger> loggerForDocument(Foundation::Dictionary document);
};

namespace LoggingV1 {

using Points = std::vector<std::shared_ptr<LumoSubclip>>;

// Every key capitalised (each word's first ASCII letter upper case, its
// other ASCII letters lower case; words split at white space), a null value
// becoming the empty string.
Foundation::Dictionary metadataForLoggingV1(Foundation::Dictionary const& metadata);

// The clip's entry as the logging defaults ask for it (possibly empty).
Foundation::Dictionary loggingInfoV1(LumoMediaObject& clip);
// The clip's in/out points other than the whole-clip entry, each as
// {"StartFrame", "EndFrame", "Index", "Enabled"} (the keys it has).
Foundation::Array inOutPointsForLoggingV1(LumoMediaObject& clip);
// Applies an entry: metadata (keys in any case), subclips, the next subclip
// number and the sound settings, each only when its value has the right
// type; values of the wrong type are left out with a log line.
void setLoggingInfoV1(LumoMediaObject& clip, Foundation::Dictionary const& entry);
// The subclips of a "Logging" array, in order; an element whose frames are
// not non-negative integers, whose index is not an integer or whose enabled
// flag is neither a Boolean nor an integer is skipped (one log line for them all).
Points inOutPointsFromLoggingV1(Foundation::Array const& elements);

// The source's entry: "Type", "Name", "Clips", "Metadata".
Foundation::Dictionary loggingInfoV1(MXFFileSource& source);
// Sources take nothing from a document.
inline void setLoggingInfoV1(MXFFileSource&, Foundation::Dictionary const&) {}

} // namespace LoggingV1
