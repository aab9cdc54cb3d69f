#include "ZentSDK/VFS/VFSFinder.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/VFS/RealFinder.h"
#include "ZentSDK/VFS/VFSRealFile.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>
#include <stdexcept>

namespace ZENTCORE::VFS {

namespace {

// The compiled expression of a pattern component. A search compiles its
// component again at every level it opens (each folder that "*/..."
// descends into), and a client's searches and attribute queries repeat a
// few patterns; compiling was most of a search's time. The last few are
// kept per thread; a compiled expression is only read when it matches, so
// a level may keep its own after another thread took it from the cache.
std::shared_ptr<boost::wregex const> compiledExpression(std::wstring const& expression)
{
    constexpr std::size_t Kept = 16;
    thread_local std::deque<std::pair<std::wstring, std::shared_ptr<boost::wregex const>>> recent;
    auto const found = std::find_if(recent.begin(), recent.end(), [&](auto const& kept) { return kept.first == expression; });
    if (found != recent.end())
        return found->second;
    auto made = std::make_shared<boost::wregex const>(expression, boost::regex::perl | boost::regex::icase);
    if (recent.size() == Kept)
        recent.pop_back();
    recent.emplace_front(expression, made);
    return made;
}

// The node's path on the medium described, its name in the naming mode set,
// and the record stored in the node: the kind's own steps change that stored
// record, which later searches copy.
std::shared_ptr<_ZENT_FIND_DATA> setFindData_Common(std::shared_ptr<VFSNode> const& node, _ZENT_NAMING_MODE mode)
{
    auto record = std::make_shared<_ZENT_FIND_DATA>();
    std::memset(record.get(), 0, sizeof *record);
    try {
        RealFinder::findFirst(record.get(), node, {}, 0);
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, PATH::DrelFullPath(node->getBasePath(), node->getPath()));
    }
    std::wstring const& name = node->getName(mode);
    std::size_t const length = std::min(name.size(), MaxFindNameLength);
    std::copy_n(name.begin(), length, record->name);
    record->name[length] = L'\0';
    node->setCachedFindData(record);
    return record;
}

// A path of the medium relative to the root's base path, described as a
// node below `parent` that is not inserted into it.
std::shared_ptr<_ZENT_FIND_DATA> getFindData(std::shared_ptr<VFSNode> const& parent, std::wstring const& path,
                                             std::wstring const& canonical = {}, std::wstring const& arbitrary = {})
{
    auto const node = std::make_shared<VFSRealFile>(parent, canonical, arbitrary, path, VFS_UNKNOWN);
    return setFindData_Common(node, _ZENT_NAMING_CANONICAL);
}

// The creation stamp the older, the access and write stamps the newer of the
// record's and the path's.
void composeTimeStamp(_ZENT_FIND_DATA& record, std::shared_ptr<VFSNode> const& parent, std::wstring const& path)
{
    using namespace NS_TIMESTAMP;
    std::shared_ptr<_ZENT_FIND_DATA> const other = getFindData(parent, path);
    record.creationTime = olderTimeStamp(record.creationTime, other->creationTime);
    record.lastAccessTime = newerTimeStamp(record.lastAccessTime, other->lastAccessTime);
    record.lastWriteTime = newerTimeStamp(record.lastWriteTime, other->lastWriteTime);
}

std::shared_ptr<FileStructureManager> volumeOf(VFSNode const& node)
{
    std::shared_ptr<FileStructureManager> volume = node.getVolume();
    if (!volume)
        throw VFSNotFound();
    return volume;
}

void setFindData_Real(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node, _ZENT_NAMING_MODE mode)
{
    std::shared_ptr<_ZENT_FIND_DATA> const stored = setFindData_Common(node, mode);
    if (node->getType() == VFS_INDEX_FILE || node->getType() == VFS_SUB_STREAM)
        stored->attributes |= _ZENT_ATTRIBUTE_READONLY;
    *record = *stored;
}

// Every folder of the tree is the volume's own and, like the volume, read
// only: Clip and Sub show the same clip folder, and no folder of the tree
// takes a new entry whatever the medium's permissions say.
void setFindData_Directory(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node, _ZENT_NAMING_MODE mode)
{
    std::shared_ptr<_ZENT_FIND_DATA> const stored = setFindData_Common(node, mode);
    stored->attributes |= _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY;
    *record = *stored;
}

void setFindData_VirtualAliasList(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node,
                                  _ZENT_NAMING_MODE mode)
{
    std::shared_ptr<FileStructureManager> const volume = volumeOf(*node);
    std::shared_ptr<_ZENT_FIND_DATA> const stored = setFindData_Common(node, mode);
    stored->attributes |= _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY;
    stored->size = volume->getAliasListSize();
    *record = *stored;
}

void setFindData_MediaProfile(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node, _ZENT_NAMING_MODE mode)
{
    std::shared_ptr<FileStructureManager> const volume = volumeOf(*node);
    std::shared_ptr<_ZENT_FIND_DATA> const stored = setFindData_Common(node, mode);
    stored->attributes |= _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY;
    stored->size = volume->getMediaProfileSize();
    if (volume->IsRealAlias())
        composeTimeStamp(*stored, node->getParent(), PATH::DrelAliasListPath(std::wstring()));
    *record = *stored;
}

// Computed at every listing (the clip's files may change), except its size,
// which the volume keeps once known.
void setFindData_Clip(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node)
{
    std::wstring const none;
    std::shared_ptr<FileStructureManager> const volume = volumeOf(*node);
    std::wstring const clipId = node->getCanonicalName().substr(0, 5);
    bool const usable = volume->testNRTMetadata(clipId);
    _ZENT_FIND_DATA result =
        *getFindData(node, PATH::DrelVideoPath(none, clipId), node->getCanonicalName(), node->getArbitraryName());
    // The name in the volume's naming mode.
    std::wstring const& name = node->getName(volume->getNamingMode());
    std::size_t const length = std::min(name.size(), MaxFindNameLength);
    std::fill(std::begin(result.name), std::end(result.name), L'\0');
    std::copy_n(name.begin(), length, result.name);

    if (getFindData(node, PATH::DrelClipDirPath(none, clipId))->attributes & _ZENT_ATTRIBUTE_READONLY)
        result.attributes |= _ZENT_ATTRIBUTE_READONLY;
    else
        result.attributes &= ~_ZENT_ATTRIBUTE_READONLY;
    result.size = usable ? volume->clipFileSize(clipId) : 0;
    composeTimeStamp(result, node, PATH::DrelRTMetaPath(none, clipId));
    // The clip's channel count is the document's word, unchecked until the
    // clip opens: only channels that have an audio file element are looked
    // at, so a count of billions cannot hold up a listing.
    auto const index = volume->getIndexFileManager();
    unsigned const channels = std::min(index->getClipCh(clipId), index->getNumberOfAudio(clipId));
    for (unsigned channel = 0; channel < channels; ++channel)
        composeTimeStamp(result, node, PATH::DrelAudioPath(none, clipId, channel));
    if (usable)
        composeTimeStamp(result, node, PATH::DrelNRTMetaPath(none, clipId));
    result.attributes |= _ZENT_ATTRIBUTE_VIRTUAL;
    *record = result;
}

} // namespace

