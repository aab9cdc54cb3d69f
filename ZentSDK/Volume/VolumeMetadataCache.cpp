#include "ZentSDK/Volume/VolumeMetadataCache.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SDKPath.h"

namespace ZENTCORE {

namespace {

// Reads `path` into `entries[id]` when the file exists, after dropping the
// entry.
void reload(std::map<std::wstring, std::shared_ptr<FSM::NRTFileCache>>& entries, std::wstring const& id,
            std::wstring const& path)
{
    entries.erase(id);
    if (PATH::DrelFileExists(path))
        entries[id] = FSM::NRTFileCache::create(path);
}

std::shared_ptr<FSM::NRTFileCache> find(std::map<std::wstring, std::shared_ptr<FSM::NRTFileCache>> const& entries,
                                        std::wstring const& id)
{
    auto const found = entries.find(id);
    return found == entries.end() ? nullptr : found->second;
}

} // namespace

std::shared_ptr<VolumeMetadataCache> VolumeMetadataCache::create(std::wstring const& discFolder)
{
    std::shared_ptr<VolumeMetadataCache> cache(new VolumeMetadataCache(discFolder));
    cache->updateDiscMeta();
    cache->updateIndex();
    cache->updateAlias();
    return cache;
}

void VolumeMetadataCache::updateIndex()
{
    indexFile_.reset();
    indexFile_ = FSM::NRTFileCache::create(PATH::DrelIndexPath(rootPath_));
}

void VolumeMetadataCache::updateDiscMeta()
{
    discMetaFile_.reset();
    discMetaFile_ = FSM::NRTFileCache::create(PATH::DrelDiscMetaPath(rootPath_));
}

void VolumeMetadataCache::updateAlias()
{
    aliasFile_.reset();
    std::wstring const path = PATH::DrelAliasListPath(rootPath_);
    if (PATH::DrelFileExists(path))
        aliasFile_ = FSM::NRTFileCache::create(path);
}

void VolumeMetadataCache::addMaterial(std::wstring const& id)
{
    updateNrtMeta(id);
    if (PATH::isClipId(id)) // edit lists have no picture pointer file
        updatePictPtr(id);
}

void VolumeMetadataCache::updateNrtMeta(std::wstring const& id)
{
    reload(nrtMetaFiles_, id, PATH::DrelNRTMetaPath(rootPath_, id));
}

void VolumeMetadataCache::updatePictPtr(std::wstring const& id)
{
    reload(pictPtrFiles_, id, PATH::DrelPictPtrPath(rootPath_, id));
}

std::uint64_t VolumeMetadataCache::getNrtMetaSize(std::wstring const& id) const
{
    auto const cached = find(nrtMetaFiles_, id);
    return cached ? cached->getSize() : 0;
}

unsigned char const* VolumeMetadataCache::getNrtMetaData(std::wstring const& id) const
{
    auto const cached = find(nrtMetaFiles_, id);
    return cached ? cached->getData() : nullptr;
}

std::shared_ptr<std::istream> VolumeMetadataCache::getIndexStream() const
{
    assertionCheck(__FILE__, __LINE__, indexFile_ != nullptr, -1, "index not cached");
    return indexFile_->getStream();
}

std::shared_ptr<std::istream> VolumeMetadataCache::getNrtMetaStream(std::wstring const& id)
{
    if (!find(nrtMetaFiles_, id))
        updateNrtMeta(id);
    auto const cached = find(nrtMetaFiles_, id);
    assertionCheck(__FILE__, __LINE__, cached != nullptr, -1006, L"cannot read nrt metadata for " + id);
    return cached->getStream();
}

std::shared_ptr<std::istream> VolumeMetadataCache::getPictPtrStream(std::wstring const& id)
{
    if (!find(pictPtrFiles_, id))
        updatePictPtr(id);
    auto const cached = find(pictPtrFiles_, id);
    assertionCheck(__FILE__, __LINE__, cached != nullptr, -1007, L"cannot read picture pointer for " + id);
    return cached->getStream();
}

} // namespace ZENTCORE
