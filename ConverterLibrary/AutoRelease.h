// Scoped owners of movie-layer handles. An owner disposes of its handle when
// its scope ends, unless the code that made it decided to keep the handle
// and took it back with release() (a media writer keeps the first sample
// description it is given). A null handle is nothing to dispose of.
#pragma once

#include "QuickTime/Descriptions.h"
#include "QuickTime/Handles.h"

#include <utility>

namespace Pald {

template <class Object>
class AutoRelease;

template <>
class AutoRelease<QuickTime::Handle> {
public:
    explicit AutoRelease(QuickTime::Handle handle = nullptr) noexcept : m_object(handle) {}
    virtual ~AutoRelease()
    {
        if (m_object != nullptr) {
            QuickTime::HUnlock(m_object);
            QuickTime::DisposeHandle(m_object);
        }
    }
    AutoRelease(AutoRelease const&) = delete;
    AutoRelease& operator=(AutoRelease const&) = delete;

    QuickTime::Handle get() const noexcept { return m_object; }
    // The handle, which is the caller's from now on.
    QuickTime::Handle release() noexcept { return std::exchange(m_object, nullptr); }

protected:
    QuickTime::Handle m_object;
};

template <>
class AutoRelease<QuickTime::SampleDescriptionHandle> : public AutoRelease<QuickTime::Handle> {
public:
    explicit AutoRelease(QuickTime::SampleDescriptionHandle description = nullptr) noexcept
        : AutoRelease<QuickTime::Handle>(reinterpret_cast<QuickTime::Handle>(description))
    {
    }

    QuickTime::SampleDescriptionHandle get() const noexcept
    {
        return reinterpret_cast<QuickTime::SampleDescriptionHandle>(m_object);
    }
    QuickTime::SampleDescriptionHandle release() noexcept
    {
        return reinterpret_cast<QuickTime::SampleDescriptionHandle>(AutoRelease<QuickTime::Handle>::release());
    }
};

} // namespace Pald
