// Bytes as values: a Data value refers to an immutable buffer that its copies
// share, so that handing a picture of a few hundred kilobytes from one owner
// to the next copies no byte. The buffer lives as long as any value refers to
// it, on whatever thread the last one goes.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace Foundation {

class Data {
public:
    using value_type = std::uint8_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using const_pointer = value_type const*;
    using const_reference = value_type const&;
    using const_iterator = value_type const*;
    using iterator = const_iterator;

    Data() noexcept = default;
    Data(std::initializer_list<value_type> bytes) : Data(std::vector<value_type>(bytes)) {}
    template <std::input_iterator Iterator>
    Data(Iterator first, Iterator last) : Data(std::vector<value_type>(first, last))
    {
    }
    // `count` octets of `value`.
    explicit Data(size_type count, value_type value = 0) : Data(std::vector<value_type>(count, value)) {}
    // Takes the vector's storage: no octet is copied.
    Data(std::vector<value_type> bytes);
    // Octets that `owner` keeps alive: the value refers to them as they are
    // and keeps the owner while any copy exists. The owner must leave them
    // unchanged for that long.
    Data(std::shared_ptr<void const> owner, const_pointer bytes, size_type size) noexcept;

    Data(Data const&) = default;
    Data& operator=(Data const&) = default;
    // The value moved from is left empty, as a vector would be.
    Data(Data&& other) noexcept;
    Data& operator=(Data&& other) noexcept;

    const_pointer data() const noexcept { return bytes_; }
    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const_iterator begin() const noexcept { return bytes_; }
    const_iterator end() const noexcept { return bytes_ + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_reference operator[](size_type i) const noexcept { return bytes_[i]; }
    // Throws std::out_of_range beyond the end.
    const_reference at(size_type i) const;
    const_reference front() const noexcept { return bytes_[0]; }
    const_reference back() const noexcept { return bytes_[size_ - 1]; }
    explicit operator std::vector<value_type>() const { return {begin(), end()}; }

    // Whether both values refer to the same octets of the same buffer.
    bool sharesBytesWith(Data const& other) const noexcept
    {
        return bytes_ == other.bytes_ && size_ == other.size_ && owner_ == other.owner_;
    }

    // Changes, as a vector's. A value that shares its buffer (with a copy,
    // or with the owner it was made over) first takes a copy of its own, so
    // the others never see a change. data() stays read-only even on a value
    // that is not const, so that reading a picture never copies it:
    // mutableData() is the writable one.
    void push_back(value_type byte);
    void append(const_pointer bytes, size_type count);
    template <std::input_iterator Iterator>
    void insert(const_iterator position, Iterator first, Iterator last)
    {
        std::vector<value_type> const added(first, last);
        auto const at = static_cast<difference_type>(position - begin());
        std::vector<value_type>& own = ownBytes();
        own.insert(own.begin() + at, added.begin(), added.end());
        refresh();
    }
    void reserve(size_type count);
    void resize(size_type count, value_type value = 0);
    void clear() noexcept { *this = Data(); }
    // The value's own octets, writable until the next copy of the value.
    value_type* mutableData();

    friend bool operator==(Data const& a, Data const& b) noexcept;
    friend std::strong_ordering operator<=>(Data const& a, Data const& b) noexcept;

private:
    std::vector<value_type>& ownBytes();
    // After a change of the own vector.
    void refresh() noexcept
    {
        bytes_ = vector_->data();
        size_ = vector_->size();
    }

    std::shared_ptr<void const> owner_;
    const_pointer bytes_ = nullptr;
    size_type size_ = 0;
    // The vector behind owner_ when the value made it itself; only such a
    // buffer, held by no other value, is changed in place.
    std::vector<value_type>* vector_ = nullptr;
};

// Storage for a run of Data values of about the same size, such as the
// pictures of a clip read edit unit by edit unit: a value made here gives its
// storage back when its last copy goes, so the run reuses a few buffers
// instead of asking the system for fresh memory every time. Values may
// outlive the pool.
class DataPool : public std::enable_shared_from_this<DataPool> {
public:
    // Keeps at most `kept` buffers that no value uses.
    static std::shared_ptr<DataPool> create(std::size_t kept = 8);

    // An empty vector, with the capacity of a buffer given back when there
    // is one (the largest one kept, of those the latest).
    std::vector<std::uint8_t> spare() { return spare(Empty); }
    // A value over `bytes`, taken without a copy; the storage comes back to
    // the pool.
    Data adopt(std::vector<std::uint8_t> bytes);
    // The same for the octets of a vector that stays with its owner, which
    // gets a spare in their place: how a reader that collects elements into
    // a vector of its own hands them on without copying them.
    Data take(std::vector<std::uint8_t>& bytes)
    {
        Data taken = adopt(std::move(bytes));
        bytes = spare();
        return taken;
    }
    // The same for a collector that writes each element over its whole
    // length: the spare keeps the length of its last use (its octets are a
    // former element's), since growing a vector clears every new octet
    // first, and a buffer that comes back already as long as the next
    // element is then written once instead of twice.
    Data takeForOverwrite(std::vector<std::uint8_t>& bytes)
    {
        Data taken = adopt(std::move(bytes));
        bytes = spare(KeepLength);
        return taken;
    }
    // A value of `size` octets written by `fill(pointer)` into the pool's storage.
    template <class Fill>
    Data make(std::size_t size, Fill const& fill)
    {
        std::vector<std::uint8_t> bytes = spare();
        bytes.resize(size);
        fill(bytes.data());
        return adopt(std::move(bytes));
    }
    Data copy(std::uint8_t const* bytes, std::size_t size);

    // Buffers kept for reuse now.
    std::size_t keptCount() const;

    // Use create.
    struct Token {};
    DataPool(Token, std::size_t kept) : kept_(kept) {}

private:
    enum SpareLength { Empty, KeepLength };
    // With KeepLength, the kept buffer of the greatest length (of those the
    // latest), as it came back.
    std::vector<std::uint8_t> spare(SpareLength length);
    void giveBack(std::vector<std::uint8_t>&& bytes);

    std::size_t const kept_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> free_;
};

} // namespace Foundation
