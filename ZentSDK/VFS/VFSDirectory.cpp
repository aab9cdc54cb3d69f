/*
 * Keeps a directory's children in two pairs of containers that must agree: a sorted vector for
 * listings and a map for lookups, one pair per naming mode. An insertion refuses taken names,
 * builds the node class that fits the type and files the node in both pairs; an erasure finds the
 * child by either name and takes it out of both. A rename touches the arbitrary pair only.
 * Insertion and erasure through the public calls raise the modification count, while insertNode
 * and rekeyArbitraryName leave that to their caller.
 */
#include "ZentSDK/VFS/VFSDirectory.h"

#include "ZentSDK/VFS/VFSFile.h"
#include "ZentSDK/VFS/VFSRealDirectory.h"
#include "ZentSDK/VFS/VFSRealFile.h"

#include <algorithm>

namespace ZENTCORE::VFS {

namespace {

// Any mode other than canonical yields the arbitrary name, without the exception VFSNode::getName
// throws, so callers must pass one of the two valid modes.
std::wstring const& nameOf(VFSNode const& node, _ZENT_NAMING_MODE mode)
{
    return mode == _ZENT_NAMING_CANONICAL ? node.getCanonicalName() : node.getArbitraryName();
}

// Inserts at the lower bound of the node's name in the mode, so the vector
// stays sorted.
void insertSorted(std::shared_ptr<VFSNode> const& node, VFSNode::Entries& entries, _ZENT_NAMING_MODE mode)
{
    // A mount adds a folder's entries mostly in order: past the last one,
    // the bound is the end without a search.
    if (entries.empty() || nameOf(*entries.back(), mode) < nameOf(*node, mode)) {
        entries.push_back(node);
        return;
    }
    // With "A" and "C" held, "B" is not past "C", so the search stops at "C" and "B" goes in
    // before it.
    auto const at = std::lower_bound(entries.begin(), entries.end(), nameOf(*node, mode),
                                     [mode](std::shared_ptr<VFSNode> const& entry, std::wstring const& name) {
                                         return nameOf(*entry, mode) < name;
                                     });
    entries.insert(at, node);
}

// Compares addresses, not names, so it does not depend on the vector's sort order; the remaining
// entries keep theirs.
void removeByIdentity(VFSNode const& node, VFSNode::Entries& entries)
{
    std::erase_if(entries, [&node](std::shared_ptr<VFSNode> const& entry) { return entry.get() == &node; });
}

} // namespace

VFSDirectory::VFSDirectory(std::weak_ptr<VFSNode> parent, std::wstring canonicalName, std::wstring arbitraryName,
                           std::wstring path, VFSFileType type, bool root)
    : VFSNode(std::move(parent), std::move(canonicalName), std::move(arbitraryName), std::move(path), type),
      root_(root)
{
}

std::shared_ptr<VFSDirectory> VFSDirectory::createRoot(std::shared_ptr<FileStructureManager> const& volume,
                                                       std::wstring basePath, std::wstring path, VFSFileType type)
{
    auto root = std::make_shared<VFSDirectory>(std::weak_ptr<VFSNode>(), std::wstring(), std::wstring(),
                                               std::move(path), type, true);
    // Set here because no shared pointer to the root exists while its constructor runs. The link
    // is weak, so the root does not keep itself alive.
    root->parent_ = root;
    root->basePath_ = std::move(basePath);
    root->volume_ = volume;
    return root;
}

std::shared_ptr<VFSNode> VFSDirectory::find(std::wstring const& name, _ZENT_NAMING_MODE mode)
{
    // Needed because the choice of index below would take any invalid mode for arbitrary.
    if (mode != _ZENT_NAMING_CANONICAL && mode != _ZENT_NAMING_ARBITRARY)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, namingModeText(mode));
    auto const& index = mode == _ZENT_NAMING_CANONICAL ? canonicalIndex_ : arbitraryIndex_;
    auto const found = index.find(name);
    if (found == index.end())
        throw VFSNotFound();
    return found->second;
}

void VFSDirectory::erase(std::wstring const& name, _ZENT_NAMING_MODE mode)
{
    // An absent name throws here, before anything changes. The local shared pointer keeps the node
    // alive while its two names are used as keys after the containers let go of it.
    std::shared_ptr<VFSNode> const node = find(name, mode);
    removeByIdentity(*node, canonicalOrder_);
    removeByIdentity(*node, arbitraryOrder_);
    canonicalIndex_.erase(node->getCanonicalName());
    arbitraryIndex_.erase(node->getArbitraryName());
    ++modificationCount_;
}

