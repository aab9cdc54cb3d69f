/*
 * Serves clips that are each a file on disk, under one root folder. Path questions are answered
 * from the path the clip itself carries, and a clip without one gives an empty result instead of
 * an error. Added clips are indexed by UMID through weak pointers, so the index finds a clip
 * without keeping it alive. Renames go to disk first, and the path in memory changes only when
 * that succeeds.
 */
#include "ConverterApplication/sources/LumoSingleFileSource.h"

#include "ConverterApplication/clips/LumoMediaObject.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/PathStrings.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/Kit.h"

#include <sys/stat.h>

#include <algorithm>

using Foundation::Value;

LumoSingleFileSource::LumoSingleFileSource(std::string root) : root_(std::move(root))
{
    // Trailing slashes go so that the last path component is the folder's name, which renameSource
    // compares and replaces. "/media/card//" becomes "/media/card", while a lone "/" is kept.
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

// The clip must not be null. It receives a bare pointer to this source, and the source keeps only
// a weak reference, so the caller has to hold on to the clip.
void LumoSingleFileSource::addClip(std::shared_ptr<LumoMediaObject> const& clip)
{
    clip->setSource(this);
    addUmidToClipIndex(*clip);
}

std::optional<std::string> LumoSingleFileSource::physicalPathForClip(LumoMediaObject const& clip) const
{
    return clip.pathNoValidate();
}

std::optional<std::string> LumoSingleFileSource::displayPathForClip(LumoMediaObject const& clip) const
{
    return clip.pathNoValidate();
}

std::shared_ptr<QuickTime::QTDataReference> LumoSingleFileSource::dataReferenceForClip(LumoMediaObject const& clip) const
{
    std::optional<std::string> const path = clip.pathNoValidate();
    return path ? QuickTime::QTDataReference::dataReferenceWithReferenceToFile(*path) : nullptr;
}

std::optional<std::string> LumoSingleFileSource::xmlPathFromClipPath(std::optional<std::string> const& clipPath) const
{
    if (!clipPath)
        return std::nullopt;
    // Works on the string alone and does not check that the XML exists: "/card/Clip1.MXF" gives
    // "/card/Clip1M01.XML".
    return PathStrings::deletingPathExtension(*clipPath) + "M01.XML";
}

bool LumoSingleFileSource::clipExistsOnDisc(LumoMediaObject const& clip) const
{
    std::optional<std::string> const path = clip.pathNoValidate();
    return path && LumoExtensions::fileExists(*path);
}

Foundation::Dictionary LumoSingleFileSource::fetchFilePropertiesForClip(LumoMediaObject const& clip)
{
    std::string const path = clip.pathNoValidate().value_or(std::string());
    Foundation::Dictionary properties{{"MXFFileLockedState", Value(LumoExtensions::isLocked(path))}};
    struct stat facts {};
    // An empty path or a missing file makes stat fail, and then the size and date keys are absent
    // rather than zero. The locked state is present either way.
    if (::stat(path.c_str(), &facts) == 0) {
        auto const date = [](timespec const& at) {
            // Seconds and nanoseconds are added before the cast, so 5 s and 250,000,000 ns become
            // 5.25 s, cut to whatever resolution Date holds.
            return Value(Foundation::Date(std::chrono::duration_cast<Foundation::Date::duration>(
                std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec))));
        };
        properties["MXFClipDisplaySize"] = Value(static_cast<std::int64_t>(facts.st_size));
        properties["MXFFileCreationDate"] = date(facts.st_ctim);
        properties["MXFFileModificationDate"] = date(facts.st_mtim);
    }
    return properties;
}

std::shared_ptr<LumoMediaObject> LumoSingleFileSource::containsFileWithUMID(std::string const& umid)
{
    std::string key = umid;
    // Only the query is lowercased; index keys are stored as umidString() gives them, so a match
    // relies on those being lowercase. The unsigned char matters because tolower is undefined for
    // negative values.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto const found = clipsByUMID_.find(key);
    // An entry can outlast its clip, in which case lock() gives null, the same result as an
    // unknown UMID.
    return found != clipsByUMID_.end() ? found->second.lock() : nullptr;
}

std::shared_ptr<PaldMXF> LumoSingleFileSource::createMediaImporter(std::string const& path)
{
    return PaldObjCAPI::createWithFile(path);
}

void LumoSingleFileSource::addUmidToClipIndex(LumoMediaObject& clip)
{
    // Clips without a UMID are left out so that they do not share one empty key. With a duplicate
    // UMID, the clip added last replaces the earlier one.
    if (std::optional<std::string> const umid = clip.umidString(); umid && !umid->empty())
        clipsByUMID_[*umid] = clip.weak_from_this();
}

std::optional<std::string> LumoSingleFileSource::renameClip(LumoMediaObject& clip, std::string const& name)
{
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!path)
        return std::nullopt;
    std::optional<std::string> const renamed = LumoExtensions::renamePathTo(*path, name);
    // Uses the name that the rename returned, not the one requested, and keeps the folder:
    // "/a/x.mxf" renamed to "y.mxf" becomes "/a/y.mxf". On failure the clip keeps its old path.
    if (renamed)
        clip.setPathNoLock(PathStrings::appendingPathComponent(PathStrings::deletingLastPathComponent(*path), *renamed));
    return renamed;
}

std::optional<std::string> LumoSingleFileSource::renameSource(std::string const& name)
{
    if (name.empty())
        return std::nullopt;
    // Asking for the current name counts as success and leaves the disk untouched.
    if (name == PathStrings::lastPathComponent(root_))
        return name;
    std::optional<std::string> const renamed = LumoExtensions::renamePathTo(root_, name);
    if (renamed)
        root_ = PathStrings::appendingPathComponent(PathStrings::deletingLastPathComponent(root_), *renamed);
    return renamed;
}
