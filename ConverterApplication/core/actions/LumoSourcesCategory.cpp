/*
 * Builds file sources from folders and from catalogue records, and keeps them in one sorted list.
 * Adding a folder has the factory make candidates, gives each its catalogue ID, and uses that ID
 * to reuse, morph or append a list entry before synchronising it. Restoring rebuilds sources from
 * the catalogue's offline records, first settling which recorded paths can be read and whether to
 * search for the rest. Restoring neither synchronises the sources nor checks whether an ID is
 * already listed. The persistent ID must be set on a source before the list lookups can match it.
 */
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/support/LumoSourceBookmark.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "ConverterApplication/core/media/sources/MXFKlobFileSource.h"
#include "ConverterApplication/core/media/sources/MXFZentFileSource.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Exception.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <typeinfo>

void LumoSourceList::sort()
{
    // Higher display order comes first, and equal orders go by ascending name: (1, "A"), (2, "B"),
    // (2, "A") becomes (2, "A"), (2, "B"), (1, "A"). The stable sort leaves sources equal in both
    // where they were, so repeated sorting does not shuffle them.
    std::stable_sort(sources.begin(), sources.end(),
                     [](std::shared_ptr<MXFFileSource> const& a, std::shared_ptr<MXFFileSource> const& b) {
                         if (a->sourceDisplayOrder() != b->sourceDisplayOrder())
                             return a->sourceDisplayOrder() > b->sourceDisplayOrder();
                         return a->displayName() < b->displayName();
                     });
}

namespace LumoSourcesCategory {

namespace {

// The first match wins; null means the ID is not listed, which callers use as their test for
// adding.
std::shared_ptr<MXFFileSource> sourceWithID(LumoSourceList const& list, std::int64_t persistentID)
{
    for (std::shared_ptr<MXFFileSource> const& source : list.sources)
        if (source->persistentSourceID() == persistentID)
            return source;
    return nullptr;
}

} // namespace

// Adding a folder again, with the same class of source, returns the object already listed and
// synchronises it again, so existing pointers to it stay valid. A path that is not a directory
// gives an empty result and leaves the list untouched.
Sources addSourcesForPath(LumoSourceList& list, std::string const& path, MXFFileSourceSynchronisationDelegate* delegate)
{
    if (!LumoExtensions::isDirectory(path))
        return {};
    Sources const made =
        LumoSourceFactory::sharedFactory().sourcesForURL(LumoExtensions::fileURLString(path, true));
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    Sources added;
    for (std::shared_ptr<MXFFileSource> const& fresh : made) {
        // This ID, not the object's identity, decides below whether the medium is already listed.
        std::int64_t const id = db.uniqueIDForDiscID(fresh->sourceUniqueIdentifier(), fresh->discType());
        fresh->setPersistentSourceID(id);
        std::shared_ptr<MXFFileSource> used = sourceWithID(list, id);
        if (used && typeid(*used) != typeid(*fresh)) {
            // The same medium seen another way (a drive that changed between
            // its file-access mode and its volume): the listed source becomes
            // the new class in its place.
            std::shared_ptr<MXFFileSource> const morphed =
                fresh->pathNoValidate()
                    ? LumoSourceFactory::sharedFactory().morphSource(*used, typeid(*fresh), *fresh->pathNoValidate())
                    : nullptr;
            // The slot is overwritten rather than erased and refilled, so the ID never appears
            // twice in the list.
            auto const at = std::find(list.sources.begin(), list.sources.end(), used);
            if (morphed && at != list.sources.end()) {
                *at = morphed;
                db.setDiscType(morphed->discType(), id);
                db.setDiscLayout(morphed->layoutStyle(), id);
                used = morphed;
            } else {
                used = nullptr;
            }
        }
        if (!used) {
            // Reached without a usable listed source, so the catalogue takes its details from the
            // new object. The bookmark is made only when there is a path to make it from.
            db.setDiscInfo(fresh->displayName(), std::chrono::system_clock::now(), fresh->pathNoValidate(),
                           fresh->pathNoValidate() ? LumoSourceBookmark::bookmark(*fresh->pathNoValidate()) : std::nullopt,
                           fresh->layoutStyle(), id);
            used = fresh;
        }
        // Online state, path and delegate are set before synchronise(), so that it runs with the
        // current location and delegate in place.
        used->setIsOnline(true);
        used->setPath(fresh->pathNoValidate());
        if (delegate)
            used->setSynchronisationDelegate(delegate);
        used->synchronise();
        // Looked up again for each candidate, so two in one batch with the same ID still give one
        // list entry.
        if (!sourceWithID(list, id))
            list.sources.push_back(used);
        added.push_back(used);
    }
    list.sort();
    return added;
}

bool sourcesContainSourceWithID(LumoSourceList const& list, std::int64_t persistentID)
{
    return sourceWithID(list, persistentID) != nullptr;
}

// Compares the source's own identifier text, not the catalogue number.
bool sourcesContainSourceUniqueID(LumoSourceList const& list, std::string const& uniqueID)
{
    return std::any_of(list.sources.begin(), list.sources.end(), [&](std::shared_ptr<MXFFileSource> const& source) {
        return source->sourceUniqueIdentifier() == uniqueID;
    });
}

void refreshSource(MXFFileSource& source)
{
    if (source.isAvailable())
        source.synchronise();
}

} // namespace LumoSourcesCategory

