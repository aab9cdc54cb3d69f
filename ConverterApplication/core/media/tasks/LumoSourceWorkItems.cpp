/*
 * Gathers a source's disc metadata and copies a source's folder tree elsewhere. The metadata item
 * resolves DISCMETA.XML below the root, parses it into a dictionary and passes that to the source
 * on the main thread. The duplication item expands and checks its destination, lists the whole
 * tree, then copies entry by entry, each through a partial that is renamed into place.
 * sourceFolder_, set by either copying entry point, is the base of the relative paths. Both items
 * test for cancellation before they start, and the copy tests again between files and within one.
 */
#include "ConverterApplication/core/media/tasks/LumoSourceWorkItems.h"

#include "ConverterApplication/core/support/LumoFileCopyOperation.h"
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/LumoLayoutPaths.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"
#include "Foundation/XMLDocument.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

// --- source information -----------------------------------------------------------

LumoOmbraSourceInfoWorkItem::LumoOmbraSourceInfoWorkItem(std::shared_ptr<MXFFileSource> source)
    : source_(std::move(source))
{
}

std::optional<std::string> LumoOmbraSourceInfoWorkItem::workItemDescription() const
{
    return "Fetching source info for '" + (source_ ? source_->displayName() : std::string()) + "'";
}

Foundation::Dictionary LumoOmbraSourceInfoWorkItem::discMetaFromDocument(Foundation::XMLDocument const& document)
{
    using namespace LumoDiscMetaXmlAccessors;
    using Text = std::optional<std::string> (*)(Foundation::XMLDocument const&);
    struct Key {
        char const* key;
        Text value;
    };
    // A key whose accessor gives nothing is left out of the dictionary rather than stored as empty
    // text.
    static constexpr Key Keys[] = {
        {"SourceAsciiTitle", discMetaAsciiTitle},
        {"SourceInternationalTitle", discMetaInternationalTitle},
        {"SourceAsciiSubtitle", discMetaAsciiSubtitle},
        {"SourceInternationalSubtitle", discMetaInternationalSubtitle},
        {"SourceDescription", discMetaDescription},
        {"SourceUserDiscId", discMetaUserDiscId},
        {"SourceUserDateType", discMetaUserDateType},
        {"SourceUserDate", discMetaUserDate},
        {"SourceKeyframeClipId", discMetaKeyframeClipID},
    };
    Foundation::Dictionary values;
    for (Key const& key : Keys)
        if (std::optional<std::string> value = key.value(document))
            values[key.key] = Foundation::Value(std::move(*value));
    // The key frame is a number, so it cannot go through the table, whose accessors give text.
    if (std::optional<long long> const frame = discMetaKeyframe(document))
        values["SourceKeyframe"] = Foundation::Value(std::int64_t(*frame));
    return values;
}

Foundation::Dictionary LumoOmbraSourceInfoWorkItem::readDiscMeta(std::string const& discMetaPath)
{
    if (::access(discMetaPath.c_str(), R_OK) != 0)
        return {};
    // The reader reads at most a document's largest size.
    std::optional<Foundation::Data> const contents = LumoFileContentsReader(discMetaPath).contents();
    if (!contents)
        return {};
    // The view borrows the bytes of `contents`, which therefore has to outlive the parse.
    std::string_view const text(reinterpret_cast<char const*>(contents->data()), contents->size());
    std::unique_ptr<Foundation::XMLDocument> const document = Foundation::XMLDocument::parse(text);
    return document ? discMetaFromDocument(*document) : Foundation::Dictionary{};
}

void LumoOmbraSourceInfoWorkItem::perform()
{
    if (cancelled() || !source_ || !source_->isAvailable())
        return;
    // Declared outside the locked block so that the lock is already released when the values are
    // handed over.
    Foundation::Dictionary discMeta;
    {
        LumoLockScope const lock(*source_, LumoLockScope::reading);
        // Found ignoring case, and never through a link out of the root.
        if (std::optional<std::string> const root = source_->rootPath())
            if (std::optional<std::string> const path = LumoLayoutPaths::resolve(*root, "DISCMETA.XML"))
                discMeta = readDiscMeta(*path);
    }
    // The hand-over does not wait, so the item may be gone when it runs; the block holds the
    // source itself and not `this`.
    std::shared_ptr<MXFFileSource> const source = source_;
    Foundation::Dictionary const package{{"discMeta", Foundation::Value(std::move(discMeta))}};
    Foundation::performOnMain([source, package] { source->mergeSourceMetadata(package); }, false);
}