void setFindData(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node, _ZENT_NAMING_MODE mode)
{
    if (std::shared_ptr<_ZENT_FIND_DATA> const cached = node->getCachedFindData()) {
        *record = *cached;
        return;
    }
    if (node->isReal())
        return setFindData_Real(record, node, mode);
    if (node->isDirectory())
        return setFindData_Directory(record, node, mode);
    switch (node->getType()) {
    case VFS_MEDIA_PROFILE:
        return setFindData_MediaProfile(record, node, mode);
    case VFS_CLIP:
        return setFindData_Clip(record, node);
    case VFS_VIRTUAL_ALIAS_LIST:
        return setFindData_VirtualAliasList(record, node, mode);
    default:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "file type = " + std::to_string(node->getType()));
    }
}

// --- one level ------------------------------------------------------------------

VFSFinder::VFSFinder(std::shared_ptr<VFSNode> const& directory, std::vector<std::wstring> const& criteria,
                     _ZENT_NAMING_MODE mode, unsigned tier)
    : directory_(directory), criteria_(criteria), mode_(mode), tier_(tier)
{
}

std::wstring VFSFinder::criterion2RegEx(std::wstring const& criterion)
{
    static std::wstring const escaped = L".$()[]{}+-^|\\";
    std::wstring expression;
    wchar_t previous = L'\0';
    for (wchar_t const character : criterion) {
        // A run of "*" is one: the same names, without the backtracking
        // that each further ".*" multiplies.
        if (character == L'*' && previous == L'*')
            continue;
        previous = character;
        if (character == L'*')
            expression += L".*";
        else if (character == L'?')
            expression += L"[^\\.]";
        else if (escaped.find(character) != std::wstring::npos)
            expression += std::wstring{L'\\', character};
        else
            expression += character;
    }
    return expression;
}