namespace LumoPersistentSourcesCategory {

// Returns how many sources were appended. The optional unresolved count covers only records
// searched for in vain, so it is 0 when the search was declined, even if paths are unreadable.
std::size_t restorePersistentSources(LumoSourceList& list, MXFFileSourceSynchronisationDelegate* delegate,
                                     LookForMissing const& lookForMissing, std::size_t* unresolved)
{
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    struct Kept {
        std::int64_t id;
        LumoDatabaseRow info;
        std::string path;
        bool readable;
    };
    // Records are gathered first because the callback needs the total of unreadable paths before
    // any of them is searched for.
    std::vector<Kept> kept;
    std::size_t missing = 0;
    for (LumoDatabaseRow const& row : db.offlineFileSourceIDs().value_or(std::vector<LumoDatabaseRow>())) {
        std::int64_t const id = Foundation::valueForKey(row, "ID").integerValue();
        std::optional<LumoDatabaseRow> info = db.discInfoForDiscID(id);
        if (!info)
            continue;
        Foundation::Value const& recorded = Foundation::valueForKey(*info, "FILESYSTEMPATH");
        if (!recorded.is<std::string>())
            continue;
        // Copied out before info is moved into the kept record, since recorded may refer into it.
        std::string path = recorded.as<std::string>();
        bool const readable = ::access(path.c_str(), R_OK) == 0;
        if (!readable)
            ++missing;
        kept.push_back({id, std::move(*info), std::move(path), readable});
    }
    // Asked at most once, and not at all when every path is readable: with 2 of 5 unreadable the
    // callback gets 2. An empty callback counts as consent.
    bool const look = missing > 0 && (!lookForMissing || lookForMissing(missing));
    std::size_t added = 0;
    std::size_t notFound = 0;
    for (Kept& record : kept) {
        Foundation::Value const& layout = Foundation::valueForKey(record.info, "ISOMBRASTRUCTURE");
        std::int64_t const style = layout.isNull() ? 0 : layout.integerValue();
        if (!record.readable && look) {
            // Moved: its alias may know where.
            Foundation::Value const& alias = Foundation::valueForKey(record.info, "FILESYSTEMALIAS");
            std::optional<std::string> const resolved =
                alias.is<Foundation::Data>() ? LumoSourceBookmark::resolve(alias.as<Foundation::Data>()) : std::nullopt;
            // An alias that resolves to the same unreadable path counts as not found. The source
            // is still built, with its recorded path.
            if (resolved && *resolved != record.path) {
                record.path = *resolved;
                db.setDiscFileSystemPath(record.path, record.id);
                // A disc layout is known by its folder's name.
                if (style == 1)
                    db.setDiscName(LumoExtensions::displayName(record.path), record.id);
            } else {
                ++notFound;
            }
        }
        // A null layout has already become 0, the plain source. Values such as -1 or 4 are
        // skipped, so fewer sources may be added than were kept.
        if (style < 0 || style > 3) {
            Foundation::log("Unrecognised source layout value of %d", int(style));
            continue;
        }
        Foundation::Value const& name = Foundation::valueForKey(record.info, "NAME");
        std::string const recorded =
            name.is<std::string>() ? name.as<std::string>() : LumoExtensions::displayName(record.path);
        std::shared_ptr<MXFFileSource> source;
        // Layouts 1 and 3 take their name from the folder, after any relocation above; the others
        // use the catalogue's name and fall back to the folder's.
        if (style == 1)
            source = std::make_shared<MXFOmbraFileSource>(LumoExtensions::displayName(record.path), record.path);
        else if (style == 2)
            source = std::make_shared<MXFZentFileSource>(recorded, record.path);
        else if (style == 3)
            source = std::make_shared<MXFKlobFileSource>(LumoExtensions::displayName(record.path), record.path);
        else
            source = std::make_shared<MXFFileSource>(recorded, record.path);
        // Set before the source joins the list, so a later add of the same medium finds this
        // entry.
        source->setPersistentSourceID(record.id);
        if (delegate)
            source->setSynchronisationDelegate(delegate);
        list.sources.push_back(source);
        ++added;
    }
    if (added > 0)
        list.sort();
    if (unresolved)
        *unresolved = notFound;
    return added;
}

} // namespace LumoPersistentSourcesCategory
