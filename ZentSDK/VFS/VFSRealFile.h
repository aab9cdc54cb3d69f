// A file of the medium shown as it is stored: its path leads to it.
#pragma once

#include "ZentSDK/VFS/VFSNode.h"

namespace ZENTCORE::VFS {

class VFSRealFile : public VFSNode {
public:
    using VFSNode::VFSNode;

    bool isDirectory() const override { return false; }
    bool isVirtual() const override { return false; }

    std::wstring const& getRealPath() const { return getPath(); }
};

} // namespace ZENTCORE::VFS
