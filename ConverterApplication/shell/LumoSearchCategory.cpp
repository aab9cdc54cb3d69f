/*
 * Runs a delayed catalogue search for clips and keeps the menu that narrows it. A new text or a
 * menu choice ends in refreshSearch, which restarts a single timer; when it fires, the run queries
 * with the current text, the ticked columns and, if asked for, the selected sources. The rows that
 * come back are matched to clip objects of visible sources and handed to the services in one call.
 * The menu's ticks, searchFilter_ and the placeholder describe the same choice and are changed
 * together. initializeSearchMenu has to run before the menu's items can act.
 */
#include "ConverterApplication/shell/LumoSearchCategory.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/support/LumoRecordAccessors.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/PropertyList.h"
#include "Platform/AppKit/Menu.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace {

char const* const SearchStatusKey = "searchStatusString";

// The length in bytes of the UTF-8 sequence that starts with this byte, and
// the UTF-16 units its character takes; a byte that starts no sequence
// counts as one byte and one unit.
struct SearchCharacterSize {
    std::size_t bytes;
    std::size_t units;
};

// The index must lie inside the text. A lead byte of 0xC3 gives two bytes and one unit, while 0xF0
// gives four bytes and two units. Malformed input yields one byte and one unit, so a caller
// stepping by the result always moves forward.
SearchCharacterSize searchCharacterSizeAt(std::string const& text, std::size_t at)
{
    auto const lead = static_cast<unsigned char>(text[at]);
    // Values below 0xC0 cover ASCII and stray continuation bytes, both taken singly, as are values
    // from 0xF8 up.
    std::size_t const bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    // A sequence cut off by the end of the text is caught here, before the loop below reads its
    // continuation bytes.
    if (bytes == 1 || at + bytes > text.size())
        return {1, 1};
    for (std::size_t i = 1; i < bytes; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return {1, 1};
    // Four bytes carry a character beyond the basic plane: a surrogate pair.
    return {bytes, bytes == 4 ? 2u : 1u};
}

} // namespace

LumoSearchCategory::LumoSearchCategory(LumoAppDelegateServices& services)
    : services_(services),
      query_([](std::string const& text, std::vector<std::string> const& columns,
                std::vector<std::int64_t> const& sources) {
          return LumoDatabase::sharedDatabase().mediaWithSearchString(text, columns, sources);
      }),
      locateTitles_([] { return Foundation::Bundle::main().pathForResource("SearchColumns", "plist"); }),
      placeholder_(lumoLocalized("<not localized - Search>"))
{
}

LumoSearchCategory::~LumoSearchCategory()
{
    // The timer's callback holds a bare pointer to this object, so a pending one must not fire
    // after destruction.
    if (timer_)
        Foundation::RunLoop::main().invalidate(*timer_);
}

// --- the text ------------------------------------------------------------------------------

std::string LumoSearchCategory::boundedSearchText(std::string const& text)
{
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        SearchCharacterSize const size = searchCharacterSizeAt(text, at);
        // With 1023 units taken, a character of two units would make 1025, so the cut falls before
        // it and the result holds 1023 units. Nothing after that character is considered, even if
        // it would fit.
        if (units + size.units > MaximumSearchLength)
            break;
        units += size.units;
        at += size.bytes;
    }
    return text.substr(0, at);
}

void LumoSearchCategory::setSearchString(std::optional<std::string> const& text)
{
    std::optional<std::string> bounded;
    if (text && !text->empty())
        bounded = boundedSearchText(*text);
    // The comparison uses the bounded text, so typing beyond the limit neither notifies observers
    // nor restarts the timer. An empty text has become no text by now and equals an already
    // cleared search.
    if (bounded == searchString_)
        return;
    willChangeValueForKey("searchString");
    searchString_ = std::move(bounded);
    didChangeValueForKey("searchString");
    refreshSearch();
}

