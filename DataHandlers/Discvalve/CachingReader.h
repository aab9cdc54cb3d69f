// A read cache over any reader: fixed-size chunks at chunk-aligned offsets,
// each filled by one whole-chunk read, at most `capacity` of them kept, the
// least recently used dropped first. A disc drive reads far faster in large
// aligned pieces than in the small scattered ones a player asks for.
//
// A Reader has
//     ReadResult read(long long offset, std::uint8_t* buffer, std::uint32_t size);
// answering the bytes it put into the buffer (fewer only at the end of the
// file) and its status; a failed read's bytes are never kept.
#pragma once

#include "QuickTime/Types.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DataHandlers {

struct ReadResult {
    std::uint32_t bytes = 0;
    QuickTime::OSErr status = QuickTime::noErr;
};

// A map that keeps its keys in order of use, the most recent first.
template <class Key, class Value>
class lru_map {
public:
    // The value, made the most recently used; null when the key is not there.
    Value* find(Key const& key)
    {
        auto const found = map_.find(key);
        if (found == map_.end())
            return nullptr;
        list_.splice(list_.begin(), list_, found->second);
        return &found->second->second;
    }

    // A new key goes to the front; an existing key moves there and keeps
    // its value.
    Value& insert(Key const& key, Value value)
    {
        if (Value* const existing = find(key))
            return *existing;
        list_.emplace_front(key, std::move(value));
        map_.emplace(key, list_.begin());
        return list_.front().second;
    }

    // Drops the least recently used pair.
    void pop_back()
    {
        if (list_.empty())
            return;
        map_.erase(list_.back().first);
        list_.pop_back();
    }

    // The least recently used value; the map must not be empty.
    Value& back() { return list_.back().second; }

    std::size_t size() const { return map_.size(); }

    // The keys, most recently used first (for looking at, not for use).
    std::vector<Key> keysByUse() const
    {
        std::vector<Key> keys;
        keys.reserve(list_.size());
        for (auto const& pair : list_)
            keys.push_back(pair.first);
        return keys;
    }

private:
    std::list<std::pair<Key, Value>> list_;
    std::unordered_map<Key, typename std::list<std::pair<Key, Value>>::iterator> map_;
};

// What a step of warming a cache's memory found.
enum class warm_result {
    warmed,  // made a large page resident
    ahead,   // as far ahead of the reads as it goes, or no read yet: more
             // once reads have taken further memory
    finished // all there is to warm is resident, or the system cannot do it
};

namespace impl {

struct chunk {
    std::uint32_t capacity = 0;
    // A slot of the cache's chunk memory.
    std::uint8_t* data = nullptr;
    // How many of its bytes hold file data: fewer than the capacity only
    // for the chunk at the end of the file.
    std::uint32_t valid = 0;
};

// The memory of a cache's chunks: one mapping, reserved when the first chunk
// is read and touched only as its slots are used; a chunk that leaves gives
// its slot to the next. Memory new to the process is cleared by the system
// page by page as it is first written: on a virtual machine the 128 MiB of
// a full cache took 0.02 to 0.3 s so, up to the time cat takes to read
// 2 GiB. So slots are kept rather than given back and taken anew, the
// mapping asks for large pages, which were cleared three to four times
// faster, and a thread with nothing else to do can have the slots not yet
// used made resident ahead of the reads (warm) without holding the cache's
// lock. Without large pages it works the same.
class chunk_memory {
public:
    chunk_memory(std::uint32_t slotSize, std::uint32_t slots);
    ~chunk_memory();
    chunk_memory(chunk_memory const&) = delete;
    chunk_memory& operator=(chunk_memory const&) = delete;

