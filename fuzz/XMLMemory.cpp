// Xerces' memory for the targets that read disc documents. Every document a
// parse reads gets an input reader of some 160 KiB, more than the address
// sanitizer keeps in its pools: each was mapped, filled, faulted in and
// unmapped anew, a fifth of a mount's time. Blocks of 64 KiB or more are
// kept here for the next parse instead, poisoned while they wait, so that a
// use after their release is still a finding; smaller ones go to the
// sanitizer's allocator as before.
//
// The library sets Xerces up when it is loaded, with the default memory;
// the memory is chosen only by the first set-up, so this one takes the
// platform down and sets it up again with its own, before any document is
// read.
#include <sanitizer/asan_interface.h>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

class KeptMemory final : public xercesc::MemoryManager {
public:
    xercesc::MemoryManager* getExceptionMemoryManager() override { return this; }

    void* allocate(XMLSize_t size) override
    {
        if (size >= Large) {
            std::lock_guard const lock(mutex_);
            for (auto kept = kept_.begin(); kept != kept_.end(); ++kept)
                if (kept->first == size) {
                    unsigned char* const block = kept->second;
                    kept_.erase(kept);
                    ASAN_UNPOISON_MEMORY_REGION(block + Header, size);
                    return block + Header;
                }
        }
        auto* const block = static_cast<unsigned char*>(::operator new(size + Header));
        *reinterpret_cast<XMLSize_t*>(block) = size;
        // An access just before the block is still caught.
        ASAN_POISON_MEMORY_REGION(block, Header);
        return block + Header;
    }

    void deallocate(void* p) override
    {
        if (p == nullptr)
            return;
        unsigned char* const block = static_cast<unsigned char*>(p) - Header;
        ASAN_UNPOISON_MEMORY_REGION(block, Header);
        XMLSize_t const size = *reinterpret_cast<XMLSize_t*>(block);
        ASAN_POISON_MEMORY_REGION(block, Header);
        if (size >= Large) {
            std::lock_guard const lock(mutex_);
            if (kept_.size() < Kept) {
                ASAN_POISON_MEMORY_REGION(block + Header, size);
                kept_.emplace_back(size, block);
                return;
            }
        }
        ASAN_UNPOISON_MEMORY_REGION(block, Header);
        ::operator delete(block);
    }

private:
    static constexpr XMLSize_t Large = 64 * 1024;
    static constexpr std::size_t Kept = 8;
    // Keeps the blocks aligned as operator new's own.
    static constexpr std::size_t Header = alignof(std::max_align_t);

    std::mutex mutex_;
    std::vector<std::pair<XMLSize_t, unsigned char*>> kept_;
};

// Never freed, and held here so that the leak check at exit knows it: the
// library's own teardown runs after this file's objects are gone and still
// gives Xerces' memory back.
[[gnu::used]] KeptMemory* keptMemory = [] {
    auto* const memory = new KeptMemory;
    if (xercesc::XMLPlatformUtils::fgMemoryManager != nullptr)
        xercesc::XMLPlatformUtils::Terminate();
    xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale, nullptr, nullptr, memory);
    if (xercesc::XMLPlatformUtils::fgMemoryManager != memory)
        std::fputs("fuzz: Xerces kept its default memory\n", stderr);
    return memory;
}();

} // namespace
