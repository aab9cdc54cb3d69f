/*
 * Keeps a table's entries in an ordered table keyed by id and writes them as the children of one
 * XML element. Adding and erasing by pointer first turn the entry into its id, and lookups, counts
 * and clearing go straight to that container. Writing emits the path attribute, then lets each
 * entry write itself with the same handler, prefix and URI. The two concrete tables differ here
 * only in the element name they pass up.
 */
#include "ZentSDK/XML/IndexFileComponents/TableElements.h"

#include "ZentSDK/XML/IndexFileComponents/IndexFileConstants.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_INDEX {

GenericTableElement::GenericTableElement(std::wstring name) : GenericXMLElement(std::move(name)) {}

GenericTableElement::~GenericTableElement() = default;

void GenericTableElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    // Has to come before either tag call, because the attribute is part of the tag.
    pushRequiredAttribute(PathAttributeName, path_);
    if (materials_.size() == 0) {
        emptyElement(true);
        return;
    }
    startElement(true);
    materials_.forEach([&](auto const& material) { serializeChild(material, handler, prefix, uri); });
    endElement(true);
}

unsigned int GenericTableElement::getNumberOfMaterials() const
{
    return static_cast<unsigned int>(materials_.size());
}

void GenericTableElement::clearMaterials()
{
    materials_.clear();
}

std::vector<std::wstring> const& GenericTableElement::getIdArray() const
{
    return materials_.ids();
}

bool GenericTableElement::testMaterial(std::wstring const& id) const
{
    return materials_.contains(id);
}

void GenericTableElement::push_backMaterial(std::shared_ptr<GenericMaterialElement> const& material)
{
    if (!material)
        throw XMLException(__FILE__, __LINE__, "invalid parameter");
    // The key is read from the material at this moment, so giving the material another id later
    // does not move its entry. A material without id throws here, before the table changes.
    materials_.push_back(material->getIdAsString(), material);
}

void GenericTableElement::eraseMaterial(std::shared_ptr<GenericMaterialElement> const& material)
{
    // Goes by id alone: another object with the same id erases the stored entry.
    if (material)
        eraseMaterial(material->getIdAsString());
}

void GenericTableElement::eraseMaterial(std::wstring const& id)
{
    materials_.erase(id);
}

std::shared_ptr<GenericMaterialElement> GenericTableElement::getMaterial(std::wstring const& id) const
{
    return materials_.get(id);
}

GenericMaterialElement const* GenericTableElement::peekMaterial(std::wstring const& id) const
{
    return materials_.peek(id);
}

std::wstring const& GenericTableElement::getId(std::size_t index) const
{
    return Manipulators::at(materials_.ids(), index);
}

ClipTableElement::ClipTableElement() : GenericTableElement(ClipTableElementName) {}

ClipTableElement::~ClipTableElement() = default;

EditlistTableElement::EditlistTableElement() : GenericTableElement(EditlistTableElementName) {}

EditlistTableElement::~EditlistTableElement() = default;

} // namespace ZENTCORE::GDXML::NS_INDEX