    // A slot of slotSize bytes; std::bad_alloc when no memory is left.
    std::uint8_t* take();
    void give(std::uint8_t* slot);
    // Makes the next large page of the slots not yet handed out resident,
    // among the first `slots` of them and no further than 16 slots past
    // those handed out (a reader that stops soon keeps to about what it
    // read); their bytes are left alone, so it may run beside take() and
    // the writes into the slots taken, on one thread at a time.
    warm_result warm(std::uint32_t slots);
    // Warming that stopped ahead has half its distance to go again.
    bool warmBehind() const;

private:
    std::size_t slotSize_;
    std::size_t slots_;
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::atomic<std::uint8_t*> first_{nullptr};
    std::atomic<std::size_t> used_{0}; // slots handed out from the start
    std::vector<std::uint8_t*> given_; // slots given back, taken again first
    std::atomic<std::size_t> warmed_{0}; // bytes from the start made resident
    bool warmFailed_ = false;
};

} // namespace impl

template <class Reader>
class caching_reader {
public:
    caching_reader(Reader reader, std::uint32_t chunkSize, std::uint32_t capacity)
        : reader_(std::move(reader)), chunkSize_(std::max<std::uint32_t>(chunkSize, 1)),
          capacity_(std::max<std::uint32_t>(capacity, 1)),
          // One more than the capacity: a chunk is read before the least
          // recently used one leaves.
          memory_(chunkSize_, capacity_ + 1)
    {
    }

    // Copies the range into `destination` through the cache, reading the
    // chunks it lacks; without a destination it only looks (a probe never
    // reads, but what it finds becomes the most recently used). Answers the
    // bytes delivered, fewer when the file ends first, and the status of a
    // chunk read that failed (what came before it is delivered).
    ReadResult read(long long offset, std::uint8_t* destination, std::uint32_t size)
    {
        return walk(offset, destination, size, destination != nullptr);
    }

    // Reads the chunks of the range that are not cached, copying nothing:
    // the bytes the cache then holds of the range, and the status.
    ReadResult load(long long offset, std::uint32_t size) { return walk(offset, nullptr, size, true); }

    // The whole range lies in cached chunks.
    bool cacheHit(long long offset, std::uint32_t size) { return read(offset, nullptr, size).bytes == size; }

    // Makes the memory of chunks not yet read resident a large page at a
    // time, up to `chunks` of them in all: unlike everything else it needs
    // no lock around the cache, only one thread warming at a time.
    warm_result warm(std::uint32_t chunks) { return memory_.warm(std::min(chunks, capacity_ + 1)); }
    bool warmBehind() const { return memory_.warmBehind(); }

    std::uint32_t chunkSize() const { return chunkSize_; }
    std::size_t cachedChunks() const { return chunks_.size(); }
    Reader& reader() { return reader_; }

private:
    ReadResult walk(long long offset, std::uint8_t* destination, std::uint32_t size, bool fetch)
    {
        if (offset < 0)
            return {0, QuickTime::paramErr};
        std::uint32_t remaining = size;
        while (remaining > 0) {
            long long const start = offset - offset % chunkSize_;
            impl::chunk* found = chunks_.find(start);
            if (found == nullptr) {
                if (!fetch)
                    break;
                impl::chunk fresh{chunkSize_, memory_.take(), 0};
                ReadResult got;
                try {
                    got = reader_.read(start, fresh.data, chunkSize_);
                } catch (...) {
                    memory_.give(fresh.data);
                    throw;
                }
                if (got.status != QuickTime::noErr) {
                    memory_.give(fresh.data);
                    return {size - remaining, got.status};
                }
                fresh.valid = std::min(got.bytes, chunkSize_);
                found = &chunks_.insert(start, fresh);
                if (chunks_.size() > capacity_) {
                    memory_.give(chunks_.back().data);
                    chunks_.pop_back();
                }
            }
            auto const within = static_cast<std::uint32_t>(offset - start);
            if (within >= found->valid)
                break;
            std::uint32_t const count = std::min(found->valid - within, remaining);
            if (destination != nullptr) {
                std::memcpy(destination, found->data + within, count);
                destination += count;
            }
            offset += count;
            remaining -= count;
        }
        return {size - remaining, QuickTime::noErr};
    }

    Reader reader_;
    std::uint32_t chunkSize_;
    std::uint32_t capacity_;
    impl::chunk_memory memory_;
    lru_map<long long, impl::chunk> chunks_;
};

} // namespace DataHandlers
