/*
 * Keeps the ownership links between metadata objects and the properties their classes do not know.
 * Parents hold children by shared pointers, while a child points back through a weak owner_, so
 * the links form no cycle of shared pointers. Setters go through transferOwnership() before they
 * store a strong reference, which lets a refused change leave the old value in place.
 */
#include "Model/MetadataRoot.h"

MetadataRoot::MetadataRoot() = default;

// Children need no reset: their weak owner_ expires with this object, and isOwned() then turns
// false.
MetadataRoot::~MetadataRoot() = default;

std::shared_ptr<MetadataRoot const> MetadataRoot::getRootOwner() const
{
    std::shared_ptr<MetadataRoot const> top = shared_from_this();
    for (std::shared_ptr<MetadataRoot const> up = top->owner_.lock(); up != nullptr; up = up->owner_.lock())
        top = up;
    return top;
}

// All checks come before the first change. Either argument may be null, but passing the same child
// as both is refused, because it still counts as owned.
void MetadataRoot::transferOwnership(std::shared_ptr<MetadataRoot> const& released,
                                     std::shared_ptr<MetadataRoot> const& adopted)
{
    if (released != nullptr)
        util::assertion_check(released->owner_.lock().get() == this, "current owner is this");
    util::assertion_check(adopted == nullptr || !adopted->isOwned(), "object is not owned");
    if (adopted != nullptr) {
        // One walk up the chain of owners finds its top and its length.
        MetadataRoot const* top = this;
        std::size_t above = 0;
        for (auto up = owner_.lock(); up != nullptr; up = up->owner_.lock(), ++above)
            top = up.get();
        // The adopted object has no owner, so it can only be above this one as the top of the
        // chain. This one comparison therefore rules out every cycle, self-adoption included.
        util::assertion_check(adopted.get() != top, "object does not own this");
        static_assert(MaximumOwnershipDepth == 256, "the refusal names the limit");
        // With 2 owners above and an adopted object 3 levels deep, the sum is 2 + 1 + 3 = 6, for 7
        // levels in total; the adopted object itself is the one not counted, hence the strict
        // comparison.
        util::assertion_check(above + 1 + adopted->ownedLevels_ < MaximumOwnershipDepth,
                              "ownership chain is at most 256 objects deep");
    }
    if (released != nullptr)
        released->owner_.reset();
    if (adopted != nullptr) {
        // This object must already be held by a shared_ptr, or the link is empty and the child
        // looks unowned.
        adopted->owner_ = weak_from_this();
        std::size_t levels = adopted->ownedLevels_ + 1;
        std::shared_ptr<MetadataRoot> held;
        // Raises the bound up the chain and stops at the first owner that already allows for it,
        // as those above do too. held keeps the current owner alive while the raw pointer is used.
        for (MetadataRoot* owner = this; owner != nullptr && owner->ownedLevels_ < levels; owner = held.get()) {
            owner->ownedLevels_ = levels++;
            held = owner->owner_.lock();
        }
    }
}

std::vector<unsigned char> const& MetadataRoot::getDarkProperty(KLVKey const& key) const
{
    auto const found = dark_.find(key);
    util::assertion_check(found != dark_.end(), "property is present");
    auto const* bytes = std::get_if<std::vector<unsigned char>>(&found->second);
    util::assertion_check(bytes != nullptr, "property is a non-reference value");
    return *bytes;
}

// An absent key fails instead of returning false, so ask hasDarkProperty() first.
bool MetadataRoot::isDarkReference(KLVKey const& key) const
{
    auto const found = dark_.find(key);
    util::assertion_check(found != dark_.end(), "property is present");
    return std::holds_alternative<std::shared_ptr<MetadataRoot>>(found->second);
}

std::shared_ptr<MetadataRoot> const& MetadataRoot::darkReference(KLVKey const& key) const
{
    auto const found = dark_.find(key);
    util::assertion_check(found != dark_.end(), "property is present");
    auto const* target = std::get_if<std::shared_ptr<MetadataRoot>>(&found->second);
    util::assertion_check(target != nullptr, "property is a reference value");
    return *target;
}

void MetadataRoot::setDarkProperty(KLVKey const& key, std::vector<unsigned char> const& bytes)
{
    auto const found = dark_.find(key);
    if (found != dark_.end()) {
        // An overwritten reference must give up its child first, or the child would still count as
        // owned here and could not be adopted elsewhere.
        if (auto const* target = std::get_if<std::shared_ptr<MetadataRoot>>(&found->second))
            transferOwnership(*target, nullptr);
        found->second = bytes;
    } else {
        dark_.emplace(key, bytes);
    }
}

void MetadataRoot::setDarkReference(KLVKey const& key, std::shared_ptr<MetadataRoot> const& target)
{
    auto const found = dark_.find(key);
    std::shared_ptr<MetadataRoot> released;
    if (found != dark_.end())
        if (auto const* current = std::get_if<std::shared_ptr<MetadataRoot>>(&found->second))
            released = *current;
    // Comes before the map is touched: when the target is refused, the old bytes or reference stay
    // under the key.
    transferOwnership(released, target);
    dark_[key] = target;
}
