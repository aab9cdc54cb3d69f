// The alias list of a volume (ALIAS.XML): reads and writes the document and
// answers and edits its entries by canonical id. A clip id ("C" and four
// digits) reaches the clip table, an edit-list id the edit-list table; any
// other id fails with "id = " and the id before anything else is looked at.
//
// Every failure is SDKException: the reader's codes for parse, -1 for the
// rest ("no root element" for the document's own values, "no root_ element",
// "no clipTable element", "no editlistTable element", "no alias element" for
// the table operations, the value types' messages with their file and line).
// A failed operation leaves the document as it was.
//
// The alias text is kept as it was read or given, any text; a caller that
// uses it as a file name must check it as a name first.
#pragma once

#include "ZentSDK/XML/AliasListComponents/AliasListElement.h"
#include "ZentSDK/XML/GenericXMLManager.h"

#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

class AliasListManager : public GenericXMLManager<NS_ALIAS::AliasListElement> {
public:
    AliasListManager();
    ~AliasListManager() override;

    // The tree read from `in` replaces the root; a refused document keeps it.
    void parse(std::istream& in) override;
    // Needs a root whose midunIdRef is set; writes nothing on failure.
    void serialize(std::ostream& out, wchar_t const* prefix) override;
    // The same as text.
    std::string serializedText(wchar_t const* prefix);
    std::vector<unsigned char> serializedBytes(wchar_t const* prefix);
    // createRoot gives a root without tables and without midunIdRef;
    // createChildElements, a root when there is none and then two new, empty
    // tables (entries go, midunIdRef stays).

    virtual std::wstring const& getXmlns() const;
    virtual std::wstring const& getAbbreviatedXmlns() const;
    virtual void setMidunIdRef(std::wstring const& hex);
    virtual void setMidunIdRef(std::vector<unsigned char> const& bytes);
    virtual std::wstring getMidunIdRefAsString() const;
    virtual std::vector<unsigned char> getMidunIdRefAsVector() const;

    virtual unsigned long getNumberOfAliases() const;
    virtual unsigned long getNumberOfClipAliases() const;
    virtual unsigned long getNumberOfEditlistAliases() const;
    virtual void clearAliases();
    virtual void clearClipAliases();
    virtual void clearEditlistAliases();
    virtual bool testAlias(std::wstring const& id) const;
    // No error for an id without entry.
    virtual void eraseAlias(std::wstring const& id);
    // The three overwrites need an entry and keep its place in the list.
    virtual void overwriteAlias(std::wstring const& id, UMID const& umid, std::wstring const& value);
    // Kept in the basic 32-byte form.
    virtual void overwriteUmid(std::wstring const& id, UMID const& umid);
    virtual void overwriteValue(std::wstring const& id, std::wstring const& value);
    // Adds the entry, or replaces the one held under the id; it ends last.
    virtual void push_backAlias(std::wstring const& id, UMID const& umid, std::wstring const& value);
    // 64 hexadecimal digits.
    virtual std::wstring getUmid(std::wstring const& id) const;
    virtual UMID getUmidAsUmid(std::wstring const& id) const;
    virtual std::wstring getValue(std::wstring const& id) const;
    // The entry's value (an empty one included) when the id has an entry,
    // else the id.
    virtual std::wstring getValueOrId(std::wstring const& id) const;

private:
    // The root, or SDKException -1 "no root element".
    NS_ALIAS::AliasListElement& root() const;
};

} // namespace ZENTCORE::GDXML
