// The browser's clip search: the search field's text, the field's menu of
// metadata fields to search in (all of them, or those ticked) and whether
// only the selected sources are searched. A quarter of a second after the
// text or the menu last changed, the catalogue is asked for the clips whose
// metadata holds every word; the found clips of the sources the list shows
// (offline ones too, while they are shown) take the place of the selected
// sources' clips until the text is cleared, and the status line counts them.
//
// Observers hear "searchString", "placeholderString" and, after every run,
// "searchStatusString". Main thread only: the query runs on the catalogue's
// connection of that thread, synchronously.
#pragma once

#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "Foundation/Observable.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace AppKit {
class Menu;
class MenuItem;
} // namespace AppKit

class LumoSearchCategory : public Foundation::Observable {
public:
    using Rows = std::optional<std::vector<Foundation::Dictionary>>;
    // The catalogue's search: text, columns (none: all), persistent source
    // ids (none: all) -> {"ID", "DISCID"} rows.
    using Query = std::function<Rows(std::string const& text, std::vector<std::string> const& columns,
                                     std::vector<std::int64_t> const& sources)>;

    static constexpr int AllItemTag = 50000;
    static constexpr int FirstFieldItemTag = 50001;
    static constexpr int SelectedSourcesItemTag = 50100;
    // Counted in UTF-16 units, as the clip metadata counts characters.
    static constexpr std::size_t MaximumSearchLength = 1024;
    static constexpr std::chrono::milliseconds SearchDelay{250};

    // The services outlive the category. The query is the shared
    // catalogue's, and the column titles come from the main bundle's
    // "SearchColumns.plist", until a test sets its own.
    explicit LumoSearchCategory(LumoAppDelegateServices& services);
    ~LumoSearchCategory() override;
    LumoSearchCategory(LumoSearchCategory const&) = delete;
    LumoSearchCategory& operator=(LumoSearchCategory const&) = delete;

    void setQuery(Query query) { query_ = std::move(query); }
    // Where "SearchColumns" is looked for at each use until it was read;
    // an empty path is a missing file.
    void setColumnTitlesLocator(std::function<std::string()> locator) { locateTitles_ = std::move(locator); }

    // --- the text --------------------------------------------------------------------------
    std::optional<std::string> const& searchString() const { return searchString_; }
    // Keeps the first 1024 units of the text (never half a character) and
    // schedules a run; an equal text does nothing, none or an empty text
    // ends the search.
    void setSearchString(std::optional<std::string> const& text);
    // None without a search text, else the count of the clips arranged.
    std::optional<std::string> searchStatusString() const;
    // The text's first units up to the bound, whole characters only.
    static std::string boundedSearchText(std::string const& text);

    // --- the runs --------------------------------------------------------------------------
    // Cancels a pending run and schedules one 0.25 s from now.
    void refreshSearch();
    // Runs at once, the pending one cancelled; raises what the run raises.
    void refreshSearchNow();
    // The run: no text shows the selected sources' clips again; a text shows
    // the clips found. A failure raises, leaving the views as they were.
    void refreshSearchTimerFired();
    bool isSearchPending() const { return timer_.has_value(); }

    // --- the menu --------------------------------------------------------------------------
    // Builds "Search Filter Menu" and applies "All"; called once, before the
    // field shows the menu.
    void initializeSearchMenu();
    std::shared_ptr<AppKit::Menu> const& searchMenu() const { return menu_; }
    // The field's grey text: the ticked fields' titles, or "Search".
    std::string const& placeholderString() const { return placeholder_; }
    // What every item of the menu runs.
    void searchFieldFilterAction(AppKit::MenuItem& item);
    bool searchSelectedSources() const { return searchSelectedSources_; }
    // The ticked items' columns: by tag, then each item's own order.
    std::vector<std::string> mapSearchFilterToColumns() const;
    // The menu title of the column, or none; reads "SearchColumns" when it
    // has not been read yet.
    std::optional<std::string> titleForSearchColumn(std::string const& column);

private:
    struct FilterEntry {
        std::vector<std::string> columns;
        std::string title;
    };
    std::optional<Foundation::Dictionary> const& columnToTitleMappings();
    void addSearchMenuItem(std::string const& title, int tag);
    void searchFilterItemAction(AppKit::MenuItem& item);
    void searchFilterAllItemAction();
    void searchFilterSelectedSourcesAction(AppKit::MenuItem& item);
    void setPlaceholder(std::string text);

    LumoAppDelegateServices& services_;
    Query query_;
    std::function<std::string()> locateTitles_;
    std::optional<Foundation::Dictionary> titles_;

    std::optional<std::string> searchString_;
    std::optional<Foundation::RunLoop::TimerId> timer_;

    std::shared_ptr<AppKit::Menu> menu_;
    std::string placeholder_;
    std::set<int> searchFilter_;
    std::map<int, FilterEntry> searchFilterMap_;
    bool searchSelectedSources_ = false;
};
