// Sources for the search's tests whose clips exist only in the catalogue:
// each clip a row with its file name, title and creator, and two marks
// (the second labelled as given); the source offline, so that its clips
// come from the catalogue when it is first asked for them.
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct SearchFixtureClip {
    std::string title;
    std::string markLabel;
};

// The clips' titles by their catalogue ids, for every source made.
using SearchFixtureTitles = std::map<std::int64_t, std::string>;

inline std::shared_ptr<MXFFileSource> searchCatalogueSource(std::string const& folder, std::string const& name,
                                                            std::vector<SearchFixtureClip> const& clips,
                                                            SearchFixtureTitles& titles)
{
    using Foundation::Dictionary;
    using Foundation::Value;
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    std::int64_t const disc = db.uniqueIDForDiscID("search-" + name, 2);
    db.setDiscName(name, disc);
    for (SearchFixtureClip const& clip : clips) {
        std::string const umid = "060a2b340101010501010d4313000000" + std::to_string(1000 + titles.size());
        std::string const file = "Clip" + std::to_string(titles.size()) + ".MXF";
        std::int64_t const media = db.createMediaInfoWithPath("/" + file, umid, "", disc, 0);
        db.setMediaMetadata(Value(Dictionary{}),
                            {{"FILENAME", Value(file)}, {"TITLE", Value(clip.title)}, {"CREATOR", Value("crew")}},
                            umid);
        db.setMarkers({{{"FRAMECOUNT", Value(10)}, {"STATUS", Value(3)}, {"LABEL", Value("_ShotMark1")}},
                       {{"FRAMECOUNT", Value(20)}, {"STATUS", Value(3)}, {"LABEL", Value(clip.markLabel)}}},
                      umid);
        titles[media] = clip.title;
    }
    auto const source = std::make_shared<MXFFileSource>(name, folder + "/" + name);
    source->setPersistentSourceID(disc);
    return source;
}
