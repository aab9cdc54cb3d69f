#include "Foundation/XMLDocument.h"

#include "Foundation/Exception.h"
#include "Foundation/SharedLibrary.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <functional>

namespace Foundation {

namespace {

// The XML library is opened when the first document is parsed, not with this
// library: it and the Unicode library it brings took about 1.3 ms of the start
// of every process that links the platform layer, and most never read a
// document (a conversion reads one only when its clip carries one). The name
// is the library's for the major version of the headers built against.
#if LIBXML_VERSION >= 21400
#define FOUNDATION_XML_LIBRARY "libxml2.so.16"
#else
#define FOUNDATION_XML_LIBRARY "libxml2.so.2"
#endif

#define FOUNDATION_XML_CALLS(X)                                                                                        \
    X(xmlBufferContent)                                                                                                \
    X(xmlBufferCreate)                                                                                                 \
    X(xmlBufferFree)                                                                                                   \
    X(xmlCtxtGetLastError)                                                                                             \
    X(xmlCopyDoc)                                                                                                      \
    X(xmlCtxtReadMemory)                                                                                               \
    X(xmlDocDumpFormatMemoryEnc)                                                                                       \
    X(xmlDocGetRootElement)                                                                                            \
    X(xmlEncodeSpecialChars)                                                                                           \
    X(xmlFreeDoc)                                                                                                      \
    X(xmlFreeNode)                                                                                                     \
    X(xmlFreeParserCtxt)                                                                                               \
    X(xmlHasProp)                                                                                                      \
    X(xmlInitParser)                                                                                                   \
    X(xmlNewChild)                                                                                                     \
    X(xmlNewParserCtxt)                                                                                                \
    X(xmlNodeDump)                                                                                                     \
    X(xmlNodeGetContent)                                                                                               \
    X(xmlNodeSetContent)                                                                                               \
    X(xmlRemoveProp)                                                                                                   \
    X(xmlSearchNs)                                                                                                     \
    X(xmlSetProp)                                                                                                      \
    X(xmlUnlinkNode)                                                                                                   \
    X(xmlXPathEvalExpression)                                                                                          \
    X(xmlXPathFreeContext)                                                                                             \
    X(xmlXPathFreeObject)                                                                                              \
    X(xmlXPathNewContext)                                                                                              \
    X(xmlXPathRegisterNs)

struct XMLCalls {
#define FOUNDATION_XML_FIELD(name) decltype(&::name) name = nullptr;
    FOUNDATION_XML_CALLS(FOUNDATION_XML_FIELD)
#undef FOUNDATION_XML_FIELD
    // The library's variable that holds the function its buffers are freed with.
    xmlFreeFunc* free = nullptr;
};

// The calls, once the library and every call were found (and the parser set
// up); null otherwise, logged once, and no document parses.
XMLCalls const* loadXML()
{
    static XMLCalls const* const loaded = []() -> XMLCalls const* {
        std::string failure;
        void* const library = openSharedLibrary(FOUNDATION_XML_LIBRARY, failure);
        if (library == nullptr) {
            log("XML documents cannot be read: %s", failure.c_str());
            return nullptr;
        }
        static XMLCalls calls;
        bool found = true;
        auto const bind = [&](char const* name) {
            void* const symbol = sharedLibrarySymbol(library, name, failure);
            if (symbol == nullptr) {
                log("XML documents cannot be read: %s", failure.c_str());
                found = false;
            }
            return symbol;
        };
#define FOUNDATION_XML_BIND(name) calls.name = reinterpret_cast<decltype(&::name)>(bind(#name));
        FOUNDATION_XML_CALLS(FOUNDATION_XML_BIND)
#undef FOUNDATION_XML_BIND
        calls.free = static_cast<xmlFreeFunc*>(bind("xmlFree"));
        if (!found)
            return nullptr;
        calls.xmlInitParser();
        return &calls;
    }();
    return loaded;
}

#undef FOUNDATION_XML_CALLS

// The calls, once loadXML has found them: every document was parsed with them.
XMLCalls const& xml()
{
    return *loadXML();
}

xmlChar const* x(char const* text)
{
    return reinterpret_cast<xmlChar const*>(text);
}

std::string text(xmlChar const* value)
{
    return value == nullptr ? std::string() : std::string(reinterpret_cast<char const*>(value));
}

std::string nodeString(xmlNodePtr node)
{
    xmlChar* content = xml().xmlNodeGetContent(node);
    std::string result = text(content);
    (*xml().free)(content);
    return result;
}

// XPath errors (an undeclared prefix, a path that does not compile) answer
// nothing; the library would print each on standard error.
template <class Error>
void ignoreXPathError(void*, Error)
{
}

void forEachElement(xmlNodePtr node, std::function<void(xmlNodePtr)> const& visit)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            forEachElement(node->children, visit);
        }
    }
}

