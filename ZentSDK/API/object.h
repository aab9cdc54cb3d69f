// The base of every object the exported interface hands out a handle for:
// volumes, open files and searches. It carries the handle (-1 until the
// handle table gives it one) and the object's own lock, which the interface
// holds around each call on a file or a search so that calls on one handle
// never overlap.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ZENTCORE {

class object : public std::enable_shared_from_this<object> {
public:
    object(object const&) = delete;
    object& operator=(object const&) = delete;
    virtual ~object() = 0;

    virtual std::int32_t handle() const;
    virtual std::mutex& mutex() const;

protected:
    object() = default;

private:
    friend class object_map;
    std::atomic<std::int32_t> handle_{-1};
    mutable std::mutex mutex_;
};

} // namespace ZENTCORE