VFSNode::Entries const& VFSDirectory::getSortedEntries(_ZENT_NAMING_MODE mode) const
{
    if (mode == _ZENT_NAMING_CANONICAL)
        return canonicalOrder_;
    if (mode == _ZENT_NAMING_ARBITRARY)
        return arbitraryOrder_;
    throw SDKException(__FILE__, __LINE__, SDKError::Internal, namingModeText(mode));
}

std::shared_ptr<VFSNode> VFSDirectory::insert(std::wstring const& canonicalName, std::wstring const& arbitraryName,
                                              std::wstring const& path, VFSFileType type)
{
    // Must come before insertNode, whose maps would replace an existing entry while the vectors
    // kept both nodes.
    checkFileNameConflict(canonicalName, arbitraryName);
    // Empty if no shared pointer owns this directory; the child would then have no parent and
    // getRoot on it would throw.
    std::weak_ptr<VFSNode> const self = weak_from_this();
    std::shared_ptr<VFSNode> node;
    switch (type) {
    case VFS_UNKNOWN:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "unknown node type");
    case VFS_ROOT:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "unexpected node type: root");
    case VFS_CLIP_DIRECTORY:
    case VFS_EDIT_DIRECTORY:
    case VFS_SUB_DIRECTORY:
        node = std::make_shared<VFSDirectory>(self, canonicalName, arbitraryName, path, type);
        break;
    case VFS_GENERAL_DIRECTORY:
        node = std::make_shared<VFSRealDirectory>(self, canonicalName, arbitraryName, path, type);
        break;
    case VFS_VIRTUAL_ALIAS_LIST:
    case VFS_MEDIA_PROFILE:
    case VFS_CLIP:
        node = std::make_shared<VFSFile>(self, canonicalName, arbitraryName, path, type);
        break;
    case VFS_INDEX_FILE:
    case VFS_DISCMETA_FILE:
    case VFS_REAL_ALIAS_LIST:
    case VFS_CLIP_NRT_META:
    case VFS_EDIT_LIST:
    case VFS_EDIT_NRT_META:
    case VFS_SUB_STREAM:
        node = std::make_shared<VFSRealFile>(self, canonicalName, arbitraryName, path, type);
        break;
    default:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "undefined node type");
    }
    insertNode(node);
    // A search under way rebuilds its list of names when this count differs from the one it
    // stored.
    ++modificationCount_;
    return node;
}

void VFSDirectory::checkFileNameConflict(std::wstring const& canonicalName, std::wstring const& arbitraryName) const
{
    if (canonicalIndex_.contains(canonicalName))
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, "canonical file name conflict");
    if (arbitraryIndex_.contains(arbitraryName))
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, "arbitrary file name conflict");
}

void VFSDirectory::insertNode(std::shared_ptr<VFSNode> const& node)
{
    insertSorted(node, canonicalOrder_, _ZENT_NAMING_CANONICAL);
    insertSorted(node, arbitraryOrder_, _ZENT_NAMING_ARBITRARY);
    // Hinted at the end, where a name added in order belongs.
    canonicalIndex_.insert_or_assign(canonicalIndex_.end(), node->getCanonicalName(), node);
    // A hint that does not fit costs only time: the map still places the name by its key.
    arbitraryIndex_.insert_or_assign(arbitraryIndex_.end(), node->getArbitraryName(), node);
}

void VFSDirectory::rekeyArbitraryName(VFSNode& child, std::wstring const& name)
{
    // Finding the child itself under the new name is no conflict, so renaming to the current name
    // passes.
    auto const taken = arbitraryIndex_.find(name);
    if (taken != arbitraryIndex_.end() && taken->second.get() != &child)
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, "arbitrary file name conflict");
    auto const held = arbitraryIndex_.find(child.arbitraryName_);
    if (held == arbitraryIndex_.end() || held->second.get() != &child) {
        // Not (or no longer) a child of this directory: only the name changes.
        child.arbitraryName_ = name;
        return;
    }
    // Copied before the erase, which invalidates the iterator.
    std::shared_ptr<VFSNode> const node = held->second;
    arbitraryIndex_.erase(held);
    removeByIdentity(child, arbitraryOrder_);
    // Changed between removal and reinsertion, since insertSorted reads the name from the node.
    // Renaming "A" to "D" among "A", "B", "C" leaves "B", "C", then appends "D".
    child.arbitraryName_ = name;
    insertSorted(node, arbitraryOrder_, _ZENT_NAMING_ARBITRARY);
    arbitraryIndex_[name] = node;
}

} // namespace ZENTCORE::VFS