thread_local std::uint64_t evaluations = 0;

} // namespace

struct XMLDocument::Impl {
    xmlDocPtr document = nullptr;

    // What an evaluation needs of the document's namespaces: the prefixes
    // it declares, and the elements in a default namespace. Found by one
    // walk of the tree and kept until the tree is edited, not walked again
    // for every path: a table of a million entries made each path cost
    // the whole tree.
    struct Namespaces {
        std::vector<std::pair<xmlChar const*, xmlChar const*>> prefixes;
        std::vector<std::pair<xmlNodePtr, xmlNsPtr>> defaulted;
    };
    mutable std::optional<Namespaces> namespaces;

    ~Impl()
    {
        if (document != nullptr)
            xml().xmlFreeDoc(document);
    }

    // Every edit of the tree calls this before it goes on: the elements
    // found may go.
    void edited() { namespaces.reset(); }

    Namespaces const& documentNamespaces() const
    {
        if (!namespaces) {
            Namespaces found;
            forEachElement(xml().xmlDocGetRootElement(document), [&](xmlNodePtr element) {
                for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next)
                    if (ns->prefix != nullptr)
                        found.prefixes.emplace_back(ns->prefix, ns->href);
                if (element->ns != nullptr && element->ns->prefix == nullptr)
                    found.defaulted.emplace_back(element, element->ns);
            });
            namespaces = std::move(found);
        }
        return *namespaces;
    }

    // Evaluates a path with every prefix the document declares registered.
    // Elements in a default namespace are matched by unprefixed names: their
    // namespace is set aside for the evaluation and put back afterwards.
    template <class Use>
    void evaluate(std::string const& path, Use use) const
    {
        evaluate(path, reinterpret_cast<xmlNodePtr>(document), use);
    }

    // The same with the path evaluated from a node of the document.
    template <class Use>
    void evaluate(std::string const& path, xmlNodePtr from, Use use) const
    {
        ++evaluations;
        Namespaces const& known = documentNamespaces();
        xmlXPathContextPtr context = xml().xmlXPathNewContext(document);
        if (context == nullptr)
            return;
        context->node = from;
        context->error = &ignoreXPathError;
        for (auto const& [prefix, href] : known.prefixes)
            xml().xmlXPathRegisterNs(context, prefix, href);
        bool setAside = true;
        for (auto const& [element, ns] : known.defaulted)
            element->ns = nullptr;
        auto const putBack = [&] {
            if (setAside)
                for (auto const& [element, ns] : known.defaulted)
                    element->ns = ns;
            setAside = false;
        };
        xmlXPathObjectPtr result = xml().xmlXPathEvalExpression(x(path.c_str()), context);
        if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
            std::vector<xmlNodePtr> nodes(result->nodesetval->nodeTab,
                                          result->nodesetval->nodeTab + result->nodesetval->nodeNr);
            putBack();
            use(nodes);
        }
        putBack();
        if (result != nullptr)
            xml().xmlXPathFreeObject(result);
        xml().xmlXPathFreeContext(context);
    }
};

