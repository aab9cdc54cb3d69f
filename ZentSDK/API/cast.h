// The object behind a handle as the kind an operation needs. A wrong kind
// (a volume handle passed to a file function) fails with -4 and the caller's
// message, located at the caller's file and line.
#pragma once

#include "ZentSDK/SDKCommon/SDKException.h"

#include <memory>

namespace ZENTCORE {

template <class T, class U, class M>
std::shared_ptr<T> cast(std::shared_ptr<U> const& object, M const& message, char const* file, unsigned long line)
{
    std::shared_ptr<T> result = std::dynamic_pointer_cast<T>(object);
    assertionCheck(file, line, result != nullptr, SDKError::InvalidHandle, message);
    return result;
}

} // namespace ZENTCORE
