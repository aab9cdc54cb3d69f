/*
 * Builds the main menu and the contextual menus for clips and sources, keeps their items' titles,
 * ticks and enabled states current, and turns a chosen item into calls on host_. Item closures
 * hold the controller weakly and mostly pass the item to an action method, which decides by tag
 * and sometimes by the focused list. Validation first finds which menu holds the item, then asks
 * host_ for current facts. buildMainMenu has to run before setupColumnsAndSortByMenu, which fills
 * the two submenus copied from the clips list's column menu. The refresh methods may question the
 * user and stop on a refusal.
 */
#include "ConverterApplication/shell/LumoMenusController.h"

#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

using Item = AppKit::MenuItem;

// Indexed by the numeric value of LumoMenuAction, so the rows must stand in the order of the
// enumerators. A row inserted here needs its enumerator at the same position, otherwise every
// later action reports its neighbour's name.
char const* const LumoMenuActionNames[] = {
    "refetchProxySelectedSources",
    "refetchProxySelectedClips",
    "refreshCacheOfSelectedSources",
    "refreshCacheOfSelectedClips",
    "cancelTasksOfCurrentlySelectedFiles",
    "cancelTasksForSources",
    "deleteSelectedClips",
    "revealSelectedObjectInFinder",
    "connectCurrentSource",
    "importLoggingDocument",
    "saveLoggingDocument",
    "saveChangesOfSelectedSources",
    "saveChangesOfSelectedClips",
    "revertSelectedSourcesChanges",
    "revertSelectedClipChanges",
    "setPosterFrame",
    "enterFullScreenMode",
    "setPosterFrameOfSelectedClip",
    "copyProxyOfSelectedClips",
    "clearSubclipsOfSelectedClips",
    "makeSubclipsFromEssenceMarksOfSelectedClips",
    "gotoPosterFrame",
    "showBrowserWindow",
    "showTaskManagerWindow",
    "removeSelectedSources",
    "ejectSelectedSources",
    "importSelectedClips",
    "importAllCheckedClips",
    "importAllCheckedSubclips",
    "showHelp",
};
// With the 30 names above, ShowHelp must have the value 29. This stops the build when an action is
// added on one side only, provided ShowHelp stays the last enumerator; it can't notice two rows
// that were swapped.
static_assert(std::size(LumoMenuActionNames) == static_cast<std::size_t>(LumoMenuAction::ShowHelp) + 1);

// Compares addresses, not titles or tags, so a copy of an item does not count as held. Only the
// menu's direct items are looked at; those of a submenu are found through that submenu's own
// pointer. A menu not built yet holds nothing.
bool menusHoldItem(std::shared_ptr<AppKit::Menu> const& menu, Item const& item)
{
    if (!menu)
        return false;
    auto const& items = menu->items();
    return std::any_of(items.begin(), items.end(), [&item](auto const& candidate) { return candidate.get() == &item; });
}

std::string menusLowered(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Both ways of showing clips count as clip focus. The sources list and everything else give false,
// so a false result does not by itself mean that the sources are focused.
bool menusClipFocus(LumoFocusedView focus)
{
    return focus == LumoFocusedView::ThumbnailGrid || focus == LumoFocusedView::ClipsList;
}

// The title for one (or no) object, or for several.
std::string menusCounted(std::size_t count, char const* one, char const* several)
{
    // Zero takes the singular, so an item disabled for want of a selection reads as if for one
    // object: counts 0 and 1 give the first text, 2 and up the second.
    return lumoLocalized(count <= 1 ? one : several);
}

// The image options the view menu offers: defaults switched by their item.
struct ImageOption {
    char const* title;
    // The name under which host_ reads and writes the option; it also travels in the item's
    // representedObject, where validation finds it.
    char const* key;
};
// The rows appear in the Image Options menu in this order. A new option needs only a row here, as
// the toggling and the tick both work from the key.
ImageOption const LumoImageOptions[] = {
    {"Show Title", "ImageOptionsShowTitle"},
    {"Show Overlay", "MetadataOverlayShowOverlay"},
    {"Video Format", "MetadataOverlayShowVideoFormat"},
    {"Video Bit Rate", "MetadataOverlayShowVideoBitRate"},
    {"Audio Detail", "MetadataOverlayShowAudioDetail"},
    {"Edit Rate", "MetadataOverlayShowEditRate"},
    {"Timecode Type", "MetadataOverlayShowTimecodeType"},
    {"Clip Status", "MetadataOverlayShowClipStatus"},
    {"Proxy Status", "MetadataOverlayShowProxyStatus"},
    {"Subclip Status", "MetadataOverlayShowSubclipStatus"},
    {"Essence Marks", "MetadataOverlayShowEssenceMarks"},
};

} // namespace

// The value is used as an index without a range check, so it must be one of the real enumerators.
char const* lumoMenuActionName(LumoMenuAction action)
{
    return LumoMenuActionNames[static_cast<std::size_t>(action)];
}

// --- building ------------------------------------------------------------------------------------------

