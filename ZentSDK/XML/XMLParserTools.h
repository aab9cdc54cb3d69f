// The one reading pattern of every document parser. A parser derives from
// DocumentParser<Root> (a SAX2 filter), builds its tree in startElement,
// endElement and characters, keeps the root in `root_`, and exposes
//     static std::shared_ptr<Root> exec(std::istream& in)
//     { return readDocument<MyParser>(in, DiscMetaDocument); }
// readDocument reads through a reader made with Xerces' factory (one per
// thread, kept for its next documents unless a document declared another
// XML version than 1.0 or failed to read: such a reader would read the next
// one by that version's rules, so a new one is made), with namespaces and namespace
// prefixes on and every way out of the document closed (external entities
// and DTDs refused, no default entity resolution, schema locations not
// followed, at most 100 entity expansions, at most 64 MiB, elements nested
// at most MaximumDepth deep, attribute values of at most MaximumValueLength
// characters, no text or attribute value holding a control character that
// XML 1.0 cannot carry), requires a root, and maps every failure to
// SDKException:
//   XMLException (a value type refusing a text) -> the document's code with
//       the exception's file, line and message;
//   SDKException (the parser's own checks)      -> unchanged;
//   anything else (Xerces' parse errors, refused entities, a document over
//       one of the limits)                      -> the document's code,
//       "unknown error on parsing " + the kind word.
//
// Character data may come in several characters events, and SAX does not
// promise that they split between whole characters: collect it as 16-bit
// text with appendText, which holds it to MaximumValueLength as well, and
// convert it once, at the end tag.
//
// Attributes are read by table: readAttributes skips namespace declarations
// ("xmlns", "xmlns:p") and hands every other value, as wide text, to the
// setter of its name; an unknown name fails with the document's code and
// "unknown attribute: " + the name.
//     static AttributeSetter<DurationElement> const DurationAttributes[] = {
//         {L"value", [](DurationElement& e, std::wstring const& text) { e.setValue(text); }},
//     };
//     readAttributes(attributes, *duration, DurationAttributes, NonRealTimeMetaDocument);
#pragma once

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/XML/DocumentKind.h"
#include "ZentSDK/XML/ParserSupport/XString.h"

#include <xercesc/parsers/SAX2XMLFilterImpl.hpp>
#include <xercesc/sax2/Attributes.hpp>

#include <algorithm>
#include <functional>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

namespace ZENTCORE::GDXML {

// No disc document nests more than a dozen elements. The limit keeps a
// deep document from costing the square of its depth: each element's
// namespace is looked up through the elements open around it.
inline constexpr unsigned MaximumDepth = 256;
// The longest text or attribute value of a document, in UTF-16 units: far
// beyond any real value (a title, an alias, a description), and it bounds
// what one value costs while it is read and kept.
inline constexpr XMLSize_t MaximumValueLength = XMLSize_t{1} << 20;

// Appends one piece of an element's text; a text that would grow past
// MaximumValueLength refuses the document.
void appendText(xercesc_x::xstring& text, XMLCh const* chars, XMLSize_t length);

template <class Root>
class DocumentParser : public xercesc::SAX2XMLFilterImpl {
public:
    using RootElement = Root;

    explicit DocumentParser(xercesc::SAX2XMLReader* parent) : xercesc::SAX2XMLFilterImpl(parent) {}

    std::shared_ptr<Root> const& getRoot() const { return root_; }
    void clearRoot() { root_.reset(); }

protected:
    std::shared_ptr<Root> root_;
};

// Runs `read` under the mapping of failures above.
void runReading(DocumentKind const& kind, std::function<void()> const& read);
// Puts the filter that `makeParser` makes over the thread's safe reader,
// reads `in` through the filter and, when the read succeeds, hands the
// filter to `finish`. On every path the filter goes, and its handlers are
// taken off the reader, before the next read may use it.
void readThroughFilter(
    std::istream& in,
    std::function<std::unique_ptr<xercesc::SAX2XMLFilterImpl>(xercesc::SAX2XMLReader*)> const& makeParser,
    std::function<void(xercesc::SAX2XMLFilterImpl&)> const& finish);

template <class Parser>
std::shared_ptr<typename Parser::RootElement> readDocument(std::istream& in, DocumentKind const& kind)
{
    std::shared_ptr<typename Parser::RootElement> root;
    runReading(kind, [&] {
        readThroughFilter(
            in,
            [](xercesc::SAX2XMLReader* reader) {
                auto parser = std::make_unique<Parser>(reader);
                parser->clearRoot();
                return std::unique_ptr<xercesc::SAX2XMLFilterImpl>(std::move(parser));
            },
            [&](xercesc::SAX2XMLFilterImpl& parser) { root = static_cast<Parser&>(parser).getRoot(); });
        assertionCheck(__FILE__, __LINE__, root != nullptr, kind.code, "no root element");
    });
    return root;
}

// "xmlns" or "xmlns:" followed by a prefix.
bool isNamespaceDeclaration(XMLCh const* qName);

// True when the document's name (null counts as empty) is `name`, compared
// character by character: no conversion for the names a reader looks up.
inline bool sameName(XMLCh const* text, wchar_t const* name)
{
    if (text == nullptr)
        return *name == 0;
    for (; *text != 0 && *name != 0; ++text, ++name)
        if (static_cast<wchar_t>(*text) != *name)
            return false;
    return *text == 0 && *name == 0;
}

template <class Element>
struct AttributeSetter {
    wchar_t const* name;
    void (*set)(Element&, std::wstring const&);
};

enum class AttributeNames { Local, Qualified };

template <class Element>
void readAttributes(xercesc::Attributes const& attributes, Element& element,
                    std::span<AttributeSetter<std::type_identity_t<Element>> const> setters, DocumentKind const& kind,
                    AttributeNames names = AttributeNames::Local)
{
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        if (isNamespaceDeclaration(attributes.getQName(i)))
            continue;
        XMLCh const* const name = names == AttributeNames::Local ? attributes.getLocalName(i) : attributes.getQName(i);
        auto const setter = std::find_if(setters.begin(), setters.end(), [&](AttributeSetter<Element> const& entry) {
            return sameName(name, entry.name);
        });
        if (setter == setters.end())
            throw SDKException(__FILE__, __LINE__, kind.code, L"unknown attribute: " + xercesc_x::x2w(name));
        setter->set(element, xercesc_x::x2w(attributes.getValue(i)));
    }
}

} // namespace ZENTCORE::GDXML
