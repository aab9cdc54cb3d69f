// A controller of a list of objects for the views that show it: the content
// as the owner set it, the arranged objects (the content that passes the
// filter, sorted by the sort descriptors, ties kept in content order) and a
// selection of arranged objects. The selection is kept as objects, so a
// rearrangement (a new sort, a new filter) keeps what was selected wherever
// it moves. Observers of "arrangedObjects" and "selection" (Observable) are
// told once for each change that alters them.
//
// Objects are compared with ==: for shared pointers that is their identity.
#pragma once

#include "Foundation/Observable.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace AppKit {

inline constexpr char const* ArrangedObjectsKey = "arrangedObjects";
inline constexpr char const* SelectionKey = "selection";

// One key of a sort: how two objects compare by it (negative, zero or
// positive for ascending order), and the direction. `key` is what a table
// column names when its header asks for a sort; `selector` names the
// comparison ("compare:", "caseInsensitiveCompare:") for callers that keep
// descriptors. A sort of many objects whose keys are dear to read (a
// lookup, a conversion) gives `keyed` too: handed the objects about to be
// sorted, it reads each one's key once and answers a comparison of two of
// them by their places in that list, ordering as `comparison` does; the
// sort then uses it in place of `comparison`.
template <class T>
struct SortDescriptor {
    std::string key;
    bool ascending = true;
    std::string selector = "compare:";
    std::function<int(T const&, T const&)> comparison;
    std::function<std::function<int(std::size_t, std::size_t)>(std::vector<T> const&)> keyed{};
};

// A `keyed` comparison: keyOf(object) read once for each object, the keys
// compared by compare (negative, zero or positive).
template <class T, class KeyOf, class Compare>
std::function<std::function<int(std::size_t, std::size_t)>(std::vector<T> const&)> keyedSortComparison(KeyOf keyOf,
                                                                                                        Compare compare)
{
    return [keyOf = std::move(keyOf), compare = std::move(compare)](std::vector<T> const& objects) {
        using Key = std::decay_t<decltype(keyOf(objects.front()))>;
        auto keys = std::make_shared<std::vector<Key>>();
        keys->reserve(objects.size());
        for (T const& object : objects)
            keys->push_back(keyOf(object));
        return std::function<int(std::size_t, std::size_t)>(
            [keys, compare](std::size_t a, std::size_t b) { return compare((*keys)[a], (*keys)[b]); });
    };
}

// What a table model needs of a controller, whatever its objects.
class ArrayControllerBase : public Foundation::Observable {
public:
    virtual std::size_t arrangedCount() const = 0;
    // Ascending indexes into the arranged objects.
    virtual std::vector<std::size_t> selectionIndexes() const = 0;
    // Indexes past the arranged objects are left out.
    virtual bool setSelectionIndexes(std::vector<std::size_t> indexes) = 0;
};

template <class T>
class ArrayController : public ArrayControllerBase {
public:
    using Objects = std::vector<T>;
    using Predicate = std::function<bool(T const&)>;

    Objects const& content() const { return content_; }
    void setContent(Objects content)
    {
        change([&] { content_ = std::move(content); });
    }

    Objects const& arrangedObjects() const { return arranged_; }
    std::size_t arrangedCount() const override { return arranged_.size(); }

    // Filters, then sorts stably: objects that compare equal by every
    // descriptor stay in the order they have in `objects`.
    virtual Objects arrangeObjects(Objects const& objects) const
    {
        Objects arranged;
        for (T const& object : objects)
            if (!filter_ || filter_(object))
                arranged.push_back(object);
        if (sortDescriptors_.empty())
            return arranged;
        // The places are sorted, so that keyed descriptors compare keys read
        // once for each object.
        struct Key {
            std::function<int(std::size_t, std::size_t)> compare;
            bool ascending;
        };
        std::vector<Key> keys;
        for (SortDescriptor<T> const& descriptor : sortDescriptors_) {
            if (descriptor.keyed)
                keys.push_back({descriptor.keyed(arranged), descriptor.ascending});
            else if (descriptor.comparison)
                keys.push_back({[&arranged, &comparison = descriptor.comparison](std::size_t a, std::size_t b) {
                                    return comparison(arranged[a], arranged[b]);
                                },
                                descriptor.ascending});
        }
        std::vector<std::size_t> places(arranged.size());
        for (std::size_t place = 0; place < places.size(); ++place)
            places[place] = place;
        std::stable_sort(places.begin(), places.end(), [&keys](std::size_t a, std::size_t b) {
            for (Key const& key : keys) {
                if (!key.compare)
                    continue;
                int const order = key.compare(a, b);
                if (order != 0)
                    return key.ascending ? order < 0 : order > 0;
            }
            return false;
        });
        Objects sorted;
        sorted.reserve(places.size());
        for (std::size_t const place : places)
            sorted.push_back(std::move(arranged[place]));
        return sorted;
    }
    // Arranges the content again (after the objects' sort keys changed).
    void rearrangeObjects()
    {
        change([] {});
    }