// --- duplication ----------------------------------------------------------------------

namespace {

// `inner` is `outer` or lies inside it, both as given (resolved by the caller).
bool isSameFolderOrInside(fs::path const& inner, fs::path const& outer)
{
    // The comparison goes by whole path components: with `outer` "/a/b", "/a/b/c" runs `outer` to
    // its end and is inside, while "/a/bc" differs at the last component and is not.
    auto const [end, at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    // A trailing separator of `outer` is an empty last component.
    return end == outer.end() || (std::next(end) == outer.end() && end->empty());
}

// The path with every link of its existing part resolved; the rest as it is.
fs::path withLinksResolved(fs::path const& path)
{
    std::error_code error;
    // weakly_canonical accepts a path whose tail does not exist yet, as a new destination's does
    // not. When it fails, the fallback tidies the names only and leaves links unresolved.
    fs::path const canonical = fs::weakly_canonical(fs::absolute(path), error);
    return error ? fs::absolute(path).lexically_normal() : canonical;
}

// `size` stays 0 for a link, so links add nothing to the progress total.
struct DuplicatedEntry {
    fs::path relative;
    bool link = false;
    std::uint64_t size = 0;
};

// Every file and link below the folder, in the walk's order; folders only
// by what they hold. Links are not followed.
std::vector<DuplicatedEntry> duplicationListing(fs::path const& folder)
{
    std::vector<DuplicatedEntry> entries;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        // The status of the entry itself, not of a link's target: a link to a folder is listed as
        // one entry, and the iterator's default options do not descend into it.
        fs::file_status const status = it->symlink_status();
        if (fs::is_directory(status))
            continue;
        // A pipe, socket or device is no medium's file; opening a pipe
        // would wait for a writer.
        if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
            Foundation::log("Not duplicating %s: not a file", it->path().c_str());
            continue;
        }
        // lexically_relative works on the names alone; fs::relative would resolve a link and give
        // its target's place instead of its own.
        DuplicatedEntry entry{it->path().lexically_relative(folder), fs::is_symlink(status), 0};
        if (!entry.link)
            entry.size = it->file_size();
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::string LumoExpandTildeInPath(std::string const& path)
{
    if (!path.starts_with('~'))
        return path;
    std::size_t const slash = path.find('/');
    // The name lies between the tilde and the slash: in "~guest/Clips" the slash is at 6, so 5
    // characters are taken and the rest is "/Clips". A bare "~" gives an empty name and an empty
    // rest.
    std::string const user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string const rest = slash == std::string::npos ? std::string() : path.substr(slash);
    std::optional<std::string> home;
    if (user.empty()) {
        if (char const* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0')
            home = variable;
    }
    // Reached for a named user, and for the current one when HOME is unset or empty.
    if (!home) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        int const status = user.empty()
                               ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                               : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // An unknown user gives status 0 with `found` null, so both are tested. pw_dir points into
        // `buffer`; the assignment copies it before the buffer goes.
        if (status == 0 && found != nullptr && found->pw_dir != nullptr)
            home = found->pw_dir;
    }
    if (!home)
        return path;
    // Without this, "/home/guest/" and "/Clips" would join with two slashes.
    while (home->size() > 1 && home->back() == '/' && !rest.empty())
        home->pop_back();
    return *home + rest;
}

// The byte counts of one perform: `total` is summed from the listing before the first copy, `done`
// grows as the bytes are copied.
struct LumoDuplicateSourceWorkItem::Progress {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
};

LumoDuplicateSourceWorkItem::LumoDuplicateSourceWorkItem(std::shared_ptr<MXFFileSource> source,
                                                         std::string const& location)
    : source_(std::move(source))
{
    setOutputLocation(location);
}

void LumoDuplicateSourceWorkItem::setOutputLocation(std::string const& location)
{
    outputLocation_ = LumoExpandTildeInPath(location);
}

std::optional<std::string> LumoDuplicateSourceWorkItem::workItemDescription() const
{
    std::string const name = source_ ? source_->displayName() : std::string();
    if (name.empty())
        return std::string("Duplicating source...");
    return "Duplicating '" + name + "'...";
}

void LumoDuplicateSourceWorkItem::perform()
{
    if (cancelled() || !source_ || !source_->isAvailable() || outputLocation_.empty())
        return;
    std::optional<std::string> const path = source_->path();
    if (!path)
        return;
    sourceFolder_ = *path;
    // Into itself the copy would list what it makes, without end.
    if (isSameFolderOrInside(withLinksResolved(outputLocation_), withLinksResolved(sourceFolder_)))
        Foundation::throwString("Cannot duplicate a source into a folder inside it");
    // Made only after the check above, so that a refused destination does not leave a new folder
    // inside the source.
    fs::create_directories(outputLocation_);
    // An error while walking the tree raises here, before any file is copied.
    std::vector<DuplicatedEntry> const entries = duplicationListing(sourceFolder_);
    Progress progress;
    for (DuplicatedEntry const& entry : entries)
        progress.total += entry.size;
    for (DuplicatedEntry const& entry : entries) {
        if (cancelled())
            return;
        copyEntry(entry.relative.string(), &progress);
    }
    // Links and empty files add no bytes, so a source of these alone reaches 100 only here. The
    // test is needed because a copy cancelled within the last file returns quietly from copyEntry.
    if (!cancelled())
        setProgress(100);
}

void LumoDuplicateSourceWorkItem::copySourceRelativePath(std::string const& relative)
{
    // Works without a perform before it: the first call takes the source's path and later calls
    // keep it. The null Progress leaves the item's percentage alone.
    if (sourceFolder_.empty()) {
        if (!source_ || !source_->path())
            return;
        sourceFolder_ = *source_->path();
    }
    copyEntry(relative, nullptr);
}

void LumoDuplicateSourceWorkItem::copyEntry(std::string const& relative, Progress* progress)
{
    fs::path const from = fs::path(sourceFolder_) / relative;
    fs::path const to = fs::path(outputLocation_) / relative;
    fs::create_directories(to.parent_path());
    Foundation::log("%s => %s", from.c_str(), to.c_str());
    fs::file_status const status = fs::symlink_status(from);
    // The listing holds no folders, so this is for a folder named to copySourceRelativePath, for
    // which only the parent is made.
    if (fs::is_directory(status))
        return;
    // Made beside the destination and renamed over it once whole, so that a
    // failed or cancelled copy leaves what was there.
    fs::path const partial = LumoFileCopying::besideName(to, "partial");
    try {
        if (fs::is_symlink(status)) {
            // The link's text is copied unchanged: a relative link now resolves from its new
            // place, an absolute one still leads to its old target.
            fs::create_symlink(fs::read_symlink(from), partial);
        } else if (!LumoFileCopying::copyFileBytes(
                       from, partial, [this] { return cancelled(); },
                       [this, progress](std::uint64_t bytes) {
                           // The zero test guards the division: a file that was empty when listed
                           // may have bytes by the time it is copied.
                           if (progress == nullptr || progress->total == 0)
                               return;
                           // With 50 of 200 bytes done this sets 25. Files that grew after the
                           // listing can take `done` past `total`; setProgress clamps that to 100.
                           progress->done += bytes;
                           setProgress(float(double(progress->done) * 100.0 / double(progress->total)));
                       })) {
            // A false result is handled as a cancellation: the partial goes and nothing is raised.
            fs::remove(partial);
            return;
        }
        fs::rename(partial, to);
    } catch (std::exception const& failure) {
        // The error_code overload keeps a failing removal from throwing here, which would replace
        // the failure being reported.
        std::error_code ignored;
        fs::remove(partial, ignored);
        Foundation::throwString("Cannot copy " + from.string() + " to " + to.string() + ": " + failure.what());
    }
}