XMLDocument::XMLDocument(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

XMLDocument::~XMLDocument() = default;

std::unique_ptr<XMLDocument> XMLDocument::parse(std::string_view source, std::string* error)
{
    auto const fail = [&](std::string reason) -> std::unique_ptr<XMLDocument> {
        if (error != nullptr)
            *error = std::move(reason);
        return nullptr;
    };
    if (source.size() > MaximumSize)
        return fail("the document is larger than 64 MiB");
    if (loadXML() == nullptr)
        return fail("the XML library cannot be loaded");
    xmlParserCtxtPtr const parser = xml().xmlNewParserCtxt();
    if (parser == nullptr)
        return fail("out of memory");
    // No XML_PARSE_NOENT and no XML_PARSE_DTDLOAD: entities stay references
    // and an external subset is never fetched; XML_PARSE_NONET keeps any
    // other load off the network.
    auto impl = std::make_shared<Impl>();
    impl->document = xml().xmlCtxtReadMemory(parser, source.data(), static_cast<int>(source.size()), nullptr,
                                             nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    std::string reason;
    if (auto const* const last = xml().xmlCtxtGetLastError(parser); last != nullptr && last->message != nullptr) {
        reason = "line " + std::to_string(last->line) + ": " + last->message;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
    }
    xml().xmlFreeParserCtxt(parser);
    if (impl->document == nullptr)
        return fail(reason.empty() ? "the text is not an XML document" : reason);
    if (xml().xmlDocGetRootElement(impl->document) == nullptr)
        return fail("the document has no root element");
    return std::unique_ptr<XMLDocument>(new XMLDocument(std::move(impl)));
}

std::string XMLDocument::xmlString() const
{
    xmlChar* buffer = nullptr;
    int size = 0;
    xml().xmlDocDumpFormatMemoryEnc(impl_->document, &buffer, &size, "UTF-8", 0);
    std::string result(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(size));
    (*xml().free)(buffer);
    return result;
}

namespace {

// Text of blanks only beside elements is the layout of the text parsed, not
// content: a blank element's own text (<name> </name>) is kept.
void removeLayoutText(xmlNodePtr parent)
{
    bool hasElements = false;
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        hasElements = hasElements || child->type == XML_ELEMENT_NODE;
    for (xmlNodePtr child = parent->children; child != nullptr;) {
        xmlNodePtr const next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            removeLayoutText(child);
        } else if (hasElements && child->type == XML_TEXT_NODE &&
                   text(child->content).find_first_not_of(" \t\r\n") == std::string::npos) {
            xml().xmlUnlinkNode(child);
            xml().xmlFreeNode(child);
        }
        child = next;
    }
}

} // namespace

std::string XMLDocument::formattedXMLString() const
{
    xmlDocPtr const copy = xml().xmlCopyDoc(impl_->document, 1);
    if (copy == nullptr)
        return {};
    if (xmlNodePtr const root = xml().xmlDocGetRootElement(copy); root != nullptr)
        removeLayoutText(root);
    xmlChar* buffer = nullptr;
    int size = 0;
    xml().xmlDocDumpFormatMemoryEnc(copy, &buffer, &size, "UTF-8", 1);
    std::string result = buffer == nullptr ? std::string()
                                           : std::string(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(size));
    (*xml().free)(buffer);
    xml().xmlFreeDoc(copy);
    return result;
}

std::vector<std::string> XMLDocument::stringsForXPath(std::string const& path) const
{
    std::vector<std::string> strings;
    impl_->evaluate(path, [&](std::vector<xmlNodePtr> const& nodes) {
        for (xmlNodePtr node : nodes)
            strings.push_back(nodeString(node));
    });
    return strings;
}

std::optional<std::string> XMLDocument::stringForXPath(std::string const& path) const
{
    std::vector<std::string> const strings = stringsForXPath(path);
    if (strings.empty())
        return std::nullopt;
    return strings.front();
}

std::optional<std::string> XMLDocument::Element::attribute(std::string_view attributeName) const
{
    for (auto const& [key, value] : attributes)
        if (key == attributeName)
            return value;
    return std::nullopt;
}

std::vector<std::optional<XMLDocument::Element>> XMLDocument::nodesForXPath(std::string const& path) const
{
    std::vector<std::optional<Element>> found;
    impl_->evaluate(path, [&](std::vector<xmlNodePtr> const& nodes) {
        for (xmlNodePtr node : nodes) {
            if (node->type != XML_ELEMENT_NODE) {
                found.emplace_back();
                continue;
            }
            Element element{text(node->name), {}};
            for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next)
                element.attributes.emplace_back(text(attribute->name),
                                                nodeString(reinterpret_cast<xmlNodePtr>(attribute)));
            found.emplace_back(std::move(element));
        }
    });
    return found;
}

