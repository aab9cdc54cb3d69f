/*
 * Keeps a source rooted at one folder: it indexes clips by UMID, derives the path of a clip's XML
 * file, and renames clips or the root folder itself. The stored paths change only after the rename
 * has succeeded.
 */
#include "ConverterApplication/core/media/sources/LumoSingleFileSource.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/PathStrings.h"

#include <algorithm>

using Foundation::Value;

LumoSingleFileSource::LumoSingleFileSource(std::string root) : MXFFileSource(std::nullopt, root), root_(std::move(root))
{
    // "/a/b//" becomes "/a/b", while "/" alone is kept. The base class has already received the
    // root as passed.
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

LumoSingleFileSource::~LumoSingleFileSource()
{
    // Waits here because this class's own members are destroyed before a base class destructor
    // runs.
    stopWorkerAndWait();
}

void LumoSingleFileSource::addClip(std::shared_ptr<LumoMediaObject> const& clip)
{
    clip->setSource(this);
    addUmidToClipIndex(*clip);
}

std::optional<std::string> LumoSingleFileSource::xmlPathFromClipPath(std::optional<std::string> const& clipPath) const
{
    if (!clipPath)
        return std::nullopt;
    // "/a/C0001.MXF" gives "/a/C0001M01.XML"; whether that file exists is not checked.
    return PathStrings::deletingPathExtension(*clipPath) + "M01.XML";
}

std::shared_ptr<LumoMediaObject> LumoSingleFileSource::containsFileWithUMID(std::string const& umid)
{
    std::string key = umid;
    // Only the UMID asked for is lowered, so index keys must be lower case to match. The unsigned
    // char keeps tolower defined for bytes above 127.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto const found = clipsByUMID_.find(key);
    return found != clipsByUMID_.end() ? found->second.lock() : nullptr;
}

void LumoSingleFileSource::addUmidToClipIndex(LumoMediaObject& clip)
{
    // The index holds weak references, so the clip must be owned elsewhere. A second clip with the
    // same UMID replaces the first.
    if (std::optional<std::string> const umid = clip.umidString(); umid && !umid->empty())
        clipsByUMID_[*umid] = clip.weak_from_this();
}

std::optional<std::string> LumoSingleFileSource::renameClip(LumoMediaObject& clip, std::string const& name)
{
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!path)
        return std::nullopt;
    std::optional<std::string> const renamed = LumoExtensions::renamePathTo(*path, name);
    if (renamed)
        clip.setPathNoLock(PathStrings::appendingPathComponent(PathStrings::deletingLastPathComponent(*path), *renamed));
    return renamed;
}

std::optional<std::string> LumoSingleFileSource::renameSource(std::string const& name)
{
    if (name.empty())
        return std::nullopt;
    // Keeping the present name counts as success and leaves the disk untouched.
    if (name == PathStrings::lastPathComponent(root_))
        return name;
    std::optional<std::string> const renamed = LumoExtensions::renamePathTo(root_, name);
    if (renamed)
        root_ = PathStrings::appendingPathComponent(PathStrings::deletingLastPathComponent(root_), *renamed);
    return renamed;
}
