// The part of a search that looks at the medium: a node's own path
// described by its status (size, read-only bit, times), or the entries of a
// real folder (General and the folders below it) that match the rest of a
// pattern, with the same wildcards as the virtual tree's levels.
//
// Everything is looked at inside the disc folder only (ConfinedOpen.h): a
// path that leaves it through a link is described as absent (all zero), and
// an entry of a real folder that leads out of it, or nowhere, is not listed.
//
// Stamps hold the calendar year and month (1 to 12) in UTC, so every client
// reads them as any other _ZENT_TIMESTAMP.
#pragma once

#include "ZentSDK/VFS/VFSFinderIF.h"
#include "ZentSDK/VFS/VFSNode.h"

#include <boost/regex.hpp>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::VFS {

class RealFinder : public VFSFinderIF {
public:
    // tier equal to the number of criteria: describes the node's own path
    // into the record (when not null) and returns a finder with nothing
    // more. Below it: the first entry of the real folder at the node's path
    // that criteria[tier] matches (the last criterion names the entries
    // listed; an earlier one the folders descended into), VFSNotFound when
    // there is none. Above it: -1 "criteria_.size()".
    static std::shared_ptr<RealFinder> findFirst(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node,
                                                 std::vector<std::wstring> const& criteria, unsigned tier);

    // The next entry, in the code-point order of the names; VFSNotFound at
    // the end. The folder's names are those it held at the first call.
    void find(_ZENT_FIND_DATA* record) override;

private:
    RealFinder(std::wstring root, std::wstring folder, std::vector<std::wstring> criteria, unsigned tier);

    void readNames();
    // Describes names_[next_] and on into the record, passing over entries
    // that cannot be described (or, at an inner level, hold nothing that
    // matches); VFSNotFound at the end.
    void next(_ZENT_FIND_DATA* record);

    std::wstring root_;
    std::wstring folder_;
    std::vector<std::wstring> criteria_;
    unsigned tier_ = 0;
    std::shared_ptr<boost::wregex const> pattern_;
    std::vector<std::wstring> names_;
    std::size_t next_ = 0;
    std::shared_ptr<RealFinder> child_;
};

// The seconds since 1970 as a UTC stamp with zone 0 and milliseconds 0; the
// stamp is left as it is when the time cannot be broken down.
void time2ts(std::time_t time, _ZENT_TIMESTAMP& stamp);

} // namespace ZENTCORE::VFS
