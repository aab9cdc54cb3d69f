/*
 * Keeps a folder's clip list in step with the files on the medium and with the catalogue, and
 * makes the work items that read the clips. The list is first rebuilt from stored rows;
 * synchronise then compares it with a fresh listing inside one transaction, following, removing
 * and adding clips, and afterwards queues background work. Edits collect in a pending set that a
 * timer on the main thread saves together. monitor_ guards the list, its lookup indexes and the
 * pending set, while a read/write lock scope guards the path. Work handed to the main thread
 * without waiting checks lifetime_ first, because the source may have ended.
 */
#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/support/LumoFileManagerHandler.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterApplication/core/media/tasks/LumoProxyConversionWorkItem.h"
#include "ConverterLibrary/Drawing/LumoGraphicsUtilities.h"
#include "ConverterLibrary/LumoConverterFactory.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PathStrings.h"
#include "Foundation/RunLoop.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/Kit.h"

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <filesystem>
#include <map>
#include <set>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Works byte by byte. The parameter is an unsigned char because std::tolower is undefined for
// negative values, which a plain char above 127 may have.
std::string lowercasedName(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A missing column and a column of another type both give nothing, so the typed read below is
// reached only for a value known to be an integer.
std::optional<std::int64_t> integerOf(Dictionary const& row, char const* key)
{
    auto const found = row.find(key);
    if (found == row.end() || !found->second.is<std::int64_t>())
        return std::nullopt;
    return found->second.as<std::int64_t>();
}

std::optional<std::string> textOf(Dictionary const& row, char const* key)
{
    auto const found = row.find(key);
    if (found == row.end() || !found->second.is<std::string>())
        return std::nullopt;
    return found->second.as<std::string>();
}

// Blanks and line breaks, then full stops, off both ends.
std::string trimmed(std::string name)
{
    // The two passes run in this order, so full stops hidden behind blanks are reached: " .clip. "
    // becomes ".clip." and then "clip". A name made only of blanks or only of stops ends up empty,
    // which isPlainName refuses.
    auto const trim = [&](auto&& drop) {
        std::size_t begin = 0;
        std::size_t end = name.size();
        while (begin < end && drop(static_cast<unsigned char>(name[begin])))
            ++begin;
        while (end > begin && drop(static_cast<unsigned char>(name[end - 1])))
            --end;
        name = name.substr(begin, end - begin);
    };
    trim([](unsigned char c) { return std::isspace(c) != 0; });
    trim([](unsigned char c) { return c == '.'; });
    return name;
}

// A name from the user is a whole file name: it must not lead out of its
// folder.
bool isPlainName(std::string const& name)
{
    // A null character is refused too, because a system call would read the name only up to it and
    // act on another file.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string withoutTrailingSlashes(std::string path)
{
    // A lone "/" is left alone, as it names the root folder. Otherwise "/Volumes/A//" becomes
    // "/Volumes/A", the form that root plus relative path counts on.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Refused and Gone are kept apart because callers treat them differently: confinedListing drops a
// refused entry but keeps one that was not found.
enum class EntryKind { File, Folder, Refused, Gone };

// What an entry of a listing is: a file to read, a folder, something
// refused (with the reason), or nothing any more. Links are followed only
// where they lead inside the source's folder `root` (canonical).
EntryKind examineEntry(std::string const& path, std::string const& root, std::string& reason)
{
    // lstat looks at the entry itself. A link to nothing is therefore still found here and gets
    // its own reason below, instead of counting as gone.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return EntryKind::Gone;
    // Where the path leads, its own link and its folders' resolved: a file
    // below a linked folder leaves the folder as surely as a linked file.
    std::error_code failure;
    std::string const inside = std::filesystem::canonical(path, failure).string();
    if (failure) {
        reason = lumoLocalized("<not localized - it is a link to nothing>");
        return EntryKind::Refused;
    }
    // Matching characters are not enough: "/Volumes/AB/x" begins with "/Volumes/A", so the
    // character after the root must be a slash. A root of "/" already ends in one. The root folder
    // itself does not count as inside, and an empty root refuses everything.
    if (root.empty() || inside.size() <= root.size() || inside.compare(0, root.size(), root) != 0 ||
        (root != "/" && inside[root.size()] != '/')) {
        reason = lumoLocalized("<not localized - it is a link that leads out of the source's folder, which is "
                               "not followed>");
        return EntryKind::Refused;
    }
    // For a link the status so far describes the link. It is read again from the resolved path, or
    // a link to a good file inside the folder would fall through to the refusals below.
    if (S_ISLNK(status.st_mode) && ::stat(inside.c_str(), &status) != 0)
        return EntryKind::Gone;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    if (S_ISREG(status.st_mode))
        return EntryKind::File;
    if (S_ISFIFO(status.st_mode))
        reason = lumoLocalized("<not localized - it is a named pipe, not a file>");
    else if (S_ISSOCK(status.st_mode))
        reason = lumoLocalized("<not localized - it is a socket, not a file>");
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        reason = lumoLocalized("<not localized - it is a device, not a file>");
    else
        reason = lumoLocalized("<not localized - it is not a regular file>");
    return EntryKind::Refused;
}

std::string canonicalRoot(std::optional<std::string> const& root)
{
    // No root, or one that cannot be resolved, gives an empty text, with which examineEntry lets
    // no entry pass.
    if (!root)
        return {};
    std::error_code failure;
    std::string const resolved = std::filesystem::canonical(*root, failure).string();
    return failure ? std::string() : resolved;
}

std::string stemOf(std::string const& path)
{
    return lowercasedName(std::filesystem::path(path).stem().string());
}

} // namespace

// --- the clip factory ------------------------------------------------------------------

std::shared_ptr<LumoMediaObject> MXFFileSourceClipFactory::createMediaObjectForPath(std::optional<std::string> const& path)
{
    // Without a path this makes an empty clip, which rebuildFromDatabase fills from a stored row.
    // With a path, null means the file is refused, and the callers then list no clip for it.
    if (!path)
        return std::make_shared<LumoOmbraClipMedia>();
    // The engine's one support check, which qtimport and the tools apply too.
    if (LumoConverterFactory::refusalOfFile(*path))
        return nullptr;
    return std::make_shared<LumoOmbraClipMedia>(*path);
}

// --- creation and identity ---------------------------------------------------------------

MXFFileSource::MXFFileSource()
{
    // A thumbnail stored by any item (of this source or another holding the
    // same clip) reaches the clips. Off the main thread the handler touches
    // nothing of the source: it hands the notification over, to run there
    // while the source lives.
    thumbnailStored_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoCacheThumbnailStoredNotification, nullptr,
        [this, alive = std::weak_ptr<int>(lifetime_)](Foundation::Notification const& notification) {
            if (Foundation::RunLoop::isMainThread()) {
                thumbnailWasStoredNotification(notification);
                return;
            }
            Foundation::performOnMain([this, alive, notification] {
                // Asked when the handed-over call runs, not when it was made, since the source may
                // end in between.
                if (!alive.expired())
                    thumbnailWasStoredNotification(notification);
            }, false);
        });
}

MXFFileSource::MXFFileSource(std::optional<std::string> name, std::optional<std::string> path) : MXFFileSource()
{
    // The path is stored directly. setPath would also derive a name from the folder, which the
    // name given here is meant to decide.
    if (path)
        path_ = withoutTrailingSlashes(*path);
    setName(std::move(name));
}

MXFFileSource::~MXFFileSource()
{
    // The worker's items use this source and its clips: they end first.
    stopWorkerAndWait();
    // The observer goes before the clips are let go, so that no new thumbnail notification starts
    // on a list that is being taken apart.
    thumbnailStored_.remove();
    // Reads files_ itself. files() could fill the list from the catalogue in the middle of
    // destruction.
    for (std::shared_ptr<LumoMediaObject> const& clip : files_) {
        clip->purgeTransientData();
        clip->sourceWasRemoved();
    }
}

void MXFFileSource::setName(std::optional<std::string> name)
{
    MXFSource::setName(std::move(name));
    // Clearing the name ends here: nothing is written to the metadata or the catalogue, and no
    // notification goes out.
    if (!MXFSource::name())
        return;
    if (hasDisplayMetadata() && displayMetadata_->editable())
        displayMetadata_->setValue(Value(displayName()), "SourceUserDiscId");
    Foundation::NotificationCenter::defaultCenter().post(kLumoSourceNameChanged, nullptr);
    // An id of 0 means the source has no row yet, so there is nothing to rename in the catalogue.
    if (persistentSourceID() != 0)
        LumoDatabase::sharedDatabase().setDiscName(displayName(), persistentSourceID());
}

std::string MXFFileSource::sourceUniqueIdentifier() const
{
    std::optional<std::string> const path = pathNoValidate();
    if (!path)
        return std::string();
    // weakly_canonical resolves the links in the part of the path that exists and accepts a rest
    // that does not, so an offline folder still gets an identifier. If it fails, the path is only
    // tidied as text: "/a/../b" becomes "/b".
    std::error_code failure;
    std::filesystem::path normal = std::filesystem::weakly_canonical(std::filesystem::absolute(*path), failure);
    if (failure)
        normal = std::filesystem::absolute(*path).lexically_normal();
    return LumoExtensions::fileURLString(withoutTrailingSlashes(normal.string()), true);
}

std::string MXFFileSource::sourceDescription()
{
    if (sourceDescription_)
        return *sourceDescription_;
    bool populated = false;
    Clips held;
    {
        std::lock_guard lock(monitor_);
        // A list that is already there is counted; otherwise the catalogue's rows are counted, so
        // that showing a description does not build the whole list.
        populated = populatedFromDatabase_ || !files_.empty();
        if (populated)
            held = files_;
    }
    // The clips the source lists, not those it holds for others (a card's
    // take parts), asked outside the lock.
    std::int64_t const count =
        populated ? std::count_if(held.begin(), held.end(), [this](auto const& clip) { return isListedOnItsOwn(*clip); })
                  : countOfflineFiles();
    // Only exactly one clip takes the singular, so 0 uses the plural text as well. The number then
    // replaces the "%d".
    std::string text = count == 1 ? lumoLocalized("<not localized - 1 clip>")
                                  : lumoLocalized("<not localized - %d clips>");
    if (std::size_t const at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    // Added last, around the finished count, so an offline source still tells how many clips it
    // holds.
    if (!isAvailable())
        text = lumoLocalized("%@, Unavailable", text);
    return text;
}

std::optional<std::string> MXFFileSource::displayType() const
{
    return lumoLocalized("<not localized - Folder>");
}

QImage MXFFileSource::sourceIcon(char const* name, bool faded)
{
    std::string const file = Foundation::Bundle::main().pathForResource(name, "png");
    QImage icon;
    // A height of 0 is turned away here because the next step divides by it.
    if (file.empty() || !icon.load(QString::fromStdString(file)) || icon.height() == 0)
        return QImage();
    // Scales to 32 pixels high and keeps the proportions: 128 by 64 gives 128 * 32 / 64 = 64 wide.
    // The lower bound of 1 keeps a very narrow picture from getting no width.
    QSize const size(std::max(1, icon.width() * 32 / icon.height()), 32);
    if (faded)
        return LumoGraphicsUtilities::imageFadedTo(icon, 0.75, size);
    return icon.height() == 32 ? icon : icon.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage MXFFileSource::image() const
{
    return sourceIcon("SourceFolder", !isAvailable());
}

std::string MXFFileSource::sourceToolTip() const
{
    // The volume's URL is always a file URL here: its path is the mount
    // point.
    std::optional<std::string> const path = pathNoValidate();
    std::optional<std::string> const mountPoint = path ? LumoVolumeUtilities::volumeMountPoint(*path) : std::nullopt;
    return mountPoint ? LumoDefaults::abbreviatingWithTilde(*mountPoint) : std::string();
}

MXFFileSource::Clips MXFFileSource::selectedFiles() const
{
    std::lock_guard lock(monitor_);
    return selectedFiles_;
}

void MXFFileSource::setSelectedFiles(Clips clips)
{
    std::lock_guard lock(monitor_);
    selectedFiles_ = std::move(clips);
}

bool MXFFileSource::isAvailable() const
{
    // Asks for the stored path without validating it, so a mere question about availability does
    // not set off a path recovery.
    std::optional<std::string> const path = pathNoValidate();
    return path && LumoExtensions::isDirectory(*path);
}

bool MXFFileSource::isWritable() const
{
    std::optional<std::string> const path = pathNoValidate();
    return path && ::access(path->c_str(), W_OK) == 0;
}

std::optional<std::string> MXFFileSource::displayFileSystemName() const
{
    std::optional<std::string> const path = pathNoValidate();
    std::string const name = path ? LumoExtensions::displayName(*path) : std::string();
    return name.empty() ? lumoLocalized("<not localized - Untitled>") : name;
}

bool MXFFileSource::sourceGoingOffline()
{
    // files() returns a copy, so the loop stays valid and runs without the monitor even if a
    // clip's answer changes the list.
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        clip->sourceGoingOffline();
    return true;
}

void MXFFileSource::sourceWentOffline()
{
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        clip->sourceWentOffline();
}

bool MXFFileSource::sourceCameOnline()
{
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        clip->sourceCameOnline();
    return true;
}

void MXFFileSource::sourceWasRemoved()
{
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        clip->sourceWasRemoved();
}

void MXFFileSource::removedFromLRU(LumoLRU& lru)
{
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        clip->removedFromLRU(lru);
}

bool MXFFileSource::canImportClip(LumoMediaObject const& clip, int format) const
{
    // Format 1 is possible for every clip. Format 2 needs a proxy: the clip is one itself, or the
    // file whose path is derived from the clip's exists. Other values are refused.
    if (format == 1)
        return true;
    if (format != 2)
        return false;
    if (clip.isProxy())
        return true;
    std::optional<std::string> const proxy = proxyPathFromClipPath(clip.pathNoValidate());
    return proxy && proxyExistsOnDisc(*proxy);
}

// --- the clip list ---------------------------------------------------------------------------

MXFFileSource::Clips MXFFileSource::files()
{
    // Must come before the lock. On a worker it waits for the main thread, which takes the monitor
    // itself to build the list; holding it here would block both.
    populateFromDatabaseIfRequired();
    std::lock_guard lock(monitor_);
    return files_;
}

std::vector<std::string> MXFFileSource::umids()
{
    std::vector<std::string> umids;
    // Clips whose UMID is not known yet are left out, so the result can be shorter than the list.
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        if (std::optional<std::string> const umid = clip->umidString(); umid && !umid->empty())
            umids.push_back(*umid);
    return umids;
}

std::shared_ptr<LumoMediaObject> MXFFileSource::fileWithTransientID(std::uint32_t id)
{
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        if (clip->transientFileID() == id)
            return clip;
    return nullptr;
}

std::shared_ptr<LumoMediaObject> MXFFileSource::fileWithPersistentID(std::int64_t id)
{
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        if (clip->persistentMediaID() == id)
            return clip;
    return nullptr;
}

std::vector<std::int64_t> MXFFileSource::persistentMediaIds()
{
    std::vector<std::int64_t> ids;
    // An id of 0 stands for a clip without a row, which no catalogue call could address.
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        if (clip->persistentMediaID() != 0)
            ids.push_back(clip->persistentMediaID());
    return ids;
}

bool MXFFileSource::containsFileWithPath(std::string const& path)
{
    std::lock_guard lock(monitor_);
    return containsFileWithPathLocked(path);
}

bool MXFFileSource::containsFileWithPathLocked(std::string const& path)
{
    // The index is valid only for the path change count it was built at. The count is read before
    // the rebuild, so a path changing meanwhile leaves an older number behind and the next
    // question builds the index again.
    std::uint64_t const count = LumoMediaObject::pathChangeCount();
    if (pathIndexCount_ != count) {
        pathIndex_.clear();
        for (std::shared_ptr<LumoMediaObject> const& clip : files_)
            if (std::optional<std::string> held = clip->pathNoValidate())
                pathIndex_.insert(std::move(*held));
        pathIndexCount_ = count;
    }
    return pathIndex_.contains(path);
}

std::optional<std::size_t> MXFFileSource::displayOrderForClip(LumoMediaObject const& clip)
{
    std::lock_guard lock(monitor_);
    // Compares the objects, not their paths, so a second object for the same file is not found.
    // The position in files_ is the display order.
    for (std::size_t index = 0; index < files_.size(); ++index)
        if (files_[index].get() == &clip)
            return index;
    return std::nullopt;
}

std::shared_ptr<LumoMediaObject> MXFFileSource::containsFileWithUMIDLocked(std::string const& key)
{
    // Built at the first lookup and dropped whenever the list changes. The key must already be
    // lower case, as it is in the index. Clips are held weakly, so the index keeps none alive, and
    // of two clips with one UMID the later is found.
    if (!umidToClipIndex_) {
        umidToClipIndex_.emplace();
        for (std::shared_ptr<LumoMediaObject> const& clip : files_)
            if (std::optional<std::string> const umid = clip->umidString(); umid && !umid->empty())
                (*umidToClipIndex_)[lowercasedName(*umid)] = clip;
    }
    auto const found = umidToClipIndex_->find(key);
    return found != umidToClipIndex_->end() ? found->second.lock() : nullptr;
}

std::shared_ptr<LumoMediaObject> MXFFileSource::containsFileWithUMID(std::string const& umid)
{
    populateFromDatabaseIfRequired();
    std::lock_guard lock(monitor_);
    return containsFileWithUMIDLocked(lowercasedName(umid));
}

std::shared_ptr<LumoMediaObject> MXFFileSource::containsFileWithProxyUMID(std::string const& umid)
{
    // A proxy carries a UMID of its own. The catalogue gives the UMID of the clip it belongs to,
    // and that one is looked up in the list.
    std::optional<LumoDatabaseRow> const parent = LumoDatabase::sharedDatabase().parentUMIDForProxyUMID(lowercasedName(umid));
    std::optional<std::string> const parentUMID = parent ? textOf(*parent, "UMID") : std::nullopt;
    return parentUMID ? containsFileWithUMID(*parentUMID) : nullptr;
}

void MXFFileSource::addUmidToClipIndex(LumoMediaObject& clip)
{
    std::lock_guard lock(monitor_);
    // Without an index there is nothing to update, since the next lookup builds it from the list
    // and sees the new UMID then.
    if (!umidToClipIndex_)
        return;
    if (std::optional<std::string> const umid = clip.umidString(); umid && !umid->empty())
        (*umidToClipIndex_)[lowercasedName(*umid)] = clip.weak_from_this();
}

void MXFFileSource::resetUmidToClipIndex()
{
    std::lock_guard lock(monitor_);
    umidToClipIndex_.reset();
}

// --- paths ------------------------------------------------------------------------------------

std::optional<std::string> MXFFileSource::path() const
{
    // Only a copy under the read lock: recovering a moved folder writes, and
    // the lock cannot be upgraded.
    const_cast<MXFFileSource*>(this)->validatePath();
    LumoLockScope lock(const_cast<MXFFileSource&>(*this), LumoLockScope::reading);
    return path_;
}

std::optional<std::string> MXFFileSource::pathNoValidate() const
{
    LumoLockScope lock(const_cast<MXFFileSource&>(*this), LumoLockScope::reading);
    return path_;
}

void MXFFileSource::setPath(std::optional<std::string> const& path)
{
    // Brought to the stored form first, so a path that differs only by trailing slashes counts as
    // unchanged.
    std::optional<std::string> const normal = path ? std::optional(withoutTrailingSlashes(*path)) : std::nullopt;
    {
        // The write lock covers only the change itself: displayFileSystemName below asks for the
        // path again and takes the read lock to do so.
        LumoLockScope lock(*this, LumoLockScope::writing);
        if (normal == path_)
            return;
        path_ = normal;
    }
    // Calls the base class, so the metadata, the notification and the row's name are not touched
    // here. The row's name is stored in the transaction below.
    MXFSource::setName(displayFileSystemName());
    // Ends for a cleared path, which leaves the clips' paths as they were, and for a source with
    // neither a row nor clips, where there is nothing to carry along.
    if (!normal || (persistentSourceID() == 0 && requiresPopulateFromDatabase()))
        return;
    LumoDatabaseTransactionRunner runner("setPath", [&] {
        LumoLockScope lock(*this, LumoLockScope::writing);
        std::lock_guard monitor(monitor_);
        // Each clip keeps its place below the root: with the new root "/Volumes/B" and the
        // relative path "/Clip/C0001.MXF" it moves to "/Volumes/B/Clip/C0001.MXF". A clip without
        // a relative path is left as it is.
        for (std::shared_ptr<LumoMediaObject> const& clip : files_) {
            std::optional<std::string> const relative = clip->relativePath();
            if (!relative)
                continue;
            // The clip's row follows its path.
            clip->setPathNoLock(*normal + *relative);
        }
        if (persistentSourceID() != 0) {
            LumoDatabase::sharedDatabase().setDiscFileSystemPath(normal, persistentSourceID());
            LumoDatabase::sharedDatabase().setDiscName(displayName(), persistentSourceID());
        }
    });
    runner.runTransaction();
}

void MXFFileSource::validatePath()
{
    // The usual case ends after one look at the disc; recovery is tried only when the stored path
    // is missing or names nothing.
    std::optional<std::string> const stored = pathNoValidate();
    if (stored && LumoExtensions::fileExists(*stored))
        return;
    if (!Foundation::RunLoop::isMainThread() || nestingCount() > 0) {
        // Not here: the caller goes on with the stored path, and one
        // recovery at a time waits for the main thread.
        if (validationScheduled_.exchange(true))
            return;
        std::weak_ptr<int> const alive = lifetime_;
        Foundation::RunLoop::main().perform(
            [this, alive] {
                if (alive.expired())
                    return;
                // Cleared before the new attempt, so that a later failure can schedule another
                // recovery.
                validationScheduled_ = false;
                validatePath();
            },
            false);
        return;
    }
    // Goes through setPath, so that the clips' paths and the catalogue's rows move with the
    // folder.
    if (std::optional<std::string> const recovered = recoverPath())
        setPath(recovered);
}

void MXFFileSource::validatePathForClip(LumoMediaObject& clip)
{
    // A clip whose file is where it should be costs only this check.
    if (clipExistsOnDisc(clip))
        return;
    if (!Foundation::RunLoop::isMainThread() || nestingCount() > 0) {
        std::weak_ptr<int> const alive = lifetime_;
        // The clip is held weakly as well: it may be removed from the source before the main
        // thread gets to it, and then there is nothing to recover.
        std::weak_ptr<LumoMediaObject> const held = clip.weak_from_this();
        Foundation::RunLoop::main().perform(
            [this, alive, held] {
                if (std::shared_ptr<LumoMediaObject> const clip = held.lock(); clip && !alive.expired())
                    validatePathForClip(*clip);
            },
            false);
        return;
    }
    std::optional<std::string> const relative = recoverPathForClip(clip);
    std::optional<std::string> const root = pathNoValidate();
    if (!relative || !root)
        return;
    {
        // The new path is set under the write lock, which ends with this block, so the save below
        // runs without it.
        LumoLockScope lock(*this, LumoLockScope::writing);
        // The file properties, the relative path and the clip's row follow.
        clip.setPathNoLock(*root + *relative);
    }
    clip.savePropertiesToDatabase();
}

// Nothing is a different answer from an empty list: callers take nothing as a folder that could
// not be read and an empty list as a folder without files.
std::optional<std::vector<std::string>> MXFFileSource::clipsPathContentsForUpdate()
{
    std::optional<std::string> const root = pathNoValidate();
    if (!root)
        return std::nullopt;
    // Its entries, and those of its folders one level down.
    return LumoExtensions::checkedDirectoryListing(*root, 1, true);
}

LumoMediaObjectFactory* MXFFileSource::mediaObjectFactoryForPath(std::string const& path)
{
    // The extension is compared in lower case, so "C0001.MXF" and "c0001.mxf" both count. A null
    // answer means this source makes no clip from such a file.
    if (lowercasedName(PathStrings::pathExtension(path)) != "mxf")
        return nullptr;
    return mediaObjectFactoryForMediaType(0);
}

LumoMediaObjectFactory* MXFFileSource::mediaObjectFactoryForMediaType(int type)
{
    if (type != 0)
        return nullptr;
    // The factory is made on first use and belongs to the source. Callers get a plain pointer that
    // is good only as long as the source lives.
    std::lock_guard lock(monitor_);
    if (!clipFactory_)
        clipFactory_ = std::make_unique<MXFFileSourceClipFactory>();
    return clipFactory_.get();
}

std::shared_ptr<LumoMediaObject> MXFFileSource::addFileWithPath(std::optional<std::string> const& path,
                                                                std::optional<std::string> const& umid,
                                                                std::optional<std::string> const& owner)
{
    // A path already listed gives null just as a failure does, so the callers receive only clips
    // that are really new.
    if (!path || containsFileWithPath(*path))
        return nullptr;
    // A clip named by a layout's document is opened only when it is a file
    // inside the source's folder: a FIFO would block its readers, a link
    // out would read what is not the medium's.
    std::string reason;
    // Only a refusal ends the attempt. An entry that was not found goes on to the factory.
    if (examineEntry(*path, canonicalRoot(rootPath()), reason) == EntryKind::Refused) {
        noteRefusedFile(*path, reason);
        return nullptr;
    }
    {
        std::lock_guard lock(monitor_);
        // A file refused earlier may have been replaced by a proper one. Its old reason goes, or
        // unreadFiles could go on reporting it.
        refusedFiles_.erase(*path);
    }
    LumoMediaObjectFactory* const factory = mediaObjectFactoryForPath(*path);
    std::shared_ptr<LumoMediaObject> const clip = factory ? factory->createMediaObjectForPath(path) : nullptr;
    // addClip can still say no, because another thread may have listed the same path since the
    // first check.
    if (!clip || !addClip(clip, umid, owner, true))
        return nullptr;
    return clip;
}

MXFFileSource::Clips MXFFileSource::addNewFilesFromDisc(std::vector<std::string> const& paths)
{
    Clips added;
    for (std::string const& path : paths)
        if (std::shared_ptr<LumoMediaObject> const clip = addFileWithPath(path, std::nullopt, std::nullopt))
            added.push_back(clip);
    return added;
}

std::vector<std::string> MXFFileSource::confinedListing(std::vector<std::string> const& listing) const
{
    // The root is resolved once for the whole listing, since each entry has to be measured against
    // the same real folder.
    std::string const root = canonicalRoot(rootPath());
    std::vector<std::string> kept;
    for (std::string const& path : listing) {
        std::string reason;
        EntryKind const kind = examineEntry(path, root, reason);
        // A name not found as it stands may still be the layout's in
        // another case: only what is known to be refused goes.
        if (kind != EntryKind::Refused)
            kept.push_back(path);
    }
    return kept;
}

std::vector<MXFFileSource::UnreadFile> MXFFileSource::unreadFiles()
{
    std::optional<std::vector<std::string>> listing = clipsPathContentsForUpdate();
    if (!listing)
        return {};
    // Sorted, so that the report has the same order each time whatever order the folder gives.
    std::sort(listing->begin(), listing->end());
    std::string const root = canonicalRoot(rootPath());
    std::optional<std::string> const shown = rootPath();
    std::vector<std::string> clipStems;
    // The qualified call takes this class's own list, even when a subclass answers files()
    // differently.
    for (std::shared_ptr<LumoMediaObject> const& clip : MXFFileSource::files())
        if (std::optional<std::string> const path = clip->pathNoValidate())
            clipStems.push_back(stemOf(*path));
    auto const relativeName = [&shown](std::string relative) {
        // Shortens a path for display: with "/Volumes/A" as the shown root,
        // "/Volumes/A/Clip/x.txt" becomes "Clip/x.txt". A path outside the root only loses its
        // leading slashes.
        if (shown && relative.size() > shown->size() && relative.compare(0, shown->size(), *shown) == 0)
            relative = relative.substr(shown->size());
        while (!relative.empty() && relative.front() == '/')
            relative.erase(relative.begin());
        return relative;
    };
    std::vector<UnreadFile> unread;
    for (std::string const& path : *listing) {
        std::string const name = PathStrings::lastPathComponent(path);
        if (name.empty() || name.front() == '.')
            continue;
        std::string reason;
        EntryKind const kind = examineEntry(path, root, reason);
        // A folder is not a file to report, a vanished entry no longer matters, and a listed path
        // was read. What remains is either refused or a file that gave no clip.
        if (kind == EntryKind::Folder || kind == EntryKind::Gone || containsFileWithPath(path))
            continue;
        if (kind == EntryKind::File) {
            std::string const stem = stemOf(path);
            // A clip's own documents: named after it (C0001M01.XML for
            // C0001.MXF), or an edit list's (E0001M01.XML for E0001E01.SMI).
            bool const document = lowercasedName(PathStrings::pathExtension(path)) == "xml";
            if (std::any_of(clipStems.begin(), clipStems.end(), [&](std::string const& clip) {
                    // The stem must be longer than the clip's: "c0001m01" belongs to "c0001", but
                    // a C0001.TXT has the same stem and is reported. For XML files five equal
                    // letters are enough, which pairs "e0001m01" with "e0001e01".
                    return (!clip.empty() && stem.size() > clip.size() && stem.compare(0, clip.size(), clip) == 0) ||
                           (document && clip.size() >= 5 && stem.size() >= 5 && stem.compare(0, 5, clip, 0, 5) == 0);
                }))
                continue;
            // Asks in the order in which adding a clip would fail: first the extension, then the
            // check of the content. The last reason is left for a file that passes both and still
            // is not listed.
            if (mediaObjectFactoryForPath(path) == nullptr)
                reason = lumoLocalized("<not localized - it is not an MXF file>");
            else if (std::optional<std::string> const problem = LumoConverterFactory::refusalOfFile(path))
                reason = *problem; // the check's own sentence: what the file is
            else
                reason = lumoLocalized("<not localized - its clip could not be listed>");
        }
        unread.push_back({relativeName(path), reason});
    }
    // The clips a layout's documents name that were refused, which its
    // listing need not show.
    std::map<std::string, std::string> refused;
    {
        std::lock_guard lock(monitor_);
        refused = refusedFiles_;
    }
    // Paths in the listing were dealt with above and would appear twice, and one that has become a
    // clip since is no longer unread.
    for (auto const& [path, reason] : refused)
        if (!containsFileWithPath(path) && std::find(listing->begin(), listing->end(), path) == listing->end())
            unread.push_back({relativeName(path), reason});
    return unread;
}

void MXFFileSource::noteRefusedFile(std::string const& path, std::string const& reason)
{
    std::lock_guard lock(monitor_);
    refusedFiles_[path] = reason;
}

std::string MXFFileSource::unreadFilesSummary(std::size_t count)
{
    if (count == 1)
        return lumoLocalized("<not localized - 1 file is not a clip this program reads>");
    return lumoLocalized("<not localized - %@ files are not clips this program reads>", std::to_string(count));
}

MXFFileSource::Clips MXFFileSource::removeMissingFilesFromDisc(std::vector<std::string> const& paths)
{
    // A set, because each clip of the source is looked up in it.
    std::set<std::string> const present(paths.begin(), paths.end());
    Clips missing;
    std::set<std::string> listed;
    {
        std::lock_guard lock(monitor_);
        for (std::shared_ptr<LumoMediaObject> const& clip : files_) {
            std::optional<std::string> const path = clip->pathNoValidate();
            // Gathers every path the list holds, missing or not, so that followMovedFiles can tell
            // which files on the disc are new.
            if (path)
                listed.insert(*path);
            if (!path || !present.contains(*path))
                missing.push_back(clip);
        }
    }
    // Must run before the removal: it takes the clips whose files were only moved out of the
    // missing ones. Otherwise their rows and cache entries would be deleted and the files added as
    // strangers.
    followMovedFiles(paths, listed, missing);
    return removeClips(missing);
}

void MXFFileSource::followMovedFiles(std::vector<std::string> const& paths, std::set<std::string> const& listed,
                                     Clips& missing)
{
    // A clip whose file is gone while a file the source does not list yet
    // holds its material (its UMID) was moved: renamed outside the program,
    // or a rename cut short between the file and its row. The clip follows
    // the file, its row and its metadata with it. Only the new files are
    // read, and only while a clip is missing.
    std::map<std::string, std::shared_ptr<LumoMediaObject>> gone;
    // A clip without a UMID cannot be recognised and stays missing. When two missing clips share
    // one, the first is followed and the other stays missing.
    for (std::shared_ptr<LumoMediaObject> const& clip : missing)
        if (std::optional<std::string> const umid = clip->umidString(); umid && !umid->empty())
            gone.emplace(lowercasedName(*umid), clip);
    for (std::string const& path : paths) {
        if (gone.empty())
            break;
        // A file the source already lists belongs to its own clip, so it is not opened. For the
        // others a clip object is made only to read the material and is then dropped.
        LumoMediaObjectFactory* const factory = listed.contains(path) ? nullptr : mediaObjectFactoryForPath(path);
        std::shared_ptr<LumoMediaObject> const probe = factory ? factory->createMediaObjectForPath(path) : nullptr;
        if (!probe)
            continue;
        std::optional<std::string> umid;
        // A file that cannot be read stops neither the search nor the synchronisation; it is
        // logged and simply matches no clip.
        try {
            LumoMetadataPackage const package = probe->fetchClipMetadata();
            if (package.mxfMetadata)
                umid = PaldMXFUserMetadataAccessors::umidString(*package.mxfMetadata);
        } catch (std::exception const& failure) {
            Foundation::log("The material of %s could not be read: %s", path.c_str(), failure.what());
        }
        auto const found = umid ? gone.find(lowercasedName(*umid)) : gone.end();
        if (found == gone.end())
            continue;
        std::shared_ptr<LumoMediaObject> const moved = found->second;
        // One clip follows one file. A second new file with the same material finds nothing here
        // and is left to be added as a clip of its own.
        gone.erase(found);
        moved->setPath(path);
        std::erase(missing, moved);
    }
}

MXFFileSource::Clips MXFFileSource::removeClips(Clips const& clips)
{
    Clips removed;
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        if (removeClip(*clip))
            removed.push_back(clip);
    // Holds only the clips removeClip really took out, since one may have left the list in the
    // meantime.
    return removed;
}

// --- layout -------------------------------------------------------------------------------------

std::optional<std::string> MXFFileSource::physicalPathForClip(LumoMediaObject const& clip) const
{
    // Here the file lies where the clip's path says. The data reference, the file properties and
    // saveChangesToDisc ask this method instead of the clip, so they agree on the place.
    return clip.pathNoValidate();
}

std::optional<std::string> MXFFileSource::displayPathForClip(LumoMediaObject const& clip) const
{
    return physicalPathForClip(clip);
}

std::shared_ptr<QuickTime::QTDataReference> MXFFileSource::dataReferenceForClip(LumoMediaObject const& clip) const
{
    std::optional<std::string> const path = physicalPathForClip(clip);
    return path ? QuickTime::QTDataReference::dataReferenceWithReferenceToFile(*path) : nullptr;
}

bool MXFFileSource::proxyExistsOnDisc(std::string const& proxyPath) const
{
    return !proxyPath.empty() && LumoExtensions::fileExists(proxyPath);
}

bool MXFFileSource::clipExistsOnDisc(LumoMediaObject const& clip) const
{
    std::optional<std::string> const path = clip.pathNoValidate();
    return path && LumoExtensions::fileExists(*path);
}

Dictionary MXFFileSource::fetchFilePropertiesForClip(LumoMediaObject const& clip)
{
    std::string const path = physicalPathForClip(clip).value_or(std::string());
    Dictionary properties{{"MXFFileLockedState", Value(LumoExtensions::isLocked(path))}};
    struct stat facts {};
    // When the file cannot be examined, the size and the dates are left out instead of being
    // reported as 0; the locked state is given in either case.
    if (::stat(path.c_str(), &facts) == 0) {
        auto const date = [](timespec const& at) {
            // Seconds and nanoseconds are added first and only then cut to the resolution of Date,
            // so the fraction of a second is kept as far as Date can hold it.
            return Value(Foundation::Date(std::chrono::duration_cast<Foundation::Date::duration>(
                std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec))));
        };
        properties["MXFClipDisplaySize"] = Value(static_cast<std::int64_t>(facts.st_size));
        properties["MXFFileCreationDate"] = date(facts.st_ctim);
        properties["MXFFileModificationDate"] = date(facts.st_mtim);
    }
    return properties;
}

std::shared_ptr<PaldMXF> MXFFileSource::createMediaImporter(std::string const& path)
{
    return PaldObjCAPI::createWithFile(path);
}

std::optional<LumoMetadataPackage> MXFFileSource::fetchMetadataForClip(LumoMediaObject&)
{
    return std::nullopt;
}

// --- renaming and deleting ------------------------------------------------------------------------

std::optional<std::string> MXFFileSource::renameSource(std::string const& name)
{
    std::string const cleaned = trimmed(name);
    std::optional<std::string> const root = pathNoValidate();
    // Checked after trimming, because trimming can leave nothing: "..." becomes an empty name and
    // is refused without touching the disc.
    if (!isPlainName(cleaned) || !root)
        return std::nullopt;
    // The name it already has counts as success, without a rename.
    if (cleaned == PathStrings::lastPathComponent(*root))
        return cleaned;
    std::optional<std::string> const given = LumoExtensions::renamePathTo(*root, cleaned);
    if (!given)
        return std::nullopt;
    // Built from the name that came back, not the one asked for, as the two may differ. setPath
    // follows only after the folder has been renamed, so clips and rows never point to a name that
    // was not given.
    std::string const renamed = PathStrings::appendingPathComponent(PathStrings::deletingLastPathComponent(*root), *given);
    setPath(renamed);
    // When the name given is not the one asked for, the caller gets the folder's display name.
    return *given == cleaned ? *given : LumoExtensions::displayName(renamed);
}

std::optional<std::string> MXFFileSource::renameClip(LumoMediaObject& clip, std::string const& name)
{
    // Calling this for such a clip is an error of the caller and raises, whereas an unusable name
    // only returns nothing.
    if (!canRenameClip(clip))
        Foundation::throwString(
            "Renaming clip that can not be renamed. Please check canRenameClip before calling this function.");
    std::string const cleaned = trimmed(name);
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!isPlainName(cleaned) || !path)
        return std::nullopt;
    std::string const folder = PathStrings::deletingLastPathComponent(*path);
    // The clip's present name is let through, as the check would otherwise find the clip's own
    // file and call the name taken.
    if (PathStrings::lastPathComponent(*path) != cleaned &&
        LumoExtensions::fileExists(PathStrings::appendingPathComponent(folder, cleaned)))
        Foundation::throwString(
            lumoLocalized("<not localized - The name '%@' is already taken. Please choose a different name.>", cleaned));
    std::optional<std::string> const given = LumoExtensions::renamePathTo(*path, cleaned);
    // Only a rename that succeeded moves the clip's path; after a failure the clip still points to
    // its old file.
    if (given)
        clip.setPath(PathStrings::appendingPathComponent(folder, *given));
    return given;
}

bool MXFFileSource::canDeleteClip(LumoMediaObject const& clip)
{
    // Only a clip in this source's list can be deleted through it.
    if (!displayOrderForClip(clip))
        return false;
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!path || LumoExtensions::isLocked(*path))
        return false;
    // Deletable: the folder holding it may be written.
    return ::access(PathStrings::deletingLastPathComponent(*path).c_str(), W_OK) == 0;
}

