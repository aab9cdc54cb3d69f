/*
 * Keeps the shared source list behind a mutex and answers lookups from copies of it, so calls into
 * the sources or the catalogue run without the lock. Lookup by UMID joins catalogue rows to listed
 * sources through their persistent ids.
 */
#include "ConverterApplication/core/media/clips/LumoLibrary.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/support/LumoRecordAccessors.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"

#include <algorithm>
#include <utility>

LumoLibrary& LumoLibrary::sharedLibrary()
{
    // A local static is initialised once even when threads race here.
    static LumoLibrary* const library = new LumoLibrary;
    return *library;
}

LumoLibrary::Sources LumoLibrary::sources() const
{
    std::lock_guard const lock(mutex_);
    return sources_;
}

void LumoLibrary::setSources(Sources sources)
{
    Sources old;
    {
        std::lock_guard const lock(mutex_);
        old = std::exchange(sources_, std::move(sources));
    }
    // The sources that leave go after the lock is released: a source's end
    // stops its worker, which may be looking up sources itself.
}

void LumoLibrary::editSources(std::function<void(Sources&)> const& edit)
{
    // Copying the list keeps removed sources alive until the lock is released. The mutex is not
    // recursive, so the callback must not call back into this library.
    Sources old;
    {
        std::lock_guard const lock(mutex_);
        old = sources_;
        edit(sources_);
    }
}

std::shared_ptr<MXFSource> LumoLibrary::sourceWithPersistentID(std::int64_t persistentID) const
{
    for (std::shared_ptr<MXFSource> const& source : sources())
        if (source->persistentSourceID() == persistentID)
            return source;
    return nullptr;
}

LumoLibrary::Sources LumoLibrary::sourcesWithClipUMID(std::string const& umid) const
{
    Sources found;
    LumoDatabaseRows const rows = LumoDatabase::sharedDatabase().mediaInfoForUMID(umid);
    if (!rows)
        return found;
    Sources const listed = sources();
    // Results follow row order, not list order: rows with ids 7, 3, 7 against listed sources 3 and
    // 7 give 7, 3. Ids without a listed source are skipped.
    for (LumoDatabaseRow const& row : *rows) {
        auto const id = static_cast<std::int64_t>(LumoClipInfoAccessors::mediaDiscID(row));
        for (std::shared_ptr<MXFSource> const& source : listed) {
            if (source->persistentSourceID() == id && std::find(found.begin(), found.end(), source) == found.end()) {
                found.push_back(source);
                break;
            }
        }
    }
    return found;
}
