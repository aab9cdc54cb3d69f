// The part of a search that looks at the medium: a node's own path, or a
// real folder's path with the rest of a pattern appended as literal names,
// described by its status (size, read-only bit, times). It lists no real
// folder: its continuation ends at once.
//
// Stamps hold the calendar year and month (1 to 12) in UTC, so every client
// reads them as any other _ZENT_TIMESTAMP. A path that does not exist, or
// that leaves the disc folder (or, with a pattern appended, the real folder
// it descends into) through a symbolic link, is described as absent: all
// zero.
#pragma once

#include "ZentSDK/VFS/VFSFinderIF.h"
#include "ZentSDK/VFS/VFSNode.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::VFS {

class RealFinder : public VFSFinderIF {
public:
    // Describes the node's path plus criteria[tier..] into the record (when
    // not null). tier may equal the number of criteria (nothing appended);
    // above it: -1 "criteria_.size()".
    static std::shared_ptr<RealFinder> findFirst(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node,
                                                 std::vector<std::wstring> const& criteria, unsigned tier);

    // A real folder's entries are not listed: always VFSNotFound.
    void find(_ZENT_FIND_DATA* record) override;

private:
    RealFinder() = default;
};

// The seconds since 1970 as a UTC stamp with zone 0 and milliseconds 0; the
// stamp is left as it is when the time cannot be broken down.
void time2ts(std::time_t time, _ZENT_TIMESTAMP& stamp);

} // namespace ZENTCORE::VFS
