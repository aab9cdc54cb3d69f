// The nodes of a volume's virtual tree.
//
// Every node has two names: the canonical one, made from a clip or edit-list
// id, and the arbitrary one, made from the disc's alias list. The volume's
// naming mode decides which of the two clients see and look up. The tree is
// owned from the root down (a directory holds its children by shared
// pointers); a child refers to its parent, and the root to its volume, by weak
// pointers, so dropping the root frees the whole tree.
//
// The bodies stay in this header: the place a refusal names is this file.
#pragma once

#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ZENTCORE {
class FileStructureManager;
}

namespace ZENTCORE::VFS {

// What a lookup in the virtual tree throws for a name that is not there, and
// a search when nothing more matches. It carries nothing and derives from no
// standard exception, so only the search functions turn it into "File not
// found"; anywhere else it is unexpected.
struct VFSNotFound {};

// The kinds of node. A kind made as VFSFile or VFSDirectory is virtual (the
// library makes its content or listing); the others stand for a file or
// folder of the medium. Values above VFS_SUB_STREAM are undefined.
enum VFSFileType : std::uint32_t {
    VFS_UNKNOWN = 0,
    VFS_ROOT = 1,
    VFS_CLIP_DIRECTORY = 2,
    VFS_EDIT_DIRECTORY = 3,
    VFS_SUB_DIRECTORY = 4,
    VFS_GENERAL_DIRECTORY = 5,
    VFS_INDEX_FILE = 6,
    VFS_DISCMETA_FILE = 7,
    VFS_REAL_ALIAS_LIST = 8,
    VFS_VIRTUAL_ALIAS_LIST = 9,
    VFS_MEDIA_PROFILE = 10,
    VFS_CLIP = 11,
    VFS_CLIP_NRT_META = 12,
    VFS_EDIT_LIST = 13,
    VFS_EDIT_NRT_META = 14,
    VFS_SUB_STREAM = 15,
};

// "naming mode = " and the mode in decimal: the refusal of a mode that is
// neither canonical nor arbitrary.
inline std::string namingModeText(_ZENT_NAMING_MODE mode)
{
    return "naming mode = " + std::to_string(mode);
}

class VFSDirectory;

class VFSNode : public std::enable_shared_from_this<VFSNode> {
public:
    using Entries = std::vector<std::shared_ptr<VFSNode>>;

    VFSNode(std::weak_ptr<VFSNode> parent, std::wstring canonicalName, std::wstring arbitraryName, std::wstring path,
            VFSFileType type)
        : canonicalName_(std::move(canonicalName)), arbitraryName_(std::move(arbitraryName)),
          parent_(std::move(parent)), path_(std::move(path)), type_(type)
    {
    }
    VFSNode(VFSNode const&) = delete;
    VFSNode& operator=(VFSNode const&) = delete;
    virtual ~VFSNode() = default;

    virtual bool isRoot() const { return false; }
    virtual bool isDirectory() const = 0;
    bool isFile() const { return !isDirectory(); }
    virtual bool isVirtual() const = 0;
    bool isReal() const { return !isVirtual(); }

    std::wstring const& getName(_ZENT_NAMING_MODE mode) const
    {
        if (mode == _ZENT_NAMING_CANONICAL)
            return canonicalName_;
        if (mode == _ZENT_NAMING_ARBITRARY)
            return arbitraryName_;
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, namingModeText(mode));
    }
    std::wstring const& getCanonicalName() const { return canonicalName_; }
    std::wstring const& getArbitraryName() const { return arbitraryName_; }

    // The parent re-keys its arbitrary index and order under the new name
    // (refusing a name another child holds), so lookups and listings never
    // disagree with the node's name.
    void setArbitraryName(std::wstring const& name)
    {
        if (isRoot())
            throw SDKException(__FILE__, __LINE__, SDKError::NotSupported, "root cannot be renamed");
        if (std::shared_ptr<VFSNode> const parent = parent_.lock())
            parent->rekeyArbitraryName(*this, name);
        else
            arbitraryName_ = name;
        touchParent();
    }

    // The root's parent is the root itself.
    std::shared_ptr<VFSNode> getParent() const { return parent_.lock(); }

    std::shared_ptr<VFSNode> getRoot() const
    {
        if (isRoot())
            return std::const_pointer_cast<VFSNode>(shared_from_this());
        std::shared_ptr<VFSNode> const parent = parent_.lock();
        // A node kept after its tree was dropped has no root to answer with.
        if (!parent)
            throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string());
        return parent->getRoot();
    }
    std::wstring const& getBasePath() const { return getRoot()->basePath_; }
    // Empty once the volume is gone.
    std::shared_ptr<FileStructureManager> getVolume() const { return getRoot()->volume_.lock(); }

    void setCachedFindData(std::shared_ptr<_ZENT_FIND_DATA> record) { cachedFindData_ = std::move(record); }
    std::shared_ptr<_ZENT_FIND_DATA> getCachedFindData() const { return cachedFindData_; }

    VFSFileType getType() const { return type_; }
    std::wstring const& getPath() const { return path_; }

    // What only directories do; any other node refuses with -1.
    virtual std::shared_ptr<VFSNode> find(std::wstring const& /*name*/, _ZENT_NAMING_MODE /*mode*/)
    {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string());
    }
    virtual void erase(std::wstring const& /*name*/, _ZENT_NAMING_MODE /*mode*/)
    {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string());
    }
    virtual Entries const& getSortedEntries(_ZENT_NAMING_MODE /*mode*/) const
    {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string());
    }
    virtual std::shared_ptr<VFSNode> insert(std::wstring const& /*canonicalName*/,
                                            std::wstring const& /*arbitraryName*/, std::wstring const& /*path*/,
                                            VFSFileType /*type*/)
    {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string());
    }
    // One name for both naming modes.
    std::shared_ptr<VFSNode> insert(std::wstring const& name, std::wstring const& path, VFSFileType type)
    {
        return insert(name, name, path, type);
    }
    virtual std::uint32_t getModificationCount() const { throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string()); }

    void touchParent()
    {
        if (isRoot())
            return;
        if (std::shared_ptr<VFSNode> const parent = parent_.lock())
            parent->incrementModificationCount();
    }
    virtual void incrementModificationCount() { throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string()); }

protected:
    // Gives `child` the arbitrary name `name` and keeps this directory's
    // arbitrary index and order keyed by it.
    virtual void rekeyArbitraryName(VFSNode& /*child*/, std::wstring const& /*name*/)
    {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string());
    }

private:
    friend class VFSDirectory;

    std::wstring canonicalName_;
    std::wstring arbitraryName_;
    std::weak_ptr<VFSNode> parent_;
    // Meaningful at the root only: the folder of the medium under which every
    // node's path is resolved.
    std::wstring basePath_;
    // Relative to the base path, beginning with "/".
    std::wstring path_;
    VFSFileType type_;
    // Filled by the first search that describes the node.
    std::shared_ptr<_ZENT_FIND_DATA> cachedFindData_;
    // Meaningful at the root only.
    std::weak_ptr<FileStructureManager> volume_;
};

} // namespace ZENTCORE::VFS
