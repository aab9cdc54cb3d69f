/*
 * Turns the SAX events of an alias list document into an element tree. A start handler checks its
 * position against the four flags, creates the element, reads its attributes and joins it to its
 * parent; the end handlers clear the flags, and the end of the root requires both tables. The
 * table pointers outlive their end tags, because later checks and entries still depend on them.
 */
#include "ZentSDK/XML/AliasListComponents/AliasListParser.h"

#include "ZentSDK/XML/AliasListComponents/AliasListConstants.h"

namespace ZENTCORE::GDXML::NS_ALIAS {

using xercesc_x::x2w;

namespace {

constexpr DocumentKind const& Kind = AliasDocument;

// The caller passes its own __LINE__, so the exception names the check that refused the document
// and not this helper.
void check(unsigned long line, bool condition, std::string const& message)
{
    assertionCheck(__FILE__, line, condition, Kind.code, message);
}

// A table takes no attribute; namespace declarations are not attributes.
void readTableAttributes(xercesc::Attributes const& attributes, GenericTableElement& table)
{
    readAttributes<GenericTableElement>(attributes, table, {}, Kind);
}

// Both id attributes lead to the same setter, which receives only the text, so editlistId="E0002"
// is also taken inside a clip table.
AttributeSetter<AliasElement> const AliasAttributes[] = {
    {ClipIdAttributeName, [](AliasElement& alias, std::wstring const& text) { alias.setId(text); }},
    {EditlistIdAttributeName, [](AliasElement& alias, std::wstring const& text) { alias.setId(text); }},
    {UmidAttributeName, [](AliasElement& alias, std::wstring const& text) { alias.setUmid(text); }},
    {ValueAttributeName, [](AliasElement& alias, std::wstring const& text) { alias.setValue(text); }},
};

} // namespace

AliasListParser::AliasListParser(xercesc::SAX2XMLReader* parent) : DocumentParser(parent) {}

AliasListParser::~AliasListParser() = default;

std::shared_ptr<AliasListElement> AliasListParser::exec(std::istream& in)
{
    return readDocument<AliasListParser>(in, Kind);
}

void AliasListParser::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                                   xercesc::Attributes const& attributes)
{
    std::wstring const name = x2w(localname);
    if (name == AliasListElementName)
        startAliasList(attributes);
    else if (name == ClipTableElementName)
        startClipTable(attributes);
    else if (name == EditlistTableElementName)
        startEditlistTable(attributes);
    else if (name == AliasElementName)
        startAlias(attributes);
    else
        throw SDKException(__FILE__, __LINE__, Kind.code, L"unknown element name: " + name);
    // The event is passed on only after the handler has accepted the element; a refused one throws
    // before this point.
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void AliasListParser::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    std::wstring const name = x2w(localname);
    if (name == AliasListElementName)
        endAliasList();
    else if (name == ClipTableElementName)
        endClipTable();
    else if (name == EditlistTableElementName)
        endEditlistTable();
    else if (name == AliasElementName)
        endAlias();
    else
        throw SDKException(__FILE__, __LINE__, Kind.code, L"unknown element name: " + name);
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

void AliasListParser::startAliasList(xercesc::Attributes const& attributes)
{
    // The flag falls again at the end tag, so this catches an aliasList inside another.
    check(__LINE__, !inAliasList_, "nested AliasList element");
    inAliasList_ = true;
    // The root has to exist before a table starts, as the table handlers attach to it.
    // checkTableStart ensures this by requiring inAliasList_.
    root_ = std::make_shared<AliasListElement>();
    // By qualified name: a prefixed declaration ("xmlns:al") and a prefixed
    // "midunIdRef" are other attributes, and ignored.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        std::wstring const name = x2w(attributes.getQName(i));
        std::wstring const value = x2w(attributes.getValue(i));
        // The value is compared but not stored. The root keeps the versioned namespace from its
        // constructor, so a list read without a version is written with one.
        if (name == XmlnsAttributeName) {
            if (value != XMLNS && value != XMLNS_NO_VER)
                throw SDKException(__FILE__, __LINE__, Kind.code, L"unknown xmlns attribute value: " + value);
        } else if (name == MidunIdRefAttributeName) {
            root_->setMidunIdRef(value);
        }
    }
}

void AliasListParser::startClipTable(xercesc::Attributes const& attributes)
{
    // The table's own flag goes first and the other table's second. Swapped, a clip table inside a
    // clip table would be reported as "illegal parent" instead of "nested".
    checkTableStart("ClipTable", inClipTable_, inEditlistTable_);
    inClipTable_ = true;
    clipTable_ = std::make_shared<ClipTableElement>();
    readTableAttributes(attributes, *clipTable_);
    // The root and clipTable_ share one table, so entries pushed through the member afterwards
    // show up in the tree.
    root_->setClipTable(clipTable_);
}

void AliasListParser::startEditlistTable(xercesc::Attributes const& attributes)
{
    checkTableStart("EditlistTable", inEditlistTable_, inClipTable_);
    inEditlistTable_ = true;
    editlistTable_ = std::make_shared<EditlistTableElement>();
    readTableAttributes(attributes, *editlistTable_);
    root_->setEditlistTable(editlistTable_);
}

void AliasListParser::checkTableStart(std::string const& name, bool inOwn, bool inOther) const
{
    check(__LINE__, inAliasList_, name + " element is not a child of AliasList");
    check(__LINE__, !inOwn, "nested " + name + " element");
    check(__LINE__, !inOther && !inAlias_, "illegal parent of " + name + " element");
}

void AliasListParser::startAlias(xercesc::Attributes const& attributes)
{
    // The pointers tell whether a table has been seen so far, not whether one is open now; the
    // flags tell that.
    assertionCheck(__FILE__, __LINE__, clipTable_ || editlistTable_, SDKError::Internal, "no table element");
    check(__LINE__, !inAlias_, "nested Alias element");
    // Directly under aliasList after the clip table, with no edit-list
    // table yet, an entry has no table to join.
    check(__LINE__, inClipTable_ || editlistTable_, "illegal parent of Alias element");
    inAlias_ = true;
    alias_ = std::make_shared<AliasElement>();
    readAttributes(attributes, *alias_, AliasAttributes, Kind);
    // Attributes may come in any order, so presence is checked once all are read. A value of ""
    // passes, because a text that was set counts as present even when it has no characters.
    check(__LINE__, !alias_->isIdEmpty(), "no clipId in Alias");
    check(__LINE__, !alias_->isUmidEmpty(), "no umid in Alias");
    check(__LINE__, !alias_->isValueEmpty(), "no value in Alias");
    // The position decides, not the id: E0002 in the clip table stays there. The entry is added
    // only now because the table files it under its id, which must be set by then.
    if (inClipTable_)
        clipTable_->push_backAlias(alias_);
    else
        editlistTable_->push_backAlias(alias_);
}

void AliasListParser::endAliasList()
{
    // The pointers stay set after the end tags, so this accepts a table that was opened earlier,
    // even one without entries.
    check(__LINE__, clipTable_ != nullptr, "ClipTable element non-existent");
    check(__LINE__, editlistTable_ != nullptr, "EditlistTable element non-existent");
    inAliasList_ = false;
}

void AliasListParser::endClipTable()
{
    // Only the flag is cleared; endAliasList still needs clipTable_.
    inClipTable_ = false;
}

void AliasListParser::endEditlistTable()
{
    inEditlistTable_ = false;
}

void AliasListParser::endAlias()
{
    inAlias_ = false;
}

} // namespace ZENTCORE::GDXML::NS_ALIAS
