// A table of the alias list: its entries in an OrderedTable (by id, in the
// order added; adding an entry under an id the table holds replaces the old
// entry and moves the id to the end).
#pragma once

#include "ZentSDK/XML/AliasListComponents/AliasElement.h"
#include "ZentSDK/XML/OrderedTable.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::NS_ALIAS {

class GenericTableElement : public GenericXMLElement {
public:
    explicit GenericTableElement(std::wstring name);
    ~GenericTableElement() override = 0;

    // An empty element without entries, else the entries in list order.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    virtual unsigned long getNumberOfAliases() const;
    virtual void clearAliases();
    // The ids in list order.
    virtual std::vector<std::wstring> const& getIdArray() const;
    virtual bool testAlias(std::wstring const& id) const;
    // Adds the entry last, under the text of its id ("value is not set" when
    // the id is not set), replacing an entry held under that id. An empty
    // pointer throws XMLException "invalid parameter".
    virtual void push_backAlias(std::shared_ptr<AliasElement> const& alias);
    // Nothing for an empty pointer or an id the table does not hold.
    virtual void eraseAlias(std::shared_ptr<AliasElement> const& alias);
    virtual void eraseAlias(std::wstring const& id);
    // Empty when the table does not hold the id.
    virtual std::shared_ptr<AliasElement> getAlias(std::wstring const& id) const;
    // The id at `index` of the list; past the count XMLException "invalid
    // parameter".
    virtual std::wstring const& getId(unsigned long index) const;

private:
    OrderedTable<AliasElement> aliases_;
};

class ClipTableElement : public GenericTableElement {
public:
    ClipTableElement();
    ~ClipTableElement() override;
};

class EditlistTableElement : public GenericTableElement {
public:
    EditlistTableElement();
    ~EditlistTableElement() override;
};

} // namespace ZENTCORE::GDXML::NS_ALIAS
