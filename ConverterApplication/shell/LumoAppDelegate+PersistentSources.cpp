// The catalogue's folder sources put back into the list at launch, asking
// first whether to look for the folders that cannot be found, and saying
// afterwards when some were not found again.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"

// Fills a separate list from the saved sources, then copies its entries into the sources
// controller with selection of insertions switched off. The ask callback and the closing alert
// share the looked flag. The list's dependants are updated last, and only if something was added.
void LumoAppDelegate::restorePersistentSources()
{
    bool const selects = sourcesController_.selectsInsertedObjects();
    sourcesController_.setSelectsInsertedObjects(false);
    // Puts the controller's flag back on every way out, an exception included.
    struct Restore {
        SourcesController& controller;
        bool selects;
        ~Restore() { controller.setSelectsInsertedObjects(selects); }
    } const restore{sourcesController_, selects};

    bool looked = false;
    // The count passed in is ignored. With the preference off no question appears and the answer
    // stays false.
    auto const ask = [&looked](std::size_t) {
        if (LumoDefaults::sharedDefaults().resolvePersistentSourceAliases()) {
            std::string const message = lumoLocalized("<not localized - Some sources cannot be found. Do you want>") +
                                        " Skiffa " + lumoLocalized("<not localized - to look for them?>");
            looked = LumoAlertUtilities::alternateAlertWithTitle(
                         lumoLocalized("<not localized - Missing Sources>"), lumoLocalized("<not localized - Look>"),
                         lumoLocalized("<not localized - Don't Look>"), "", message) == LumoAlertDefaultReturn;
        }
        return looked;
    };
    LumoSourceList list;
    std::size_t unresolved = 0;
    std::size_t const added = LumoPersistentSourcesCategory::restorePersistentSources(list, this, ask, &unresolved);
    for (Source const& source : list.sources)
        sourcesController_.addObject(source);
    // The alert needs both conditions: a user who declined to look is not told that sources are
    // missing.
    if (looked && unresolved > 0)
        LumoAlertUtilities::alertWithTitle(
            lumoLocalized("<not localized - Missing Sources>"),
            lumoLocalized("<not localized - Some sources could not be found and will be shown as offline.>"));
    if (added > 0)
        updateForSourceListChange();
}