// The count comes from the clips arranged at the moment of the call, so between a change of text
// and its delayed run it still counts the earlier list. Zero takes the plural text.
std::optional<std::string> LumoSearchCategory::searchStatusString() const
{
    if (!searchString_)
        return std::nullopt;
    std::size_t const count = services_.arrangedFiles().size();
    if (count == 1)
        return lumoLocalized("<not localized - 1 clip>");
    std::string text = lumoLocalized("<not localized - %d clips>");
    // The number is put in by hand rather than through a format call, so a localized text without
    // "%d" comes back unchanged.
    if (std::size_t const at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    return text;
}

// --- the runs ------------------------------------------------------------------------------

void LumoSearchCategory::refreshSearch()
{
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (timer_)
        loop.invalidate(*timer_);
    timer_ = loop.scheduleTimer(SearchDelay, [this] {
        // The identifier is spent once the timer fires. Clearing it first makes isSearchPending
        // false during the run and keeps a timer scheduled by the run itself from being forgotten.
        timer_.reset();
        // The run loop goes on after a failed run; the views keep what the
        // last good run showed.
        try {
            refreshSearchTimerFired();
        } catch (Foundation::Exception const& failure) {
            Foundation::log("The search failed: %s: %s", failure.name().c_str(), failure.reason().c_str());
        } catch (std::exception const& failure) {
            Foundation::log("The search failed: %s", failure.what());
        }
    });
}

void LumoSearchCategory::refreshSearchNow()
{
    if (timer_) {
        Foundation::RunLoop::main().invalidate(*timer_);
        timer_.reset();
    }
    refreshSearchTimerFired();
}

// Clips are gathered in a local list in the order of the rows and shown by a single call at the
// end, so a query that throws leaves the shown clips alone.
void LumoSearchCategory::refreshSearchTimerFired()
{
    if (!searchString_) {
        services_.setOverrideContentNone();
    } else {
        std::vector<std::int64_t> sourceIDs;
        if (searchSelectedSources_)
            for (std::shared_ptr<MXFSource> const& source : services_.currentlySelectedSources())
                if (source)
                    sourceIDs.push_back(source->persistentSourceID());
        Rows const rows = query_(*searchString_, mapSearchFilterToColumns(), sourceIDs);

        // Each source's clips by persistent media id, made when a row first
        // names the source, so that a thousand rows do not walk its clips a
        // thousand times.
        using ClipsByMediaID = std::unordered_multimap<std::int64_t, std::shared_ptr<LumoMediaObject>>;
        std::unordered_map<std::int64_t, std::optional<ClipsByMediaID>> sources;
        // A clip reached through more than one row is shown once. The bare pointers stay valid
        // because the maps above own the clips for the whole run.
        std::unordered_set<LumoMediaObject const*> collected;
        LumoAppDelegateServices::Clips found;
        for (Foundation::Dictionary const& row : rows.value_or(std::vector<Foundation::Dictionary>{})) {
            auto const discID = static_cast<std::int64_t>(LumoClipInfoAccessors::mediaDiscID(row));
            // An entry left without a value marks a source that was turned down. If three rows
            // name a hidden source, the first looks it up and the other two are dropped by the
            // check further down.
            auto [known, added] = sources.try_emplace(discID);
            if (added) {
                auto const source =
                    std::dynamic_pointer_cast<MXFFileSource>(services_.sourcesContainSourceWithID(discID));
                if (!source || !services_.sourceIsVisible(*source))
                    continue;
                // This must come before the source is asked for its files, since they may not have
                // been loaded yet.
                source->populateFromDatabaseIfRequired();
                ClipsByMediaID& clips = known->second.emplace();
                for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
                    if (clip)
                        clips.emplace(clip->persistentMediaID(), clip);
            }
            if (!known->second)
                continue;
            Foundation::Value const& mediaID = LumoClipInfoAccessors::mediaID(row);
            if (!mediaID.is<std::int64_t>())
                continue;
            auto const [first, last] = known->second->equal_range(mediaID.as<std::int64_t>());
            // The multimap keeps no order among equal keys: the source's own
            // order decides between clips of one id.
            std::vector<std::shared_ptr<LumoMediaObject>> matching;
            for (auto at = first; at != last; ++at)
                if (collected.insert(at->second.get()).second)
                    matching.push_back(at->second);
            // A single match needs no ordering, which spares fetching and scanning the source's
            // file list.
            if (matching.size() > 1) {
                MXFFileSource* const source = dynamic_cast<MXFFileSource*>(matching.front()->source());
                if (source) {
                    std::vector<std::shared_ptr<LumoMediaObject>> const files = source->files();
                    // The position in the source's list is the sort key: for files A, B, C and
                    // matches C, A the places are 2 and 0, giving A, C. A clip no longer in the
                    // list gets the list's length and sorts last.
                    auto const place = [&files](std::shared_ptr<LumoMediaObject> const& clip) {
                        return std::find(files.begin(), files.end(), clip) - files.begin();
                    };
                    std::sort(matching.begin(), matching.end(),
                              [&place](auto const& a, auto const& b) { return place(a) < place(b); });
                }
            }
            found.insert(found.end(), matching.begin(), matching.end());
        }
        // When every source was searched the found clips' sources become
        // the selection; otherwise the selection stays as the user made it.
        services_.displayClips(found, !searchSelectedSources_);
    }
    // The status text is computed on request, not stored, so there is nothing to assign between
    // the two calls. They come after the clips were replaced so that observers read the new count.
    willChangeValueForKey(SearchStatusKey);
    didChangeValueForKey(SearchStatusKey);
    services_.tickleImageView(nullptr);
}

// --- the menu ------------------------------------------------------------------------------

std::optional<Foundation::Dictionary> const& LumoSearchCategory::columnToTitleMappings()
{
    if (!titles_) {
        // A file that cannot be read, or holds no dictionary, is looked for
        // again at the next use.
        std::string const path = locateTitles_ ? locateTitles_() : std::string();
        std::optional<Foundation::Value> const read =
            path.empty() ? std::nullopt : Foundation::PropertyList::fromFile(path);
        if (read && read->is<Foundation::Dictionary>())
            titles_ = read->as<Foundation::Dictionary>();
    }
    return titles_;
}

std::optional<std::string> LumoSearchCategory::titleForSearchColumn(std::string const& column)
{
    std::optional<Foundation::Dictionary> const& titles = columnToTitleMappings();
    if (!titles)
        return std::nullopt;
    std::string key = column;
    // The title table is looked up by upper-case names, so "title" finds "TITLE". Taking the
    // character as unsigned matters because toupper is undefined for negative values.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    Foundation::Value const& title = Foundation::valueForKey(*titles, key);
    if (!title.is<std::string>())
        return std::nullopt;
    return title.as<std::string>();
}

// The menu must exist already. The action holds a bare pointer to this object, so an item may be
// triggered only while the category lives.
void LumoSearchCategory::addSearchMenuItem(std::string const& title, int tag)
{
    // On this platform the attributed title is the plain title in the
    // menu's own font.
    menu_->addItem(title, [this](AppKit::MenuItem& item) { searchFieldFilterAction(item); }, {}, tag);
}

void LumoSearchCategory::initializeSearchMenu()
{
    menu_ = std::make_shared<AppKit::Menu>("Search Filter Menu");
    searchFilterMap_.clear();
    searchFilter_.clear();
    addSearchMenuItem(lumoLocalized("<not localized - All>"), AllItemTag);
    menu_->items().back()->state = AppKit::MenuItemState::On;
    int nextTag = FirstFieldItemTag;
    for (std::string const& column : LumoDatabase::mediaSearchColumns()) {
        std::optional<std::string> const title = titleForSearchColumn(column);
        if (!title) {
            Foundation::log("No search menu title for column '%s'", column.c_str());
            continue;
        }
        // Columns with the same title share one item. If two columns are both titled "Title", tag
        // 50001 holds both, and the next new title gets 50003.
        auto const shared = std::find_if(searchFilterMap_.begin(), searchFilterMap_.end(),
                                         [&title](auto const& entry) { return entry.second.title == *title; });
        if (shared != searchFilterMap_.end()) {
            shared->second.columns.push_back(column);
            continue;
        }
        searchFilterMap_[nextTag] = FilterEntry{{column}, *title};
        addSearchMenuItem(*title, nextTag);
        // Field tags stay odd while the two fixed tags, 50000 and 50100, are even, so they cannot
        // collide.
        nextTag += 2;
    }
    menu_->addItem(AppKit::MenuItem::separatorItem());
    addSearchMenuItem(lumoLocalized("<not localized - Only Selected Sources>"), SelectedSourcesItemTag);
    // The flag is reset before the call below, which reads it to set the tick of the sources item.
    searchSelectedSources_ = false;
    searchFilterAllItemAction();
}

void LumoSearchCategory::searchFieldFilterAction(AppKit::MenuItem& item)
{
    if (item.tag == AllItemTag)
        searchFilterAllItemAction();
    else if (item.tag == SelectedSourcesItemTag)
        searchFilterSelectedSourcesAction(item);
    else
        searchFilterItemAction(item);
    refreshSearch();
}

// An empty filter stands for all fields, because the query takes an empty column list as no
// restriction. The sources item is a separate choice, so its tick is restored from the flag after
// the sweep.
void LumoSearchCategory::searchFilterAllItemAction()
{
    searchFilter_.clear();
    if (menu_) {
        for (std::shared_ptr<AppKit::MenuItem> const& item : menu_->items())
            item->state = AppKit::MenuItemState::Off;
        if (std::shared_ptr<AppKit::MenuItem> const all = menu_->itemWithTag(AllItemTag))
            all->state = AppKit::MenuItemState::On;
        if (std::shared_ptr<AppKit::MenuItem> const selected = menu_->itemWithTag(SelectedSourcesItemTag))
            selected->state = searchSelectedSources_ ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
    }
    setPlaceholder(lumoLocalized("<not localized - Search>"));
}

void LumoSearchCategory::searchFilterSelectedSourcesAction(AppKit::MenuItem& item)
{
    searchSelectedSources_ = !searchSelectedSources_;
    item.state = searchSelectedSources_ ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
}

// Flips the tick and mirrors it in searchFilter_, which the next query reads; the two must stay in
// step.
void LumoSearchCategory::searchFilterItemAction(AppKit::MenuItem& item)
{
    item.state = item.state == AppKit::MenuItemState::Off ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
    if (item.state == AppKit::MenuItemState::On)
        searchFilter_.insert(item.tag);
    else
        searchFilter_.erase(item.tag);
    if (menu_)
        if (std::shared_ptr<AppKit::MenuItem> const all = menu_->itemWithTag(AllItemTag))
            all->state = AppKit::MenuItemState::Off;
    // Titles are joined in menu order, not in the order of ticking, for example "Title,Creator".
    // Items without a map entry, such as the separator, add nothing.
    std::string titles;
    if (menu_)
        for (std::shared_ptr<AppKit::MenuItem> const& shown : menu_->items()) {
            if (shown->state != AppKit::MenuItemState::On || shown->tag == SelectedSourcesItemTag)
                continue;
            auto const entry = searchFilterMap_.find(shown->tag);
            if (entry != searchFilterMap_.end())
                titles += (titles.empty() ? "" : ",") + entry->second.title;
        }
    // Unticking the last field falls back to "All", so the menu does not end up with no field
    // choice ticked.
    if (titles.empty())
        searchFilterAllItemAction();
    else
        setPlaceholder(std::move(titles));
}

// The set iterates by ascending tag, so ticking 50003 before 50001 still puts the columns of 50001
// first.
std::vector<std::string> LumoSearchCategory::mapSearchFilterToColumns() const
{
    std::vector<std::string> columns;
    for (int const tag : searchFilter_)
        if (auto const entry = searchFilterMap_.find(tag); entry != searchFilterMap_.end())
            columns.insert(columns.end(), entry->second.columns.begin(), entry->second.columns.end());
    return columns;
}

void LumoSearchCategory::setPlaceholder(std::string text)
{
    // Choices that leave the text as it was send observers no notification.
    if (text == placeholder_)
        return;
    willChangeValueForKey("placeholderString");
    placeholder_ = std::move(text);
    didChangeValueForKey("placeholderString");
}