void LumoMenusController::buildMainMenu(AppKit::Menu& mainMenu, Item::Action copy)
{
    // The controller must already be owned by a shared_ptr when this runs. In a constructor
    // weak_from_this() would be empty, and the items would be built but never do anything.
    std::weak_ptr<LumoMenusController> const weak = weak_from_this();
    // Capturing this is fine here because the lambda is used only while this method runs; the
    // closure it returns, which the menus keep, holds a weak pointer instead.
    auto const sending = [this](void (LumoMenusController::*member)(Item&)) { return sendingTo(member); };
    // Adds a title without an action to the bar and hangs a new menu under it. The menu is
    // returned so that the caller can fill it and, where validation needs it later, keep it in a
    // member.
    auto const submenu = [&mainMenu](std::string const& title) {
        auto menu = std::make_shared<AppKit::Menu>(title);
        mainMenu.addItem(title, {})->submenu = menu;
        return menu;
    };
    struct Row {
        char const* title;
        // A negative tag marks a separator, so the tag of a real item must be zero or more. The
        // action and validation methods tell items apart by this number.
        int tag;
        char const* key;
    };
    // Every row of one call shares the same action; the receiving method picks the command by tag.
    // Setting the validator here is what brings the menu's items to validateMenuItem, so a menu
    // filled in another way has to set it itself.
    auto const fill = [this](AppKit::Menu& menu, std::initializer_list<Row> rows, Item::Action const& action) {
        menu.validator = weak_from_this();
        for (Row const& row : rows) {
            if (row.tag < 0)
                menu.addItem(Item::separatorItem());
            else
                menu.addItem(row.title, action, row.key, row.tag);
        }
    };
    Row const separator{"", -1, ""};

    // Kept in a member, as are the other menus that validateMenuItem looks through; an item in a
    // menu it doesn't know is simply enabled.
    fileMenu = submenu("File");
    fill(*fileMenu,
         {{"Fetch Proxies", LumoMenuTagFetchProxies, ""},
          {"Fetch Metadata", LumoMenuTagFetchMetadata, ""},
          separator,
          {"Cancel Tasks", LumoMenuTagCancelTasks, "."},
          {"Eject Source", LumoMenuTagEjectRemove, "e"},
          {"Delete Clip", LumoMenuTagDeleteClips, ""},
          separator,
          {"Import Selected Clips", LumoMenuTagImportSelected, ""},
          {"Import All Checked Clips", LumoMenuTagImportChecked, ""},
          {"Import All Checked Subclips", LumoMenuTagImportCheckedSubclips, ""},
          separator,
          {"Show in File Manager", LumoMenuTagReveal, "R"},
          {"Connect Source", LumoMenuTagConnect, ""},
          separator,
          {"Save Changes", LumoMenuTagSaveChanges, "s"},
          {"Revert Changes", LumoMenuTagRevertChanges, ""},
          separator,
          {"Import Log", LumoMenuTagImportLog, ""},
          {"Export Log", LumoMenuTagExportLog, ""},
          separator},
         sending(&LumoMenusController::fileMenuItemAction));

    auto const edit = submenu("Edit");
    // No shortcut: Ctrl+C belongs to the focused view (a text field copies
    // its text, the clip views their clips).
    edit->addItem("Copy", std::move(copy));

    viewMenu = submenu("View");
    fill(*viewMenu,
         {{"as List", LumoMenuTagListMode, "1"}, {"as Images", LumoMenuTagImageMode, "2"}, separator},
         sending(&LumoMenusController::viewMenuItemAction));
    // The submenus' items carry an action of their own so that validation
    // reaches them (an item with a submenu and no action is always enabled).
    hudMenu = std::make_shared<AppKit::Menu>("Image Options");
    // This menu is filled by its own loop and not by fill, so it needs the validator set by hand;
    // without it the ticks would not follow the options.
    hudMenu->validator = weak_from_this();
    for (ImageOption const& option : LumoImageOptions) {
        // A std::string copy, shared by the closure and the represented object. The type matters:
        // validateImageOptionsMenuItem casts to std::string and would find nothing if a char
        // pointer were stored.
        std::string const key = option.key;
        auto const item = hudMenu->addItem(option.title, [weak, key](Item&) {
            // Reads the present value at the moment of the click and writes its opposite, so an
            // option changed elsewhere since the menu opened is still switched from its real
            // state.
            if (auto const self = weak.lock())
                self->host_.setImageOption(key, !self->host_.imageOption(key));
        });
        item->representedObject = key;
    }
    // The action does nothing for this tag, as viewMenuItemAction has no case for it. It is there
    // so that the item gets validated and is enabled only in image mode.
    hudMenuItem = viewMenu->addItem("Image Options", sending(&LumoMenusController::viewMenuItemAction), "",
                                    LumoMenuTagImageOptions);
    hudMenuItem->submenu = hudMenu;
    columnsMenuItem = viewMenu->addItem("Columns", sending(&LumoMenusController::viewMenuItemAction), "",
                                        LumoMenuTagColumns);
    // Left empty at first. setupColumnsAndSortByMenu takes over this very menu object and fills
    // it, so the menu bar need not be bound again.
    columnsMenuItem->submenu = std::make_shared<AppKit::Menu>("Columns");
    // Has neither action nor tag, unlike Columns, so it stays enabled in both display modes.
    sortByMenuItem = viewMenu->addItem("Sort By", {});
    sortByMenuItem->submenu = std::make_shared<AppKit::Menu>("Sort By");
    viewMenu->addItem(Item::separatorItem());
    viewMenu->addItem("Set Poster Frame", sending(&LumoMenusController::viewMenuItemAction), "p",
                      LumoMenuTagViewPosterFrame);

    clipMenu = submenu("Clip");
    fill(*clipMenu,
         {{"Show Full Screen", LumoMenuTagFullScreen, "f"},
          separator,
          {"Set Poster Frame", LumoMenuTagSetPosterFrame, ""},
          {"Go to Poster Frame", LumoMenuTagGotoPosterFrame, ""},
          separator,
          {"Export Proxy Movie to File...", LumoMenuTagExportProxies, ""},
          separator,
          {"Clear Subclips", LumoMenuTagClearSubclips, ""},
          {"Make Subclips from Essence Marks", LumoMenuTagSubclipsFromMarks, ""},
          {"Revert Changes", LumoMenuTagRevertClipChanges, ""},
          separator},
         sending(&LumoMenusController::clipMenuItemAction));
    // Kept in a member because contextualMenuForSelectedFiles copies its items, and so offers the
    // same statuses as this menu.
    statusMenu = std::make_shared<AppKit::Menu>("Status");
    fill(*statusMenu,
         {{"OK", LumoMenuTagStatusOK, ""},
          {"KEEP", LumoMenuTagStatusKeep, ""},
          {"None", LumoMenuTagStatusNone, ""},
          {"NG", LumoMenuTagStatusNG, ""}},
         sending(&LumoMenusController::statusMenuAction));
    // The parent item is validated with the Clip menu, which disables it when no clip is selected;
    // the status items below it are validated on their own only for their ticks.
    clipMenu->addItem("Status", sending(&LumoMenusController::clipMenuItemAction), "", LumoMenuTagStatus)->submenu =
        statusMenu;

    windowMenu = submenu("Window");
    fill(*windowMenu,
         {{"Browser", LumoMenuTagBrowserWindow, "0"}, {"Activity", LumoMenuTagActivityWindow, "9"}},
         sending(&LumoMenusController::windowMenuItemAction));

    // Gets no validator and no member, since its one item is meant to be available at all times.
    auto const help = submenu("Help");
    help->addItem("Skiffa Help", [weak](Item&) {
        if (auto const self = weak.lock())
            self->host_.perform(LumoMenuAction::ShowHelp);
    }, "?");
}

// Wraps an action method in a closure that can be stored in any number of items. The item clicked
// is passed on, which is how one method can serve a whole menu.
Item::Action LumoMenusController::sendingTo(void (LumoMenusController::*member)(Item&))
{
    // The menus may outlive the controller: an item then does nothing.
    std::weak_ptr<LumoMenusController> const weak = weak_from_this();
    return [weak, member](Item& item) {
        // The lock also keeps the controller alive until the action returns, even if the last
        // other owner lets go of it during the call.
        if (auto const self = weak.lock())
            ((*self).*member)(item);
    };
}

// Prefers the identifier stored in the item and falls back to the tag. An empty result means that
// the item stands for no column, and callers then do nothing.
std::optional<std::string> LumoMenusController::columnOfItem(Item const& item)
{
    if (auto const* const represented = std::any_cast<std::string>(&item.representedObject))
        return *represented;
    return host_.columnIdentifierFromTag(item.tag);
}

void LumoMenusController::copyColumnMenu(AppKit::Menu& copy, Item::Action action) const
{
    // Starts from nothing, so repeated calls never pile up items. If the list has no column menu
    // the copy stays empty.
    copy.removeAllItems();
    // This method is const, so shared_from_this() gives a pointer to const and the cast is needed
    // for the validator. It throws std::bad_weak_ptr if no shared_ptr owns the controller.
    copy.validator = std::const_pointer_cast<LumoMenusController>(shared_from_this());
    if (std::shared_ptr<AppKit::Menu> const source = host_.clipsColumnMenu()) {
        for (auto const& item : source->items()) {
            // Each item is copied as an object of its own, so that ticks and titles set later on
            // the copy leave the list's own menu alone. Tag and represented object must survive
            // the copy, because the actions find the column through them.
            auto const made = item->separator ? Item::separatorItem() : std::make_shared<Item>(*item);
            if (!item->separator) {
                // Cuts the copy's ties with the list's menu: the target and the old action would
                // send the click there, and a kept submenu would be shared by both items. The tick
                // starts Off and is set by validation.
                made->target.reset();
                made->action = action;
                made->state = AppKit::MenuItemState::Off;
                made->submenu.reset();
            }
            copy.addItem(made);
        }
    }
}

