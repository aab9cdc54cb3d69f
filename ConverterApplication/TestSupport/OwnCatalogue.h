// A shell test's catalogue of its own and its scripted alerts: the shared
// catalogue closed and moved into the test's folder, the presenter
// installed; put back as the test tears down, before its sources and
// categories go (they save into the catalogue as they end).
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"

#include <memory>
#include <string>

inline void useOwnCatalogueAndAlerts(std::string const& folder, std::shared_ptr<LumoAlertPresenter> alerts)
{
    LumoDatabase::closeSharedDatabase();
    LumoDatabase::setDatabaseLocation(folder + "/Databases/Database.sqlite3");
    LumoAlertUtilities::setPresenter(std::move(alerts));
}

inline void putBackCatalogueAndAlerts()
{
    LumoAlertUtilities::setPresenter(nullptr);
    LumoDatabase::closeSharedDatabase();
}