std::shared_ptr<VFSFinderIF> VFSFinder::create(std::shared_ptr<VFSNode> const& directory,
                                               std::vector<std::wstring> const& criteria, _ZENT_NAMING_MODE mode,
                                               unsigned tier)
{
    if (tier >= criteria.size())
        throw SDKException(__FILE__, __LINE__, SDKError::Internal,
                           "tier = " + std::to_string(tier) + ", criteria size = " + std::to_string(criteria.size()));
    std::shared_ptr<VFSFinder> level(new VFSFinder(directory, criteria, mode, tier));
    level->pattern_ = compileCriterion(criteria[tier]);
    return level;
}

std::shared_ptr<boost::wregex const> compileCriterion(std::wstring const& criterion)
{
    std::wstring const expression = VFSFinder::criterion2RegEx(criterion);
    if (expression.empty())
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string("empty criterion"));
    return compiledExpression(expression);
}

bool matchesCriterion(std::wstring const& name, boost::wregex const& pattern)
{
    try {
        return boost::regex_match(name, pattern);
    } catch (std::runtime_error const&) {
        // The matcher's bound on its work.
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("invalid search criteria"));
    }
}

std::shared_ptr<VFSNode> VFSFinder::validateMyself() const
{
    std::shared_ptr<VFSNode> directory = directory_.lock();
    if (!directory || !directory->isDirectory())
        throw VFSNotFound();
    return directory;
}

void VFSFinder::updateNodeNames(VFSNode const& directory, bool directoriesOnly)
{
    std::uint32_t const count = directory.getModificationCount();
    if (!names_.empty() && count == listingCount_)
        return;
    names_.clear();
    for (auto const& entry : directory.getSortedEntries(mode_)) {
        std::wstring const& name = entry->getName(mode_);
        bool matches;
        try {
            matches = matchesCriterion(name, *pattern_);
        } catch (SDKException const&) {
            names_.clear();
            throw;
        }
        if (!matches)
            continue;
        if (directoriesOnly && !entry->isDirectory())
            continue;
        names_.push_back(name);
    }
    listingCount_ = count;
}

std::size_t VFSFinder::getResumePosition() const
{
    if (lastIndex_ < names_.size() && names_[lastIndex_] == lastName_)
        return lastIndex_;
    return static_cast<std::size_t>(std::lower_bound(names_.begin(), names_.end(), lastName_) - names_.begin());
}

void VFSFinder::find(_ZENT_FIND_DATA* record)
{
    std::shared_ptr<VFSNode> const directory = validateMyself();
    bool const leaf = criteria_.size() == tier_ + 1;
    updateNodeNames(*directory, !leaf);
    if (names_.empty())
        throw VFSNotFound();
    if (leaf)
        leafSearch(record, *directory);
    else
        nodeSearch(record, *directory);
}

void VFSFinder::leafSearch(_ZENT_FIND_DATA* record, VFSNode& directory)
{
    std::size_t position = 0;
    if (!lastName_.empty()) {
        position = getResumePosition();
        if (position == names_.size())
            throw VFSNotFound();
        if (names_[position] == lastName_ && ++position == names_.size())
            throw VFSNotFound();
    }
    lastName_ = names_[position];
    lastIndex_ = position;
    setFindData(record, directory.find(lastName_, mode_), mode_);
}

void VFSFinder::nodeSearch(_ZENT_FIND_DATA* record, VFSNode& directory)
{
    std::size_t position = getResumePosition();
    if (position == names_.size())
        throw VFSNotFound();
    for (;;) {
        try {
            if (names_[position] == lastName_) {
                // The entry this level is in: its subtree goes on (a level
                // whose making failed has nothing more).
                if (!child_)
                    throw VFSNotFound();
                child_->find(record);
                return;
            }
            lastName_ = names_[position];
            lastIndex_ = position;
            child_.reset();
            std::shared_ptr<VFSNode> const node = directory.find(lastName_, mode_);
            if (node->isVirtual()) {
                child_ = VFSFinder::create(node, criteria_, mode_, tier_ + 1);
                child_->find(record);
            } else {
                child_ = RealFinder::findFirst(record, node, criteria_, tier_ + 1);
            }
            return;
        } catch (VFSNotFound const&) {
            // Nothing (more) in this subtree: on to the next directory.
        }
        if (++position == names_.size())
            throw VFSNotFound();
        if (names_[position] == lastName_)
            throw SDKException(__FILE__, __LINE__, SDKError::Internal, lastName_);
    }
}

} // namespace ZENTCORE::VFS