void LumoMenusController::setupColumnsAndSortByMenu()
{
    // Filled in place: a menu bar bound to the submenus shows the new items
    // the next time they open.
    auto const sending = [this](void (LumoMenusController::*member)(Item&)) { return sendingTo(member); };
    // Settles on one menu for both the item and the member: the item's submenu if it has one, else
    // the menu kept from before, else a new one. validateMenuItem compares against the member, so
    // the two must stay the same object.
    auto const submenuOf = [](std::shared_ptr<Item> const& item, std::shared_ptr<AppKit::Menu>& kept,
                              char const* title) {
        if (item && item->submenu)
            kept = item->submenu;
        if (!kept)
            kept = std::make_shared<AppKit::Menu>(title);
        if (item)
            item->submenu = kept;
    };
    submenuOf(columnsMenuItem, columnsMenu_, "Columns");
    submenuOf(sortByMenuItem, sortByMenu_, "Sort By");
    // Copied now and again as they open while the list's menu has other
    // items (a list made after the menus).
    std::weak_ptr<LumoMenusController> const weak = weak_from_this();
    // Makes the function a submenu runs as it opens. It holds the controller weakly, since the
    // menu that stores it may live longer.
    auto const copying = [weak](Item::Action action, bool sorting) {
        return [weak, action, sorting](AppKit::Menu& menu) {
            auto const self = weak.lock();
            if (!self)
                return;
            std::shared_ptr<AppKit::Menu> const source = self->host_.clipsColumnMenu();
            // An opened menu is copied again only if it is empty or its item count differs from
            // the source's. With 12 items on both sides nothing happens; with 12 here and 13 in
            // the list it is rebuilt. If the list has no menu, items copied earlier stay.
            if (!menu.items().empty() && (!source || source->items().size() == menu.items().size()))
                return;
            self->copyColumnMenu(menu, action);
            // Both submenus are copied from the same source, where the item with this tag restores
            // the default columns. In Sort By it restores the default order, so it needs another
            // title, and needs it again after each copy.
            if (sorting)
                if (auto const defaultOrder = menu.itemWithTag(LumoMenuTagDefaultColumns))
                    defaultOrder->title = lumoLocalized("<not localized - Default Order>");
        };
    };
    columnsMenu_->needsUpdate = copying(sending(&LumoMenusController::columnsMenuItemAction), false);
    sortByMenu_->needsUpdate = copying(sending(&LumoMenusController::sortbyMenuItemAction), true);
    // Run once by hand, so that the submenus have their items at once and not only after they are
    // first opened.
    columnsMenu_->needsUpdate(*columnsMenu_);
    sortByMenu_->needsUpdate(*sortByMenu_);
    // The log items are reached from elsewhere; the main menu leaves them out.
    if (!fileMenu)
        return;
    // In the table of buildMainMenu a separator stands before Import Log, and it goes too. The end
    // of the menu then reads Revert Changes, separator, instead of keeping two separators in a
    // row. On a second call itemWithTag finds no such item and nothing more is removed.
    if (auto const importLog = fileMenu->itemWithTag(LumoMenuTagImportLog)) {
        auto const& items = fileMenu->items();
        auto const at = std::find(items.begin(), items.end(), importLog);
        // Guards the step back to the previous item: there is none if Import Log comes first, and
        // none to trust if it was not found.
        if (at != items.begin() && at != items.end())
            fileMenu->removeItem(*(at - 1));
        fileMenu->removeItem(importLog);
    }
    if (auto const exportLog = fileMenu->itemWithTag(LumoMenuTagExportLog))
        fileMenu->removeItem(exportLog);
}

// --- actions -------------------------------------------------------------------------------------------

void LumoMenusController::fileMenuItemAction(Item& item)
{
    // Read once, so that one click is judged by one focus even if a command moves it.
    LumoFocusedView const focus = host_.currentlySelectedView();
    bool const sources = focus == LumoFocusedView::SourcesList;
    switch (item.tag) {
    case LumoMenuTagFetchProxies:
        // Anything other than the sources list counts as clips here, which agrees with the title
        // validateFileMenuItem gives the item.
        host_.perform(sources ? LumoMenuAction::RefetchProxySelectedSources : LumoMenuAction::RefetchProxySelectedClips);
        break;
    case LumoMenuTagFetchMetadata:
        host_.perform(sources ? LumoMenuAction::RefreshCacheOfSelectedSources
                              : LumoMenuAction::RefreshCacheOfSelectedClips);
        break;
    case LumoMenuTagCancelTasks:
        // The fallback is the other way round from the two fetch items: without clip focus the
        // command goes to the sources. Validation of this item chooses its title and its test in
        // the same way.
        host_.perform(menusClipFocus(focus) ? LumoMenuAction::CancelTasksOfCurrentlySelectedFiles
                                            : LumoMenuAction::CancelTasksForSources);
        break;
    case LumoMenuTagEjectRemove:
        // Goes through the button's own handling, so menu and button can't differ on whether to
        // eject or to remove.
        host_.pressEjectRemoveButton();
        break;
    case LumoMenuTagDeleteClips:
        host_.perform(LumoMenuAction::DeleteSelectedClips);
        break;
    case LumoMenuTagImportSelected:
        host_.perform(LumoMenuAction::ImportSelectedClips);
        break;
    case LumoMenuTagImportChecked:
        host_.perform(LumoMenuAction::ImportAllCheckedClips);
        break;
    case LumoMenuTagImportCheckedSubclips:
        host_.perform(LumoMenuAction::ImportAllCheckedSubclips);
        break;
    case LumoMenuTagReveal:
        host_.perform(LumoMenuAction::RevealSelectedObjectInFinder);
        break;
    case LumoMenuTagConnect:
        host_.perform(LumoMenuAction::ConnectCurrentSource);
        break;
    case LumoMenuTagImportLog:
        host_.perform(LumoMenuAction::ImportLoggingDocument);
        break;
    case LumoMenuTagExportLog:
        host_.perform(LumoMenuAction::SaveLoggingDocument);
        break;
    case LumoMenuTagSaveChanges:
        // Saving, like reverting below, names its list explicitly and does nothing when neither
        // list is focused; validation disables both items in that case.
        if (sources)
            host_.perform(LumoMenuAction::SaveChangesOfSelectedSources);
        else if (menusClipFocus(focus))
            host_.perform(LumoMenuAction::SaveChangesOfSelectedClips);
        break;
    case LumoMenuTagRevertChanges:
        if (sources)
            host_.perform(LumoMenuAction::RevertSelectedSourcesChanges);
        else if (menusClipFocus(focus))
            host_.perform(LumoMenuAction::RevertSelectedClipChanges);
        break;
    default:
        break;
    }
}

void LumoMenusController::viewMenuItemAction(Item& item)
{
    switch (item.tag) {
    case LumoMenuTagListMode:
        host_.setListFileDisplayMode();
        break;
    case LumoMenuTagImageMode:
        host_.setImageFileDisplayMode();
        break;
    case LumoMenuTagViewPosterFrame:
        host_.perform(LumoMenuAction::SetPosterFrame);
        break;
    // Image Options and Columns land here, because their submenus do the work.
    default:
        break;
    }
}

void LumoMenusController::clipMenuItemAction(Item& item)
{
    // Pairs each tag with its command. The Status item shares this action but has no row, so
    // choosing it does nothing by itself; its submenu has statusMenuAction.
    static constexpr std::pair<int, LumoMenuAction> actions[] = {
        {LumoMenuTagFullScreen, LumoMenuAction::EnterFullScreenMode},
        {LumoMenuTagSetPosterFrame, LumoMenuAction::SetPosterFrameOfSelectedClip},
        {LumoMenuTagExportProxies, LumoMenuAction::CopyProxyOfSelectedClips},
        {LumoMenuTagClearSubclips, LumoMenuAction::ClearSubclipsOfSelectedClips},
        {LumoMenuTagSubclipsFromMarks, LumoMenuAction::MakeSubclipsFromEssenceMarksOfSelectedClips},
        {LumoMenuTagGotoPosterFrame, LumoMenuAction::GotoPosterFrame},
        {LumoMenuTagRevertClipChanges, LumoMenuAction::RevertSelectedClipChanges},
    };
    for (auto const& [tag, action] : actions)
        if (tag == item.tag)
            host_.perform(action);
}