std::vector<std::vector<std::optional<std::string>>>
XMLDocument::attributesForXPath(std::string const& path, std::vector<std::string_view> const& names) const
{
    std::vector<std::vector<std::optional<std::string>>> found;
    visitAttributesForXPath(path, names,
                            [&](std::vector<std::optional<std::string>>& values) { found.push_back(std::move(values)); });
    return found;
}

void XMLDocument::visitAttributesForXPath(
    std::string const& path, std::vector<std::string_view> const& names,
    std::function<void(std::vector<std::optional<std::string>>&)> const& visit) const
{
    impl_->evaluate(path, [&](std::vector<xmlNodePtr> const& nodes) {
        std::vector<std::optional<std::string>> values;
        for (xmlNodePtr node : nodes) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            values.assign(names.size(), std::nullopt);
            for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
                if (attribute->ns != nullptr)
                    continue;
                for (std::size_t i = 0; i < names.size(); ++i)
                    if (!values[i] && names[i] == reinterpret_cast<char const*>(attribute->name))
                        values[i] = nodeString(reinterpret_cast<xmlNodePtr>(attribute));
            }
            visit(values);
        }
    });
}

std::uint64_t XMLDocument::evaluationsOnThisThread()
{
    return evaluations;
}

void XMLDocument::setStringForXPath(std::optional<std::string> const& value, std::string const& path)
{
    impl_->edited();
    // Make the missing components on the way, from the document node down.
    if (value.has_value()) {
        xmlNodePtr parent = reinterpret_cast<xmlNodePtr>(impl_->document);
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t const slash = path.find('/', start);
            std::string const component = path.substr(start, slash == std::string::npos ? std::string::npos
                                                                                        : slash - start);
            start = slash == std::string::npos ? path.size() + 1 : slash + 1;
            if (component.empty())
                continue;
            if (component[0] == '@') {
                if (parent->type == XML_ELEMENT_NODE && !xml().xmlHasProp(parent, x(component.c_str() + 1)))
                    xml().xmlSetProp(parent, x(component.c_str() + 1), x(""));
                break;
            }
            std::string prefix, name = component;
            if (std::size_t const colon = component.find(':'); colon != std::string::npos) {
                prefix = component.substr(0, colon);
                name = component.substr(colon + 1);
            }
            xmlNodePtr found = nullptr;
            for (xmlNodePtr child = parent->children; child != nullptr && found == nullptr; child = child->next) {
                bool const prefixMatches = prefix.empty() ? child->ns == nullptr || child->ns->prefix == nullptr
                                                          : child->ns != nullptr && child->ns->prefix != nullptr &&
                                                                prefix == text(child->ns->prefix);
                if (child->type == XML_ELEMENT_NODE && name == text(child->name) && prefixMatches)
                    found = child;
            }
            if (found == nullptr) {
                if (parent->type == XML_DOCUMENT_NODE)
                    break; // a document has one root, and it is not this one
                xmlNsPtr ns = prefix.empty() ? xml().xmlSearchNs(impl_->document, parent, nullptr)
                                             : xml().xmlSearchNs(impl_->document, parent, x(prefix.c_str()));
                found = xml().xmlNewChild(parent, ns, x(name.c_str()), nullptr);
            }
            parent = found;
        }
    }

    std::vector<xmlNodePtr> targets;
    impl_->evaluate(path, [&](std::vector<xmlNodePtr> const& nodes) { targets = nodes; });
    impl_->edited();
    for (xmlNodePtr node : targets) {
        if (value.has_value()) {
            xmlChar* escaped = xml().xmlEncodeSpecialChars(impl_->document, x(value->c_str()));
            xml().xmlNodeSetContent(node, escaped);
            (*xml().free)(escaped);
        } else if (node->type == XML_ATTRIBUTE_NODE) {
            xml().xmlRemoveProp(reinterpret_cast<xmlAttrPtr>(node));
        } else if (node->type == XML_ELEMENT_NODE || node->type == XML_TEXT_NODE) {
            xml().xmlUnlinkNode(node);
            xml().xmlFreeNode(node);
        }
    }
}

