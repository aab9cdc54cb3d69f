// A file whose content the library makes: the synthesized clip file and the
// generated root documents.
#pragma once

#include "ZentSDK/VFS/VFSNode.h"

namespace ZENTCORE::VFS {

class VFSFile : public VFSNode {
public:
    using VFSNode::VFSNode;

    bool isDirectory() const override { return false; }
    bool isVirtual() const override { return true; }
};

} // namespace ZENTCORE::VFS