void MXFFileSource::deleteClip(LumoMediaObject& clip)
{
    if (!canDeleteClip(clip))
        return;
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!path)
        return;
    LumoFileManagerHandler handler;
    // The file goes first. If that fails the exception leaves the clip in the list and its row in
    // the catalogue, matching the file that is still there.
    if (!LumoFileManager::removeItemAtPath(*path, &handler))
        throw Foundation::Exception(handler.error().value_or(std::string()), *path);
    // Keeps the clip alive until the notification has gone out, since the list may have been its
    // only owner.
    std::shared_ptr<LumoMediaObject> const keep = clip.shared_from_this();
    removeClip(clip);
    Foundation::NotificationCenter::defaultCenter().post(kLumoClipWasDeletedFromSource, this);
}

// --- synchronisation --------------------------------------------------------------------------------

void MXFFileSource::synchronise()
{
    // The order matters: a moved folder is found first, then the stored clips are loaded, so that
    // the comparison knows them instead of adding their files again.
    validatePath();
    populateFromDatabaseIfRequired();
    // An unavailable source keeps its clips: going on would find none of their files and remove
    // them all.
    if (!isAvailable() || !validateMedia())
        return;
    Clips before;
    {
        std::lock_guard lock(monitor_);
        // The list as it was, kept to restore it should the transaction not be committed.
        before = files_;
    }
    LumoDatabaseTransactionRunner runner("synchroniseTransaction", [this] {
        try {
            synchroniseClipnames();
            synchroniseContents();
        } catch (std::exception const& failure) {
            Foundation::log("*** Exception synchronising source: %s", failure.what());
            // Logged here and raised again, so that the runner learns that the pass failed.
            throw;
        }
    });
    bool const committed = runner.runTransaction();
    if (!committed) {
        // Nothing of the pass was committed: neither is it kept in memory,
        // or added clips would hold row ids the catalogue hands out again.
        {
            std::lock_guard lock(monitor_);
            // Clips that came in during the pass are detached from the source before the old list
            // takes their place.
            for (std::shared_ptr<LumoMediaObject> const& clip : files_)
                if (std::find(before.begin(), before.end(), clip) == before.end())
                    clip->sourceWasRemoved();
            // The old list also holds clips the pass removed; they are tied to this source again.
            for (std::shared_ptr<LumoMediaObject> const& clip : before)
                clip->setSource(this);
            files_ = before;
            // Both lookup indexes may describe the list of the failed pass, so they are dropped
            // and built anew when next asked.
            umidToClipIndex_.reset();
            pathIndexCount_.reset();
        }
        bindingChangedForKey("files");
    }
    // Runs after the transaction has ended, so background items are queued for the list as it
    // finally stands.
    if (populateOnSync()) {
        populateCache();
        fetchSourceMetadata();
    }
}

