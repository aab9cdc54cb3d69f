/*
 * Keeps proxies, thumbnails and device icons as files whose names are the UMID or disc ID plus an
 * extension, so the folders themselves are the index and no list is held in memory. A stored movie
 * is written under an in-progress name and renamed once complete, so a lookup does not meet a
 * half-written entry. Proxy and thumbnail lookups renew the access time, and the purge sorts
 * proxies by that time to decide which ones go. Remembered folders, replaceable hooks,
 * reservations and thumbnail reads each have their own mutex, while one atomic flag admits a
 * single purge at a time.
 */
#include "ConverterApplication/core/store/cache/LumoPersistentCacheImpl.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/Drawing/LumoGraphicsUtilities.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PathStrings.h"
#include "QuickTime/Kit.h"
#include "QuickTime/MovieFile.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int ThumbnailWidth = 512;
// On Qt's scale for JPEG, where 0 gives the smallest file and 100 the best picture.
constexpr int ThumbnailQuality = 50;

// Asked of the settings once and then kept for the life of the process, so the reference stays
// valid and the names written by stores match those the clean-up looks for.
std::string const& prefix()
{
    static std::string const inProgress = LumoDefaults::inProgressFilenamePrefix();
    return inProgress;
}

// The gate for UMIDs that become file names: hexadecimal digits leave no room for a slash or a
// dot, so the name cannot lead out of its folder. Empty text is refused, which rules out an entry
// called just ".mov". Both letter cases pass.
bool isHexadecimal(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// One file name that stays in its folder.
bool isFileName(std::string_view text)
{
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

// Uses lstat, so a symbolic link is reported as a link and fails a later S_ISREG test even when it
// points to a regular file. Nothing comes back when the path is missing or cannot be examined.
std::optional<struct stat> linkStatus(std::string const& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// Calls `visit` for each regular file at any depth of the folder whose name
// is a cache entry's (finished or unfinished); links are neither followed
// nor visited, and entries that cannot be examined are skipped.
template <class Visit>
void forEachEntry(std::string const& folder, bool inProgress, Visit const& visit)
{
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // An error while stepping ends the walk quietly, so a visit may cover just part of the folder;
    // callers get no sign of it.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string const path = it->path().string();
        // The name is tested before the lstat below, which spares a system call for files that are
        // not entries.
        if (!LumoPersistentCacheImpl::isCacheEntryName(it->path().filename().string(), inProgress))
            continue;
        std::optional<struct stat> const status = linkStatus(path);
        if (status && S_ISREG(status->st_mode))
            visit(path, *status);
    }
}

void post(char const* name, std::string const& umid)
{
    Foundation::NotificationCenter::defaultCenter().post(name, nullptr,
                                                         Foundation::Dictionary{{kLumoCacheUMIDKey, umid}});
}

// The access time now, the modification time as it was.
void markRead(std::string const& path)
{
    // The first element is the access time, the second the modification time. Setting it
    // explicitly keeps the purge's order right on volumes mounted so that plain reads do not
    // update access times.
    struct timespec const times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool syncFile(std::string const& path)
{
    // A read-only descriptor is enough for fsync. With O_NOFOLLOW a path that is itself a link
    // fails here.
    int const file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return false;
    bool const synced = ::fsync(file) == 0;
    // The close stands first so that the descriptor is released even after a failed sync; a
    // failure of either makes the result false.
    return ::close(file) == 0 && synced;
}

// Copies the file to `beside` and renames that over `target`.
bool copyInto(std::string const& source, std::string const& target, std::string const& beside)
{
    // The target is untouched until the final rename, so a failure at any earlier step leaves an
    // existing entry as it was. The source is left in place; removing it is the caller's part.
    int const in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int const out = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool copied = out >= 0;
    std::vector<std::uint8_t> buffer(1 << 20);
    while (copied) {
        ssize_t const count = ::read(in, buffer.data(), buffer.size());
        if (count == 0)
            break;
        // An interrupted read is tried again, since copied stays true for EINTR. Another error
        // makes it false, which ends the loop and leads to the clean-up below.
        if (count < 0) {
            copied = errno == EINTR;
            continue;
        }
        copied = Foundation::writeAll(out, std::span(buffer.data(), static_cast<std::size_t>(count)));
    }
    ::close(in);
    if (out >= 0) {
        // Synced before the rename, so that after a crash the final name does not stand for bytes
        // that had not reached the disk. The close is then made whether or not the copy succeeded.
        copied = copied && ::fsync(out) == 0;
        copied = ::close(out) == 0 && copied;
    }
    // The in-progress file is removed on failure, including when only the rename failed. The two
    // names must be on one file system for the rename to work, which holds because callers pass
    // names in the same folder.
    if (!copied || std::rename(beside.c_str(), target.c_str()) != 0) {
        ::unlink(beside.c_str());
        return false;
    }
    return true;
}

// Encodes in memory, so a picture that cannot be encoded is found out before any file is touched.
// A null image, a failed write and an empty result all give nothing. A quality of -1 selects Qt's
// default for the format.
std::optional<Foundation::Data> encoded(QImage const& image, char const* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (image.isNull() || !writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    auto const* begin = reinterpret_cast<std::uint8_t const*>(bytes.constData());
    return Foundation::Data(begin, begin + bytes.size());
}

// A thumbnail's JPEG name beside its picture-format one.
std::string jpegBeside(std::string const& picture)
{
    return PathStrings::appendingPathExtension(PathStrings::deletingPathExtension(picture), "jpg");
}

// A file that is already gone counts as removed and is not logged, as another thread or process
// may have deleted it between the lookup and this call.
void removeFile(std::string const& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Foundation::log("Cannot remove \"%s\": %s", path.c_str(), std::strerror(errno));
}

} // namespace

// The setting is read at each call, so switching the cache off makes later calls return null while
// the object is kept; switching it on again hands back the same object with its reservations and
// hooks. The lock covers both the test and the creation, so two first callers cannot make two
// caches.
std::shared_ptr<LumoPersistentCache> LumoCache::sharedCache()
{
    static std::mutex mutex;
    static std::shared_ptr<LumoPersistentCacheImpl> cache;
    std::lock_guard const lock(mutex);
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    if (!defaults.enablePersistentCache())
        return nullptr;
    if (!cache)
        cache = std::make_shared<LumoPersistentCacheImpl>(defaults);
    return cache;
}

// The settings are held by reference and must outlive the cache, including a background purge that
// still keeps it alive.
LumoPersistentCacheImpl::LumoPersistentCacheImpl(LumoDefaults& defaults) : defaults_(defaults) {}

// Takes effect from the next proxy opened; one being opened meanwhile goes on with its own copy of
// the old opener. An empty function brings back the built-in reader.
void LumoPersistentCacheImpl::setMovieOpener(MovieOpener opener)
{
    std::lock_guard const lock(hooksMutex_);
    opener_ = std::move(opener);
}

void LumoPersistentCacheImpl::setSpaceLimit(SpaceLimit limit)
{
    std::lock_guard const lock(hooksMutex_);
    limit_ = std::move(limit);
}

// With the in-progress prefix removed, both kinds follow one rule. "0a1f.mov" splits at its last
// dot into "0a1f" and "mov" and passes; "0a.1f.mov" fails because its stem "0a.1f" holds a dot;
// ".mov" fails on its empty stem. Extensions are compared exactly, so "0a1f.MOV" is no entry. The
// purge and the clearing delete what passes here, so a looser test would put other files at risk.
bool LumoPersistentCacheImpl::isCacheEntryName(std::string_view name, bool inProgress)
{
    if (inProgress) {
        if (name.substr(0, prefix().size()) != prefix())
            return false;
        name.remove_prefix(prefix().size());
    }
    std::size_t const dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string_view const extension = name.substr(dot + 1);
    return isHexadecimal(name.substr(0, dot)) && (extension == "mov" || extension == "jpg" || extension == "pct");
}

// --- folders and paths --------------------------------------------------------------

std::optional<std::string> LumoPersistentCacheImpl::folderOrScratch(std::optional<std::string> folder)
{
    // The scratch directory stands in when the settings give no folder, so stores and lookups then
    // agree on the same place.
    return folder ? folder : defaults_.scratchDirectory();
}

std::optional<std::string> LumoPersistentCacheImpl::madeFolder(MadeFolder& made, std::optional<std::string> folder)
{
    {
        // A folder that could not be made is not kept: the next lookup
        // tries again, and finds what was stored in the scratch folder.
        std::lock_guard const lock(foldersMutex_);
        // Records the settings' own answer, before the scratch folder is put in its place. A
        // recorded nothing can't match a location in lookupFolder, which is what makes the next
        // lookup ask again.
        made.folder = folder;
    }
    return folderOrScratch(std::move(folder));
}

std::optional<std::string> LumoPersistentCacheImpl::lookupFolder(
    MadeFolder& made, std::optional<std::string> const& location,
    std::optional<std::string> (LumoPersistentCacheImpl::*make)())
{
    {
        // The lock ends with this block because make ends in madeFolder, which takes the same
        // mutex; holding it across that call would deadlock. The test of location matters too: two
        // empty values compare equal and would return nothing in place of the scratch folder.
        std::lock_guard const lock(foldersMutex_);
        if (location && made.folder == location)
            return made.folder;
    }
    return (this->*make)();
}

std::optional<std::string> LumoPersistentCacheImpl::convertedProxyDirectory()
{
    return madeFolder(proxies_, defaults_.persistentProxiesDirectory());
}

std::optional<std::string> LumoPersistentCacheImpl::convertedThumbnailDirectory()
{
    return madeFolder(thumbnails_, defaults_.persistentThumbnailsDirectory());
}

std::optional<std::string> LumoPersistentCacheImpl::deviceIconsDirectory()
{
    return folderOrScratch(defaults_.persistentDeviceIconsDirectory());
}

std::optional<std::string> LumoPersistentCacheImpl::entryPath(std::optional<std::string> const& folder,
                                                              std::string const& umid, char const* extension)
{
    // Nothing comes back for a UMID that is not hexadecimal or when neither the settings nor the
    // scratch directory gave a folder. Callers pass the extension with its dot, so "0a1f" and
    // ".mov" give "0a1f.mov".
    if (!isHexadecimal(umid) || !folder)
        return std::nullopt;
    return PathStrings::appendingPathComponent(*folder, umid + extension);
}

std::optional<std::string> LumoPersistentCacheImpl::proxyPathForUMID(std::string const& umid)
{
    // The UMID is tested here as well as in entryPath because the folder argument is worked out
    // first: a bad UMID then returns without asking the settings for the folder.
    return isHexadecimal(umid) ? entryPath(convertedProxyDirectory(), umid, ".mov") : std::nullopt;
}

std::optional<std::string> LumoPersistentCacheImpl::thumbnailPathForUMID(std::string const& umid)
{
    return isHexadecimal(umid) ? entryPath(convertedThumbnailDirectory(), umid, ".pct") : std::nullopt;
}

std::optional<std::string> LumoPersistentCacheImpl::deviceIconPathForDiscID(std::string const& discID)
{
    // Disc IDs need not be hexadecimal, so they get the wider test: one name without a slash or a
    // zero byte, and neither "." nor "..".
    if (!isFileName(discID))
        return std::nullopt;
    std::optional<std::string> const folder = deviceIconsDirectory();
    if (!folder)
        return std::nullopt;
    return PathStrings::appendingPathComponent(*folder, discID + ".tiff");
}

std::optional<std::string> LumoPersistentCacheImpl::temporaryProxyPathForUMID(std::string const& umid)
{
    std::optional<std::string> const path = proxyPathForUMID(umid);
    if (!path)
        return std::nullopt;
    // The prefix goes on the file name alone, so the unfinished file lies in the same folder as
    // the finished one and can be renamed over it. The name depends on nothing but the UMID, so
    // two stores for one UMID share it.
    return LumoExtensions::stringByAddingPrefixToLastPathComponent(*path, prefix());
}

std::optional<std::string> LumoPersistentCacheImpl::temporaryThumbnailPathForUMID(std::string const& umid)
{
    std::optional<std::string> const path = thumbnailPathForUMID(umid);
    if (!path)
        return std::nullopt;
    return LumoExtensions::stringByAddingPrefixToLastPathComponent(*path, prefix());
}

std::optional<std::string> LumoPersistentCacheImpl::pathIfReadableAndNotEmpty(std::string const& path)
{
    // Examined first: a missing file, what most lookups meet, costs one call.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || status.st_size == 0 || ::access(path.c_str(), R_OK) != 0)
        return std::nullopt;
    return path;
}

std::optional<std::string> LumoPersistentCacheImpl::cachedProxyForUMID(std::string const& umid)
{
    // Goes through lookupFolder with the location the settings name, so that a lookup can use the
    // remembered folder where a store asks for it afresh.
    std::optional<std::string> const path =
        isHexadecimal(umid) ? entryPath(lookupFolder(proxies_, defaults_.persistentProxiesLocation(),
                                                     &LumoPersistentCacheImpl::convertedProxyDirectory),
                                        umid, ".mov")
                            : std::nullopt;
    std::optional<std::string> const found = path ? pathIfReadableAndNotEmpty(*path) : std::nullopt;
    if (found)
        markRead(*found);
    return found;
}

std::optional<std::string> LumoPersistentCacheImpl::cachedThumbnailForUMID(std::string const& umid)
{
    std::optional<std::string> const picture =
        isHexadecimal(umid) ? entryPath(lookupFolder(thumbnails_, defaults_.persistentThumbnailsLocation(),
                                                     &LumoPersistentCacheImpl::convertedThumbnailDirectory),
                                        umid, ".pct")
                            : std::nullopt;
    if (!picture)
        return std::nullopt;
    // The ".pct" name is tried first and the ".jpg" name second; storeThumbnail relies on this
    // order when it removes the ".pct" file after writing a new JPEG.
    std::optional<std::string> found = pathIfReadableAndNotEmpty(*picture);
    if (!found)
        found = pathIfReadableAndNotEmpty(jpegBeside(*picture));
    if (found)
        markRead(*found);
    return found;
}

std::optional<std::string> LumoPersistentCacheImpl::cachedDeviceIconPathForDiscID(std::string const& discID)
{
    std::optional<std::string> const path = deviceIconPathForDiscID(discID);
    return path ? pathIfReadableAndNotEmpty(*path) : std::nullopt;
}

// --- proxies ------------------------------------------------------------------------

std::shared_ptr<QuickTime::QTMovie> LumoPersistentCacheImpl::proxyForUMID(std::string const& umid)
{
    std::optional<std::string> const path = cachedProxyForUMID(umid);
    if (!path)
        return nullptr;
    MovieOpener opener;
    {
        // The opener is copied out so that the lock is not held while a movie opens, which may be
        // slow, and so that an opener may itself call setMovieOpener without deadlock.
        std::lock_guard const lock(hooksMutex_);
        opener = opener_;
    }
    QuickTime::Movie movie = nullptr;
    QuickTime::OSErr status;
    if (opener) {
        status = opener(*path, &movie);
    } else {
        std::shared_ptr<QuickTime::QTDataReference> const reference =
            QuickTime::QTDataReference::dataReferenceWithReferenceToFile(*path);
        // A missing data reference is reported as fnfErr, which is not among the codes below that
        // delete the entry.
        status = reference ? QuickTime::NewMovieFromDataRef(&movie, 0, nullptr, reference->dataRef(),
                                                            QuickTime::OSTypeFromString(reference->dataRefType()))
                           : QuickTime::OSErr(QuickTime::fnfErr);
    }
    if (status != QuickTime::noErr || movie == nullptr) {
        // Only a file that holds no movie goes: one that cannot be read for
        // now (permissions, too many open files) is still a good entry.
        if (status == QuickTime::noMovieFound || status == QuickTime::badPublicMovieAtom)
            removeFile(*path);
        return nullptr;
    }
    return QuickTime::QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
}

std::optional<std::string> LumoPersistentCacheImpl::storeProxy(std::shared_ptr<QuickTime::QTMovie> const& movie,
                                                               std::string const& umid)
{
    // Both paths are settled before anything is opened. A null movie, a UMID that is not
    // hexadecimal or the lack of a folder returns nothing and leaves the disk's entries alone.
    std::optional<std::string> const beside = temporaryProxyPathForUMID(umid);
    std::optional<std::string> const final = proxyPathForUMID(umid);
    if (!movie || !beside || !final)
        return std::nullopt;
    int const file = ::open(beside->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file < 0)
        return std::nullopt;
    // The order is write, sync, close, rename: the final name appears after the bytes are on disk,
    // and an older proxy of this UMID is replaced in one step. A failure on the way removes the
    // in-progress file and keeps the older proxy.
    bool written = QuickTime::PutMovieIntoDataFork64(movie->quickTimeMovie(), file, 0, 0) == QuickTime::noErr &&
                   ::fsync(file) == 0;
    written = ::close(file) == 0 && written;
    if (!written || std::rename(beside->c_str(), final->c_str()) != 0) {
        ::unlink(beside->c_str());
        return std::nullopt;
    }
    // Posted after the rename, so an observer that looks the UMID up at once finds the new file.
    post(kLumoCacheProxyStoredNotification, umid);
    return final;
}

// Takes over the caller's file: on success it has been moved into the cache and the old path is
// gone, while on failure it stays where it was.
std::optional<std::string> LumoPersistentCacheImpl::storeProxyAtPath(std::string const& path, std::string const& umid)
{
    std::optional<std::string> const beside = temporaryProxyPathForUMID(umid);
    std::optional<std::string> const final = proxyPathForUMID(umid);
    if (path.empty() || !beside || !final)
        return std::nullopt;
    // Synced before the rename for the same reason as in storeProxy. It also turns away a path
    // that is a link, which a rename would have moved into the cache in place of the movie.
    if (!syncFile(path))
        return std::nullopt;
    if (std::rename(path.c_str(), final->c_str()) != 0) {
        // Another file system: the bytes are copied beside the entry, and
        // the caller's file goes only once they are in place.
        if (errno != EXDEV || !copyInto(path, *final, *beside))
            return std::nullopt;
        ::unlink(path.c_str());
    }
    post(kLumoCacheProxyStoredNotification, umid);
    return final;
}

void LumoPersistentCacheImpl::removeProxyForUMID(std::string const& umid)
{
    if (std::optional<std::string> const path = proxyPathForUMID(umid))
        removeFile(*path);
}

// Lets one caller at a time claim a UMID; false means that it is already claimed or empty. The
// claim is a matter between callers, as the store and remove methods don't consult it. UMIDs are
// compared as text, so "0A" and "0a" are two claims.
bool LumoPersistentCacheImpl::acquireProxyReservation(std::string const& umid)
{
    if (umid.empty())
        return false;
    std::lock_guard const lock(reservationsMutex_);
    if (std::find(reservations_.begin(), reservations_.end(), umid) != reservations_.end())
        return false;
    reservations_.push_back(umid);
    return true;
}

void LumoPersistentCacheImpl::releaseProxyReservation(std::string const& umid)
{
    std::lock_guard const lock(reservationsMutex_);
    // Releasing a UMID that is not reserved does nothing.
    reservations_.erase(std::remove(reservations_.begin(), reservations_.end(), umid), reservations_.end());
}

// --- thumbnails and icons -------------------------------------------------------------

QImage LumoPersistentCacheImpl::thumbnailForUMID(std::string const& umid)
{
    std::lock_guard const lock(thumbnailMutex_);
    // The lookup uses lower-case names, so "0A1F" looks for "0a1f.pct" and then "0a1f.jpg". The
    // conversion is limited to A to Z and does not depend on the locale.
    std::string lower = umid;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    std::optional<std::string> const path = cachedThumbnailForUMID(lower);
    if (!path)
        return {};
    QImageReader reader(QString::fromStdString(*path));
    QImage image = reader.read();
    // Only a file that is there, readable and not empty but no picture
    // goes; one that cannot be opened for now stays, and so does every one
    // while no JPEG decoder can be loaded.
    bool const undecodable = reader.error() == QImageReader::InvalidDataError ||
                             (reader.error() == QImageReader::UnsupportedFormatError &&
                              QImageReader::supportedImageFormats().contains("jpeg"));
    // The path is examined once more before the deletion, since the file may have gone or become
    // unreadable after the lookup.
    if (image.isNull() && undecodable && pathIfReadableAndNotEmpty(*path))
        removeFile(*path);
    return image;
}

// Returns the scaled image even when it could not be put in the cache, so the caller can still
// show it; an empty image comes back just for a null image or an empty UMID. The notification goes
// out only if the file was written.
QImage LumoPersistentCacheImpl::storeThumbnail(QImage const& image, std::string const& umid)
{
    if (image.isNull() || umid.empty())
        return {};
    QImage const scaled = LumoGraphicsUtilities::imageScaledToMaximumWidth(image, ThumbnailWidth);
    std::optional<Foundation::Data> const bytes = encoded(scaled, "jpeg", ThumbnailQuality);
    // The code below dereferences bytes without another test, so it depends on this call not
    // returning.
    if (!bytes)
        LumoExtensions::throwString(Foundation::Bundle::main().localizedString(
            "<not localized - The clip thumbnail could not be saved to the cache as it was an unrecognised format>"));
    std::optional<std::string> const beside = temporaryThumbnailPathForUMID(umid);
    std::optional<std::string> const picture = thumbnailPathForUMID(umid);
    if (!beside || !picture)
        return scaled;
    std::string const final = jpegBeside(*picture);
    // A thumbnail is made again from its movie, and one that a power cut
    // left empty or undecodable is taken for none: waiting for the disk
    // (often the slowest step of a clip's thumbnail) buys nothing.
    if (!Foundation::replaceFile(final, std::span(bytes->data(), bytes->size()), *beside, Foundation::FileSync::none))
        return scaled;
    // Readers prefer ".pct": an old one would hide the new thumbnail.
    removeFile(*picture);
    post(kLumoCacheThumbnailStoredNotification, umid);
    return scaled;
}

void LumoPersistentCacheImpl::removeThumbnailForUMID(std::string const& umid)
{
    std::optional<std::string> const picture = thumbnailPathForUMID(umid);
    if (!picture)
        return;
    // Looks at the name itself, not at its content, so an empty or unreadable ".pct" file is
    // removed too.
    if (linkStatus(*picture))
        removeFile(*picture);
    else
        removeFile(jpegBeside(*picture));
}

void LumoPersistentCacheImpl::storeDeviceIcon(QImage const& image, std::string const& discID)
{
    // A failure is at most logged, as the caller gets no result. A null image also ends there,
    // because encoded returns nothing for it.
    std::optional<std::string> const path = deviceIconPathForDiscID(discID);
    if (!path)
        return;
    std::optional<Foundation::Data> const bytes = encoded(image, "tiff", -1);
    if (!bytes || !Foundation::replaceFile(*path, std::span(bytes->data(), bytes->size()),
                                           LumoExtensions::stringByAddingPrefixToLastPathComponent(*path, prefix())))
        Foundation::log("Failed to write device icon");
}

void LumoPersistentCacheImpl::purgeCacheEntriesForUMID(std::string const& umid)
{
    removeProxyForUMID(umid);
    removeThumbnailForUMID(umid);
}

// --- space and purging -----------------------------------------------------------------

double LumoPersistentCacheImpl::persistentSpaceLimit()
{
    return defaults_.persistentSpaceLimitPercentage();
}

// The limit as a share of the whole volume: at 10 percent, a volume of 500,000,000,000 bytes gives
// 50,000,000,000. An unknown volume size gives 0, which a caller must tell apart from a real
// limit, as purge does.
std::uint64_t LumoPersistentCacheImpl::persistentSpaceLimitAbsolute()
{
    std::optional<std::string> const root = defaults_.persistentRootDirectory();
    std::optional<std::uint64_t> const size = root ? LumoVolumeUtilities::volumeSize(*root) : std::nullopt;
    if (!size)
        return 0;
    return static_cast<std::uint64_t>(static_cast<double>(*size) * persistentSpaceLimit() / 100.0);
}

// Weighs the volume's free space, not the size of the cache: with 40 GB free of 500 GB the share
// is 0.08, which is below 10 percent and gives true. An unknown or zero volume size gives false,
// which also avoids a division by zero.
bool LumoPersistentCacheImpl::persistentSpaceLimitExceeded()
{
    std::optional<std::string> const root = defaults_.persistentRootDirectory();
    if (!root)
        return false;
    std::optional<std::uint64_t> const size = LumoVolumeUtilities::volumeSize(*root);
    std::optional<std::uint64_t> const free = LumoVolumeUtilities::volumeFreeSpace(*root);
    if (!size || !free || *size == 0)
        return false;
    return static_cast<double>(*free) / static_cast<double>(*size) < persistentSpaceLimit() / 100.0;
}

// Adds up the top level of the proxies folder, leaving out names that begin with a dot. Names are
// not tested for being cache entries, so unfinished and foreign files count as well. An error
// while stepping ends the sum early.
std::uint64_t LumoPersistentCacheImpl::persistentSpaceUsed()
{
    std::optional<std::string> const folder = convertedProxyDirectory();
    if (!folder)
        return 0;
    std::uint64_t used = 0;
    std::error_code error;
    for (fs::directory_iterator it(*folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        if (it->path().filename().string().starts_with("."))
            continue;
        if (std::optional<struct stat> const status = linkStatus(it->path().string()))
            used += static_cast<std::uint64_t>(status->st_size);
    }
    return used;
}

std::vector<LumoPersistentCacheImpl::Entry> LumoPersistentCacheImpl::proxyEntries()
{
    std::vector<Entry> entries;
    if (std::optional<std::string> const folder = convertedProxyDirectory())
        forEachEntry(*folder, false, [&](std::string const& path, struct stat const& status) {
            entries.push_back({path, status.st_atim, static_cast<std::uint64_t>(status.st_size)});
        });
    std::sort(entries.begin(), entries.end(), [](Entry const& a, Entry const& b) {
        if (a.accessed.tv_sec != b.accessed.tv_sec)
            return a.accessed.tv_sec > b.accessed.tv_sec;
        if (a.accessed.tv_nsec != b.accessed.tv_nsec)
            return a.accessed.tv_nsec > b.accessed.tv_nsec;
        return a.path < b.path;
    });
    return entries;
}

void LumoPersistentCacheImpl::purgePersistentCache()
{
    // If a purge is already running this returns at once, without waiting for it to finish.
    // Otherwise the flag is now held, and purge clears it.
    if (purging_.test_and_set())
        return;
    purge();
}

bool LumoPersistentCacheImpl::purgePersistentCacheInBackground()
{
    // The flag is taken before the thread starts, so a second call made straight afterwards
    // already gets false.
    if (purging_.test_and_set())
        return false;
    try {
        // The captured pointer keeps the cache alive until the detached thread is done. It needs
        // an object owned by a shared_ptr; otherwise shared_from_this throws.
        std::thread([cache = shared_from_this()] { cache->purge(); }).detach();
    } catch (...) {
        // When the thread could not be started, purge and its Release did not run, so the flag has
        // to be cleared here or no later purge would start.
        purging_.clear();
        throw;
    }
    return true;
}

void LumoPersistentCacheImpl::purge()
{
    // Clears the flag on each way out, the early return and exceptions included. It stands outside
    // the try block, so the flag is still held while a failure is logged.
    struct Release {
        std::atomic_flag& flag;
        ~Release() { flag.clear(); }
    } const release{purging_};
    // On the background thread an exception that got out would end the process, so failures are
    // logged here.
    try {
        std::vector<Entry> const entries = proxyEntries();
        SpaceLimit source;
        {
            std::lock_guard const lock(hooksMutex_);
            // Copied so that the limit function runs without the lock.
            source = limit_;
        }
        std::optional<std::uint64_t> limit;
        if (source) {
            limit = source();
        } else if (std::optional<std::string> const root = defaults_.persistentRootDirectory();
                   root && LumoVolumeUtilities::volumeSize(*root)) {
            // The volume size is tested first because persistentSpaceLimitAbsolute returns 0 when
            // it is unknown, and a limit of 0 would remove each proxy that is not empty.
            limit = persistentSpaceLimitAbsolute();
        }
        // Without a volume size there is no limit to keep: nothing goes.
        if (!limit)
            return;
        std::uint64_t total = 0;
        bool over = false;
        for (Entry const& entry : entries) {
            total += entry.size;
            // Once the sum passes the limit, over stays true, so the kept proxies are an unbroken
            // run of the most recently read. With a limit of 100 and sizes 60, 50 and 10, the sums
            // are 60, 110 and 120: the first stays and the other two go, though the last would
            // have fitted beside the first.
            over = over || total > *limit;
            if (over)
                removeFile(entry.path);
        }
    } catch (std::exception const& failure) {
        Foundation::log("The persistent cache's purge failed: %s", failure.what());
    }
}

void LumoPersistentCacheImpl::purgePersistentCacheInProgressItems()
{
    // Removes unfinished files whatever their age, so it must not run while a proxy is being
    // stored.
    if (std::optional<std::string> const folder = convertedProxyDirectory())
        forEachEntry(*folder, true, [](std::string const& path, struct stat const&) { removeFile(path); });
}

bool LumoPersistentCacheImpl::clear()
{
    bool gone = true;
    for (std::optional<std::string> const& folder : {convertedProxyDirectory(), convertedThumbnailDirectory()}) {
        if (!folder)
            continue;
        // Two walks are needed, as isCacheEntryName accepts either finished or unfinished names in
        // one call, not both.
        for (bool const inProgress : {false, true})
            forEachEntry(*folder, inProgress, [](std::string const& path, struct stat const&) { removeFile(path); });
        // The folder goes only when nothing else is left in it.
        if (::rmdir(folder->c_str()) != 0 && errno != ENOENT)
            gone = false;
    }
    return gone;
}

void LumoPersistentCacheImpl::touchPersistentCacheFiles(std::vector<std::string> const& umids)
{
    // Renews entries without reading them, so the purge counts their proxies as recently used.
    // Unlike markRead, it sets the modification time as well. UMIDs that give no path are passed
    // over, and files that do not exist are not created.
    for (std::string const& umid : umids) {
        std::optional<std::string> const proxy = proxyPathForUMID(umid);
        std::optional<std::string> const picture = thumbnailPathForUMID(umid);
        if (!proxy || !picture)
            continue;
        std::string const jpeg = jpegBeside(*picture);
        for (std::string const& path : {*proxy, *picture, jpeg})
            if (std::optional<struct stat> const status = linkStatus(path); status && S_ISREG(status->st_mode))
                ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    }
}
