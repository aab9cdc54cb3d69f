// The entries of a document's table (the clips or edit lists of an index or
// an alias list) keyed by their id, in the order they were added, which is
// the order they are written in. Adding under an id the table holds replaces
// the old entry and moves the id to the end.
//
// Both the lookup by id and the order are kept in maps, so that adding,
// replacing and erasing cost a logarithm of the size: a document from a
// medium may repeat an id as often as its size allows. The id list is made
// from the order when it is first asked for after a change. Making it is
// guarded, so that readers sharing a table (a volume's index) may ask at
// once; once it is made, asking writes nothing. Changes must not overlap
// anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

template <class Entry>
class OrderedTable {
public:
    std::size_t size() const { return order_.size(); }
    bool contains(std::wstring const& id) const { return slots_.contains(id); }

    void clear()
    {
        slots_.clear();
        order_.clear();
        idsCurrent_.store(false, std::memory_order_relaxed);
    }

    // Adds `entry` last under `id`, replacing the entry held under it. A
    // failure (of memory) leaves the table as it was.
    void push_back(std::wstring const& id, std::shared_ptr<Entry> entry)
    {
        auto const placed = order_.emplace(next_, id).first;
        try {
            auto const [slot, added] = slots_.try_emplace(id);
            if (!added)
                order_.erase(slot->second.order);
            slot->second = Slot{std::move(entry), next_};
        } catch (...) {
            order_.erase(placed);
            throw;
        }
        ++next_;
        idsCurrent_.store(false, std::memory_order_relaxed);
    }

    // Nothing when the table does not hold the id.
    void erase(std::wstring const& id)
    {
        auto const slot = slots_.find(id);
        if (slot == slots_.end())
            return;
        order_.erase(slot->second.order);
        slots_.erase(slot);
        idsCurrent_.store(false, std::memory_order_relaxed);
    }

    // Empty when the table does not hold the id.
    std::shared_ptr<Entry> get(std::wstring const& id) const
    {
        auto const slot = slots_.find(id);
        return slot == slots_.end() ? nullptr : slot->second.entry;
    }

    // get without sharing the entry (no reference count is touched); null
    // when the table does not hold the id.
    Entry* peek(std::wstring const& id) const
    {
        auto const slot = slots_.find(id);
        return slot == slots_.end() ? nullptr : slot->second.entry.get();
    }

    // The ids in order.
    std::vector<std::wstring> const& ids() const
    {
        if (!idsCurrent_.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> const making(idsMaking_);
            if (!idsCurrent_.load(std::memory_order_relaxed)) {
                std::vector<std::wstring> ids;
                ids.reserve(order_.size());
                for (auto const& [order, id] : order_)
                    ids.push_back(id);
                ids_ = std::move(ids);
                idsCurrent_.store(true, std::memory_order_release);
            }
        }
        return ids_;
    }

    // `visit(entry)` for each entry in order.
    template <class Visit>
    void forEach(Visit&& visit) const
    {
        for (auto const& [order, id] : order_)
            visit(slots_.at(id).entry);
    }

private:
    struct Slot {
        std::shared_ptr<Entry> entry;
        std::uint64_t order = 0;
    };

    std::map<std::wstring, Slot> slots_;
    // The ids by the order of their addition.
    std::map<std::uint64_t, std::wstring> order_;
    std::uint64_t next_ = 0;
    mutable std::vector<std::wstring> ids_;
    mutable std::atomic<bool> idsCurrent_{true};
    mutable std::mutex idsMaking_;
};

} // namespace ZENTCORE::GDXML