Dictionary MXFFileSource::synchroniseContents()
{
    std::optional<std::vector<std::string>> listing = clipsPathContentsForUpdate();
    if (listing)
        listing = confinedListing(*listing);
    if (!listing) {
        // An unreadable folder is not an empty one: nothing is removed.
        Foundation::log("Could not list the folder of source %s", displayName().c_str());
        return {};
    }
    Dictionary result;
    Clips removed;
    try {
        // Removal comes before adding: a clip that follows its moved file takes the new path here,
        // and the adding pass then finds that path listed and does not make a second clip.
        removed = removeMissingFilesFromDisc(*listing);
    } catch (...) {
        // The delegate was told that removing began, so it must hear the end even when the pass
        // raises. The adding pass below does the same.
        didFinishRemovingClipsFromSource();
        throw;
    }
    didFinishRemovingClipsFromSource();
    if (!removed.empty()) {
        Foundation::Array clips;
        for (std::shared_ptr<LumoMediaObject> const& clip : removed) {
            // Cleared for clips that really left; one that only moved is not among them and keeps
            // its entries.
            clip->clearPersistentCacheEntries();
            clips.push_back(Value(std::int64_t(clip->transientFileID())));
        }
        result["removed"] = Value(clips);
    }
    Clips added;
    try {
        added = addNewFilesFromDisc(*listing);
    } catch (...) {
        didFinishAddingClipsToSource();
        throw;
    }
    didFinishAddingClipsToSource();
    if (!added.empty()) {
        // Told once for the whole batch. The keys "removed" and "added" are set only when there
        // were such clips, and hold transient ids.
        bindingChangedForKey("files");
        Foundation::Array clips;
        for (std::shared_ptr<LumoMediaObject> const& clip : added)
            clips.push_back(Value(std::int64_t(clip->transientFileID())));
        result["added"] = Value(clips);
    }
    // Asked of every clip, not only the new ones, since a file may have changed size, dates or
    // lock while keeping its path.
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        clip->fetchFileProperties();
    return result;
}

