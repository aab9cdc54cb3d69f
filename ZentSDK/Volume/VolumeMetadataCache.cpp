/*
 * Loads the documents of a disc folder and hands them out as sizes, raw pointers, shared buffers
 * or streams. create fills the three disc-wide documents; materials come later by id, into two
 * maps that share the same keys for clips. The getters pass through small helpers that turn an
 * absent entry into 0, null or an exception, while the streams for aliases and materials first try
 * to load what is absent. Nothing here takes a lock, so a call that changes entries must not
 * overlap with another call.
 */
#include "ZentSDK/Volume/VolumeMetadataCache.h"

#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SDKPath.h"

namespace ZENTCORE {

namespace {

// Reads `path` into `entries[id]` when the file exists, after dropping the
// entry.
void reload(std::map<std::wstring, std::shared_ptr<FSM::NRTFileCache>>& entries, std::wstring const& id,
            PATH::ConfinedFolder const& folder, std::wstring const& path)
{
    // emplace does not overwrite, so without this erase a second load of an id would keep the old
    // bytes. A file that has gone leaves no entry at all, not a null one.
    entries.erase(id);
    if (std::shared_ptr<FSM::NRTFileCache> cached = FSM::NRTFileCache::createIfPresent(folder, path))
        entries.emplace(id, std::move(cached));
}

// Returns a copy of the pointer, which keeps the document alive for the caller even if the map
// drops it meanwhile; null for an unknown id.
std::shared_ptr<FSM::NRTFileCache> find(std::map<std::wstring, std::shared_ptr<FSM::NRTFileCache>> const& entries,
                                        std::wstring const& id)
{
    auto const found = entries.find(id);
    return found == entries.end() ? nullptr : found->second;
}

// A template because the index is an NRTFileCache while the disc metadata and alias list are
// DocumentFiles. 0 can also mean an empty file; the is...Cached methods tell the two apart.
template <class File>
std::uint64_t sizeOf(std::shared_ptr<File> const& file)
{
    return file ? file->getSize() : 0;
}

// The raw pointer owns nothing: it is good only while the cache keeps the entry, so a reload or
// erase of that document ends its use.
unsigned char const* dataOf(std::shared_ptr<FSM::NRTFileCache> const& cached)
{
    return cached ? cached->getData() : nullptr;
}

// Message is a template parameter because callers pass narrow literals or wide strings built with
// an id. The reference points into the cached object, and the pointer from find is a temporary, so
// only the cache's own entry keeps the reference valid.
template <typename Message>
std::vector<unsigned char> const& bufferOf(std::shared_ptr<FSM::NRTFileCache> const& cached, Message const& missing)
{
    assertionCheck(__FILE__, __LINE__, cached != nullptr, SDKError::Internal, missing);
    return cached->getVectorBuffer();
}

template <typename Message>
VolumeMetadataCache::SharedBytes shared(std::shared_ptr<FSM::NRTFileCache> const& cached, Message const& missing)
{
    // The aliasing constructor of shared_ptr: the result points at the vector but shares ownership
    // of the whole cached file, so no bytes are copied. bufferOf refuses a missing entry before
    // any pointer is built.
    return {cached, &bufferOf(cached, missing)};
}

} // namespace

std::shared_ptr<VolumeMetadataCache> VolumeMetadataCache::create(std::wstring const& discFolder)
{
    // The constructor is protected, which make_shared cannot reach, hence the plain new.
    std::shared_ptr<VolumeMetadataCache> cache(new VolumeMetadataCache(discFolder));
    cache->updateDiscMeta();
    cache->updateIndex();
    cache->updateAlias();
    return cache;
}

void VolumeMetadataCache::updateIndex()
{
    indexFile_.reset();
    indexFile_ = FSM::NRTFileCache::create(rootPath_, PATH::DrelIndexPath(rootPath_));
}

void VolumeMetadataCache::updateDiscMeta()
{
    discMetaFile_.reset();
    discMetaFile_ = FSM::DocumentFile::open(rootPath_, PATH::DrelDiscMetaPath(rootPath_));
}

void VolumeMetadataCache::updateAlias()
{
    aliasFile_.reset();
    // Without an ALIAS.XML this stays null and is no failure, which is why getAliasStream can try
    // again later.
    aliasFile_ = FSM::DocumentFile::openIfPresent(PATH::ConfinedFolder(rootPath_), PATH::DrelAliasListPath(rootPath_));
}

void VolumeMetadataCache::addMaterial(std::wstring const& id)
{
    addMaterial(id, PATH::ConfinedFolder(rootPath_));
}

// One opening of the disc folder for all of them: a mount adds every
// material of the disc.
void VolumeMetadataCache::addMaterials(std::vector<std::wstring> const& ids)
{
    PATH::ConfinedFolder const folder(rootPath_);
    // A throw for one id ends the loop; the materials before it stay cached and those after it are
    // not read.
    for (auto const& id : ids)
        addMaterial(id, folder);
}

void VolumeMetadataCache::addMaterial(std::wstring const& id, PATH::ConfinedFolder const& folder)
{
    reload(nrtMetaFiles_, id, folder, PATH::DrelNRTMetaPath(rootPath_, id));
    if (PATH::isClipId(id)) // edit lists have no picture pointer file
        reload(pictPtrFiles_, id, folder, PATH::DrelPictPtrPath(rootPath_, id));
}

void VolumeMetadataCache::updateNrtMeta(std::wstring const& id)
{
    reload(nrtMetaFiles_, id, PATH::ConfinedFolder(rootPath_), PATH::DrelNRTMetaPath(rootPath_, id));
}

// Does not check the kind of id as addMaterial does: an id without such a file simply ends up with
// no entry.
void VolumeMetadataCache::updatePictPtr(std::wstring const& id)
{
    reload(pictPtrFiles_, id, PATH::ConfinedFolder(rootPath_), PATH::DrelPictPtrPath(rootPath_, id));
}

// Clears both maps whatever the kind of id, as erasing an absent key does nothing. Bytes given out
// by shareNrtMetaBytes survive this; references from the vector getters do not.
void VolumeMetadataCache::eraseMaterial(std::wstring const& id)
{
    nrtMetaFiles_.erase(id);
    pictPtrFiles_.erase(id);
}

void VolumeMetadataCache::eraseMaterials(std::vector<std::wstring> const& ids)
{
    for (auto const& id : ids)
        eraseMaterial(id);
}

// Afterwards the two streams differ: getDiscMetaStream refuses, while getAliasStream opens
// ALIAS.XML again if the disc has one.
void VolumeMetadataCache::releaseDiscDocuments()
{
    discMetaFile_.reset();
    aliasFile_.reset();
}

bool VolumeMetadataCache::isIndexCached() const { return indexFile_ != nullptr; }
bool VolumeMetadataCache::isDiscMetaCached() const { return discMetaFile_ != nullptr; }
bool VolumeMetadataCache::isAliasCached() const { return aliasFile_ != nullptr; }
// Testing the key alone is enough because reload never stores a null pointer.
bool VolumeMetadataCache::isNrtMetaCached(std::wstring const& id) const { return nrtMetaFiles_.contains(id); }
bool VolumeMetadataCache::isPictPtrCached(std::wstring const& id) const { return pictPtrFiles_.contains(id); }

std::uint64_t VolumeMetadataCache::getIndexSize() const { return sizeOf(indexFile_); }
std::uint64_t VolumeMetadataCache::getDiscMetaSize() const { return sizeOf(discMetaFile_); }
std::uint64_t VolumeMetadataCache::getAliasSize() const { return sizeOf(aliasFile_); }
std::uint64_t VolumeMetadataCache::getNrtMetaSize(std::wstring const& id) const
{
    return sizeOf(find(nrtMetaFiles_, id));
}
std::uint64_t VolumeMetadataCache::getPictPtrSize(std::wstring const& id) const
{
    return sizeOf(find(pictPtrFiles_, id));
}

unsigned char const* VolumeMetadataCache::getIndexData() const { return dataOf(indexFile_); }
unsigned char const* VolumeMetadataCache::getNrtMetaData(std::wstring const& id) const
{
    return dataOf(find(nrtMetaFiles_, id));
}
unsigned char const* VolumeMetadataCache::getPictPtrData(std::wstring const& id) const
{
    return dataOf(find(pictPtrFiles_, id));
}

std::vector<unsigned char> const& VolumeMetadataCache::getIndexVectorBuffer() const
{
    return bufferOf(indexFile_, "index not cached");
}

std::vector<unsigned char> const& VolumeMetadataCache::getNrtMetaVectorBuffer(std::wstring const& id) const
{
    return bufferOf(find(nrtMetaFiles_, id), L"nrt metadata for " + id + L" not cached");
}

std::vector<unsigned char> const& VolumeMetadataCache::getPictPtrVectorBuffer(std::wstring const& id) const
{
    return bufferOf(find(pictPtrFiles_, id), L"picture pointer for " + id + L" not cached");
}

VolumeMetadataCache::SharedBytes VolumeMetadataCache::shareIndexBytes() const
{
    return shared(indexFile_, "index not cached");
}

VolumeMetadataCache::SharedBytes VolumeMetadataCache::shareNrtMetaBytes(std::wstring const& id) const
{
    return shared(find(nrtMetaFiles_, id), L"nrt metadata for " + id + L" not cached");
}

std::shared_ptr<std::istream> VolumeMetadataCache::getIndexStream() const
{
    assertionCheck(__FILE__, __LINE__, indexFile_ != nullptr, SDKError::Internal, "index not cached");
    return indexFile_->getStream();
}

std::shared_ptr<std::istream> VolumeMetadataCache::getDiscMetaStream() const
{
    assertionCheck(__FILE__, __LINE__, discMetaFile_ != nullptr, SDKError::Internal, "discmeta not cached");
    return discMetaFile_->getStream();
}

// Not const, since it may load the file: an alias list that appeared after the mount is picked up
// here.
std::shared_ptr<std::istream> VolumeMetadataCache::getAliasStream()
{
    if (!aliasFile_)
        updateAlias();
    assertionCheck(__FILE__, __LINE__, aliasFile_ != nullptr, SDKError::AliasFileIO, "cannot read alias");
    return aliasFile_->getStream();
}

std::shared_ptr<std::istream> VolumeMetadataCache::getNrtMetaStream(std::wstring const& id)
{
    if (!find(nrtMetaFiles_, id))
        updateNrtMeta(id);
    // Looked up again because the first result was only a copy and does not see the entry the
    // reload added. Still null means the file does not exist; a file that is there but fails to
    // load throws from the reload itself.
    auto const cached = find(nrtMetaFiles_, id);
    assertionCheck(__FILE__, __LINE__, cached != nullptr, SDKError::NrtMetaFileIO, L"cannot read nrt metadata for " + id);
    return cached->getStream();
}

std::shared_ptr<std::istream> VolumeMetadataCache::getPictPtrStream(std::wstring const& id)
{
    if (!find(pictPtrFiles_, id))
        updatePictPtr(id);
    auto const cached = find(pictPtrFiles_, id);
    assertionCheck(__FILE__, __LINE__, cached != nullptr, SDKError::PictPtrFileIO, L"cannot read picture pointer for " + id);
    return cached->getStream();
}

} // namespace ZENTCORE
