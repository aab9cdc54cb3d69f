// A directory made by the library: the root, Clip, Edit and Sub. It keeps its
// children in one index and one listing order per naming mode, both kept up
// at insertion, so a listing is handed out by reference and never sorted at
// search time. Names compare as plain code-point sequences (case-sensitive,
// "Z" before "a"); within a directory each name is unique per naming mode,
// while one name may be one child's canonical and another's arbitrary name.
#pragma once

#include "ZentSDK/VFS/VFSNode.h"

#include <map>

namespace ZENTCORE::VFS {

class VFSDirectory : public VFSNode {
public:
    VFSDirectory(std::weak_ptr<VFSNode> parent, std::wstring canonicalName, std::wstring arbitraryName,
                 std::wstring path, VFSFileType type, bool root = false);

    // The root of a volume's tree: empty names, its own parent, the folder of
    // the medium as base path and a weak link to the volume.
    static std::shared_ptr<VFSDirectory> createRoot(std::shared_ptr<FileStructureManager> const& volume,
                                                    std::wstring basePath, std::wstring path, VFSFileType type);

    bool isRoot() const override { return root_; }
    bool isDirectory() const override { return true; }
    bool isVirtual() const override { return true; }

    // Throws VFSNotFound for an absent name.
    std::shared_ptr<VFSNode> find(std::wstring const& name, _ZENT_NAMING_MODE mode) override;
    void erase(std::wstring const& name, _ZENT_NAMING_MODE mode) override;
    // The directory's own vector: it changes with every insert and erase.
    Entries const& getSortedEntries(_ZENT_NAMING_MODE mode) const override;
    // Creates the node class of the type. A name conflict is reported before
    // a bad type; a failed insert changes nothing.
    std::shared_ptr<VFSNode> insert(std::wstring const& canonicalName, std::wstring const& arbitraryName,
                                    std::wstring const& path, VFSFileType type) override;
    using VFSNode::insert;

    std::uint32_t getModificationCount() const override { return modificationCount_; }
    void incrementModificationCount() override { ++modificationCount_; }

    // -5 "canonical file name conflict" or "arbitrary file name conflict",
    // canonical first.
    void checkFileNameConflict(std::wstring const& canonicalName, std::wstring const& arbitraryName) const;
    // Places a made node in both orders and indexes; the modification count
    // stays.
    void insertNode(std::shared_ptr<VFSNode> const& node);

protected:
    void rekeyArbitraryName(VFSNode& child, std::wstring const& name) override;

private:
    // Searches compare it with the count their cached listing was made at.
    std::uint32_t modificationCount_ = 1;
    Entries canonicalOrder_;
    Entries arbitraryOrder_;
    std::map<std::wstring, std::shared_ptr<VFSNode>> canonicalIndex_;
    std::map<std::wstring, std::shared_ptr<VFSNode>> arbitraryIndex_;
    bool root_;
};

} // namespace ZENTCORE::VFS
