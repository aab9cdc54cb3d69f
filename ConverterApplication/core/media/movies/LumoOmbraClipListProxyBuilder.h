// The preview of a disc clip list: one movie cut from the proxies of the
// clips it references, stretch after stretch in list order. The movie holds
// references into the proxies, not their essence. The clip list is the
// builder's delegate and gives each clip's proxy by UMID.
#pragma once

#include "QuickTime/Kit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoOmbraClipListReference;
class LumoOmbraClipListTimecode;

// Posted on the building thread (object: the builder, no user info).
inline constexpr char kLumoClipListProxyBuilderStartedNotification[] = "kLumoClipListProxyBuilderStartedNotification";
inline constexpr char kLumoClipListProxyBuilderProgressNotification[] =
    "kLumoClipListProxyBuilderProgressNotification";
inline constexpr char kLumoClipListProxyBuilderFinishedNotification[] =
    "kLumoClipListProxyBuilderFinishedNotification";

class LumoOmbraClipListProxyBuilderDelegate {
public:
    virtual ~LumoOmbraClipListProxyBuilderDelegate() = default;
    // The proxy movie of the clip of the UMID; null when there is none.
    virtual std::shared_ptr<QuickTime::QTMovie> movieForUMID(std::string const& umid) = 0;
};

class LumoOmbraClipListProxyBuilder {
public:
    // The delegate is not owned.
    explicit LumoOmbraClipListProxyBuilder(LumoOmbraClipListProxyBuilderDelegate* delegate) : delegate_(delegate) {}

    static std::shared_ptr<QuickTime::QTMovie> movieWithClipList(
        std::vector<LumoOmbraClipListReference> const& references, LumoOmbraClipListProxyBuilderDelegate* delegate);
    // The movie (time scale of the first clip's proxy; empty for an empty
    // list), or null when a referenced clip has no proxy. Started, one
    // progress a reference, and finished are posted, finished also when the
    // build raises (what it raises reaches the caller).
    std::shared_ptr<QuickTime::QTMovie> movieWithClipList(std::vector<LumoOmbraClipListReference> const& references);

    // The movie time of the frame the timecode counts plus the correction,
    // at the latest the movie's last frame, in the time scale of the
    // movie's duration; time zero without a timecode or movie.
    static QuickTime::QTTime timeFromReference(std::optional<LumoOmbraClipListTimecode> const& timecode,
                                               QuickTime::QTMovie const* movie, int correction);

private:
    std::shared_ptr<QuickTime::QTMovie> build(std::vector<LumoOmbraClipListReference> const& references);

    LumoOmbraClipListProxyBuilderDelegate* delegate_;
};
