// The reader of the alias list document. Elements are matched by local name,
// in any namespace; the structure is checked as the document goes:
//   aliasList            the root; its "xmlns" must name the document's
//                        namespace (with or without version), "midunIdRef"
//                        is read, anything else is ignored;
//   clipTable,           each once under aliasList (a second one replaces
//   editlistTable        the first), in either order, without attributes;
//   alias                in a table, with "clipId" or "editlistId", "umid"
//                        and "value", all required.
// An alias directly under aliasList joins the edit-list table once one has
// been seen; before that it is refused ("illegal parent of Alias element"
// when a clip table has been read, -1 "no table element" before any table).
// Every failure is SDKException -2003 with the message of its check, except
// "no table element" (-1).
#pragma once

#include "ZentSDK/XML/AliasListComponents/AliasListElement.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <istream>
#include <memory>

namespace ZENTCORE::GDXML::NS_ALIAS {

class AliasListParser : public DocumentParser<AliasListElement> {
public:
    explicit AliasListParser(xercesc::SAX2XMLReader* parent);
    ~AliasListParser() override;

    // The tree of the document `in` holds, never empty; SDKException when
    // the document is refused.
    static std::shared_ptr<AliasListElement> exec(std::istream& in);

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;

private:
    void startAliasList(xercesc::Attributes const& attributes);
    void startClipTable(xercesc::Attributes const& attributes);
    void startEditlistTable(xercesc::Attributes const& attributes);
    void startAlias(xercesc::Attributes const& attributes);
    void endAliasList();
    void endClipTable();
    void endEditlistTable();
    void endAlias();
    // Under aliasList, not inside a table of its own kind, another table or
    // an alias.
    void checkTableStart(std::string const& name, bool inOwn, bool inOther) const;

    bool inAliasList_ = false;
    bool inClipTable_ = false;
    bool inEditlistTable_ = false;
    bool inAlias_ = false;
    std::shared_ptr<ClipTableElement> clipTable_;
    std::shared_ptr<EditlistTableElement> editlistTable_;
    std::shared_ptr<AliasElement> alias_;
};

} // namespace ZENTCORE::GDXML::NS_ALIAS
