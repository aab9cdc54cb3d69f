// One level of a search: hands out the next matching entry of its directory
// (and the levels below it) into a find record, or throws VFSNotFound when
// none is left.
#pragma once

#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/API/object.h"

#include <cstddef>

namespace ZENTCORE::VFS {

// The longest name a find record takes, without its terminating null.
inline constexpr std::size_t MaxFindNameLength = 63;

class VFSFinderIF : public object {
public:
    virtual void find(_ZENT_FIND_DATA* record) = 0;

protected:
    VFSFinderIF() = default;
};

} // namespace ZENTCORE::VFS
