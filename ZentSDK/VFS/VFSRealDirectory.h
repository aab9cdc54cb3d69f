// A folder of the medium (General). Its contents are no nodes of the tree:
// they are listed and opened from the medium directly, so every name looked
// up below it is absent here.
#pragma once

#include "ZentSDK/VFS/VFSNode.h"

namespace ZENTCORE::VFS {

class VFSRealDirectory : public VFSNode {
public:
    using VFSNode::VFSNode;

    bool isDirectory() const override { return true; }
    bool isVirtual() const override { return false; }

    std::shared_ptr<VFSNode> find(std::wstring const& /*name*/, _ZENT_NAMING_MODE /*mode*/) override
    {
        throw VFSNotFound();
    }
    void getEntries(Entries& list) const { list.clear(); }
};

} // namespace ZENTCORE::VFS