bool MXFFileSource::addClip(std::shared_ptr<LumoMediaObject> const& clip, std::optional<std::string> const& umid,
                            std::optional<std::string> const& owner, bool createDatabaseEntry, bool triggerBinding)
{
    if (!clip)
        return false;
    std::optional<std::string> const path = clip->pathNoValidate();
    std::optional<std::string> const root = pathNoValidate();
    // Also called below with the monitor already held, so monitor_ has to be a lock the same
    // thread can take twice. A clip without a path is never reported as held.
    auto const held = [&] {
        std::lock_guard lock(monitor_);
        return path && containsFileWithPathLocked(*path);
    };
    // Checked before anything is announced, so that an already listed path causes no change
    // notice.
    if (held())
        return false;
    // Observers are told outside the monitor, so that what they do never
    // waits on a worker that waits for it.
    if (triggerBinding)
        willChangeValueForKey("files");
    {
        std::lock_guard lock(monitor_);
        // Asked again under the lock that also covers the insertion, since another thread may have
        // added the path while the observers were being told. The announced change is still
        // closed, to keep the pair complete.
        if (held()) {
            if (triggerBinding)
                didChangeValueForKey("files");
            return false;
        }
        // Whole before workers can see it in the list.
        clip->setSource(this);
        // Keeps the leading slash: "/Volumes/A/Clip/C0001.MXF" below "/Volumes/A" gives
        // "/Clip/C0001.MXF", so root plus relative path is the full path again. A path outside the
        // root gets no relative path here.
        if (root && path && path->size() > root->size() && path->compare(0, root->size(), *root) == 0)
            clip->setRelativePath(path->substr(root->size()));
        clip->setUmidString(umid ? std::optional(lowercasedName(*umid)) : std::nullopt);
        files_.push_back(clip);
        umidToClipIndex_.reset();
        // A current path index takes the new path directly. Dropping it would mean a rebuild over
        // the whole list for each clip added. A stale index is left to be rebuilt.
        if (path && pathIndexCount_ == LumoMediaObject::pathChangeCount())
            pathIndex_.insert(*path);
    }
    if (triggerBinding)
        didChangeValueForKey("files");
    // A clip with a path was in the list nowhere else (no clip held its
    // path), so its place is found from the end, where it was put; one
    // without could have been added before.
    auto const order = [&]() -> std::optional<std::size_t> {
        if (!path)
            return displayOrderForClip(*clip);
        std::lock_guard lock(monitor_);
        for (std::size_t index = files_.size(); index-- > 0;)
            if (files_[index] == clip)
                return index;
        return std::nullopt;
    }();
    // The position is stored in the clip's metadata as its display order: the first clip of the
    // list gets 0.
    if (order)
        clip->displayMetadata().setValue(Value(std::int64_t(*order)), "clipDisplayOrder");
    std::optional<std::string> const relative = clip->relativePath();
    // A row needs the source's own row and a relative path. rebuildFromDatabase passes false,
    // because its clips come from rows that already exist.
    if (createDatabaseEntry && persistentSourceID() != 0 && relative) {
        clip->setPersistentMediaID(LumoDatabase::sharedDatabase().createMediaInfoWithPath(
            relative, umid.value_or(std::string()), owner.value_or(std::string()), persistentSourceID(), clip->type()));
        // Saved without a transaction of its own, as synchronise adds clips inside one.
        if (umid)
            clip->savePropertiesToDatabaseUsingTransaction(false);
    }
    didAddClip(*clip);
    return true;
}

