// One declaration per property of a set class, expanded into its member and
// accessors. Every macro leaves the class in its public section.
//
//   PALD_REQUIRED(Class, Type, name, Name)        name(), setName()
//   PALD_OPTIONAL(Class, Type, name, Name)        hasName(), name(), setName(), resetName()
//   PALD_STRONG(Class, Type, name, Name)          name(), setName()            owned child
//   PALD_OPTIONAL_STRONG(Class, Type, name, Name) hasName(), name(), setName(), resetName()
//   PALD_WEAK(Class, Type, name, Name)            hasName(), name(), setName(), resetName()
//   PALD_STRONG_ARRAY(Class, Type, names, Names, Element)
//       countNames(), getElement(i), insertElement(i, child), appendElement(child)
//   PALD_OPTIONAL_STRONG_ARRAY(Class, Type, names, Names, Element)
//       hasNames(), resetNames() and the array operations above
//
// The member of property `name` is `name_`; class factories read and write it
// directly (they are friends of their class).
#pragma once

#include "KLV/Assertion.h"

#include <memory>
#include <optional>
#include <vector>

// Generates a private member and inline accessors for each property, so that all set classes treat
// values, owned children and weak links alike. Values are assigned directly, but owned children
// pass through replaceChild, insertChild, childAt and transferOwnership, which must be visible in
// the class that uses the macros. Getters return const references or pointers to const, so changes
// go through the setters. A required value is initialised with {} and has no has method: a
// std::uint32_t reads 0 before it is set. A Type with a top-level comma, such as std::map<A, B>,
// would be split into two macro arguments.
#define PALD_REQUIRED(Class, Type, name, Name)                                                                        \
private:                                                                                                               \
    Type name##_{};                                                                                                    \
                                                                                                                       \