void LumoMenusController::windowMenuItemAction(Item& item)
{
    // The Window menu has no branch in validateMenuItem, so both items stay enabled.
    if (item.tag == LumoMenuTagBrowserWindow)
        host_.perform(LumoMenuAction::ShowBrowserWindow);
    else if (item.tag == LumoMenuTagActivityWindow)
        host_.perform(LumoMenuAction::ShowTaskManagerWindow);
}

void LumoMenusController::statusMenuAction(Item& item)
{
    // The values written here must match, apart from case, what menuItemIsEqualToStatus compares
    // with, or a status just set would not be ticked.
    switch (item.tag) {
    case LumoMenuTagStatusOK:
        setStatusOnClips("OK");
        break;
    case LumoMenuTagStatusKeep:
        setStatusOnClips("KEEP");
        break;
    case LumoMenuTagStatusNone:
        setStatusOnClips("");
        break;
    case LumoMenuTagStatusNG:
        setStatusOnClips("NG");
        break;
    default:
        break;
    }
}

void LumoMenusController::setStatusOnClips(std::string const& status)
{
    // Applies to every selected clip, whatever status it had, so choosing an item shown as mixed
    // makes the selection uniform.
    for (auto const& clip : host_.selectedClips())
        host_.setClipStatus(*clip, status);
}

void LumoMenusController::columnsMenuItemAction(Item& item)
{
    // Tested first because this item stands for the whole layout and not for a column;
    // validateListColumnsMenuItem leaves it out of the ticking for the same reason.
    if (item.tag == LumoMenuTagDefaultColumns) {
        host_.setColumnsLayoutToDefault();
        return;
    }
    if (std::optional<std::string> const identifier = columnOfItem(item))
        host_.toggleColumn(*identifier);
}

void LumoMenusController::sortbyMenuItemAction(Item& item)
{
    if (item.tag == LumoMenuTagDefaultColumns) {
        std::vector<LumoClipSort> const defaults = host_.defaultSortDescriptors();
        // With no defaults the present order is kept, rather than being replaced by an empty list
        // of sort descriptors.
        if (!defaults.empty())
            host_.setFilesSortDescriptors(defaults);
        return;
    }
    // Sorting finds the column by tag alone, and so does validateSortByMenuItem, so the item
    // clicked and the item ticked are decided in the same way.
    std::optional<std::string> const identifier = host_.columnIdentifierFromTag(item.tag);
    if (!identifier)
        return;
    std::optional<LumoMenusHost::SortDescription> const description = host_.sortDescriptionOfColumn(*identifier);
    // A column without a sort key can't be sorted by, so choosing it leaves the order as it was.
    if (!description || description->key.empty())
        return;
    // Starts out ascending, with "compare:" standing in when the column names no selector. The
    // selector is filled in before the comparison below, so that a descriptor set by an earlier
    // click is recognised as the same.
    LumoClipSort sort{description->key, description->selector.empty() ? "compare:" : description->selector, true};
    std::vector<LumoClipSort> const current = host_.filesSortDescriptors();
    // Choosing the column sorted ascending again reverses its order.
    if (!current.empty() && current.front().key == sort.key && current.front().selector == sort.selector &&
        current.front().ascending)
        sort.ascending = false;
    // The new descriptor replaces the whole list, so secondary sort keys are dropped. Clicking one
    // column three times from another order gives ascending, descending, ascending: the third
    // click finds a descending front entry and leaves the flag true.
    host_.setFilesSortDescriptors({sort});
}

void LumoMenusController::refreshCacheMenuItemAction()
{
    // Works through the selected sources one after another, questions included. A refusal ends the
    // walk, but sources already handled stay refreshed.
    for (auto const& source : host_.selectedSources()) {
        // A snapshot from before any question; cancelling the work items below does not change the
        // availability tested afterwards.
        LumoMenusHost::SourceFacts const facts = host_.factsOfSource(*source);
        std::string const name = host_.displayNameOfSource(*source);
        // Running work is cancelled before the cache is touched, and only with the user's consent.
        if (facts.workItems > 0) {
            int const answer = LumoAlertUtilities::cancelAlertWithTitle(
                lumoLocalized("<not localized - Source Busy>"),
                lumoLocalized(
                    "<not localized - '%@' is currently busy. Do you want to cancel all current work items first?>",
                    name));
            if (answer != LumoAlertDefaultReturn)
                return;
            host_.cancelTasksForSourceNonInteractive(*source);
        }
        if (facts.available) {
            int const answer = LumoAlertUtilities::alternateAlertWithTitle(
                lumoLocalized("<not localized - Update Cache>"), lumoLocalized("<not localized - OK>"),
                lumoLocalized("<not localized - Refresh>"), lumoLocalized("<not localized - Cancel>"),
                lumoLocalized("<not localized - Do you want to update the cache for '%@'?\n\nPressing Refresh will "
                              "refresh all existing cached clips as well.>",
                              name));
            if (answer == LumoAlertAlternateReturn)
                return;
            if (answer == LumoAlertOtherReturn) {
                // The proxy view is emptied before the cache is cleared, so that it does not go on
                // showing material from that cache.
                host_.clearProxyViewNow();
                host_.startClearingProgressSheet(name);
                // The progress sheet must come down on both paths. An exception from the clearing
                // ends the sheet first and then travels on to the caller.
                try {
                    host_.clearOfflineCache(*source);
                } catch (...) {
                    host_.endProgressSheet();
                    throw;
                }
                host_.endProgressSheet();
            }
        }
        // Reached for an unavailable source as well; the question about the cache is all that is
        // skipped for it.
        host_.refreshSource(source);
    }
}

// Asks at most one question for the whole list and returns whether to go on. An empty list has
// nothing to object to and gives true.
bool LumoMenusController::checkClipsForRefresh(Clips const& clips)
{
    auto const facts = [this](auto const& clip) { return host_.factsOfClip(*clip); };
    // Unavailable sources are looked for first, and if there is one its answer is final: the
    // search for missing files is not made, so the user never gets both questions in a row.
    bool const unavailable =
        std::any_of(clips.begin(), clips.end(), [&facts](auto const& clip) { return !facts(clip).sourceAvailable; });
    if (unavailable)
        return LumoAlertUtilities::cancelAlertWithTitle(
                   lumoLocalized("<not localized - Source Unavailable>"),
                   lumoLocalized("<not localized - One or more clips are unavailable and cannot be refreshed. Do you "
                                 "want to continue and clear their cache entries?>")) == LumoAlertDefaultReturn;
    // Reached only when every clip's source is available, so a clip not found on disc here is
    // itself missing.
    bool const missing =
        std::any_of(clips.begin(), clips.end(), [this](auto const& clip) { return !host_.clipExistsOnDisc(*clip); });
    if (missing)
        return LumoAlertUtilities::cancelAlertWithTitle(
                   lumoLocalized("<not localized - Missing Clips>"),
                   lumoLocalized("<not localized - One or more clips are missing and cannot be refreshed. Do you want "
                                 "to continue and clear their cache entries?>")) == LumoAlertDefaultReturn;
    return true;
}

