#include "DataHandlers/Discvalve/CachingReader.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace DataHandlers::impl {

namespace {

// The size of the processor's large pages here; a mapping aligned to it can
// be backed by them.
constexpr std::size_t chunkMemoryLargePage = std::size_t{2} << 20;
// How many slots past those handed out warming goes.
constexpr std::size_t chunkMemoryWarmAhead = 16;

} // namespace

chunk_memory::chunk_memory(std::uint32_t slotSize, std::uint32_t slots) : slotSize_(slotSize), slots_(slots) {}

chunk_memory::~chunk_memory()
{
    if (mapping_ != nullptr)
        ::munmap(mapping_, mappingSize_);
}

std::uint8_t* chunk_memory::take()
{
    if (!given_.empty()) {
        std::uint8_t* const slot = given_.back();
        given_.pop_back();
        return slot;
    }
    std::uint8_t* first = first_.load(std::memory_order_relaxed);
    if (mapping_ == nullptr) {
        if (slotSize_ == 0 || slots_ > (SIZE_MAX - 2 * chunkMemoryLargePage) / slotSize_)
            throw std::bad_alloc();
        std::size_t const wanted = slots_ * slotSize_;
        // Reserved, not touched: only the slots written become resident.
        std::size_t const size = wanted + chunkMemoryLargePage;
        void* const mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        mapping_ = mapped;
        mappingSize_ = size;
        auto const address = reinterpret_cast<std::uintptr_t>(mapped);
        std::size_t const skipped = (chunkMemoryLargePage - address % chunkMemoryLargePage) % chunkMemoryLargePage;
        first = static_cast<std::uint8_t*>(mapped) + skipped;
        // Only a request: where large pages are not to be had it answers an
        // error and small pages serve.
        (void)::madvise(first, wanted, MADV_HUGEPAGE);
        given_.reserve(slots_);
        first_.store(first, std::memory_order_release);
    }
    std::size_t const used = used_.load(std::memory_order_relaxed);
    if (used == slots_)
        throw std::bad_alloc();
    used_.store(used + 1, std::memory_order_relaxed);
    return first + used * slotSize_;
}

void chunk_memory::give(std::uint8_t* slot)
{
    if (slot != nullptr)
        given_.push_back(slot);
}

warm_result chunk_memory::warm(std::uint32_t slots)
{
    if (warmFailed_)
        return warm_result::finished;
    std::uint8_t* const first = first_.load(std::memory_order_acquire);
    if (first == nullptr)
        return warm_result::ahead;
    std::size_t const used = used_.load(std::memory_order_relaxed);
    std::size_t const end = std::min<std::size_t>(slots, slots_) * slotSize_;
    // Slots handed out are written by their readers: warming goes on after
    // them.
    std::size_t const from = std::max(warmed_.load(std::memory_order_relaxed), used * slotSize_);
    if (from >= end)
        return warm_result::finished;
    std::size_t const limit = std::min(end, (used + chunkMemoryWarmAhead) * slotSize_);
    if (from >= limit)
        return warm_result::ahead;
    std::size_t const to = std::min(limit, (from / chunkMemoryLargePage + 1) * chunkMemoryLargePage);
    // Faults the pages in as writing would, without writing: a slot taken
    // meanwhile keeps what its reader puts there.
    if (::madvise(first + from, to - from, MADV_POPULATE_WRITE) != 0) {
        warmFailed_ = true;
        return warm_result::finished;
    }
    warmed_.store(to, std::memory_order_relaxed);
    return warm_result::warmed;
}

bool chunk_memory::warmBehind() const
{
    return warmed_.load(std::memory_order_relaxed) <
           (used_.load(std::memory_order_relaxed) + chunkMemoryWarmAhead / 2) * slotSize_;
}

} // namespace DataHandlers::impl
