#include "ZentSDK/XML/AliasListComponents/GenericTableElement.h"

#include "ZentSDK/XML/AliasListComponents/AliasListConstants.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/XMLException.h"

namespace ZENTCORE::GDXML::NS_ALIAS {

GenericTableElement::GenericTableElement(std::wstring const& name) : GenericXMLElement(name) {}

GenericTableElement::~GenericTableElement() = default;

void GenericTableElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    if (order_.empty()) {
        emptyElement(true);
        return;
    }
    startElement(true);
    for (auto const& [order, id] : order_)
        aliases_.at(id).alias->serialize(handler, prefix, uri);
    endElement(true);
}

unsigned long GenericTableElement::getNumberOfAliases() const
{
    return order_.size();
}

void GenericTableElement::clearAliases()
{
    aliases_.clear();
    order_.clear();
    idsCurrent_ = false;
}

std::vector<std::wstring> const& GenericTableElement::getIdArray() const
{
    if (!idsCurrent_) {
        ids_.clear();
        ids_.reserve(order_.size());
        for (auto const& [order, id] : order_)
            ids_.push_back(id);
        idsCurrent_ = true;
    }
    return ids_;
}

bool GenericTableElement::testAlias(std::wstring const& id) const
{
    return aliases_.contains(id);
}

void GenericTableElement::push_backAlias(std::shared_ptr<AliasElement> const& alias)
{
    if (!alias)
        throw XMLException(__FILE__, __LINE__, "invalid parameter");
    std::wstring const id = alias->getIdAsString();
    eraseAlias(id);
    std::uint64_t const order = nextOrder_++;
    order_.emplace(order, id);
    aliases_.emplace(id, Entry{alias, order});
    idsCurrent_ = false;
}

void GenericTableElement::eraseAlias(std::shared_ptr<AliasElement> const& alias)
{
    if (alias)
        eraseAlias(alias->getIdAsString());
}

void GenericTableElement::eraseAlias(std::wstring const& id)
{
    auto const entry = aliases_.find(id);
    if (entry == aliases_.end())
        return;
    order_.erase(entry->second.order);
    aliases_.erase(entry);
    idsCurrent_ = false;
}

std::shared_ptr<AliasElement> GenericTableElement::getAlias(std::wstring const& id) const
{
    auto const entry = aliases_.find(id);
    return entry == aliases_.end() ? std::shared_ptr<AliasElement>() : entry->second.alias;
}

std::wstring const& GenericTableElement::getId(unsigned long index) const
{
    return Manipulators::at(getIdArray(), index);
}

ClipTableElement::ClipTableElement() : GenericTableElement(ClipTableElementName) {}

ClipTableElement::~ClipTableElement() = default;

EditlistTableElement::EditlistTableElement() : GenericTableElement(EditlistTableElementName) {}

EditlistTableElement::~EditlistTableElement() = default;

} // namespace ZENTCORE::GDXML::NS_ALIAS
