/*
 * Presents a disc folder as a volume: a tree of names, some backed by stored files and some by
 * generated bytes. create reads the index first, then works out proxies, aliases and the media
 * profile, and builds the tree last, since the later steps use earlier results. CreateFile and
 * GetDrelPath resolve a client's path through the tree or, below General, directly on the medium.
 * Open files and registered finders sit in two sets guarded by the volume's mutex, so that Close
 * can end those still open. Clip and edit list ids are the common key for paths, aliases, metadata
 * and proxies.
 */
#include "ZentSDK/Volume/FileStructureManager.h"

#include "Foundation/Clock.h"
#include "Foundation/Exception.h"
#include "Model/Timestamps.h"
#include "ZentSDK/Reader/ClipReader.h"
#include "ZentSDK/Reader/FileReader.h"
#include "ZentSDK/Reader/VirtualDirectoryReader.h"
#include "ZentSDK/Reader/VirtualFileReader.h"
#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/GetEUI64Address.h"
#include "ZentSDK/SDKCommon/RealReaderWriter.h"
#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/SDKCommon/ZentIdentity.h"
#include "ZentSDK/VFS/VFSDirectory.h"
#include "ZentSDK/VFS/VFSUtils.h"
#include "ZentSDK/Volume/Finder.h"
#include "ZentSDK/Volume/VolumeManager.h"
#include "ZentSDK/Volume/VolumeMetadataCache.h"
#include "ZentSDK/XML/AliasListManager.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/XML/IndexFileManager.h"
#include "ZentSDK/XML/MediaProfileManager.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <mutex>
#include <optional>

