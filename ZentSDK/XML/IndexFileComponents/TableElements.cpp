#include "ZentSDK/XML/IndexFileComponents/TableElements.h"

#include "ZentSDK/XML/IndexFileComponents/IndexFileConstants.h"

#include <algorithm>

namespace ZENTCORE::GDXML::NS_INDEX {

GenericTableElement::GenericTableElement(std::wstring const& name) : GenericXMLElement(name) {}

GenericTableElement::~GenericTableElement() = default;

void GenericTableElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(PathAttributeName, path_);
    if (ids_.empty()) {
        emptyElement(true);
        return;
    }
    startElement(true);
    for (std::wstring const& id : ids_)
        serializeChild(materials_.at(id), handler, prefix, uri);
    endElement(true);
}

unsigned int GenericTableElement::getNumberOfMaterials() const
{
    return static_cast<unsigned int>(ids_.size());
}

void GenericTableElement::clearMaterials()
{
    ids_.clear();
    materials_.clear();
}

std::vector<std::wstring> const& GenericTableElement::getIdArray() const
{
    return ids_;
}

bool GenericTableElement::testMaterial(std::wstring const& id) const
{
    return materials_.contains(id);
}

void GenericTableElement::push_backMaterial(std::shared_ptr<GenericMaterialElement> const& material)
{
    if (!material)
        throw XMLException(__FILE__, __LINE__, "invalid parameter");
    std::wstring const id = material->getIdAsString();
    eraseMaterial(id);
    ids_.reserve(ids_.size() + 1);
    materials_.emplace(id, material);
    ids_.push_back(id);
}

void GenericTableElement::eraseMaterial(std::shared_ptr<GenericMaterialElement> const& material)
{
    if (material)
        eraseMaterial(material->getIdAsString());
}

void GenericTableElement::eraseMaterial(std::wstring const& id)
{
    if (materials_.erase(id) == 0)
        return;
    ids_.erase(std::find(ids_.begin(), ids_.end(), id));
}

std::shared_ptr<GenericMaterialElement> GenericTableElement::getMaterial(std::wstring const& id) const
{
    auto const found = materials_.find(id);
    return found == materials_.end() ? nullptr : found->second;
}

GenericMaterialElement const* GenericTableElement::peekMaterial(std::wstring const& id) const
{
    auto const found = materials_.find(id);
    return found == materials_.end() ? nullptr : found->second.get();
}

std::wstring const& GenericTableElement::getId(std::size_t index) const
{
    return Manipulators::at(ids_, index);
}

ClipTableElement::ClipTableElement() : GenericTableElement(ClipTableElementName) {}

ClipTableElement::~ClipTableElement() = default;

EditlistTableElement::EditlistTableElement() : GenericTableElement(EditlistTableElementName) {}

EditlistTableElement::~EditlistTableElement() = default;

} // namespace ZENTCORE::GDXML::NS_INDEX