bool LumoMenusController::clearCacheForClipsForRefresh(Clips const& clips, bool changesConfirmed)
{
    // A clip converting its proxy right now keeps what it has.
    Clips taken;
    for (auto const& clip : clips)
        if (host_.factsOfClip(*clip).proxyConversionStatus != 1)
            taken.push_back(clip);
    // False tells the caller that nothing was prepared. It comes without a question, as there
    // would be nothing to lose.
    if (taken.empty())
        return false;
    // Looks only at the clips actually taken, so the edits of a clip left out for its running
    // conversion cause no warning.
    Clips edited;
    for (auto const& clip : taken)
        if (host_.factsOfClip(*clip).hasMetadataEdits)
            edited.push_back(clip);
    // A caller that has already asked about unsaved changes passes changesConfirmed as true, and
    // the user isn't asked twice.
    if (!edited.empty() && !changesConfirmed) {
        // One edited clip is named in the question, several are not. With five clips taken and one
        // edited, the text names that one, since the count is of edited clips and not of selected
        // ones.
        std::string const message =
            edited.size() == 1
                ? lumoLocalized("<not localized - The clip \"%@\" has unsaved changes which will be lost. This cannot be "
                                "undone. Are you sure you want to continue?>",
                                host_.displayNameOfClip(*edited.front()))
                : lumoLocalized("<not localized - Some of the selected clips have unsaved changes which will be lost. "
                                "This cannot be undone. Are you sure you want to continue?>");
        if (LumoAlertUtilities::cancelAlertWithTitle(lumoLocalized("<not localized - Unsaved Changes>"), message) !=
            LumoAlertDefaultReturn)
            return false;
    }
    // The first step that changes anything; every return above it leaves the clips as they were.
    host_.prepareClipsForRefresh(taken);
    return true;
}

bool LumoMenusController::refreshCacheOfClips(Clips const& clips, bool check, bool changesConfirmed)
{
    // No clips counts as success, so that the walk over sources is not stopped by a source that
    // has none.
    if (clips.empty())
        return true;
    // The order matters: the question about availability, then the one about unsaved changes, then
    // the clearing. Sources are synchronised only once the clips have been prepared.
    if (check && !checkClipsForRefresh(clips))
        return false;
    if (!clearCacheForClipsForRefresh(clips, changesConfirmed))
        return false;
    host_.synchroniseSourcesOfClips(clips);
    return true;
}

void LumoMenusController::refetchProxies(Clips const& clips)
{
    // Collects each source once, in the order in which its first clip appears. Clips without a
    // source drop out here and get no new proxy.
    std::vector<MXFFileSource*> sources;
    for (auto const& clip : clips)
        if (MXFFileSource* const source = host_.sourceOfClip(*clip);
            source != nullptr && std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(source);
    // All sources are synchronised before any conversion is scheduled, as a pass of its own.
    for (MXFFileSource* const source : sources)
        host_.synchroniseForImport(*source);
    for (MXFFileSource* const source : sources) {
        // Availability is asked for after the synchronising, so it reflects the state that pass
        // left. A source that is gone keeps its cached proxies, which could not be made again now.
        if (!host_.factsOfSource(*source).available)
            continue;
        for (auto const& clip : clips)
            if (host_.sourceOfClip(*clip) == source) {
                // The old proxy goes before the new conversion is scheduled; the other order could
                // remove what the conversion had produced.
                host_.removeCachedProxy(*clip);
                host_.scheduleProxyConversion(*source, *clip);
            }
    }
}

void LumoMenusController::refreshCacheOfSelectedClips()
{
    // Passes check as true and changesConfirmed as false, so both kinds of question can appear.
    refreshCacheOfClips(host_.selectedClips(), true, false);
}

void LumoMenusController::refreshCacheOfSelectedSources()
{
    // One copy of the selection serves the whole method, so a selection changed while an alert is
    // open does not alter what gets refreshed.
    Sources const sources = host_.selectedSources();
    if (sources.empty())
        return;
    // Runs parallel to sources: facts[i] belongs to sources[i], and the loop at the end depends on
    // it.
    std::vector<LumoMenusHost::SourceFacts> facts;
    for (auto const& source : sources)
        facts.push_back(host_.factsOfSource(*source));
    if (std::any_of(facts.begin(), facts.end(), [](auto const& f) { return !f.available; }) &&
        LumoAlertUtilities::cancelAlertWithTitle(
            lumoLocalized("<not localized - Source Unavailable>"),
            lumoLocalized("<not localized - One or more sources are unavailable and cannot be refreshed.>")) !=
            LumoAlertDefaultReturn)
        return;
    // The clips of all sources are pooled, so that a question about missing clips is put once and
    // not once per source.
    Clips all;
    for (auto const& source : sources)
        for (auto const& clip : host_.clipsOfSource(*source))
            all.push_back(clip);
    if (!all.empty() && !checkClipsForRefresh(all))
        return;
    // A source's own edits count only if it also has metadata on its medium, because only such a
    // source has its metadata reset below. Edited clips count in any case.
    bool const changed = std::any_of(facts.begin(), facts.end(), [](auto const& f) {
        return (f.hasUnsavedChanges && f.hasOnMediaMetadata) || f.changedClips > 0;
    });
    if (changed && LumoAlertUtilities::cancelAlertWithTitle(
                       lumoLocalized("<not localized - Unsaved Changes>"),
                       lumoLocalized("<not localized - Some of the selected sources or clips have unsaved changes which "
                                     "will be lost. This cannot be undone. Are you sure you want to continue?>")) !=
                       LumoAlertDefaultReturn)
        return;
    // Asked once above: the walk asks no question again.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!facts[i].available)
            return;
        if (facts[i].hasOnMediaMetadata)
            host_.resetSourceMetadata(*sources[i]);
        // The clips are asked for again, after the reset. False for check and true for
        // changesConfirmed switch off both questions, which were answered above.
        if (!refreshCacheOfClips(host_.clipsOfSource(*sources[i]), false, true))
            return;
    }
}

bool LumoMenusController::menuItemIsEqualToStatus(int tag, std::optional<std::string> const& status)
{
    // Makes the comparison blind to case, so a stored "Keep" ticks the KEEP item. A clip without a
    // status is treated as having an empty one.
    std::string const lowered = menusLowered(status.value_or(""));
    switch (tag) {
    case LumoMenuTagStatusOK:
        return lowered == "ok";
    case LumoMenuTagStatusKeep:
        return lowered == "keep";
    case LumoMenuTagStatusNG:
        return lowered == "ng";
    case LumoMenuTagStatusNone:
        // None collects everything the other three don't match. A clip whose status is "maybe"
        // ticks None, so for any status exactly one of the four items applies.
        return lowered != "ok" && lowered != "keep" && lowered != "ng";
    default:
        return false;
    }
}

// --- validation ----------------------------------------------------------------------------------------

bool LumoMenusController::validateMenuItem(Item& item)
{
    // Each item is sent to the method of the menu that holds it, because tags are read differently
    // from menu to menu. The pointers are compared anew on each call, so submenus refilled in the
    // meantime are recognised.
    if (menusHoldItem(fileMenu, item))
        return validateFileMenuItem(item);
    if (menusHoldItem(viewMenu, item))
        return validateViewMenuItem(item);
    if (menusHoldItem(clipMenu, item))
        return validateClipMenuItem(item);
    if (menusHoldItem(sortByMenu_, item))
        return validateSortByMenuItem(item);
    if (menusHoldItem(hudMenu, item))
        return validateImageOptionsMenuItem(item);
    if (menusHoldItem(columnsMenu_, item))
        return validateListColumnsMenuItem(item);
    if (menusHoldItem(statusMenu, item))
        return validateStatusMenuItem(item);
    // Items from other menus are enabled. This includes the status items copied into a contextual
    // menu, whose ticks are therefore set when the copy is made.
    return true;
}