namespace ZENTCORE {

using namespace VFS;
using GDXML::AudioCodecType;

namespace {

// The suffixes follow an id or an alias: clip C0001 has its metadata in C0001M01.XML, and edit
// list E0001 is named E0001E01.SMI.
constexpr wchar_t EditlistSuffix[] = L"E01";
constexpr wchar_t EditlistExtension[] = L".SMI";
constexpr wchar_t MetadataSuffix[] = L"M01.XML";
constexpr wchar_t ClipExtension[] = L".MXF";

// Serialises a document into a fresh byte vector; the stream is gone (and
// has flushed) before the bytes are handed out.
template <class Manager>
std::shared_ptr<FileStructureManager::Bytes const> serialized(Manager& manager)
{
    // Handed out as a pointer to const bytes, so several readers can share one buffer without a
    // copy and none can change it.
    auto bytes = std::make_shared<FileStructureManager::Bytes>();
    {
        MemoryOutputStream out{MemorySink(*bytes)};
        manager.serialize(out, nullptr);
    }
    return bytes;
}

} // namespace

std::tm getCurrentGMTime()
{
    std::time_t const seconds = std::chrono::system_clock::to_time_t(Foundation::now());
    std::tm utc{};
    // gmtime_r fills the caller's own struct, whereas gmtime would return a shared buffer that
    // another thread may overwrite.
    gmtime_r(&seconds, &utc);
    return utc;
}

// The dot names are tested here because validateCharacters accepts them. "Take 1" passes, while
// "a/b", ".." and an empty text fail. The length is that of the alias alone, before a suffix such
// as .MXF is added.
bool isUsableAlias(std::wstring const& value)
{
    return !value.empty() && value != L"." && value != L".." && value.size() <= MaxAliasLength &&
           validateCharacters(value, true);
}

// mode carries two settings. The low three bits become the naming mode and the data item flag is
// kept apart, so namingMode_ can be compared directly with the naming constants.
FileStructureManager::FileStructureManager(std::weak_ptr<VolumeManager> volumeManager, std::wstring rootPath,
                                           std::uint32_t mode)
    : volumeManager_(std::move(volumeManager)), rootPath_(std::move(rootPath)), namingMode_(mode & 7u),
      dataItemMode_(mode & _ZENT_DATA_ITEM_MODE_ON)
{
}

FileStructureManager::~FileStructureManager() = default;

std::shared_ptr<FileStructureManager> FileStructureManager::create(std::shared_ptr<VolumeManager> const& volumeManager,
                                                                   std::wstring const& path, std::uint32_t mode)
{
    // The shared pointer must own the volume before the steps run, because createVFS calls
    // shared_from_this. If a step throws, the pointer releases the unfinished volume and the
    // caller gets the exception.
    std::shared_ptr<FileStructureManager> volume(new FileStructureManager(volumeManager, path, mode));
    volume->metadataCache_ = VolumeMetadataCache::create(volume->rootPath_);
    volume->indexManager_ = std::make_shared<GDXML::IndexFileManager>();
    volume->indexManager_->parse(*volume->metadataCache_->getIndexStream());
    volume->checkIds();
    volume->prefetchNRTFiles();
    volume->findProxies();
    // IsRealAlias and the list must be ready before resolveAliases, and the aliases before the
    // media profile and the tree, both of which show them.
    volume->createAliasListManager();
    volume->resolveAliases();
    volume->createDiscMetaManager();
    volume->createMediaProfileManager();
    volume->createVFS();
    return volume;
}

// The index reader takes only canonical ids; checked once more here, before
// any path is made from one, so that no INDEX.XML can name a folder outside
// the disc's.
void FileStructureManager::checkIds() const
{
    // Looping over pointers visits both id lists without copying either.
    for (auto const* ids : {&indexManager_->getClipIds(), &indexManager_->getEditlistIds()})
        for (std::wstring const& id : *ids)
            assertionCheck(__FILE__, __LINE__, PATH::isCanonical(id), -2001, L"invalid id " + id);
}

// testNRTMetadata and titleOf answer from this cache, so it must be filled before the media
// profile and the tree are built.
void FileStructureManager::prefetchNRTFiles()
{
    metadataCache_->addMaterials(indexManager_->getClipIds());
    metadataCache_->addMaterials(indexManager_->getEditlistIds());
}

// A clip has a proxy only where its file is: a regular file inside the disc
// folder. Looked for once, as the clip's other files are, so that Sub and
// the media profile agree.
void FileStructureManager::findProxies()
{
    PATH::ConfinedFolder const folder(rootPath_);
    for (std::wstring const& id : indexManager_->getClipIds()) {
        // A failed stat, as for an absent file, and an entry that is not a regular file both just
        // leave the id out; a clip without a proxy is no error.
        struct ::stat status {};
        if (folder.stat(PATH::DrelSubStreamPath(rootPath_, id), status) && S_ISREG(status.st_mode))
            clipsWithProxy_.insert(id);
    }
}

bool FileStructureManager::hasProxy(std::wstring const& id) const
{
    return clipsWithProxy_.contains(id);
}

// Works on copies, because each handle's Close removes it from the registry while the loop runs.
// The copies also keep the handles alive until the loops are over.
void FileStructureManager::Close()
{
    std::set<std::shared_ptr<VolumeHandle>> files;
    std::set<std::shared_ptr<VolumeHandle>> finders;
    {
        std::lock_guard const lock(mutex());
        files = openFiles_;
        finders = openFinders_;
    }
    // Outside the volume's lock: a handle's Close takes its own lock first
    // and comes back through CloseHandle or FindClose. One that another
    // thread closed meanwhile is not closed twice.
    auto const closeEach = [this](std::set<std::shared_ptr<VolumeHandle>> const& handles,
                                  std::set<std::shared_ptr<VolumeHandle>> const& registry) {
        for (auto const& handle : handles) {
            // Held from the check to Close, so that no other thread can close the handle in
            // between. Close locks the same handle again, so this relies on a mutex that its
            // owning thread may lock twice.
            std::lock_guard const lock(handle->mutex());
            bool registered;
            {
                // Looks in the live registry, not in the copy, and lets the volume's lock go
                // before Close. The order is the handle's lock first and the volume's second, as
                // when a handle closes itself.
                std::lock_guard const volumeLock(mutex());
                registered = registry.count(handle) != 0;
            }
            if (registered)
                handle->Close();
        }
    };
    closeEach(files, openFiles_);
    closeEach(finders, openFinders_);
    // The manager is held weakly, so a volume may outlive it; then there is nobody to tell.
    if (std::shared_ptr<VolumeManager> const manager = volumeManager_.lock())
        manager->CloseVolume(std::static_pointer_cast<FileStructureManager>(shared_from_this()));
}

void FileStructureManager::GetVolumeLabel(std::wstring& label) const
{
    std::lock_guard const lock(mutex());
    // Without a user disc id the label is emptied, so the caller does not keep an old text.
    if (discMetaManager_->testUserDiscId())
        label = discMetaManager_->getUserDiscId();
    else
        label.clear();
}

void FileStructureManager::GetVolumeCapacity(std::uint64_t& /*total*/, std::uint64_t& /*free*/) const
{
    // Ends with -6 on every call and leaves both outputs untouched.
    throw SDKException(__FILE__, __LINE__, -6, std::string("GetVolumeCapacity"));
}

void FileStructureManager::CloseHandle(std::shared_ptr<VolumeHandle> const& handle)
{
    std::lock_guard const lock(mutex());
    openFiles_.erase(handle);
}

void FileStructureManager::FindClose(std::shared_ptr<VolumeHandle> const& finder)
{
    std::lock_guard const lock(mutex());
    openFinders_.erase(finder);
}

// The set holds a shared pointer, so the handle stays alive until CloseHandle erases it, even if
// the client drops its own pointer.
void FileStructureManager::registerFile(std::shared_ptr<VolumeHandle> const& handle)
{
    std::lock_guard const lock(mutex());
    openFiles_.insert(handle);
}

void FileStructureManager::registerFinder(std::shared_ptr<VolumeHandle> const& finder)
{
    std::lock_guard const lock(mutex());
    openFinders_.insert(finder);
}

std::size_t FileStructureManager::openFileCount() const
{
    std::lock_guard const lock(mutex());
    return openFiles_.size();
}

std::size_t FileStructureManager::openFinderCount() const
{
    std::lock_guard const lock(mutex());
    return openFinders_.size();
}

std::shared_ptr<VolumeMetadataCache> FileStructureManager::getVolumeMetadataCache() const
{
    return metadataCache_;
}

std::shared_ptr<GDXML::IndexFileManager> FileStructureManager::getIndexFileManager() const
{
    return indexManager_;
}

// Measures the same buffer that openNode serves, so the size given and the bytes read agree.
std::uint64_t FileStructureManager::getMediaProfileSize() const
{
    return mediaProfileBytes_->size();
}

// Gives 0 when the medium has its own alias list: the buffer is then an empty vector, and openNode
// serves the cached file instead.
std::uint64_t FileStructureManager::getAliasListSize() const
{
    return aliasListBytes_->size();
}

bool FileStructureManager::IsRealAlias() const
{
    return metadataCache_->isAliasCached();
}

bool FileStructureManager::testNRTMetadata(std::wstring const& id) const
{
    return metadataCache_->isNrtMetaCached(id);
}

_ZENT_DATA_ITEM_MODE FileStructureManager::getDataItemMode() const
{
    return dataItemMode_;
}

// --- generated documents ------------------------------------------------------

void FileStructureManager::createAliasListManager()
{
    aliasListManager_ = std::make_shared<GDXML::AliasListManager>();
    if (IsRealAlias()) {
        aliasListManager_->parse(*metadataCache_->getAliasStream());
        // The empty vector keeps getAliasListSize from dereferencing a null pointer.
        aliasListBytes_ = std::make_shared<Bytes const>();
        return;
    }
    // An empty list that only names the disc.
    aliasListManager_->createChildElements();
    aliasListManager_->setMidunIdRef(indexManager_->getMidunIdAsVector());
    aliasListBytes_ = serialized(*aliasListManager_);
}

// An alias is a text of the medium: it names a material only when it is a
// sound file name. Any other is passed over (the material keeps its id), so
// one bad alias never makes the rest of the disc unreadable.
void FileStructureManager::resolveAliases()
{
    for (auto const* ids : {&indexManager_->getClipIds(), &indexManager_->getEditlistIds()})
        for (std::wstring const& id : *ids) {
            // A material without an alias gets no entry in the map, and that absence is what makes
            // aliasOf fall back to the id.
            if (!aliasListManager_->testAlias(id))
                continue;
            std::wstring value = aliasListManager_->getValue(id);
            if (isUsableAlias(value))
                aliases_[id] = std::move(value);
            else
                Foundation::log("invalid alias for %s", util::narrow(id).c_str());
        }
}

// Returns a reference either into the map or to the argument itself, so the id passed in must
// outlive the result. The callers here pass ids held by the index; a temporary would leave the
// reference dangling.
std::wstring const& FileStructureManager::aliasOf(std::wstring const& id) const
{
    auto const found = aliases_.find(id);
    return found != aliases_.end() ? found->second : id;
}

// The two results differ in form. With the alias Final, edit list E0001 becomes Final.SMI, without
// E01; with no alias it is E0001E01.SMI, the same as its canonical name.
std::wstring FileStructureManager::arbitraryEditlistFileName(std::wstring const& id) const
{
    auto const found = aliases_.find(id);
    if (found != aliases_.end())
        return found->second + EditlistExtension;
    return id + EditlistSuffix + EditlistExtension;
}

void FileStructureManager::createDiscMetaManager()
{
    discMetaManager_ = std::make_shared<GDXML::DiscMetaManager>();
    discMetaManager_->parse(*metadataCache_->getDiscMetaStream());
}

// Must run after createDiscMetaManager, whose root element goes into the profile, and after
// aliases and proxies are known. The document is serialised once, so a later change to its inputs
// would not show in the bytes.
void FileStructureManager::createMediaProfileManager()
{
    mediaProfileManager_ = std::make_shared<GDXML::MediaProfileManager>();
    GDXML::MediaProfileManager& profile = *mediaProfileManager_;
    profile.createChildElements();

    profile.setCreatedAt(NS_TIMESTAMP::fromMXFTimestamp(currentTimestamp(), 0));

    profile.setSystemId(GetEUI64Address());
    profile.setSystemKind(std::wstring(Identity::DriveText));
    profile.setMediaId(indexManager_->getMidunIdAsVector());
    profile.push_backXMLMetadata(discMetaManager_->getRoot(), discMetaManager_->getAbbreviatedXmlns().c_str());
    registerClipToMediaPro(profile);
    registerEditlistToMediaPro(profile);
    mediaProfileBytes_ = serialized(profile);
}

void FileStructureManager::registerClipToMediaPro(GDXML::MediaProfileManager& profile) const
{
    GDXML::IndexFileManager const& index = *indexManager_;
    if (index.getNumberOfClips() == 0)
        return;
    for (std::wstring const& id : index.getClipIds()) {
        // A clip without cached metadata is left out of the profile, although registerClipToVFS
        // still puts its .MXF into the tree.
        if (!testNRTMetadata(id))
            continue;
        std::wstring const& name = namingMode_ == _ZENT_NAMING_ARBITRARY ? aliasOf(id) : id;
        unsigned int const channels = index.getClipCh(id);
        std::vector<AudioCodecType> audioTypes;
        // Collects each codec once, in the order of first appearance: channels with A, A and B
        // give A and B. The full number of channels is passed on separately.
        for (unsigned int n = 0; n < channels; ++n) {
            AudioCodecType const& type = index.getAudioType(id, n);
            if (std::find(audioTypes.begin(), audioTypes.end(), type) == audioTypes.end())
                audioTypes.push_back(type);
        }
        // The proxy's UMID is its sub stream entry's; a clip without that
        // entry, or whose proxy file is not there, has no proxy.
        std::optional<UMID> const proxy =
            index.testSubStream(id) && hasProxy(id) ? std::optional<UMID>(index.getSubStreamUmid(id)) : std::nullopt;
        profile.push_backClip(name, index.getClipUmid(id), titleOf(id), index.getClipFps(id), index.getClipDur(id),
                              channels, index.getClipAspectRatio(id), proxy, index.getVideoType(id), audioTypes,
                              index.getVideoClipBegin(id));
    }
}

void FileStructureManager::registerEditlistToMediaPro(GDXML::MediaProfileManager& profile) const
{
    GDXML::IndexFileManager const& index = *indexManager_;
    if (index.getNumberOfEditlists() == 0)
        return;
    bool const arbitrary = namingMode_ == _ZENT_NAMING_ARBITRARY;
    for (std::wstring const& id : index.getEditlistIds()) {
        if (!testNRTMetadata(id))
            continue;
        std::wstring const fileName =
            arbitrary ? arbitraryEditlistFileName(id) : id + EditlistSuffix + EditlistExtension;
        // The parentheses put the suffix on whichever name is chosen; without them the alias would
        // go without it.
        std::wstring const metadataName = (arbitrary ? aliasOf(id) : id) + MetadataSuffix;
        profile.push_backEditlist(fileName, metadataName, index.getEditlistUmid(id), titleOf(id),
                                  index.getEditlistFps(id), index.getEditlistDur(id), index.getEditlistCh(id),
                                  index.getEditlistAspectRatio(id).getValue());
    }
}

// Takes the lock and leaves the work to titleOf, which takes none. The profile builder calls
// titleOf directly, at a time when create has not yet handed the volume to anyone.
std::wstring FileStructureManager::getTitle(std::wstring const& id) const
{
    std::lock_guard const lock(mutex());
    return titleOf(id);
}

std::wstring FileStructureManager::titleOf(std::wstring const& id) const
{
    // Without metadata the title is empty. With it, the document is parsed anew on each call, as
    // no title is kept.
    if (!testNRTMetadata(id))
        return {};
    GDXML::NonRealTimeMetaManager metadata;
    metadata.parse(*metadataCache_->getNrtMetaStream(id));
    return metadata.getTitle();
}

// --- the virtual tree -----------------------------------------------------------

void FileStructureManager::createVFS()
{
    std::wstring const none;
    auto const self = std::static_pointer_cast<FileStructureManager>(shared_from_this());
    // The root receives the disc's folder once as its base path. The paths given to the nodes
    // leave it out, and openNode and GetDrelPath put it in front when a real path is needed.
    std::shared_ptr<VFSDirectory> const root =
        VFSDirectory::createRoot(self, rootPath_, PATH::DrelMidunPath(none), VFS_ROOT);
    root_ = root;
    // Clip and Sub are given the same folder of the medium; they differ in the files that
    // registerClipToVFS puts into them.
    std::shared_ptr<VFSNode> const clip = root->insert(L"Clip", PATH::DrelClprPath(none), VFS_CLIP_DIRECTORY);
    std::shared_ptr<VFSNode> const edit = root->insert(L"Edit", PATH::DrelEdtrPath(none), VFS_EDIT_DIRECTORY);
    std::shared_ptr<VFSNode> const sub = root->insert(L"Sub", PATH::DrelClprPath(none), VFS_SUB_DIRECTORY);
    root->insert(L"General", PATH::DrelGeneralPath(none), VFS_GENERAL_DIRECTORY);
    root->insert(L"INDEX.XML", PATH::DrelIndexPath(none), VFS_INDEX_FILE);
    root->insert(L"DISCMETA.XML", PATH::DrelDiscMetaPath(none), VFS_DISCMETA_FILE);
    // In canonical mode the tree has no ALIAS.XML, so opening it fails like any absent name. A
    // generated list borrows the path of INDEX.XML, having no file of its own on the medium.
    if (namingMode_ == _ZENT_NAMING_ARBITRARY) {
        if (IsRealAlias())
            root->insert(L"ALIAS.XML", PATH::DrelAliasListPath(none), VFS_REAL_ALIAS_LIST);
        else
            root->insert(L"ALIAS.XML", PATH::DrelIndexPath(none), VFS_VIRTUAL_ALIAS_LIST);
    }
    // Generated: its dates are those of INDEX.XML.
    root->insert(L"MEDIAPRO.XML", PATH::DrelIndexPath(none), VFS_MEDIA_PROFILE);
    registerClipToVFS(*clip, *sub);
    registerEditlistToVFS(*edit);
}

void FileStructureManager::registerClipToVFS(VFSNode& clipDirectory, VFSNode& subDirectory) const
{
    std::wstring const none;
    if (indexManager_->getNumberOfClips() == 0)
        return;
    for (std::wstring const& id : indexManager_->getClipIds()) {
        // Files go in under two names. With the alias Take, clip C0001 is C0001.MXF and Take.MXF,
        // and its metadata C0001M01.XML and TakeM01.XML. The canonical name must begin with the
        // five-character id, because openNode cuts the id back out of it.
        std::wstring const& alias = aliasOf(id);
        // The clip's content is synthesized from its folder.
        clipDirectory.insert(id + ClipExtension, alias + ClipExtension, PATH::DrelClipDirPath(none, id), VFS_CLIP);
        if (testNRTMetadata(id))
            clipDirectory.insert(id + MetadataSuffix, alias + MetadataSuffix, PATH::DrelNRTMetaPath(none, id),
                                 VFS_CLIP_NRT_META);
        if (hasProxy(id))
            subDirectory.insert(id + PATH::ProxySuffix, alias + PATH::ProxySuffix, PATH::DrelSubStreamPath(none, id),
                                VFS_SUB_STREAM);
    }
}

void FileStructureManager::registerEditlistToVFS(VFSNode& editDirectory) const
{
    std::wstring const none;
    if (indexManager_->getNumberOfEditlists() == 0)
        return;
    for (std::wstring const& id : indexManager_->getEditlistIds()) {
        // The suffix E01 stays in the canonical name even when an alias drops it from the
        // arbitrary one, so the id can still be read from the front.
        editDirectory.insert(id + EditlistSuffix + EditlistExtension, arbitraryEditlistFileName(id),
                             PATH::DrelEditlistPath(none, id), VFS_EDIT_LIST);
        if (testNRTMetadata(id))
            editDirectory.insert(id + MetadataSuffix, aliasOf(id) + MetadataSuffix, PATH::DrelNRTMetaPath(none, id),
                                 VFS_EDIT_NRT_META);
    }
}

std::shared_ptr<VFSNode> FileStructureManager::findVFSNode(std::shared_ptr<std::vector<std::wstring>> const& tokens) const
{
    // Walks down one name at a time, so an empty list of tokens gives the root itself. Just
    // VFSNotFound becomes a null node; another failure, such as find on a file, passes on to the
    // caller.
    std::shared_ptr<VFSNode> node = root_;
    try {
        for (std::wstring const& name : *tokens)
            node = node->find(name, namingMode_);
    } catch (VFSNotFound const&) {
        return nullptr;
    }
    return node;
}

} // namespace ZENTCORE