public:                                                                                                                \
    Type const& name() const { return name##_; }                                                                       \
    void set##Name(Type const& value) { name##_ = value; }

// Absent and default are separate states here. On a new Track hasTrackNumber() is false; after
// setTrackNumber(0) it is true and trackNumber() returns 0. The check has to come before the
// dereference, because reading an empty std::optional is undefined behaviour. Its message is
// joined from string literals, so for that property it reads "Track.trackNumber is present". The
// getter returns a reference into the member: after the reset method, or once the object is gone,
// that reference dangles, so copy the value if it must last longer.
#define PALD_OPTIONAL(Class, Type, name, Name)                                                                        \
private:                                                                                                               \
    std::optional<Type> name##_;                                                                                       \
                                                                                                                       \
public:                                                                                                                \
    bool has##Name() const { return name##_.has_value(); }                                                             \
    Type const& name() const                                                                                           \
    {                                                                                                                  \
        util::assertion_check(name##_.has_value(), #Class "." #name " is present");                                    \
        return *name##_;                                                                                               \
    }                                                                                                                  \
    void set##Name(Type const& value) { name##_ = value; }                                                             \
    void reset##Name() { name##_.reset(); }

// The getter has no presence check and returns null while no child is set, so callers test the
// result. The setter hands both the member and the new child to replaceChild, which lets old and
// new child be dealt with in one step; assigning to the member directly would skip that. It takes
// a mutable child, yet the getter gives back a pointer to const, so a caller who wants to edit the
// child later must keep the original pointer. In the optional variant null means absent, and
// setting null makes the same call as the reset method.
#define PALD_STRONG(Class, Type, name, Name)                                                                          \
private:                                                                                                               \
    std::shared_ptr<Type> name##_;                                                                                     \
                                                                                                                       \
public:                                                                                                                \
    std::shared_ptr<Type const> name() const { return name##_; }                                                       \
    void set##Name(std::shared_ptr<Type> child) { replaceChild(name##_, std::move(child)); }

// Like every optional property, its getter requires the child to be there.
#define PALD_OPTIONAL_STRONG(Class, Type, name, Name)                                                                 \
private:                                                                                                               \
    std::shared_ptr<Type> name##_;                                                                                     \
                                                                                                                       \
public:                                                                                                                \
    bool has##Name() const { return name##_ != nullptr; }                                                              \
    std::shared_ptr<Type const> name() const                                                                           \
    {                                                                                                                  \
        util::assertion_check(name##_ != nullptr, #Class "." #name " is present");                                     \
        return name##_;                                                                                                \
    }                                                                                                                  \
    void set##Name(std::shared_ptr<Type> child) { replaceChild(name##_, std::move(child)); }                           \
    void reset##Name() { replaceChild(name##_, std::shared_ptr<Type>()); }

// Two layers give three states. Never set or reset: the has method is false and the getter fails
// its check. Set with a living target: the getter returns it, and the returned pointer keeps it
// alive while held. Set with a target since destroyed: the has method is still true, but lock()
// yields null. Setting a null pointer also gives the last result, present but null. The getter's
// result therefore needs a null test even after a successful has call. Nothing here goes through
// replaceChild, so the target's owner is unaffected.
#define PALD_WEAK(Class, Type, name, Name)                                                                            \
private:                                                                                                               \
    std::optional<std::weak_ptr<Type>> name##_;                                                                        \
                                                                                                                       \
public:                                                                                                                \
    bool has##Name() const { return name##_.has_value(); }                                                             \
    std::shared_ptr<Type const> name() const                                                                           \
    {                                                                                                                  \
        util::assertion_check(name##_.has_value(), #Class "." #name " is present");                                    \
        return name##_->lock();                                                                                        \
    }                                                                                                                  \
    void set##Name(std::shared_ptr<Type> target) { name##_ = std::weak_ptr<Type>(target); }                            \
    void reset##Name() { name##_.reset(); }

// The array itself is never absent; a new object has a count of 0. Appending is inserting at the
// current size, so with two children it calls the insert method with index 2. The optional variant
// checks this range itself: with two children it accepts 0, 1 and 2, and while absent only 0.
// There the first child goes into a local vector that becomes the member after insertChild
// returns, so an exception leaves the array absent. Its reset releases every child through
// transferOwnership before dropping the vector, as the pointers are gone afterwards.
#define PALD_STRONG_ARRAY(Class, Type, names, Names, Element)                                                         \
private:                                                                                                               \
    std::vector<std::shared_ptr<Type>> names##_;                                                                       \
                                                                                                                       \
public:                                                                                                                \
    std::size_t count##Names() const { return names##_.size(); }                                                       \
    std::shared_ptr<Type const> get##Element(std::size_t index) const { return childAt(names##_, index); }            \
    void insert##Element(std::size_t index, std::shared_ptr<Type> child)                                               \
    {                                                                                                                  \
        insertChild(names##_, index, std::move(child));                                                                \
    }                                                                                                                  \
    void append##Element(std::shared_ptr<Type> child) { insert##Element(names##_.size(), std::move(child)); }

// An array that may be absent as a whole; inserting at 0 makes it present.
#define PALD_OPTIONAL_STRONG_ARRAY(Class, Type, names, Names, Element)                                                \
private:                                                                                                               \
    std::optional<std::vector<std::shared_ptr<Type>>> names##_;                                                        \
                                                                                                                       \
public:                                                                                                                \
    bool has##Names() const { return names##_.has_value(); }                                                           \
    std::size_t count##Names() const                                                                                   \
    {                                                                                                                  \
        util::assertion_check(names##_.has_value(), #Class "." #names " is present");                                  \
        return names##_->size();                                                                                       \
    }                                                                                                                  \
    std::shared_ptr<Type const> get##Element(std::size_t index) const                                                  \
    {                                                                                                                  \
        util::assertion_check(names##_.has_value(), #Class "." #names " is present");                                  \
        return childAt(*names##_, index);                                                                              \
    }                                                                                                                  \
    void insert##Element(std::size_t index, std::shared_ptr<Type> child)                                               \
    {                                                                                                                  \
        util::assertion_check(index == 0 || (names##_.has_value() && index <= names##_->size()), "valid index");      \
        std::vector<std::shared_ptr<Type>> empty;                                                                      \
        insertChild(names##_ ? *names##_ : empty, index, std::move(child));                                            \
        if (!names##_)                                                                                                 \
            names##_ = std::move(empty);                                                                               \
    }                                                                                                                  \
    void append##Element(std::shared_ptr<Type> child)                                                                  \
    {                                                                                                                  \
        insert##Element(names##_ ? names##_->size() : 0, std::move(child));                                            \
    }                                                                                                                  \
    void reset##Names()                                                                                                \
    {                                                                                                                  \
        if (names##_)                                                                                                  \
            for (auto const& child : *names##_)                                                                        \
                transferOwnership(child, nullptr);                                                                     \
        names##_.reset();                                                                                              \
    }
