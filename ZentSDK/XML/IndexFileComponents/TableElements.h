// The index's two tables: their entries in an OrderedTable (by id, in the
// order added; adding an entry whose id is present replaces the old entry
// and moves the id to the end).
#pragma once

#include "ZentSDK/XML/IndexFileComponents/MaterialElements.h"
#include "ZentSDK/XML/OrderedTable.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::NS_INDEX {

class GenericTableElement : public GenericXMLElement {
public:
    explicit GenericTableElement(std::wstring name);
    ~GenericTableElement() override = 0;
    // "path", then the entries in order; a table without entries is one
    // empty-element tag.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_IS_EMPTY(isPathEmpty, path_)
    ZENT_XML_CLEAR(clearPath, path_)
    ZENT_XML_SET_TEXT(setPath, path_)
    ZENT_XML_GET_TEXT(getPathAsString, path_)

    virtual unsigned int getNumberOfMaterials() const;
    virtual void clearMaterials();
    virtual std::vector<std::wstring> const& getIdArray() const;
    virtual bool testMaterial(std::wstring const& id) const;
    // An entry without id throws "value is not set", an empty pointer
    // "invalid parameter"; either leaves the table as it was.
    virtual void push_backMaterial(std::shared_ptr<GenericMaterialElement> const& material);
    // Erases the entry stored under the material's id; nothing for an empty
    // pointer.
    virtual void eraseMaterial(std::shared_ptr<GenericMaterialElement> const& material);
    // Nothing when the table does not hold the id.
    virtual void eraseMaterial(std::wstring const& id);
    // Empty when the table does not hold the id.
    virtual std::shared_ptr<GenericMaterialElement> getMaterial(std::wstring const& id) const;
    // The id at `index` in order; past the end throws "invalid parameter".
    virtual std::wstring const& getId(std::size_t index) const;
    // getMaterial without sharing the entry (see IndexAccessors.h); null
    // when the table does not hold the id.
    GenericMaterialElement const* peekMaterial(std::wstring const& id) const;

private:
    StringType path_;
    OrderedTable<GenericMaterialElement> materials_;
};

} // namespace ZENTCORE::GDXML::NS_INDEX

// The typed face of a table over entries of class C named X: getNumberOfXs
// clearXs getXIdArray testX push_backX eraseX(C) eraseX(id) getX getXId, and
// peekX. getX is empty (peekX null) for an id the table does not hold and for
// an entry of another class.
#define ZENT_INDEX_TABLE_FAMILY(X, C)                                                                                  \
    virtual unsigned int getNumberOf##X##s() const { return getNumberOfMaterials(); }                                  \
    virtual void clear##X##s() { clearMaterials(); }                                                                   \
    virtual std::vector<std::wstring> const& get##X##IdArray() const { return getIdArray(); }                          \
    virtual bool test##X(std::wstring const& id) const { return testMaterial(id); }                                    \
    virtual void push_back##X(std::shared_ptr<C> const& entry) { push_backMaterial(entry); }                           \
    virtual void erase##X(std::shared_ptr<C> const& entry) { eraseMaterial(entry); }                                   \
    virtual void erase##X(std::wstring const& id) { eraseMaterial(id); }                                               \
    virtual std::shared_ptr<C> get##X(std::wstring const& id) const                                                    \
    {                                                                                                                  \
        return std::dynamic_pointer_cast<C>(getMaterial(id));                                                          \
    }                                                                                                                  \
    virtual std::wstring const& get##X##Id(std::size_t index) const { return getId(index); }                          \
    C const* peek##X(std::wstring const& id) const { return dynamic_cast<C const*>(peekMaterial(id)); }

namespace ZENTCORE::GDXML::NS_INDEX {

class ClipTableElement : public GenericTableElement {
public:
    ClipTableElement();
    ~ClipTableElement() override;

    ZENT_INDEX_TABLE_FAMILY(Clip, ClipElement)
};

class EditlistTableElement : public GenericTableElement {
public:
    EditlistTableElement();
    ~EditlistTableElement() override;

    ZENT_INDEX_TABLE_FAMILY(Editlist, EditlistElement)
};

} // namespace ZENTCORE::GDXML::NS_INDEX
