// The nodes of a volume's virtual tree.
//
// What a lookup in the virtual tree throws for a name that is not there, and
// a search when nothing more matches. It carries nothing and derives from no
// standard exception, so only the search functions turn it into "File not
// found"; anywhere else it is unexpected.
#pragma once

namespace ZENTCORE::VFS {

struct VFSNotFound {};

} // namespace ZENTCORE::VFS