bool LumoMenusController::validateFileMenuItem(Item& item)
{
    // Besides returning the enabled state, this rewrites the item's title to suit the focused list
    // and the number of selected objects, so the title is right for disabled items too.
    LumoFocusedView const focus = host_.currentlySelectedView();
    bool const sourcesFocus = focus == LumoFocusedView::SourcesList;
    bool const clipsFocus = menusClipFocus(focus);
    // Each list is asked for only where an item needs it.
    auto const sources = [this] { return host_.selectedSources(); };
    auto const clips = [this] { return host_.selectedClips(); };
    // Whether any selected source (sources list focused) or clip (clips
    // focused) passes; nothing else focused passes none.
    auto const anyFocused = [&](auto const& sourcePasses, auto const& clipPasses) {
        // The facts are fetched inside the test, so the search stops at the first object that
        // passes and asks nothing about the rest.
        if (sourcesFocus) {
            Sources const selected = sources();
            return std::any_of(selected.begin(), selected.end(),
                               [&](auto const& source) { return sourcePasses(host_.factsOfSource(*source)); });
        }
        if (clipsFocus) {
            Clips const selected = clips();
            return std::any_of(selected.begin(), selected.end(),
                               [&](auto const& clip) { return clipPasses(host_.factsOfClip(*clip)); });
        }
        return false;
    };
    switch (item.tag) {
    case LumoMenuTagFetchProxies: {
        if (sourcesFocus) {
            Sources const selected = sources();
            item.title = menusCounted(selected.size(), "<not localized - Fetch Proxies For Source>",
                                      "<not localized - Fetch Proxies For Sources>");
            // The test for an empty selection must come first, since front() on an empty vector is
            // undefined.
            return !selected.empty() && host_.factsOfSource(*selected.front()).available &&
                   host_.canFetchProxiesForAllClips();
        }
        Clips const selected = clips();
        item.title = menusCounted(selected.size(), "<not localized - Fetch Proxy For Clip>",
                                  "<not localized - Fetch Proxies For Clips>");
        return !selected.empty() && host_.canFetchProxiesForSelectedClips();
    }
    case LumoMenuTagFetchMetadata: {
        if (sourcesFocus) {
            Sources const selected = sources();
            bool const passes = validateFetchMetadataMenuItemForSources(selected);
            // The title is chosen by the same result that enables the item, so the test runs once
            // and both always agree.
            item.title = passes ? titleOfFetchMetadataMenuItemForSources(selected.size())
                                : invalidatedTitleOfFetchMetadataMenuItemForSources(selected.size());
            return passes;
        }
        Clips const selected = clips();
        bool const passes = validateFetchMetadataMenuItemForClips(selected);
        item.title = passes ? titleOfFetchMetadataMenuItemForClips(selected.size())
                            : invalidatedTitleOfFetchMetadataMenuItemForClips(selected.size());
        return passes;
    }
    case LumoMenuTagCancelTasks: {
        if (clipsFocus) {
            Clips const selected = clips();
            item.title = menusCounted(selected.size(), "<not localized - Cancel Tasks For Clip>",
                                      "<not localized - Cancel Tasks For Clips>");
            return host_.anyHaveWorkItems(selected);
        }
        Sources const selected = sources();
        item.title = menusCounted(selected.size(), "<not localized - Cancel Tasks For Source>",
                                  "<not localized - Cancel Tasks For Sources>");
        return std::any_of(selected.begin(), selected.end(),
                           [this](auto const& source) { return host_.factsOfSource(*source).hasWorkingItems; });
    }
    case LumoMenuTagEjectRemove: {
        // The count affects only the wording; whether the item is enabled is left to the button.
        std::size_t const count = sources().size();
        // Reads the button's text to learn what it would do. The comparison works only as long as
        // the button's title comes from this same localized text.
        if (host_.ejectRemoveButtonTitle() == lumoLocalized("<not localized - Remove>"))
            item.title = menusCounted(count, "<not localized - Remove Source>", "<not localized - Remove Sources>");
        else
            item.title = menusCounted(count, "<not localized - Eject Source>", "<not localized - Eject Sources>");
        return host_.ejectRemoveButtonEnabled();
    }
    case LumoMenuTagDeleteClips: {
        if (!clipsFocus)
            return false;
        Clips const selected = clips();
        item.title = menusCounted(selected.size(), "<not localized - Delete Clip>", "<not localized - Delete Clips>");
        return !selected.empty() && host_.canDeleteSelectedClips();
    }
    case LumoMenuTagReveal: {
        if (sourcesFocus) {
            Sources const selected = sources();
            // Revealing needs exactly one object. The size test also protects the call to front().
            return selected.size() == 1 && host_.factsOfSource(*selected.front()).available;
        }
        if (clipsFocus) {
            Clips const selected = clips();
            return selected.size() == 1 && host_.factsOfClip(*selected.front()).sourceAvailable &&
                   host_.clipExistsOnDisc(*selected.front());
        }
        return false;
    }
    case LumoMenuTagConnect: {
        Sources const selected = sources();
        if (selected.size() != 1)
            return false;
        LumoMenusHost::SourceFacts const facts = host_.factsOfSource(*selected.front());
        // Connecting makes sense for a source that is not there at present, and ejectable ones are
        // excluded.
        return !facts.available && !facts.ejectable;
    }
    case LumoMenuTagImportLog:
        item.title = lumoLocalized("<not localized - Import Log%@>", "\u2026");
        return true;
    case LumoMenuTagExportLog:
        item.title = lumoLocalized("<not localized - Export Log%@>", "\u2026");
        return true;
    case LumoMenuTagSaveChanges:
        // One object that can be saved is enough, even if others in the selection have nothing to
        // save.
        return anyFocused([](LumoMenusHost::SourceFacts const& facts) { return facts.canSaveChanges; },
                          [](LumoMenusHost::ClipFacts const& facts) { return facts.canSaveChanges; });
    case LumoMenuTagImportSelected:
        return host_.importMenuItemEnabled();
    case LumoMenuTagImportChecked:
        return host_.importAllCheckedClipsMenuItemEnabled();
    case LumoMenuTagImportCheckedSubclips:
        return host_.importAllCheckedSubclipsMenuItemEnabled();
    case LumoMenuTagRevertChanges:
        // There is something to revert: a source's own edits or its clips',
        // a clip's edits (as the Clip menu's revert item).
        return anyFocused(
            [](LumoMenusHost::SourceFacts const& facts) { return facts.hasUnsavedChanges || facts.changedClips > 0; },
            [](LumoMenusHost::ClipFacts const& facts) { return facts.hasMetadataEdits; });
    default:
        // Tags not in the table never are enabled.
        return false;
    }
}

bool LumoMenusController::validateViewMenuItem(Item& item)
{
    switch (item.tag) {
    case LumoMenuTagListMode:
        // The two modes are asked about separately, so each item shows its own answer rather than
        // the opposite of the other's.
        item.state = host_.listFileDisplayMode() ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
        return true;
    case LumoMenuTagImageMode:
        item.state = host_.imageFileDisplayMode() ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
        return true;
    case LumoMenuTagViewPosterFrame:
    case LumoMenuTagStatus:
        return !host_.selectedClips().empty();
    case LumoMenuTagViewUnused:
        return false;
    case LumoMenuTagImageOptions:
        // Image Options applies to the image mode and Columns to the list mode, so each is
        // disabled in the other one.
        return host_.imageFileDisplayMode();
    case LumoMenuTagColumns:
        return host_.listFileDisplayMode();
    default:
        return true;
    }
}