bool MXFFileSource::removeClip(LumoMediaObject& clip)
{
    std::shared_ptr<LumoMediaObject> held;
    auto const find = [&] {
        return std::find_if(files_.begin(), files_.end(),
                            [&](std::shared_ptr<LumoMediaObject> const& one) { return one.get() == &clip; });
    };
    {
        std::lock_guard lock(monitor_);
        // Dropped before the search, so even a call that finds nothing costs the next UMID lookup
        // a rebuild, but never leaves it with a removed clip.
        umidToClipIndex_.reset();
        if (find() == files_.end())
            return false;
    }
    willChangeValueForKey("files");
    try {
        {
            std::lock_guard lock(monitor_);
            auto const found = find();
            // The monitor was free while the observers were told, so the clip may be gone by now.
            // The announced change is closed before leaving.
            if (found == files_.end()) {
                didChangeValueForKey("files");
                return false;
            }
            // From here this may be the only owner. The reference passed in is used to the end of
            // the method, so the clip must outlive its place in the list.
            held = *found;
            files_.erase(found);
            pathIndexCount_.reset();
            // An edit still waiting to be saved is dropped with the clip, or the timer would try
            // to write it after the row is deleted.
            changesPending_.erase(&clip);
        }
        // Cache entries are stored by UMID, so a clip without one has none to purge.
        if (std::optional<std::string> const umid = clip.umidString(); umid && !umid->empty())
            if (std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache())
                cache->purgeCacheEntriesForUMID(*umid);
        if (clip.persistentMediaID() != 0)
            LumoDatabase::sharedDatabase().deleteDatabaseEntriesForMediaId(clip.persistentMediaID());
    } catch (...) {
        // The clip has left the list by now, so observers must hear of it although the cache or
        // the catalogue raised. In a synchronisation the restored list brings it back.
        didChangeValueForKey("files");
        throw;
    }
    didChangeValueForKey("files");
    didRemoveClip(clip);
    return true;
}

void MXFFileSource::setSynchronisationDelegate(MXFFileSourceSynchronisationDelegate* delegate)
{
    // Null raises, so a delegate once set can be replaced here but not taken away.
    if (delegate == nullptr)
        Foundation::throwString(
            "Synchronisation delegate must conform to the MXFFileSourceSynchronisationDelegate protocol.");
    syncDelegate_ = delegate;
}

void MXFFileSource::willStartAddingClipsToSource()
{
    // Sent once for each batch: the first clip added sets the flag, and the finish call clears it.
    // A pass that adds nothing therefore tells the delegate neither a start nor an end.
    if (syncDelegate_ && !sentWillStartAdding_) {
        sentWillStartAdding_ = true;
        syncDelegate_->willStartAddingClipsToSource(*this);
    }
}

void MXFFileSource::didAddClip(LumoMediaObject& clip)
{
    // The start is sent from here, just before the first clip, so callers need not announce a
    // batch; they only have to finish it.
    willStartAddingClipsToSource();
    if (syncDelegate_)
        syncDelegate_->didAddClip(clip, *this);
}

void MXFFileSource::didFinishAddingClipsToSource()
{
    if (syncDelegate_ && sentWillStartAdding_) {
        sentWillStartAdding_ = false;
        syncDelegate_->didFinishAddingClipsToSource(*this);
    }
}