    std::vector<SortDescriptor<T>> const& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::vector<SortDescriptor<T>> descriptors)
    {
        change([&] { sortDescriptors_ = std::move(descriptors); });
    }
    void setFilterPredicate(Predicate filter)
    {
        change([&] { filter_ = std::move(filter); });
    }

    // Appends to the content; selected alone when selectsInsertedObjects.
    void addObject(T object)
    {
        insertIntoContent(content_.size(), std::move(object));
    }
    // Into the content before the arranged object now at `index` (at the end
    // for an index past them), so that without sorting it is arranged there.
    void insertObject(T object, std::size_t index)
    {
        std::size_t position = content_.size();
        if (index < arranged_.size())
            position = static_cast<std::size_t>(
                std::find(content_.begin(), content_.end(), arranged_[index]) - content_.begin());
        insertIntoContent(position, std::move(object));
    }
    // Removes its first occurrence. With avoidsEmptySelection a selection
    // that loses its last object moves to the neighbour: the object that
    // takes the removed one's arranged place, else the one before it.
    void removeObject(T const& removing)
    {
        // A copy: the caller's reference may be into the content itself.
        T const object = removing;
        auto const found = std::find(content_.begin(), content_.end(), object);
        if (found == content_.end())
            return;
        auto const arrangedAt = std::find(arranged_.begin(), arranged_.end(), object);
        std::size_t const place = static_cast<std::size_t>(arrangedAt - arranged_.begin());
        change([&] {
            content_.erase(found);
            std::erase(selected_, object);
            if (selected_.empty() && avoidsEmptySelection_ && arrangedAt != arranged_.end()) {
                Objects const next = arrangeObjects(content_);
                if (!next.empty())
                    selected_ = {next[std::min(place, next.size() - 1)]};
            }
        });
    }

    // The selected objects in arranged order.
    Objects selectedObjects() const
    {
        Objects objects;
        for (T const& object : arranged_)
            if (std::find(selected_.begin(), selected_.end(), object) != selected_.end())
                objects.push_back(object);
        return objects;
    }
    // Objects that are not arranged are not selected.
    bool setSelectedObjects(Objects objects)
    {
        return change([&] { selected_ = std::move(objects); });
    }
    std::vector<std::size_t> selectionIndexes() const override
    {
        std::vector<std::size_t> indexes;
        for (std::size_t i = 0; i < arranged_.size(); ++i)
            if (std::find(selected_.begin(), selected_.end(), arranged_[i]) != selected_.end())
                indexes.push_back(i);
        return indexes;
    }
    bool setSelectionIndexes(std::vector<std::size_t> indexes) override
    {
        Objects objects;
        for (std::size_t const index : indexes)
            if (index < arranged_.size())
                objects.push_back(arranged_[index]);
        return setSelectedObjects(std::move(objects));
    }

    bool selectsInsertedObjects() const { return selectsInsertedObjects_; }
    void setSelectsInsertedObjects(bool selects) { selectsInsertedObjects_ = selects; }
    // When set, an empty selection of a non-empty arrangement selects its
    // first object, and a removal selects the removed object's neighbour.
    bool avoidsEmptySelection() const { return avoidsEmptySelection_; }
    void setAvoidsEmptySelection(bool avoids)
    {
        avoidsEmptySelection_ = avoids;
        change([] {});
    }

private:
    void insertIntoContent(std::size_t position, T object)
    {
        change([&] {
            content_.insert(content_.begin() + static_cast<std::ptrdiff_t>(position), object);
            if (selectsInsertedObjects_)
                selected_ = {object};
        });
    }

    // Applies the edit, arranges again, keeps the selection to arranged
    // objects, and tells the observers of what changed. Answers whether the
    // selection changed.
    template <class Edit>
    bool change(Edit&& edit)
    {
        Objects const before = selectedObjects();
        edit();
        Objects arranged = arrangeObjects(content_);
        Objects kept;
        for (T const& object : selected_)
            if (std::find(arranged.begin(), arranged.end(), object) != arranged.end() &&
                std::find(kept.begin(), kept.end(), object) == kept.end())
                kept.push_back(object);
        if (kept.empty() && avoidsEmptySelection_ && !arranged.empty())
            kept = {arranged.front()};
        bool const arrangedChanged = arranged != arranged_;
        if (arrangedChanged) {
            willChangeValueForKey(ArrangedObjectsKey);
            arranged_ = std::move(arranged);
        }
        selected_ = std::move(kept);
        bool const selectionChanged = selectedObjects() != before;
        if (arrangedChanged)
            didChangeValueForKey(ArrangedObjectsKey);
        if (selectionChanged)
            bindingChangedForKey(SelectionKey);
        return selectionChanged;
    }

    Objects content_;
    Objects arranged_;
    Objects selected_;
    std::vector<SortDescriptor<T>> sortDescriptors_;
    Predicate filter_;
    bool selectsInsertedObjects_ = true;
    bool avoidsEmptySelection_ = true;
};

} // namespace AppKit