bool LumoMenusController::validateClipMenuItem(Item& item)
{
    Clips const selected = host_.selectedClips();
    // With no clip selected the whole menu is disabled, Status included; the cases below may rely
    // on at least one clip.
    if (selected.empty())
        return false;
    // Takes a pointer to one of the bool facts, so that a single search serves several items. One
    // clip with that fact enables the item for the whole selection.
    auto const any = [this, &selected](bool LumoMenusHost::ClipFacts::*fact) {
        return std::any_of(selected.begin(), selected.end(),
                           [this, fact](auto const& clip) { return host_.factsOfClip(*clip).*fact; });
    };
    switch (item.tag) {
    case LumoMenuTagFullScreen: {
        // Full screen and the poster frame concern a single clip, the current one, and not the
        // selection. It can be null, so it is tested before use.
        auto const clip = host_.currentlySelectedFile();
        return clip && host_.factsOfClip(*clip).canSupportFullScreen;
    }
    case LumoMenuTagSetPosterFrame:
    case LumoMenuTagGotoPosterFrame: {
        auto const clip = host_.currentlySelectedFile();
        return clip && host_.clipHasProxyMovie(*clip);
    }
    case LumoMenuTagExportProxies: {
        // Title and enabled state follow the clips that can be exported, not those selected: with
        // four selected and one exportable it offers a file, with two or more a folder. Zero also
        // takes the folder wording, but disabled.
        std::size_t const exportable = filterClipsWithExportableProxies(selected).size();
        item.title = lumoLocalized(exportable == 1 ? "<not localized - Export Proxy Movie to File...>"
                                                   : "<not localized - Export Proxy Movies to Folder...>");
        return exportable > 0;
    }
    case LumoMenuTagClearSubclips:
        return any(&LumoMenusHost::ClipFacts::hasEditableInOutPoints);
    case LumoMenuTagSubclipsFromMarks:
        return any(&LumoMenusHost::ClipFacts::hasEssenceMarks);
    case LumoMenuTagRevertClipChanges:
        return any(&LumoMenusHost::ClipFacts::hasMetadataEdits);
    default:
        return true;
    }
}

bool LumoMenusController::validateSortByMenuItem(Item& item)
{
    std::vector<LumoClipSort> const current = host_.filesSortDescriptors();
    bool ticked = false;
    if (item.tag == LumoMenuTagDefaultColumns) {
        std::vector<LumoClipSort> const defaults = host_.defaultSortDescriptors();
        // Default Order is ticked only when the whole list of descriptors equals the defaults, and
        // never when there are none.
        ticked = !defaults.empty() && current == defaults;
    } else if (!current.empty()) {
        // Compares the key of the first descriptor only, so the column stays ticked when its order
        // is reversed, and secondary keys get no tick. If the default order starts with this
        // column, both items are ticked.
        if (std::optional<std::string> const identifier = host_.columnIdentifierFromTag(item.tag))
            if (auto const description = host_.sortDescriptionOfColumn(*identifier))
                ticked = description->key == current.front().key;
    }
    item.state = ticked ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
    return true;
}

bool LumoMenusController::validateImageOptionsMenuItem(Item& item)
{
    // An item without a key in its represented object keeps the tick it has.
    if (auto const* const key = std::any_cast<std::string>(&item.representedObject))
        item.state = host_.imageOption(*key) ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
    return host_.imageFileDisplayMode();
}

bool LumoMenusController::validateListColumnsMenuItem(Item& item)
{
    bool shown = false;
    if (item.tag != LumoMenuTagDefaultColumns) {
        std::optional<std::string> const identifier = columnOfItem(item);
        // A column that can't be identified counts as not shown, and && keeps the empty optional
        // from being read.
        shown = identifier && host_.columnActiveWithIdentifier(*identifier);
    }
    item.state = shown ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
    return host_.listFileDisplayMode();
}

bool LumoMenusController::validateStatusMenuItem(Item& item)
{
    Clips const selected = host_.selectedClips();
    std::size_t const matching = static_cast<std::size_t>(std::count_if(
        selected.begin(), selected.end(),
        [this, &item](auto const& clip) { return menuItemIsEqualToStatus(item.tag, host_.factsOfClip(*clip).status); }));
    // Zero matches must be tested first: with nothing selected, matching and size are both 0 and
    // the next test would give On. For three clips, two OK and one NG, the OK and NG items become
    // Mixed, while KEEP and None are Off.
    if (matching == 0)
        item.state = AppKit::MenuItemState::Off;
    else if (matching == selected.size())
        item.state = AppKit::MenuItemState::On;
    else
        item.state = AppKit::MenuItemState::Mixed;
    return true;
}

// --- logic the contextual menus share ---------------------------------------------------------------------

LumoMenusController::Clips LumoMenusController::filterClipsWithExportableProxies(Clips const& clips)
{
    // The main menu and the contextual menu both count through this filter, so they agree on
    // whether to offer an export. The order of the clips is kept.
    Clips kept;
    for (auto const& clip : clips)
        if (host_.factsOfClip(*clip).proxyConversionStatus == 2)
            kept.push_back(clip);
    return kept;
}

bool LumoMenusController::validateFetchMetadataMenuItemForClips(Clips const& clips)
{
    // std::all_of is true for an empty list, hence the separate test. A single clip with a task
    // running or its source gone disables fetching for all.
    return !clips.empty() && std::all_of(clips.begin(), clips.end(), [this](auto const& clip) {
        LumoMenusHost::ClipFacts const facts = host_.factsOfClip(*clip);
        return facts.sourceAvailable && facts.tasks == 0;
    });
}

bool LumoMenusController::validateFetchMetadataMenuItemForSources(Sources const& sources)
{
    // The same rule as for clips: every source must be available and idle, and there must be at
    // least one.
    return !sources.empty() && std::all_of(sources.begin(), sources.end(), [this](auto const& source) {
        LumoMenusHost::SourceFacts const facts = host_.factsOfSource(*source);
        return facts.available && facts.workItems == 0;
    });
}

std::string LumoMenusController::titleOfFetchMetadataMenuItemForClips(std::size_t count)
{
    return menusCounted(count, "<not localized - Fetch Metadata For Clip>", "<not localized - Fetch Metadata For Clips>");
}

std::string LumoMenusController::titleOfFetchMetadataMenuItemForSources(std::size_t count)
{
    return menusCounted(count, "<not localized - Fetch Metadata For Source>",
                        "<not localized - Fetch Metadata For Sources>");
}

std::string LumoMenusController::invalidatedTitleOfFetchMetadataMenuItemForClips(std::size_t count)
{
    // A disabled item reads the same as an enabled one, so its wording does not jump as the
    // selection changes.
    return titleOfFetchMetadataMenuItemForClips(count);
}

std::string LumoMenusController::invalidatedTitleOfFetchMetadataMenuItemForSources(std::size_t count)
{
    return titleOfFetchMetadataMenuItemForSources(count);
}

std::string LumoMenusController::titleOfFetchMetadataContextualMenuItem()
{
    return lumoLocalized("<not localized - Fetch Metadata>");
}

// --- contextual menus ---------------------------------------------------------------------------------

void LumoMenusController::addSeparator(AppKit::Menu& menu)
{
    // Does nothing in an empty menu or directly after another separator. The contextual menus can
    // thus call it after each group without knowing whether the group added anything.
    if (!menu.items().empty() && !menu.items().back()->separator)
        menu.addItem(Item::separatorItem());
}

void LumoMenusController::removeSpuriousLastSeparator(AppKit::Menu& menu)
{
    // addSeparator can leave one separator at the end when the last groups stay empty. There is
    // never more than one, so removing a single item is enough.
    if (!menu.items().empty() && menu.items().back()->separator)
        menu.removeItem(menu.items().back());
}