void MXFFileSource::willStartRemovingClipsFromSource()
{
    // Works as for adding, with a flag of its own, so a removing batch and an adding batch do not
    // disturb each other.
    if (syncDelegate_ && !sentWillStartRemoving_) {
        sentWillStartRemoving_ = true;
        syncDelegate_->willStartRemovingClipsFromSource(*this);
    }
}

void MXFFileSource::didRemoveClip(LumoMediaObject& clip)
{
    willStartRemovingClipsFromSource();
    if (syncDelegate_)
        syncDelegate_->didRemoveClip(clip, *this);
}

void MXFFileSource::didFinishRemovingClipsFromSource()
{
    if (syncDelegate_ && sentWillStartRemoving_) {
        sentWillStartRemoving_ = false;
        syncDelegate_->didFinishRemovingClipsFromSource(*this);
    }
}

// --- offline --------------------------------------------------------------------------------------

std::int64_t MXFFileSource::countOfflineFiles()
{
    // A count that fails is logged and given as 0, so that asking for a description does not
    // raise.
    try {
        return LumoDatabase::sharedDatabase().countMediaInfoForDiscID(persistentSourceID());
    } catch (std::exception const& failure) {
        Foundation::log("Exception counting offline files: %s", failure.what());
        return 0;
    }
}

bool MXFFileSource::requiresPopulateFromDatabase()
{
    std::lock_guard lock(monitor_);
    return files_.empty();
}

void MXFFileSource::populateFromDatabaseIfRequired()
{
    {
        std::lock_guard lock(monitor_);
        if (populatedFromDatabase_)
            return;
    }
    if (!Foundation::RunLoop::isMainThread()) {
        // The list is built on the main thread; a worker waits for it.
        Foundation::RunLoop::main().perform([this] { populateFromDatabaseIfRequired(); }, true);
        return;
    }
    {
        std::lock_guard lock(monitor_);
        // Asked again because several workers may have queued this call. The flag is set before
        // the rebuild: whatever calls files() on the way then gets the list as far as it is built,
        // instead of starting a second rebuild.
        if (populatedFromDatabase_)
            return;
        populatedFromDatabase_ = true;
    }
    // A list that already holds clips is left as it is, and the stored rows are not merged into
    // it.
    if (requiresPopulateFromDatabase())
        rebuildFromDatabase();
}

void MXFFileSource::rebuildFromDatabase()
{
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    // The clips' rows and UMIDs read at once; their metadata is read when
    // each is first shown.
    std::vector<LumoDatabase::OfflineMedia> media;
    // If the rows cannot be read the list stays empty. The source is still marked as populated, so
    // the read is not repeated at each question.
    try {
        media = db.offlineMediaForDiscID(persistentSourceID(), false);
    } catch (std::exception const& failure) {
        Foundation::log("Exception adding offline file: %s", failure.what());
    }
    std::optional<std::string> const root = pathNoValidate();
    for (LumoDatabase::OfflineMedia const& restored : media) {
        LumoDatabaseRow const& row = restored.mediaInfo;
        // Each row has its own guard, so one that cannot be restored is logged and the others
        // still appear.
        try {
            LumoMediaObjectFactory* const factory =
                mediaObjectFactoryForMediaType(int(integerOf(row, "TYPE").value_or(0)));
            std::shared_ptr<LumoMediaObject> const clip =
                factory ? factory->createMediaObjectForPath(std::nullopt) : nullptr;
            if (!clip)
                continue;
            clip->setSource(this);
            if (std::optional<std::string> const relative = textOf(row, "PATH")) {
                if (root) {
                    std::uint64_t const before = LumoMediaObject::pathChangeCount();
                    bool changes = false;
                    {
                        LumoLockScope lock(*this, LumoLockScope::writing);
                        changes = clip->pathNoValidate() != *root + *relative;
                        clip->setPathNoLock(*root + *relative);
                    }
                    // The clip is in no list yet: its new path leaves the
                    // index of the held ones' paths current, unless another
                    // path changed meanwhile.
                    std::lock_guard monitor(monitor_);
                    // With the index built at count 7 and only this clip's path set, the count is
                    // now 8 and the index is moved on to 8. Otherwise every restored row would
                    // force a rebuild over all the clips before it.
                    if (changes && pathIndexCount_ == before && LumoMediaObject::pathChangeCount() == before + 1)
                        pathIndexCount_ = before + 1;
                }
                clip->setRelativePath(relative);
                // A second row for a path already listed is left out.
                if (root && containsFileWithPath(*root + *relative))
                    continue;
            }
            clip->setPersistentMediaID(integerOf(row, "ID").value_or(0));
            std::optional<std::string> umid;
            // Only a row linked to a UMID has stored metadata. Without the link the clip has no
            // UMID, and shouldFetchMetadataForFile then asks for it to be read.
            if (std::optional<std::int64_t> const umidID = integerOf(row, "UMIDID")) {
                clip->populateFromOfflineCache(*umidID, restored.umid);
                umid = restored.umid;
            }
            // The clip came from a row, so no new one is created.
            addClip(clip, umid, std::nullopt, false);
        } catch (std::exception const& failure) {
            Foundation::log("Exception adding offline file: %s", failure.what());
        }
    }
    // Closes the batch that the first addClip opened with the delegate.
    didFinishAddingClipsToSource();
}

void MXFFileSource::deleteDatabaseEntries()
{
    {
        // Pending saves are called off first, or the timer could write clips back after their rows
        // are gone.
        std::lock_guard lock(monitor_);
        if (changesPendingTimer_)
            Foundation::RunLoop::main().invalidate(*changesPendingTimer_);
        changesPendingTimer_.reset();
        changesPending_.clear();
    }
    // Taken before anything is deleted, because asking for the ids may itself load the list from
    // the rows.
    std::vector<std::int64_t> const ids = persistentMediaIds();
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    if (!ids.empty())
        db.deleteDatabaseEntriesForMediaIds(ids);
    db.deleteDatabaseEntriesForDiscID(persistentSourceID());
}

// --- changes ----------------------------------------------------------------------------------------

void MXFFileSource::clipMetadataWasChanged(LumoMediaObject& clip, std::string const& keyPath)
{
    // Queued before the notification, so an observer that asks hasPendingChanges already gets yes.
    clipPropertiesWereChanged(clip);
    Foundation::NotificationCenter::defaultCenter().post(Foundation::Notification{
        kLumoClipMetadataWasChanged, this, Dictionary{{"keyPath", Value(keyPath)}}, clip.weak_from_this().lock()});
}

void MXFFileSource::clipPropertiesWereChanged(LumoMediaObject& clip)
{
    {
        std::lock_guard lock(monitor_);
        // Keyed by the clip's address, so several edits of one clip make one entry. The weak
        // pointer tells later whether the clip still exists.
        changesPending_[&clip] = clip.weak_from_this();
    }
    // Each edit starts the quarter of a second again, so a run of quick edits is saved once, after
    // the last of them.
    restartPendingTimer(std::chrono::milliseconds(250));
}

void MXFFileSource::sourceMetadataWasChangedForKeyPath(std::string const& keyPath)
{
    // No clip is queued for a change of the source itself. The timer is enough, because the save
    // also writes the source's metadata once that exists.
    restartPendingTimer(std::chrono::milliseconds(250));
    Foundation::NotificationCenter::defaultCenter().post(
        kLumoSourceMetadataWasChanged, this, Dictionary{{"keyPath", Value(keyPath)}});
}

bool MXFFileSource::hasPendingChanges()
{
    std::lock_guard lock(monitor_);
    return !changesPending_.empty();
}

bool MXFFileSource::hasPendingTimer()
{
    std::lock_guard lock(monitor_);
    return changesPendingTimer_.has_value();
}

void MXFFileSource::restartPendingTimer(std::chrono::steady_clock::duration delay)
{
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (!Foundation::RunLoop::isMainThread()) {
        // Waits for the main thread, which takes the monitor below; a worker must therefore not
        // hold monitor_ when it calls this.
        loop.perform([this, delay] { restartPendingTimer(delay); }, true);
        return;
    }
    std::lock_guard lock(monitor_);
    // One timer at a time: the earlier one is cancelled, so only the latest delay counts.
    if (changesPendingTimer_)
        loop.invalidate(*changesPendingTimer_);
    std::weak_ptr<int> const alive = lifetime_;
    changesPendingTimer_ = loop.scheduleTimer(
        delay,
        [this, alive] {
            if (!alive.expired())
                savePendingChanges();
        },
        false, Foundation::CommonRunLoopModes);
}

