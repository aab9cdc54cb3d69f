// What a volume keeps open on itself until it is closed: file handles and
// finders. Each is an object of the handle table; its Close ends its use and
// unregisters it from its volume (CloseHandle or FindClose), under its own
// lock, which its calls hold too, so a read still running ends first.
#pragma once

#include "ZentSDK/API/object.h"

namespace ZENTCORE {

class VolumeHandle : public object {
public:
    virtual void Close() = 0;

protected:
    VolumeHandle() = default;
};

} // namespace ZENTCORE
