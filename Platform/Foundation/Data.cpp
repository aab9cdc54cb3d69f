/*
 * Holds bytes that several values can share and copies them only when one value is about to change
 * them. Changing methods get a private vector from ownBytes and then call refresh, as the vector
 * may have moved or grown. DataPool recycles buffers: adopt wraps one in a Data whose last release
 * hands the buffer back for spare to give out again.
 */
#include "Foundation/Data.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Foundation {

Data::Data(std::vector<value_type> bytes)
{
    if (bytes.empty())
        return;
    auto shared = std::make_shared<std::vector<value_type>>(std::move(bytes));
    // A plain pointer into what `owner_` keeps alive, taken before `shared` is moved away.
    vector_ = shared.get();
    bytes_ = shared->data();
    size_ = shared->size();
    owner_ = std::move(shared);
}

// An empty value drops the owner, so it never keeps foreign memory alive.
Data::Data(std::shared_ptr<void const> owner, const_pointer bytes, size_type size) noexcept
    : owner_(size == 0 ? nullptr : std::move(owner)), bytes_(size == 0 ? nullptr : bytes), size_(size)
{
}

Data::Data(Data&& other) noexcept
    : owner_(std::move(other.owner_)), bytes_(other.bytes_), size_(other.size_), vector_(other.vector_)
{
    other.bytes_ = nullptr;
    other.size_ = 0;
    other.vector_ = nullptr;
}

Data& Data::operator=(Data&& other) noexcept
{
    // Without this test a self-move would clear the value's own pointer and size below.
    if (this != &other) {
        owner_ = std::move(other.owner_);
        bytes_ = other.bytes_;
        size_ = other.size_;
        vector_ = other.vector_;
        other.bytes_ = nullptr;
        other.size_ = 0;
        other.vector_ = nullptr;
    }
    return *this;
}

Data::const_reference Data::at(size_type i) const
{
    if (i >= size_)
        throw std::out_of_range("Foundation::Data::at");
    return bytes_[i];
}

std::vector<Data::value_type>& Data::ownBytes()
{
    // use_count is exact enough here: a value that another thread copies at
    // this moment is a data race of the caller's anyway, and a count that is
    // too high only costs a copy.
    if (vector_ == nullptr || owner_.use_count() != 1) {
        // The old bytes are copied before `owner_` is replaced, since that may free them.
        auto shared = std::make_shared<std::vector<value_type>>(begin(), end());
        vector_ = shared.get();
        owner_ = std::move(shared);
    }
    return *vector_;
}

void Data::push_back(value_type byte)
{
    ownBytes().push_back(byte);
    refresh();
}

void Data::reserve(size_type count)
{
    if (count <= size_)
        return;
    ownBytes().reserve(count);
    refresh();
}

void Data::append(const_pointer bytes, size_type count)
{
    if (count == 0)
        return;
    insert(end(), bytes, bytes + count);
}

void Data::resize(size_type count, value_type value)
{
    // Leaving early also spares shared bytes a needless copy.
    if (count == size_)
        return;
    ownBytes().resize(count, value);
    refresh();
}

Data::value_type* Data::mutableData()
{
    if (size_ == 0)
        return nullptr;
    std::vector<value_type>& bytes = ownBytes();
    refresh();
    return bytes.data();
}

bool operator==(Data const& a, Data const& b) noexcept
{
    if (a.size_ != b.size_)
        return false;
    // Copies that share their bytes are equal without a comparison, and the size test keeps null
    // pointers from memcmp.
    return a.bytes_ == b.bytes_ || a.size_ == 0 || std::memcmp(a.bytes_, b.bytes_, a.size_) == 0;
}

std::strong_ordering operator<=>(Data const& a, Data const& b) noexcept
{
    std::size_t const common = std::min(a.size_, b.size_);
    int const order = common == 0 ? 0 : std::memcmp(a.bytes_, b.bytes_, common);
    if (order != 0)
        return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    // When the common part is equal the shorter value comes first: for "ab" and "abc" two bytes
    // match, and 2 against 3 gives less.
    return a.size_ <=> b.size_;
}

// --- DataPool ------------------------------------------------------------------

std::shared_ptr<DataPool> DataPool::create(std::size_t kept)
{
    // The pool has to be owned by a shared_ptr, because adopt relies on weak_from_this.
    return std::make_shared<DataPool>(Token{}, kept);
}

std::vector<std::uint8_t> DataPool::spare(SpareLength length)
{
    std::lock_guard lock(mutex_);
    if (free_.empty())
        return {};
    // The latest of the largest: buffers given back last are the likeliest
    // to be in the processor's caches still.
    auto const size = [length](std::vector<std::uint8_t> const& kept) {
        // A caller that keeps the old length profits from the longest contents, one that starts
        // empty from the largest storage.
        return length == KeepLength ? kept.size() : kept.capacity();
    };
    auto largest = free_.end() - 1;
    for (auto i = free_.begin(); i != free_.end(); ++i)
        if (size(*i) > size(*largest))
            largest = i;
    std::vector<std::uint8_t> bytes = std::move(*largest);
    *largest = std::move(free_.back());
    free_.pop_back();
    // Clearing keeps the capacity, which is the point of reusing the buffer.
    if (length == Empty)
        bytes.clear();
    return bytes;
}

Data DataPool::adopt(std::vector<std::uint8_t> bytes)
{
    if (bytes.empty()) {
        giveBack(std::move(bytes));
        return {};
    }
    // A weak reference, so that outstanding data does not keep the pool alive; buffers released
    // after the pool's end are simply freed.
    std::weak_ptr<DataPool> const pool = weak_from_this();
    std::shared_ptr<std::vector<std::uint8_t>> const owner(
        new std::vector<std::uint8_t>(std::move(bytes)), [pool](std::vector<std::uint8_t>* released) {
            std::unique_ptr<std::vector<std::uint8_t>> const owned(released);
            if (std::shared_ptr<DataPool> const alive = pool.lock())
                alive->giveBack(std::move(*owned));
        });
    return Data(owner, owner->data(), owner->size());
}

Data DataPool::copy(std::uint8_t const* bytes, std::size_t size)
{
    return make(size, [&](std::uint8_t* to) {
        // With no bytes the source may be null, which memcpy does not allow even for size 0.
        if (size != 0)
            std::memcpy(to, bytes, size);
    });
}

std::size_t DataPool::keptCount() const
{
    std::lock_guard lock(mutex_);
    return free_.size();
}

void DataPool::giveBack(std::vector<std::uint8_t>&& bytes)
{
    if (bytes.capacity() == 0)
        return;
    std::lock_guard lock(mutex_);
    // At the limit the buffer is not moved from, so its holder frees it: with `kept_` 2, a third
    // spare buffer is dropped.
    if (free_.size() < kept_)
        free_.push_back(std::move(bytes));
}

} // namespace Foundation