void MXFFileSource::savePendingChanges()
{
    Clips clips;
    {
        std::lock_guard lock(monitor_);
        // Forgotten at the start, so that an edit arriving during the save sets a timer of its
        // own.
        changesPendingTimer_.reset();
        // A clip without a UMID has no row to save into yet: it stays queued.
        for (auto const& [key, held] : changesPending_)
            if (std::shared_ptr<LumoMediaObject> clip = held.lock(); clip && clip->umidString())
                clips.push_back(std::move(clip));
    }
    LumoDatabaseTransactionRunner runner("savePropertiesToDatabaseTransaction", [&] {
        try {
            savePropertiesToDatabaseTransaction(clips);
        } catch (std::exception const& failure) {
            Foundation::log("*** Exception updating clip information: %s", failure.what());
            throw;
        }
    });
    bool saved = false;
    try {
        // A failure can come as false or as an exception; both leave saved false and take the same
        // way below.
        saved = runner.runTransaction();
    } catch (std::exception const& failure) {
        Foundation::log("*** Exception updating clip information: %s", failure.what());
    }
    if (!saved) {
        // A clip whose metadata cannot be archived at all (a value no
        // property list holds) fails every save and would hold the others
        // back for ever: it is told once and left out, and the rest are
        // saved again at once.
        Clips unsavable;
        // Finds the clips at fault by archiving each one as a trial, which happens only after a
        // save has failed.
        for (std::shared_ptr<LumoMediaObject> const& clip : clips)
            if (!LumoCatalogueArchives::compressedArchivedWithRootObject(clip->metadataPackageArchiveForm()))
                unsavable.push_back(clip);
        if (!unsavable.empty()) {
            std::lock_guard lock(monitor_);
            for (std::shared_ptr<LumoMediaObject> const& clip : unsavable) {
                Foundation::log("The metadata of %s cannot be saved to the catalogue: it holds a value no archive "
                                "holds; the clip is listed without it",
                                clip->pathNoValidate().value_or(clip->displayName()).c_str());
                // Only the clips that cannot be archived leave the queue. The others stay in it
                // and are taken up by the timer set just below.
                changesPending_.erase(clip.get());
            }
            restartPendingTimer(std::chrono::milliseconds(0));
            return;
        }
        // The edits stay queued: a save that rolled back is made again.
        std::chrono::steady_clock::duration const delay = retryDelay_;
        // The wait doubles with each failure up to 30 seconds: starting from 1 second it goes 1,
        // 2, 4, 8, 16, 30 and stays there. A successful save sets it back to 1.
        retryDelay_ = std::min<std::chrono::steady_clock::duration>(retryDelay_ * 2, std::chrono::seconds(30));
        restartPendingTimer(delay);
        return;
    }
    {
        std::lock_guard lock(monitor_);
        retryDelay_ = std::chrono::seconds(1);
        // Entries leave the queue only after the commit, so a failed save loses no edit.
        for (std::shared_ptr<LumoMediaObject> const& clip : clips)
            changesPending_.erase(clip.get());
        // Clips that no longer exist would otherwise stay queued for good. Erasing yields the next
        // entry, so the loop does not advance by itself.
        for (auto entry = changesPending_.begin(); entry != changesPending_.end();)
            entry = entry->second.expired() ? changesPending_.erase(entry) : std::next(entry);
    }
    Foundation::NotificationCenter::defaultCenter().post(kLumoClipMetadataWasSavedToDatabase, this);
    // Posted whenever the source has metadata, as the transaction writes it along with the clips.
    if (hasDisplayMetadata())
        Foundation::NotificationCenter::defaultCenter().post(kLumoSourceMetadataWasSavedToDatabase, this);
}

namespace {

// Every clip in bulk update mode while the action runs on each, and out of
// it again also when the action raises.
void inBulkMode(MXFFileSource::Clips const& clips, std::function<void(LumoMediaObject&)> const& action)
{
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        clip->enableBulkUpdateMode();
    try {
        for (std::shared_ptr<LumoMediaObject> const& clip : clips)
            action(*clip);
    } catch (...) {
        for (std::shared_ptr<LumoMediaObject> const& clip : clips)
            clip->disableBulkUpdateMode();
        throw;
    }
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        clip->disableBulkUpdateMode();
}

} // namespace

void MXFFileSource::savePropertiesToDatabaseTransaction(Clips const& clips)
{
    // The clips save without transactions of their own, because the caller's transaction surrounds
    // them all.
    inBulkMode(clips, [](LumoMediaObject& clip) { clip.savePropertiesToDatabaseUsingTransaction(false); });
    if (!hasDisplayMetadata())
        return;
    // Merged metadata is written whole once; later only what was edited.
    // The first-commit flag is cleared when the transaction commits.
    if (metadataNeedsFirstCommit_ || !displayMetadata_->hasUnsavedChanges()) {
        displayMetadata_->saveToDatabase(false);
        if (metadataNeedsFirstCommit_) {
            std::weak_ptr<int> const alive = lifetime_;
            // The second action, for a transaction that does not commit, does nothing: the flag
            // stays set and the next attempt writes the metadata whole again.
            LumoDatabase::sharedDatabase().whenTransactionEnds(
                [this, alive] {
                    if (!alive.expired())
                        metadataNeedsFirstCommit_ = false;
                },
                [] {});
        }
    } else {
        displayMetadata_->saveChangesToDatabase(false);
    }
}

void MXFFileSource::runBulkTransaction(char const* name, std::optional<Clips> const& given,
                                       std::function<void(LumoMediaObject&)> const& action)
{
    // No list means every clip of the source, while an empty list means none.
    Clips const clips = given ? *given : files();
    // The bulk mode lies inside the transaction, so each clip has left it again before the
    // transaction ends.
    LumoDatabaseTransactionRunner(name, [&] { inBulkMode(clips, action); }).runTransaction();
}

void MXFFileSource::prepareClipsForMetadataRefresh(std::optional<Clips> const& clips)
{
    runBulkTransaction("prepareClipsForMetadataRefresh", clips,
                       [](LumoMediaObject& clip) { clip.prepareForMetadataRefresh(true); });
}

void MXFFileSource::clearOfflineCache(bool updateDatabase, std::optional<Clips> const& clips)
{
    runBulkTransaction("clearOfflineCache", clips,
                       [updateDatabase](LumoMediaObject& clip) { clip.clearOfflineCache(updateDatabase); });
}

// --- the source's own metadata ------------------------------------------------------------------

LumoSourceDisplayMetadata& MXFFileSource::displayMetadata()
{
    {
        std::lock_guard lock(monitor_);
        if (displayMetadata_)
            return *displayMetadata_;
    }
    // Restored outside the monitor: the catalogue is read, and what the
    // metadata tells the source on the way takes the monitor itself.
    auto made = std::make_unique<LumoSourceDisplayMetadata>();
    made->setSource(this);
    made->restoreFromDatabase();
    std::lock_guard lock(monitor_);
    // Two threads may both have restored the metadata. The first to get here is kept and the other
    // copy is thrown away, so both callers get the same object.
    if (!displayMetadata_)
        displayMetadata_ = std::move(made);
    return *displayMetadata_;
}

bool MXFFileSource::hasDisplayMetadata() const
{
    std::lock_guard lock(monitor_);
    return displayMetadata_ != nullptr;
}

void MXFFileSource::mergeSourceMetadata(Dictionary const& package)
{
    if (!Foundation::RunLoop::isMainThread()) {
        std::weak_ptr<int> const alive = lifetime_;
        // The package is copied into the call, since the caller does not wait and its own may be
        // gone by then.
        Foundation::performOnMain([this, alive, package] {
            if (!alive.expired())
                mergeSourceMetadata(package);
        }, false);
        return;
    }
    Value const& discMeta = Foundation::valueForKey(package, "discMeta");
    // A package without "discMeta", or with something else under that key, is merged as an empty
    // dictionary.
    displayMetadata().setDisplayMetadata(discMeta.is<Dictionary>() ? discMeta.as<Dictionary>() : Dictionary{},
                                         std::nullopt, this, true);
    // Set before the save is scheduled, so that this save writes the merged metadata whole and not
    // only the edits.
    metadataNeedsFirstCommit_ = true;
    sourceMetadataWasChangedForKeyPath("");
    metadataNeedsRefresh_ = false;
}

void MXFFileSource::resetSourceMetadata()
{
    // Only metadata that lies on the medium is reset. Once it is dropped, fetchSourceMetadata
    // schedules the task that reads it again.
    if (!hasOnMediaMetadata())
        return;
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    // The stored values are emptied before the object is dropped; otherwise displayMetadata()
    // would bring the old ones back from the catalogue.
    db.setDiscMetadata(Value(Dictionary{}), displayMetadata().emptySearchableMetadata(), persistentSourceID());
    db.clearChangedFlagForDiscID(persistentSourceID());
    willChangeValueForKey("displayMetadata");
    {
        std::lock_guard lock(monitor_);
        // Ends the object, so a reference got earlier from displayMetadata() must not be used past
        // this point.
        displayMetadata_.reset();
        metadataNeedsRefresh_ = true;
    }
    didChangeValueForKey("displayMetadata");
}

void MXFFileSource::fetchSourceMetadata()
{
    // Without metadata in memory only the task is scheduled. Otherwise the file system's values
    // are refreshed at once, and the medium is read only if a refresh is due.
    if (!hasDisplayMetadata()) {
        scheduleSourceMetadataTask();
        return;
    }
    displayMetadata_->fetchFilesystemProperties();
    if (metadataNeedsRefresh_)
        scheduleSourceMetadataTask();
}

bool MXFFileSource::hasUnsavedChanges()
{
    // Asks only about metadata already in memory, so the question does not load it.
    return hasDisplayMetadata() && displayMetadata_->hasMetadataEdits();
}

bool MXFFileSource::canRevertChanges()
{
    // Counts the clips marked as changed in the catalogue and then asks the source, so the clip
    // list is not needed for the answer.
    return countChangedClips() > 0 || hasUnsavedChanges();
}

void MXFFileSource::revertDisplayMetadata()
{
    displayMetadata().revertDisplayMetadata();
    for (std::shared_ptr<LumoMediaObject> const& clip : files())
        clip->revertDisplayMetadata();
}

void MXFFileSource::thumbnailWasStoredNotification(Foundation::Notification const& notification)
{
    Value const& umid = Foundation::valueForKey(notification.userInfo, kLumoCacheUMIDKey);
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    if (!umid.is<std::string>() || !cache)
        return;
    Clips clips;
    {
        std::lock_guard lock(monitor_);
        // Taken directly instead of through files(), so a stored thumbnail does not cause the list
        // to be built.
        clips = files_;
    }
    if (clips.empty())
        return;
    // Looked up once for all clips. If the cache no longer has the picture, no clip is told.
    std::optional<std::string> const path = cache->cachedThumbnailForUMID(umid.as<std::string>());
    if (!path)
        return;
    Dictionary const stored{{"umid", umid}, {"path", Value(*path)}};
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        clip->thumbnailWasStoredNotification(stored);
}

std::int64_t MXFFileSource::countChangedClips()
{
    return LumoDatabase::sharedDatabase().countChangedMediaForDiscID(persistentSourceID());
}

