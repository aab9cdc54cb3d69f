// A text typed or pasted into the browser's search field, or set by a
// script, through the clip search and a small catalogue of four clips over
// two sources. The first octet ticks fields of the search menu (bits 0-5
// pick the first six field items, bit 6 "Only Selected Sources", bit 7
// selects the second source); the rest is the text. The kept text is a
// prefix of the input, of at most 1024 UTF-16 units and whole characters
// when the input is UTF-8, cut only where the next would pass the bound
// (an empty text is no search at all); the statement's SQL is
// the same as for the text with every non-blank octet made an "x" (the
// words only ever reach the catalogue as bound values); every clip shown is
// one of the fixture's, once; and the catalogue keeps its rows.
#include "FuzzSupport.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/shell/LumoSearchCategory.h"
#include "ConverterApplication/TestSupport/ListedSourcesServices.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Foundation/Bundle.h"
#include "Foundation/UTF8.h"
#include "Platform/AppKit/Menu.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using Foundation::Dictionary;
using Foundation::Value;

struct SearchTextScene {
    fuzz::OwnHome home{"search-text"};
    ListedSourcesServices services;
    std::unique_ptr<LumoSearchCategory> search;
    std::set<LumoMediaObject const*> clips;
    std::int64_t rows = 0;

    SearchTextScene()
    {
        LumoDatabaseSchema::setResourceBundle(
            std::make_shared<Foundation::Bundle>(Foundation::Dictionary{}, CATALOGUE_RESOURCES_FOLDER));
        LumoDatabase::setDatabaseLocation(home.folder + "/Search.sqlite3");
        LumoDatabase& db = LumoDatabase::sharedDatabase();
        int clip = 0;
        for (char const* name : {"Card A", "Disc B"}) {
            std::int64_t const disc = db.uniqueIDForDiscID(std::string("search-") + name, 2);
            db.setDiscName(name, disc);
            for (char const* title : {"Interview 07", "50% off 'quoted'"}) {
                std::string const umid = "060a2b340101010501010d431300000" + std::to_string(++clip);
                db.createMediaInfoWithPath("/C" + std::to_string(clip) + ".MXF", umid, "", disc, 0);
                db.setMediaMetadata(Value(Dictionary{}), {{"TITLE", Value(title)}, {"CREATOR", Value("crew")}}, umid);
                db.setMarkers({{{"FRAMECOUNT", Value(10)}, {"STATUS", Value(3)}, {"LABEL", Value("_ShotMark1")}}},
                              umid);
            }
            auto const source = std::make_shared<MXFFileSource>(name, home.folder + "/" + name);
            source->setPersistentSourceID(disc);
            services.sources.push_back(source);
            for (std::shared_ptr<LumoMediaObject> const& listed : source->files())
                clips.insert(listed.get());
        }
        rows = mediaRows();
        search = std::make_unique<LumoSearchCategory>(services);
        search->setColumnTitlesLocator([] { return std::string(SEARCH_TEXT_COLUMNS); });
        search->initializeSearchMenu();
    }
    static std::int64_t mediaRows()
    {
        LumoDatabaseRows const counted =
            LumoDatabase::sharedDatabase().execute("select count(*) as N from MEDIAINFO", {});
        return counted && !counted->empty() ? Foundation::valueForKey(counted->front(), "N").integerValue() : -1;
    }
};

SearchTextScene& searchTextScene()
{
    static SearchTextScene made;
    return made;
}

// How a text splits into words does not change when every octet that is
// not blank becomes another that is not.
std::string searchTextMasked(std::string text)
{
    for (char& c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            c = 'x';
    return text;
}

// The UTF-16 units of well-formed UTF-8: one for every octet that starts a
// character, one more for each character beyond the basic plane.
std::size_t searchTextUnits(std::string const& text)
{
    std::size_t units = 0;
    for (char const c : text) {
        auto const octet = static_cast<unsigned char>(c);
        units += (octet & 0xC0) != 0x80 ? 1 : 0;
        units += octet >= 0xF0 ? 1 : 0;
    }
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 1)
        return 0;
    SearchTextScene& scene = searchTextScene();
    LumoSearchCategory& search = *scene.search;
    std::uint8_t const options = data[0];
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);

    AppKit::Menu& menu = *search.searchMenu();
    search.searchFieldFilterAction(*menu.itemWithTag(LumoSearchCategory::AllItemTag));
    for (int bit = 0; bit < 6; ++bit)
        if (options >> bit & 1)
            search.searchFieldFilterAction(*menu.itemWithTag(LumoSearchCategory::FirstFieldItemTag + 2 * bit));
    if ((options >> 6 & 1) != search.searchSelectedSources())
        search.searchFieldFilterAction(*menu.itemWithTag(LumoSearchCategory::SelectedSourcesItemTag));
    scene.services.selected.clear();
    if (options >> 7 & 1)
        scene.services.selected.push_back(scene.services.sources.back());

    search.setSearchString(std::nullopt);
    search.setSearchString(text);
    std::string const kept = search.searchString().value_or(std::string());
    if (text.compare(0, kept.size(), kept) != 0)
        fuzz::finding("the kept text is not a prefix of the text");
    // Well-formed text is kept whole up to the bound, and cut only where
    // its next character would pass it.
    if (Foundation::isUTF8(text)) {
        std::size_t const units = searchTextUnits(kept);
        if (units > LumoSearchCategory::MaximumSearchLength || !Foundation::isUTF8(kept))
            fuzz::finding("the kept text passes the bound or cuts a character");
        if (kept.size() < text.size()) {
            std::size_t next = kept.size() + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            if (units + searchTextUnits(text.substr(kept.size(), next - kept.size())) <=
                LumoSearchCategory::MaximumSearchLength)
                fuzz::finding("the text was cut before the bound");
        }
    }

    std::vector<std::int64_t> sources;
    if (search.searchSelectedSources())
        for (std::shared_ptr<MXFSource> const& source : scene.services.selected)
            sources.push_back(source->persistentSourceID());
    std::optional<LumoDatabase::Statement> const statement =
        LumoDatabase::searchStatement(kept, search.mapSearchFilterToColumns(), sources);
    std::optional<LumoDatabase::Statement> const masked =
        LumoDatabase::searchStatement(searchTextMasked(kept), search.mapSearchFilterToColumns(), sources);
    if (statement.has_value() != masked.has_value() ||
        (statement && (statement->sql != masked->sql || statement->values.size() != masked->values.size())))
        fuzz::finding("the search text changed the statement's SQL");

    fuzz::tolerating([&] { search.refreshSearchNow(); });
    std::set<LumoMediaObject const*> seen;
    for (std::shared_ptr<LumoMediaObject> const& clip : scene.services.shown)
        if (!scene.clips.count(clip.get()) || !seen.insert(clip.get()).second)
            fuzz::finding("a clip shown twice, or not one of the sources'");
    if (SearchTextScene::mediaRows() != scene.rows)
        fuzz::finding("the catalogue's clip rows changed");
    return 0;
}
