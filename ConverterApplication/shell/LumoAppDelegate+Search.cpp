// The delegate's clip search: the category made on first use with its menu,
// the window's search field and status line bound to it, and the clips list
// given back to the selected sources when a search ends.
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoSearchCategory.h"

#include "Platform/AppKit/Window.h"

// Makes the search category on first use and keeps the window's search field in step with it. Text
// typed into the field goes to the category, and the category's observers write text, placeholder
// and status back. Other members should reach the category through searchCategory(), so that its
// menu is set up first.
LumoSearchCategory& LumoAppDelegate::searchCategory()
{
    if (!search_) {
        search_ = std::make_shared<LumoSearchCategory>(*this);
        search_->initializeSearchMenu();
    }
    return *search_;
}

void LumoAppDelegate::setSearchString(std::optional<std::string> const& text)
{
    searchCategory().setSearchString(text);
}

void LumoAppDelegate::refreshSearch()
{
    searchCategory().refreshSearch();
}

void LumoAppDelegate::setOverrideContentNone()
{
    // Cleared first, so the selected sources' clips are shown with the override already off.
    showingOverrideClips_ = false;
    showClipsOfSelectedSources();
}

void LumoAppDelegate::tickleImageView(std::shared_ptr<LumoMediaObject> const& clip)
{
    // The cast picks the overload that takes a plain const pointer.
    tickleImageView(static_cast<LumoMediaObject const*>(clip.get()));
}

void LumoAppDelegate::attachSearchField()
{
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    SearchFieldOutlet* const field = outlets ? outlets->searchField() : nullptr;
    // A field that is already bound is left alone, so repeated calls add no observers.
    if (field == nullptr || field == searchField_)
        return;
    searchField_ = field;
    LumoSearchCategory& search = searchCategory();
    // Observers made for an earlier field go before new ones are added.
    for (std::uint64_t const token : searchBindings_)
        search.removeObserver(token);
    searchBindings_.clear();
    field->setSearchMenu(search.searchMenu());
    field->setPlaceholderText(search.placeholderString());
    // Observers report only later changes, so the field is given the present state by hand.
    field->setText(search.searchString().value_or(std::string()));
    field->setStatusText(search.searchStatusString().value_or(std::string()));
    field->setTextHandler([this](std::string const& text) { searchCategory().setSearchString(text); });
    searchBindings_.push_back(search.addObserver("placeholderString", [this](Foundation::Observable::Change const&) {
        searchField_->setPlaceholderText(search_->placeholderString());
    }));
    searchBindings_.push_back(search.addObserver("searchStatusString", [this](Foundation::Observable::Change const&) {
        searchField_->setStatusText(search_->searchStatusString().value_or(std::string()));
    }));
    searchBindings_.push_back(search.addObserver("searchString", [this](Foundation::Observable::Change const& change) {
        // Prior notices are skipped because the old text would still be read.
        if (!change.prior)
            searchField_->setText(search_->searchString().value_or(std::string()));
    }));
}