MXFFileSource::Clips MXFFileSource::saveChangesToDisc(std::optional<Clips> const& given)
{
    Clips clips;
    // Without a list everything changed is saved: the source's own metadata and the clips the
    // catalogue marks as changed. With a list the source's metadata is left alone.
    bool const saveSourceMetadata = !given;
    if (given) {
        clips = *given;
    } else {
        LumoDatabaseRows const rows = LumoDatabase::sharedDatabase().changedMediaForDiscID(persistentSourceID());
        // No rows at all count as none, and a row whose clip is not in the list is passed over.
        for (LumoDatabaseRow const& row : rows.value_or(std::vector<LumoDatabaseRow>()))
            if (std::shared_ptr<LumoMediaObject> clip = fileWithPersistentID(integerOf(row, "ID").value_or(0)))
                clips.push_back(std::move(clip));
    }
    struct Failure {
        LumoMediaObject* clip; // null: the source's own metadata
    };
    // Failures are collected and raised only after the transaction has run, so that one clip's
    // failure does not keep the others from being written.
    std::vector<Failure> errors;
    Clips written;
    LumoDatabaseTransactionRunner runner("saveChangesToDisc", [&] {
        if (saveSourceMetadata) {
            try {
                saveMetadataChangesToDisc();
            } catch (std::exception const& failure) {
                Foundation::log("Exception saving the source metadata of %s: %s", displayName().c_str(), failure.what());
                errors.push_back({nullptr});
            }
        }
        // If the source's metadata could not be written, no clip is attempted either.
        if (!errors.empty())
            return;
        for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
            std::optional<std::string> const path = physicalPathForClip(*clip);
            // A locked file is passed over without an error and is missing from the returned list,
            // which is how a caller can tell.
            if (path && LumoExtensions::isLocked(*path))
                continue;
            try {
                clip->saveChangesToDisc();
                written.push_back(clip);
            } catch (std::exception const& failure) {
                Foundation::log("Exception saving the metadata of %s: %s", path.value_or("a clip").c_str(),
                                failure.what());
                errors.push_back({clip.get()});
            }
        }
    });
    runner.runTransaction();
    // Several failures give one general message and a single one names the source or clip. Without
    // a name to show, the last message stands. Any of them replaces the returned list, though
    // clips may have been written.
    if (errors.size() > 1)
        Foundation::throwString(lumoLocalized("<not localized - There were errors saving the metadata.>"));
    if (errors.size() == 1) {
        if (errors.front().clip == nullptr && !displayName().empty())
            Foundation::throwString(lumoLocalized(
                "<not localized - There was an error saving the source metadata for \"%@\".>", displayName()));
        std::string const name = errors.front().clip ? errors.front().clip->displayNameUsingShowTitleDefault() : "";
        if (!name.empty())
            Foundation::throwString(
                lumoLocalized("<not localized - There was an error saving the metadata for \"%@\".>", name));
        Foundation::throwString(lumoLocalized("<not localized - There was an error saving the metadata for a clip.>"));
    }
    return written;
}

void MXFFileSource::touchPersistentCacheFilesForSource()
{
    if (std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache())
        cache->touchPersistentCacheFiles(umids());
}

// --- cache population ---------------------------------------------------------------------------

namespace {

// The clip's own source, whose kind of medium makes its items.
MXFFileSource* sourceOf(LumoMediaObject& clip, MXFFileSource* fallback)
{
    return clip.source() != nullptr ? clip.source() : fallback;
}

} // namespace

std::shared_ptr<LumoWorkItem> MXFFileSource::createMetadataTaskForClip(LumoMediaObject& clip)
{
    return LumoMetadataWorkItem::workItemWithFile(clip.shared_from_this());
}

std::shared_ptr<LumoWorkItem> MXFFileSource::createClipInfoTaskForClip(LumoMediaObject& clip)
{
    return LumoInitialUserInfoWorkItem::workItemWithFile(clip.shared_from_this());
}

std::shared_ptr<LumoWorkItem> MXFFileSource::createPreviewerForClip(LumoMediaObject& clip)
{
    // Only clips of type 0 get a preview item; null tells the callers to schedule nothing.
    if (clip.type() != 0)
        return nullptr;
    return LumoProxyConversionWorkItem::workItemWithFile(clip.shared_from_this());
}

std::shared_ptr<LumoWorkItem> MXFFileSource::createImporterForClip(LumoMediaObject& clip, int format)
{
    // A format other than 1, 2 or 3 leaves the item null, which is returned as it is.
    std::shared_ptr<LumoImportWorkItem> item;
    if (format == 1)
        item = LumoFullResConversionWorkItem::workItemWithFile(clip.shared_from_this());
    else if (format == 2)
        item = LumoMPEG4ProxyConversionWorkItem::workItemWithFile(clip.shared_from_this());
    else if (format == 3)
        item = LumoOfflineRTImportWorkItem::workItemWithFile(clip.shared_from_this());
    if (item)
        item->setImportFormat(format);
    return item;
}

std::shared_ptr<LumoWorkItem> MXFFileSource::createImporterForClip(LumoMediaObject& clip)
{
    std::int64_t const format = LumoDefaults::sharedDefaults().importFormat();
    // The range is checked on the 64-bit setting before it is narrowed. A stored 7, for example,
    // becomes 0, for which no item is made.
    return createImporterForClip(clip, format >= 1 && format <= 3 ? int(format) : 0);
}

bool MXFFileSource::shouldFetchMetadataForFile(LumoMediaObject& clip)
{
    std::optional<std::string> const umid = clip.umidString();
    // A clip without a UMID has not been read yet; one with a UMID is read again only while its
    // metadata is incomplete.
    return !umid || umid->empty() || clip.hasIncompleteMetadata();
}

bool MXFFileSource::shouldFetchThumbnailForFile(LumoMediaObject& clip)
{
    std::optional<std::string> const umid = clip.umidString();
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    // The persistent cache is asked by UMID first, then the clip for a picture in memory, with the
    // call that does not create one, so the question starts no work.
    bool const cached = cache && umid && !umid->empty() && cache->cachedThumbnailForUMID(*umid);
    return !cached && clip.proxyThumbnailDontCreate().isNull();
}

bool MXFFileSource::shouldFetchProxyForFile(LumoMediaObject& clip)
{
    // The setting comes first and the look at the disc last, so the medium is reached only for a
    // clip that nothing else has ruled out.
    if (!LumoDefaults::sharedDefaults().fetchProxiesAutomatically())
        return false;
    std::optional<std::string> const umid = clip.umidString();
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    if (cache && umid && !umid->empty() && cache->cachedProxyForUMID(*umid))
        return false;
    if (clip.proxyMovieDontCreate() || !clip.wantsCachedProxies())
        return false;
    std::optional<std::string> const proxy = proxyPathFromClipPath(clip.pathNoValidate());
    return proxy && proxyExistsOnDisc(*proxy);
}

void MXFFileSource::scheduleMetadataTaskForFile(LumoMediaObject& clip)
{
    // The item first: a source whose medium makes none needs no worker.
    std::shared_ptr<LumoWorkItem> item = sourceOf(clip, this)->createMetadataTaskForClip(clip);
    // 0 means no such item is queued or running for the clip, so asking repeatedly does not pile
    // up the same work.
    if (item && worker()->hasWorkItemOfClass(&LumoMetadataWorkItem::itemClass, &clip) == 0)
        worker()->scheduleHighPriorityWorkItem(std::move(item));
}

void MXFFileSource::scheduleUserInfoTasksForFile(LumoMediaObject& clip)
{
    std::shared_ptr<LumoWorkItem> item = sourceOf(clip, this)->createClipInfoTaskForClip(clip);
    if (item && worker()->hasWorkItemOfClass(&LumoClipInfoWorkItem::itemClass, &clip) == 0)
        worker()->scheduleHighPriorityWorkItem(std::move(item));
    // The proxy is checked here as well, so a caller that schedules the information task need not
    // ask for the proxy itself.
    if (shouldFetchProxyForFile(clip))
        scheduleProxyConversionTaskForFile(clip);
}

void MXFFileSource::scheduleProxyConversionTaskForFile(LumoMediaObject& clip)
{
    std::shared_ptr<LumoWorkItem> item = sourceOf(clip, this)->createPreviewerForClip(clip);
    // Goes in at ordinary priority, behind the metadata and information items, which are scheduled
    // at high priority.
    if (item && worker()->hasWorkItemOfClass(&LumoPreviewWorkItem::itemClass, &clip) == 0)
        worker()->scheduleWorkItem(std::move(item));
}

void MXFFileSource::populateCache()
{
    for (std::shared_ptr<LumoMediaObject> const& clip : files()) {
        if (!clip->pathNoValidate())
            continue;
        // One information item serves both the metadata and the thumbnail. The proxy is asked
        // about only in the other branch, because scheduleUserInfoTasksForFile already looks after
        // it.
        if (shouldFetchMetadataForFile(*clip) || shouldFetchThumbnailForFile(*clip))
            scheduleUserInfoTasksForFile(*clip);
        else if (shouldFetchProxyForFile(*clip))
            scheduleProxyConversionTaskForFile(*clip);
    }
}

void MXFFileSource::populateCacheForClip(LumoMediaObject& clip)
{
    if (!isAvailable())
        return;
    std::shared_ptr<LumoConversionWorker> const worker = this->worker();
    // The answer is 2 for a running item, 1 for a queued one and 0 for none. A running preview is
    // left to finish.
    switch (worker->hasWorkItemOfClass(&LumoPreviewWorkItem::itemClass, &clip)) {
    case 2:
        return; // running
    case 1:
        // Queued: it waits for the information item when that runs.
        if (worker->hasWorkItemOfClass(&LumoClipInfoWorkItem::itemClass, &clip) == 2)
            return;
        // A preview that is only queued is taken out, so that it can be made again below and go
        // ahead of the other work.
        worker->cancelWorkItemOfClass(&LumoPreviewWorkItem::itemClass, &clip);
        break;
    default:
        break;
    }
    MXFFileSource* const owner = sourceOf(clip, this);
    LumoWorkItems items;
    // A placeholder counts as no proxy, so a clip that shows only one still gets its preview made.
    std::shared_ptr<QuickTime::QTMovie> const proxy = clip.proxyMovieDontCreate();
    if ((!proxy || clip.proxyIsPlaceholder(proxy.get())) && fetchProxiesOnUserSelection())
        if (std::shared_ptr<LumoWorkItem> item = owner->createPreviewerForClip(clip))
            items.push_back(std::move(item));
    if (clip.hasIncompleteMetadata() || clip.proxyThumbnail().isNull()) {
        // An information item already queued is cancelled before its replacement is made, so the
        // clip does not have two.
        worker->cancelWorkItemOfClass(&LumoClipInfoWorkItem::itemClass, &clip);
        if (std::shared_ptr<LumoWorkItem> item = owner->createClipInfoTaskForClip(clip))
            items.push_back(std::move(item));
    }
    // Handed over in one call, and only when there is something to do; this is the highest of the
    // three priorities used here.
    if (!items.empty())
        worker->scheduleSuperHighPriorityWorkItems(items);
}
