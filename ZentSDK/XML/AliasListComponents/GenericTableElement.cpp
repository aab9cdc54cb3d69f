/*
 * Keeps alias entries under the text of their id and writes them as one table element. Adding,
 * finding and erasing share a single ordered table, whose order is also the order of the output.
 * The clip and edit-list tables differ only in their element name; neither restricts the kind of
 * id it takes.
 */
#include "ZentSDK/XML/AliasListComponents/GenericTableElement.h"

#include "ZentSDK/XML/AliasListComponents/AliasListConstants.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/XMLException.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_ALIAS {

GenericTableElement::GenericTableElement(std::wstring name) : GenericXMLElement(std::move(name)) {}

// The destructor is pure virtual but still needs this body, because the destructors of derived
// classes call it.
GenericTableElement::~GenericTableElement() = default;

void GenericTableElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    if (aliases_.size() == 0) {
        // This completes the element, so the method must return without a start and end pair.
        emptyElement(true);
        return;
    }
    startElement(true);
    aliases_.forEach([&](auto const& alias) { alias->serialize(handler, prefix, uri); });
    endElement(true);
}

unsigned long GenericTableElement::getNumberOfAliases() const
{
    return aliases_.size();
}

void GenericTableElement::clearAliases()
{
    aliases_.clear();
}

std::vector<std::wstring> const& GenericTableElement::getIdArray() const
{
    return aliases_.ids();
}

bool GenericTableElement::testAlias(std::wstring const& id) const
{
    return aliases_.contains(id);
}

void GenericTableElement::push_backAlias(std::shared_ptr<AliasElement> const& alias)
{
    if (!alias)
        throw XMLException(__FILE__, __LINE__, "invalid parameter");
    // The id is read before the table is touched, so an entry without one throws and changes
    // nothing.
    aliases_.push_back(alias->getIdAsString(), alias);
}

void GenericTableElement::eraseAlias(std::shared_ptr<AliasElement> const& alias)
{
    // Only the id counts: a different object with the same id erases the held entry too.
    if (alias)
        eraseAlias(alias->getIdAsString());
}

void GenericTableElement::eraseAlias(std::wstring const& id)
{
    aliases_.erase(id);
}

std::shared_ptr<AliasElement> GenericTableElement::getAlias(std::wstring const& id) const
{
    return aliases_.get(id);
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