std::shared_ptr<AppKit::Menu> LumoMenusController::contextualMenuForSelectedFiles()
{
    Clips const selected = host_.selectedClips();
    // A null result means that there is no menu to show, and the caller has to allow for it.
    if (selected.empty())
        return nullptr;
    std::weak_ptr<LumoMenusController> const weak = weak_from_this();
    auto menu = std::make_shared<AppKit::Menu>();
    auto const add = [&menu, weak](char const* title, LumoMenuAction action) {
        return menu->addItem(lumoLocalized(title), [weak, action](Item&) {
            if (auto const self = weak.lock())
                self->host_.perform(action);
        });
    };
    // Gathered once for the whole menu, in the order of selected, so that facts.front() belongs to
    // selected.front().
    std::vector<LumoMenusHost::ClipFacts> facts;
    for (auto const& clip : selected)
        facts.push_back(host_.factsOfClip(*clip));
    auto const any = [&facts](bool LumoMenusHost::ClipFacts::*fact) {
        return std::any_of(facts.begin(), facts.end(), [fact](auto const& f) { return f.*fact; });
    };
    bool const one = selected.size() == 1;

    // Items that do not apply are left out rather than disabled, so these conditions take the
    // place of validation; the menu itself gets no validator.
    if (any(&LumoMenusHost::ClipFacts::canSaveChanges))
        add("<not localized - Save Changes>", LumoMenuAction::SaveChangesOfSelectedClips);
    if (host_.canDeleteSelectedClips())
        add("<not localized - Delete>", LumoMenuAction::DeleteSelectedClips);
    addSeparator(*menu);
    // The disc is asked last, only when there is a single clip and its source is available.
    if (one && facts.front().sourceAvailable && host_.clipExistsOnDisc(*selected.front()))
        add("<not localized - Show In Finder>", LumoMenuAction::RevealSelectedObjectInFinder);
    addSeparator(*menu);
    if (host_.canFetchProxiesForSelectedClips())
        add("<not localized - Fetch Proxy>", LumoMenuAction::RefetchProxySelectedClips);
    if (validateFetchMetadataMenuItemForClips(selected))
        menu->addItem(titleOfFetchMetadataContextualMenuItem(), [weak](Item&) {
            if (auto const self = weak.lock())
                self->host_.perform(LumoMenuAction::RefreshCacheOfSelectedClips);
        });
    if (host_.anyHaveWorkItems(selected))
        add("<not localized - Cancel Task>", LumoMenuAction::CancelTasksOfCurrentlySelectedFiles);
    addSeparator(*menu);
    if (any(&LumoMenusHost::ClipFacts::hasEditableInOutPoints))
        add("<not localized - Clear Subclips>", LumoMenuAction::ClearSubclipsOfSelectedClips);
    if (any(&LumoMenusHost::ClipFacts::hasEssenceMarks))
        add("<not localized - Make Subclips from Essence Marks>",
            LumoMenuAction::MakeSubclipsFromEssenceMarksOfSelectedClips);
    addSeparator(*menu);
    // The status items of the main menu's Clip menu, validated for this
    // selection; choosing one sets it as the main menu's would.
    auto const status = menu->addItem(lumoLocalized("<not localized - Status>"), {});
    // Before buildMainMenu has run there is no status menu to copy, and the item then stands
    // without a submenu.
    if (statusMenu) {
        auto copy = std::make_shared<AppKit::Menu>(statusMenu->title);
        copy->validator = weak_from_this();
        for (auto const& item : statusMenu->items()) {
            // A copy, because setting the tick on the original would change the main menu's item.
            // The action is copied along with it and still leads to statusMenuAction.
            auto const made = std::make_shared<Item>(*item);
            validateStatusMenuItem(*made);
            copy->addItem(made);
        }
        status->submenu = copy;
    }
    addSeparator(*menu);
    if (std::size_t const exportable = filterClipsWithExportableProxies(selected).size(); exportable > 0)
        add(exportable > 1 ? "<not localized - Export Proxy Movies To Folder...>"
                           : "<not localized - Export Proxy Movie To File...>",
            LumoMenuAction::CopyProxyOfSelectedClips);
    if (one && facts.front().canSupportFullScreen)
        add("<not localized - Show Full Screen>", LumoMenuAction::EnterFullScreenMode);
    addSeparator(*menu);
    if (any(&LumoMenusHost::ClipFacts::isAvailableForImport))
        add("<not localized - Import>", LumoMenuAction::ImportSelectedClips);
    // Needed when no selected clip can be imported, since the separator added for that group would
    // otherwise end the menu.
    removeSpuriousLastSeparator(*menu);
    return menu;
}

std::shared_ptr<AppKit::Menu> LumoMenusController::contextualMenuForSource()
{
    Sources const selected = host_.selectedSources();
    if (selected.empty())
        return nullptr;
    std::weak_ptr<LumoMenusController> const weak = weak_from_this();
    auto menu = std::make_shared<AppKit::Menu>();
    auto const add = [&menu, weak](std::string const& title, LumoMenuAction action) {
        return menu->addItem(title, [weak, action](Item&) {
            if (auto const self = weak.lock())
                self->host_.perform(action);
        });
    };
    std::vector<LumoMenusHost::SourceFacts> facts;
    for (auto const& source : selected)
        facts.push_back(host_.factsOfSource(*source));
    // Takes any test and not a pointer to a fact, because the facts are passed to it by small
    // lambdas. True as soon as one selected source passes.
    auto const any = [&facts](auto&& test) { return std::any_of(facts.begin(), facts.end(), test); };

    if (any([](auto const& f) { return f.canSaveChanges; }))
        add(lumoLocalized("<not localized - Save Changes>"), LumoMenuAction::SaveChangesOfSelectedSources);
    addSeparator(*menu);
    bool removable = false;
    // One source on a removable volume is enough for the menu to offer Eject, and the loop stops
    // there. Whether the volume is removable is asked only for a source that is available and has
    // a path.
    for (std::size_t i = 0; i < selected.size() && !removable; ++i)
        removable = facts[i].available && facts[i].hasPath && host_.sourceIsOnRemovableVolume(*selected[i]);
    // Only one of the two is ever offered, and ejecting goes first. Remove depends on the button's
    // state instead.
    if (removable)
        add(lumoLocalized("<not localized - Eject>"), LumoMenuAction::EjectSelectedSources);
    else if (host_.ejectRemoveButtonEnabled())
        add(lumoLocalized("<not localized - Remove>"), LumoMenuAction::RemoveSelectedSources);
    if (selected.size() == 1 && facts.front().hasPath && facts.front().available) {
        std::shared_ptr<MXFFileSource> const source = selected.front();
        auto const reveal = menu->addItem(lumoLocalized("<not localized - Show In Finder>"), [weak](Item& item) {
            auto const self = weak.lock();
            // The cast succeeds only for exactly the type stored below. Working from the stored
            // source means that the item reveals the one it was made for, even if the selection
            // has changed since.
            auto const* const represented = std::any_cast<std::shared_ptr<MXFFileSource>>(&item.representedObject);
            if (self && represented && *represented)
                self->host_.revealSource(**represented);
        });
        // Holds the source by shared_ptr, so it stays alive as long as the menu item does.
        reveal->representedObject = source;
    }
    addSeparator(*menu);
    if (any([](auto const& f) { return f.available; }) && host_.canFetchProxiesForAllClips())
        add(lumoLocalized("<not localized - Fetch Proxies>"), LumoMenuAction::RefetchProxySelectedSources);
    // Uses the same test as the File menu, so both offer fetching metadata for the same selections
    // of sources.
    if (validateFetchMetadataMenuItemForSources(selected))
        add(titleOfFetchMetadataContextualMenuItem(), LumoMenuAction::RefreshCacheOfSelectedSources);
    if (any([](auto const& f) { return f.hasWorkingItems; }))
        add(lumoLocalized("<not localized - Cancel All Tasks>"), LumoMenuAction::CancelTasksForSources);
    removeSpuriousLastSeparator(*menu);
    return menu;
}
