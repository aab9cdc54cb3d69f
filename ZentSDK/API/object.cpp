/*
 * Supplies the base destructor body that derived objects need, and the accessors for handle and
 * lock.
 */
#include "ZentSDK/API/object.h"

namespace ZENTCORE {

object::~object() = default;

std::int32_t object::handle() const
{
    return handle_.load();
}

std::mutex& object::mutex() const
{
    return mutex_;
}

} // namespace ZENTCORE
