// What the editing application's plug-in sends the browse server, as a
// property list (either form): a dictionary is taken as an activation, as
// conversion parameters and as a record, an array as the records of a
// selection and a conversion, anything as a source id. Strings beginning
// with "$ROOT" stand for a test folder with one writable folder in it. The
// server has two sources of two clips each and records what it asks: every
// clip asked for names a source and clip by ids the request gave as numbers,
// a conversion is asked only into a location that is an absolute, existing
// folder, and the import folder changes only to such a folder.
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoDistributedObjects.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Foundation/PropertyList.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

struct BrowseScene {
    fuzz::OwnHome home{"browse"};
    std::string root = home.folder + "/root";
    LumoDistributedObjects::SourcesController sources;
    std::vector<std::shared_ptr<MXFFileSource>> listed;
    LumoDistributedObjects server{sources, Interapp::Bus::connect("unix:path=/nonexistent/bus")};
    std::size_t selected = 0, converted = 0, activated = 0;

    BrowseScene()
    {
        std::filesystem::create_directories(root + "/out");
        for (char const* name : {"A", "B"}) {
            auto source = std::make_shared<MXFFileSource>(std::string(name), root + "/" + name);
            for (char const* clip : {"/C0001.MXF", "/C0002.MXF"})
                source->addClip(std::make_shared<LumoMediaObject>(root + "/" + name + clip), std::nullopt, std::nullopt,
                                false);
            listed.push_back(source);
            sources.addObject(source);
        }
        LumoDistributedCallbacks callbacks;
        callbacks.sourceForID = [this](std::int64_t id) -> std::shared_ptr<MXFFileSource> {
            for (std::shared_ptr<MXFFileSource> const& source : listed)
                if (source->transientSourceID() == id)
                    return source;
            return nullptr;
        };
        callbacks.selectFile = [this](std::int64_t, std::int64_t) { ++selected; };
        callbacks.scheduleConversions = [this](std::vector<std::pair<std::int64_t, std::int64_t>> const& clips,
                                               std::string const& location, std::optional<std::string> const&,
                                               LumoDistributedCallbacks::ConversionsDone done) {
            std::error_code error;
            if (!clips.empty() &&
                (location.empty() || location.front() != '/' || !std::filesystem::is_directory(location, error)))
                fuzz::finding("a conversion asked into '" + location + "'");
            converted += clips.size();
            done({}, std::nullopt);
        };
        callbacks.activateApplication = [this](std::optional<std::vector<std::string>> const&,
                                               std::optional<std::string> const&) { ++activated; };
        server.setDelegate(std::move(callbacks));
    }
};

BrowseScene& browseScene()
{
    static BrowseScene made;
    return made;
}

void browsePlace(Foundation::Value& value, std::string const& root, int depth = 0)
{
    if (depth > 8)
        return;
    if (value.is<std::string>() && value.as<std::string>().rfind("$ROOT", 0) == 0)
        value = Foundation::Value(root + value.as<std::string>().substr(5));
    else if (value.is<Foundation::Array>())
        for (Foundation::Value& element : value.as<Foundation::Array>())
            browsePlace(element, root, depth + 1);
    else if (value.is<Foundation::Dictionary>())
        for (auto& [key, element] : value.as<Foundation::Dictionary>())
            browsePlace(element, root, depth + 1);
}

// How many records of the list name a source and a clip by numbers.
std::size_t browseNumberedRecords(Foundation::Array const& records)
{
    std::size_t count = 0;
    for (Foundation::Value const& record : records) {
        if (!record.is<Foundation::Dictionary>())
            continue;
        Foundation::Dictionary const& fields = record.as<Foundation::Dictionary>();
        auto const number = [&fields](char const* key) {
            Foundation::Value const& value = Foundation::valueForKey(fields, key);
            return value.is<std::int64_t>() || value.is<double>();
        };
        if (number("fileID") && number("sourceID"))
            ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::optional<Foundation::Value> value = Foundation::PropertyList::fromData({data, size});
    if (!value)
        return 0;
    BrowseScene& s = browseScene();
    browsePlace(*value, s.root);
    LumoDefaults::sharedDefaults().setImportDirectory(s.root + "/out");
    s.selected = s.converted = 0;

    fuzz::tolerating([&] { s.server.filesForSource(*value); });
    Foundation::Array records;
    Foundation::Dictionary params;
    if (value->is<Foundation::Array>())
        records = value->as<Foundation::Array>();
    if (value->is<Foundation::Dictionary>()) {
        params = value->as<Foundation::Dictionary>();
        records = {*value};
        s.server.activate(*value);
        Foundation::Value const& location = Foundation::valueForKey(params, "location");
        if (location.is<std::string>()) {
            fuzz::tolerating([&] { s.server.setExportLocation(location.as<std::string>()); });
            std::string const stored = LumoDefaults::sharedDefaults().importDirectory().value_or("");
            std::error_code error;
            std::string const expanded = LumoDefaults::expandingTilde(stored);
            if (expanded.empty() || expanded.front() != '/' || !std::filesystem::is_directory(expanded, error))
                fuzz::finding("the import folder became '" + stored + "'");
        }
    }
    fuzz::tolerating([&] { s.server.select(records); });
    fuzz::tolerating([&] { s.server.convert(records, params, [](auto const&, auto const&) {}); });
    std::size_t const numbered = browseNumberedRecords(records);
    if (s.selected > numbered || s.converted > numbered)
        fuzz::finding("a clip was asked for by a record without numbered ids");
    fuzz::tolerating([&] { s.server.sources(); });
    return 0;
}