// --- opening files, attributes, real paths, searches ------------------------------

namespace ZENTCORE {

using namespace VFS;

namespace {

bool isGeneralPath(std::vector<std::wstring> const& tokens)
{
    // "General" and "General/" both give one token and are looked up in the tree as a folder. From
    // a second name on, the path belongs to the medium.
    return tokens.size() >= 2 && PATH::isGeneralDirectory(tokens.front());
}

// A client's path names no "." or ".." (nothing of the tree is called so,
// and below General they would climb out of it), and no empty name below
// General: refused with -5 and the path.
void checkClientPath(std::vector<std::wstring> const& tokens, std::wstring const& path)
{
    // Empty names are refused here just below General: "General//X" gives -5, while "Clip//X" goes
    // on to the lookup, finds nothing and ends in -3000 when opened.
    bool const general = isGeneralPath(tokens);
    for (std::wstring const& token : tokens)
        if (isTraversal(token) || (general && token.empty()))
            throw SDKException(__FILE__, __LINE__, -5, path);
}

std::wstring accessText(std::uint32_t access)
{
    // The longest text, 0XFFFFFFFF, has ten characters and fits with its terminator. Zero is
    // written as 0, without the prefix.
    wchar_t text[16];
    std::swprintf(text, 16, access == 0 ? L"%X" : L"0X%X", access);
    return L"desired access = " + std::wstring(text);
}

} // namespace

std::shared_ptr<GenericReaderWriter> FileStructureManager::CreateFile(
    std::wstring const& path, std::uint32_t desiredAccess, std::uint32_t shareMode, void const* securityAttributes,
    std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes, void const* templateFile)
{
    // The path is checked first, then the access, then the node, so asking to write to an absent
    // name outside General gives -6 and not -3000.
    auto const tokens = tokenizePath(path);
    checkClientPath(*tokens, path);
    auto const self = std::static_pointer_cast<FileStructureManager>(shared_from_this());
    std::shared_ptr<GenericReaderWriter> handle;
    if (isGeneralPath(*tokens)) {
        // Sharing, disposition, security and template arguments matter below General alone; files
        // of the tree can only be read and ignore them.
        handle = RealReaderWriter::create(self, rootPath_, path, desiredAccess, shareMode, securityAttributes,
                                          creationDisposition, flagsAndAttributes, templateFile);
    } else {
        if (desiredAccess == _ZENT_ACCESS_WRITE)
            throw SDKException(__FILE__, __LINE__, -6, path);
        // The comparison is exact: a value that combines reading with other bits is refused with
        // -5 and shown in the text.
        if (desiredAccess != _ZENT_ACCESS_READ)
            throw SDKException(__FILE__, __LINE__, -5, accessText(desiredAccess));
        // The lock ends with this block, before registerFile takes the same mutex itself. Opening
        // below General runs without it.
        std::lock_guard const lock(mutex());
        handle = openNode(self, *tokens, path, flagsAndAttributes);
    }
    // Reached when creation has succeeded, so a failed open leaves nothing for Close to find.
    registerFile(handle);
    return handle;
}

// CreateFile holds the volume's mutex during this call. Virtual nodes are told apart by depth and
// name, real ones by their type, and a null node means that the path names nothing.
std::shared_ptr<GenericReaderWriter> FileStructureManager::openNode(std::shared_ptr<FileStructureManager> const& self,
                                                                    std::vector<std::wstring> const& tokens,
                                                                    std::wstring const& path,
                                                                    std::uint32_t flagsAndAttributes)
{
    std::shared_ptr<VFSNode> const node = findVFSNode(std::make_shared<std::vector<std::wstring>>(tokens));
    if (!node)
        throw SDKException(__FILE__, __LINE__, -3000, path);
    std::wstring const midun = PATH::DrelMidunPath(rootPath_);
    std::size_t const depth = tokens.size();
    if (node->isVirtual() && node->isDirectory())
        return VirtualDirectoryReader::create(self);
    if (node->isVirtual()) {
        if (depth == 1 && PATH::isAliasListFile(tokens[0]) && namingMode_ == _ZENT_NAMING_ARBITRARY)
            return VirtualFileReader::create(self, aliasListBytes_, midun, _ZENT_NAMING_ARBITRARY);
        if (depth == 1 && PATH::isMediaProfileFile(tokens[0]))
            return VirtualFileReader::create(self, mediaProfileBytes_, midun, namingMode_);
        // The id comes from the canonical name, not from the token: opening Take.MXF in arbitrary
        // mode reaches the node C0001.MXF, whose first five characters give C0001.
        if (depth == 2 && PATH::isClipDirectory(tokens[0]) && PATH::isMXFExtension(tokens[1]))
            return ClipReader::create(self, metadataCache_, indexManager_, rootPath_,
                                      node->getCanonicalName().substr(0, 5), flagsAndAttributes, dataItemMode_);
        throw SDKException(__FILE__, __LINE__, -5, path);
    }
    // A virtual folder has already got its reader above, so this refuses a real one, such as
    // General itself.
    if (node->isDirectory())
        throw SDKException(__FILE__, __LINE__, -6, path);
    // These documents are served from the metadata cache and not opened again on the medium. Types
    // without a case go on to FileReader, which opens the stored file.
    switch (node->getType()) {
    case VFS_INDEX_FILE:
        return VirtualFileReader::create(self, metadataCache_->shareIndexBytes(), midun, namingMode_);
    case VFS_DISCMETA_FILE:
        return VirtualFileReader::create(self, metadataCache_->shareDiscMetaBytes(), midun, namingMode_);
    case VFS_REAL_ALIAS_LIST:
        return VirtualFileReader::create(self, metadataCache_->shareAliasBytes(), midun, namingMode_);
    case VFS_CLIP_NRT_META:
    case VFS_EDIT_NRT_META:
        return VirtualFileReader::create(
            self, metadataCache_->shareNrtMetaBytes(node->getCanonicalName().substr(0, 5)), midun, namingMode_);
    default:
        break;
    }
    try {
        return FileReader::create(self, rootPath_, PATH::DrelFullPath(rootPath_, node->getPath()));
    } catch (SDKException const& refused) {
        // A way out of the disc folder is named by the client's path, as
        // every refusal of a path here is.
        if (refused.error() == -5)
            throw SDKException(__FILE__, __LINE__, -5, path);
        throw;
    }
}

void FileStructureManager::GetFileAttributes(std::wstring const& path, std::uint32_t* attributes)
{
    if (attributes == nullptr)
        throw SDKException(__FILE__, __LINE__, -1, std::string());
    auto const self = std::static_pointer_cast<FileStructureManager>(shared_from_this());
    // The finder lives for this call alone and is not registered. The result is copied out after a
    // successful search, so a failure leaves the caller's value as it was.
    std::shared_ptr<FSM::Finder> const finder = FSM::Finder::create(self, root_, path, namingMode_);
    _ZENT_FIND_DATA record;
    try {
        finder->Find(&record);
    } catch (VFSNotFound const&) {
        // Absence is -5 here, whereas CreateFile and GetDrelPath report -3000 for a name that the
        // tree does not hold.
        throw SDKException(__FILE__, __LINE__, -5, path + L" not found");
    }
    *attributes = record.attributes;
}

std::shared_ptr<FSM::Finder> FileStructureManager::FindFirstFile(std::wstring const& path, _ZENT_FIND_DATA* data)
{
    auto const self = std::static_pointer_cast<FileStructureManager>(shared_from_this());
    std::shared_ptr<FSM::Finder> const finder = FSM::Finder::create(self, root_, path, namingMode_);
    // The first result is fetched before the finder is registered, so a search that throws leaves
    // no entry behind.
    finder->Find(data);
    registerFinder(finder);
    return finder;
}

void FileStructureManager::GetDrelPath(std::wstring const& path, std::wstring& realPath) const
{
    auto const tokens = tokenizePath(path);
    checkClientPath(*tokens, path);
    if (isGeneralPath(*tokens)) {
        // Composed from the text of the path without a lookup in the tree. The output is assigned
        // after the check, so a refusal leaves it unchanged.
        std::wstring const real = PATH::DrelFullPath(rootPath_, path);
        if (!PATH::isInside(rootPath_, real))
            throw SDKException(__FILE__, __LINE__, -5, path);
        realPath = real;
        return;
    }
    std::shared_ptr<VFSNode> node;
    {
        std::lock_guard const lock(mutex());
        node = findVFSNode(tokens);
    }
    if (!node)
        throw SDKException(__FILE__, __LINE__, -3000, path);
    // A generated file answers with the path its node was given: MEDIAPRO.XML leads to INDEX.XML,
    // and a clip's .MXF to the clip's folder.
    std::wstring const real = PATH::DrelFullPath(node->getBasePath(), node->getPath());
    if (!PATH::isInside(rootPath_, real))
        throw SDKException(__FILE__, __LINE__, -5, path);
    realPath = real;
}

// Computes a clip's size once and keeps it by id. A result of zero or below is kept as 0, so it is
// not computed again either. The map is changed without a lock taken here, so callers must keep
// other threads out.
std::uint64_t FileStructureManager::clipFileSize(std::wstring const& clipId)
{
    auto const known = clipSizes_.find(clipId);
    if (known != clipSizes_.end())
        return known->second;
    long long const size =
        ClipReader::GetFileSize_static(metadataCache_, indexManager_, rootPath_, clipId, dataItemMode_);
    std::uint64_t const kept = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    clipSizes_[clipId] = kept;
    return kept;
}

} // namespace ZENTCORE