void XMLDocument::removeElementAtXPath(std::string const& path)
{
    std::vector<xmlNodePtr> targets;
    impl_->evaluate(path, [&](std::vector<xmlNodePtr> const& nodes) { targets = nodes; });
    impl_->edited();
    for (xmlNodePtr node : targets) {
        if (node->type != XML_ELEMENT_NODE || node->parent == nullptr || node->parent->type != XML_ELEMENT_NODE)
            continue;
        xml().xmlUnlinkNode(node);
        xml().xmlFreeNode(node);
    }
}

std::vector<XMLDocument::Node> XMLDocument::nodeHandlesForXPath(std::string const& path) const
{
    std::vector<Node> found;
    impl_->evaluate(path, [&](std::vector<xmlNodePtr> const& nodes) {
        for (xmlNodePtr node : nodes)
            found.push_back(Node(impl_, node));
    });
    return found;
}

XMLDocument::Node XMLDocument::rootElement() const
{
    return Node(impl_, xml().xmlDocGetRootElement(impl_->document));
}

std::optional<XMLDocument::Node> XMLDocument::elementAtXPath(std::string const& path) const
{
    std::vector<Node> const found = rootElement().nodesForXPath(path);
    if (found.empty() || found.front().kind() != Node::Kind::Element)
        return std::nullopt;
    return found.front();
}

XMLDocument::Node::Kind XMLDocument::Node::kind() const
{
    switch (static_cast<xmlNodePtr>(node_)->type) {
    case XML_ELEMENT_NODE:
        return Kind::Element;
    case XML_ATTRIBUTE_NODE:
        return Kind::Attribute;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return Kind::Text;
    default:
        return Kind::Other;
    }
}

std::string XMLDocument::Node::name() const
{
    xmlNodePtr const node = static_cast<xmlNodePtr>(node_);
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE)
        return {};
    return text(node->name);
}

std::optional<std::string> XMLDocument::Node::attribute(std::string_view attributeName) const
{
    xmlNodePtr const node = static_cast<xmlNodePtr>(node_);
    if (node->type != XML_ELEMENT_NODE)
        return std::nullopt;
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next)
        if (attributeName == reinterpret_cast<char const*>(attribute->name))
            return nodeString(reinterpret_cast<xmlNodePtr>(attribute));
    return std::nullopt;
}

std::string XMLDocument::Node::stringValue() const
{
    return nodeString(static_cast<xmlNodePtr>(node_));
}

std::string XMLDocument::Node::xmlString() const
{
    xmlBufferPtr const buffer = xml().xmlBufferCreate();
    if (buffer == nullptr)
        return {};
    xmlNodePtr const node = static_cast<xmlNodePtr>(node_);
    std::string result;
    if (xml().xmlNodeDump(buffer, node->doc, node, 0, 0) >= 0)
        result = text(xml().xmlBufferContent(buffer));
    xml().xmlBufferFree(buffer);
    return result;
}

std::optional<XMLDocument::Node> XMLDocument::Node::parent() const
{
    xmlNodePtr const parent = static_cast<xmlNodePtr>(node_)->parent;
    if (parent == nullptr || parent->type != XML_ELEMENT_NODE)
        return std::nullopt;
    return Node(document_, parent);
}

std::vector<XMLDocument::Node> XMLDocument::Node::nodesForXPath(std::string const& path) const
{
    std::vector<Node> found;
    document_->evaluate(path, static_cast<xmlNodePtr>(node_), [&](std::vector<xmlNodePtr> const& nodes) {
        for (xmlNodePtr node : nodes)
            found.push_back(Node(document_, node));
    });
    return found;
}

std::vector<std::string> XMLDocument::Node::stringsForXPath(std::string const& path) const
{
    std::vector<std::string> strings;
    document_->evaluate(path, static_cast<xmlNodePtr>(node_), [&](std::vector<xmlNodePtr> const& nodes) {
        for (xmlNodePtr node : nodes)
            strings.push_back(nodeString(node));
    });
    return strings;
}

} // namespace Foundation
