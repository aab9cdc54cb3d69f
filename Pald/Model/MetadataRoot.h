// The in-memory form of header metadata: one object per set, linked by
// strong references (which own their targets) and weak ones.
#pragma once

#include "KLV/Assertion.h"
#include "KLV/Identifiers.h"
#include "KLV/KLVKey.h"

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class MetadataRoot;

// A header-metadata model: the root first, every other object reached from it.
using MetadataModel = std::vector<std::shared_ptr<MetadataRoot>>;

class MetadataRoot : public std::enable_shared_from_this<MetadataRoot> {
public:
    // A property the object's class does not know: its bytes as they stood in
    // the file, or a strong reference to another object of the model.
    using DarkValue = std::variant<std::vector<unsigned char>, std::shared_ptr<MetadataRoot>>;
    using DarkProperties = std::map<KLVKey, DarkValue>;

    virtual ~MetadataRoot();
    MetadataRoot(MetadataRoot const&) = delete;
    MetadataRoot& operator=(MetadataRoot const&) = delete;

    MXFUID const& instanceUID() const { return instanceUID_; }
    void setInstanceUID(MXFUID const& uid) { instanceUID_ = uid; }

    bool isOwned() const { return !owner_.expired(); }
    // The topmost object of the chain of live owners, the object itself when unowned.
    std::shared_ptr<MetadataRoot const> getRootOwner() const;

    // Levels of objects a chain of strong references may hold, the top one
    // included. Real models nest a handful deep; a file's chain of
    // thousands would otherwise be walked at every adoption and destroyed
    // by a recursion as deep as the chain.
    static constexpr std::size_t MaximumOwnershipDepth = 256;

    // The one place where owner links change: releases one child and adopts
    // another, refused when the adopted object and what it owns would then
    // nest deeper than MaximumOwnershipDepth.
    void transferOwnership(std::shared_ptr<MetadataRoot> const& released, std::shared_ptr<MetadataRoot> const& adopted);
    void adopt(std::shared_ptr<MetadataRoot> const& adopted) { transferOwnership(nullptr, adopted); }

    DarkProperties const& getDarkProperties() const { return dark_; }
    bool hasDarkProperty(KLVKey const& key) const { return dark_.count(key) != 0; }
    std::vector<unsigned char> const& getDarkProperty(KLVKey const& key) const;
    bool isDarkReference(KLVKey const& key) const;
    template <class T>
    std::shared_ptr<T> getDarkReference(KLVKey const& key) const
    {
        std::shared_ptr<MetadataRoot> const& target = darkReference(key);
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(target);
        util::assertion_check(typed != nullptr, "property is a T reference value");
        return typed;
    }
    void setDarkProperty(KLVKey const& key, std::vector<unsigned char> const& bytes);
    void setDarkReference(KLVKey const& key, std::shared_ptr<MetadataRoot> const& target);

protected:
    MetadataRoot();

    // Strong single reference: releases the old child, adopts the new one.
    template <class T>
    void replaceChild(std::shared_ptr<T>& member, std::shared_ptr<T> child)
    {
        transferOwnership(member, child);
        member = std::move(child);
    }
    // Strong reference array: adopts the child, then inserts it before index.
    template <class T>
    void insertChild(std::vector<std::shared_ptr<T>>& members, std::size_t index, std::shared_ptr<T> child)
    {
        util::assertion_check(index <= members.size(), "valid index");
        adopt(child);
        members.insert(members.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    }
    template <class T>
    static std::shared_ptr<T const> childAt(std::vector<std::shared_ptr<T>> const& members, std::size_t index)
    {
        util::assertion_check(index < members.size(), "valid index");
        return members[index];
    }

private:
    std::shared_ptr<MetadataRoot> const& darkReference(KLVKey const& key) const;

    std::weak_ptr<MetadataRoot> owner_;
    // Levels of owned objects below this one at their deepest, as an upper
    // bound: releasing a child leaves it as it was.
    std::size_t ownedLevels_ = 0;
    MXFUID instanceUID_;
    DarkProperties dark_;
};

// A record of a reference whose target has not been met yet, filed under the
// target's instance UID until the parser resolves it.
class dangling_ref_base {
public:
    virtual ~dangling_ref_base() = default;
    virtual bool isStrong() const = 0;
    virtual void resolve(std::shared_ptr<MetadataRoot> const& target) = 0;
};

using DanglingReferences = std::multimap<MXFUID, std::shared_ptr<dangling_ref_base>>;

// A single reference, stored through the owner's setter once resolved.
template <class Owner, class Target>
class dangling_ref_t : public dangling_ref_base {
public:
    using Setter = void (Owner::*)(std::shared_ptr<Target>);
    dangling_ref_t(std::shared_ptr<Owner> owner, Setter setter, bool strong)
        : owner_(std::move(owner)), setter_(setter), strong_(strong)
    {
    }
    bool isStrong() const override { return strong_; }
    void resolve(std::shared_ptr<MetadataRoot> const& target) override
    {
        std::shared_ptr<Target> typed = std::dynamic_pointer_cast<Target>(target);
        util::assertion_check(typed != nullptr, "object is value type");
        ((*owner_).*setter_)(std::move(typed));
    }

private:
    std::shared_ptr<Owner> owner_;
    Setter setter_;
    bool strong_;
};

// One element of a reference array. It is inserted after the elements before
// it in the file that are resolved already, so the array ends up in file order
// whatever order its targets arrive in.
template <class Owner, class Target>
class dangling_vector_ref_t : public dangling_ref_base {
public:
    using Inserter = void (Owner::*)(std::size_t, std::shared_ptr<Target>);
    dangling_vector_ref_t(std::shared_ptr<Owner> owner, Inserter inserter,
                          std::shared_ptr<dangling_vector_ref_t> previous, bool strong)
        : owner_(std::move(owner)), inserter_(inserter), previous_(std::move(previous)), strong_(strong)
    {
    }
    bool isStrong() const override { return strong_; }
    bool isResolved() const { return resolved_; }
    void resolve(std::shared_ptr<MetadataRoot> const& target) override
    {
        util::assertion_check(!resolved_, "is still dangling");
        std::shared_ptr<Target> typed = std::dynamic_pointer_cast<Target>(target);
        util::assertion_check(typed != nullptr, "object is value type");
        std::size_t index = 0;
        for (dangling_vector_ref_t const* p = previous_.get(); p != nullptr; p = p->previous_.get())
            index += p->resolved_ ? 1 : 0;
        ((*owner_).*inserter_)(index, std::move(typed));
        resolved_ = true;
    }

private:
    std::shared_ptr<Owner> owner_;
    Inserter inserter_;
    std::shared_ptr<dangling_vector_ref_t> previous_;
    bool strong_;
    bool resolved_ = false;
};

// A dark property that a model factory declares a reference to another set.
template <class Owner = MetadataRoot>
class dangling_dark_ref_t : public dangling_ref_base {
public:
    dangling_dark_ref_t(std::shared_ptr<Owner> owner, KLVKey const& key) : owner_(std::move(owner)), key_(key) {}
    bool isStrong() const override { return true; }
    void resolve(std::shared_ptr<MetadataRoot> const& target) override { owner_->setDarkReference(key_, target); }

private:
    std::shared_ptr<Owner> owner_;
    KLVKey key_;
};
