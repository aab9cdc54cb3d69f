/*
 * Runs a wildcard-style search in two stages: create splits the pattern into components and builds
 * the first-level searcher from them, then each Find call asks that searcher for one match. The
 * volume is held only weakly, so an open search does not keep it alive, and Find and Close each
 * lock the pointer anew before using it.
 */
#include "ZentSDK/Volume/Finder.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/VFS/VFSFinder.h"
#include "ZentSDK/VFS/VFSUtils.h"
#include "ZentSDK/Volume/FileStructureManager.h"

#include <mutex>

namespace ZENTCORE::FSM {

Finder::Finder(std::shared_ptr<FileStructureManager> const& volume) : volume_(volume)
{
}

std::shared_ptr<Finder> Finder::create(std::shared_ptr<FileStructureManager> const& volume,
                                       std::shared_ptr<VFS::VFSNode> const& start, std::wstring const& pattern,
                                       _ZENT_NAMING_MODE mode)
{
    std::shared_ptr<Finder> finder(new Finder(volume));
    finder->setCriteria(pattern);
    // Needs criteria_ already filled, so setCriteria runs first; the 0 starts the search at the
    // first component.
    finder->top_ = VFS::VFSFinder::create(start, finder->criteria_, mode, 0);
    return finder;
}

void Finder::setCriteria(std::wstring const& pattern)
{
    if (pattern.empty())
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("no search criteria"));
    auto const isDelimiter = [](wchar_t character) { return character == L'/' || character == L'\\'; };
    // "/A/B" starts at index 1 and gives A, B; "//A" meets its second slash with an empty
    // component and throws; "/" alone skips the loop and fails the last check.
    std::size_t at = isDelimiter(pattern.front()) ? 1 : 0;
    std::wstring component;
    auto const append = [&] {
        if (VFS::isTraversal(component))
            throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("invalid search criteria"));
        criteria_.push_back(component);
        component.clear();
    };
    for (; at < pattern.size(); ++at) {
        if (!isDelimiter(pattern[at])) {
            component.push_back(pattern[at]);
            continue;
        }
        if (component.empty())
            throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("invalid search criteria"));
        append();
    }
    if (!component.empty())
        append();
    if (criteria_.empty())
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("no valid search criteria"));
}

void Finder::Find(_ZENT_FIND_DATA* record)
{
    // Declared before the lock guard, so the mutex is released before this reference to its volume
    // goes.
    std::shared_ptr<FileStructureManager> const volume = volume_.lock();
    if (!volume)
        throw VFS::VFSNotFound();
    // Stands in for a null record, so the searcher is always given somewhere to write.
    _ZENT_FIND_DATA scratch;
    std::lock_guard const lock(volume->mutex());
    top_->find(record != nullptr ? record : &scratch);
}

void Finder::Close()
{
    if (std::shared_ptr<FileStructureManager> const volume = volume_.lock())
        volume->FindClose(std::static_pointer_cast<VolumeHandle>(shared_from_this()));
}

} // namespace ZENTCORE::FSM
