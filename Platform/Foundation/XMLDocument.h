// An XML document with XPath queries and the small path-based edits that
// metadata documents need. External entities, DTD loading and network access
// are off when parsing, and a text over MaximumSize is refused unread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Foundation {

class XMLDocument {
public:
    // An element as a query sees it: its local name and its attributes
    // (local names and values) in document order.
    struct Element {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;

        // The value of the first attribute of the name, or nothing.
        std::optional<std::string> attribute(std::string_view attributeName) const;
    };

    class Node;

    // The largest text parsed: documents from media are read whole.
    static constexpr std::size_t MaximumSize = std::size_t(64) << 20;

    // Null when the text does not parse (or is larger than MaximumSize);
    // then `error`, when given, gets the parser's reason.
    static std::unique_ptr<XMLDocument> parse(std::string_view text, std::string* error = nullptr);

    // A table a document may hold hundreds of thousands of entries of: the
    // elements at `path` (unprefixed local names from the root element,
    // "Root/Table/Entry"). A tree costs about 1 KiB an entry of 70 bytes, so
    // a table whose entries carry only the named attributes (plain printable
    // values), with nothing but blanks and comments between them, is read
    // apart from the tree, each entry held as its attributes' texts: a
    // handful of bytes over the text's own. Its entries are found through
    // attributesForXPath and visitAttributesForXPath with the table's path
    // and written back in place by xmlString; other paths, and edits, do not
    // see them, but an edit that removes a table's element removes them.
    // A document with any other table, a document type or a marker of ours
    // is read whole into the tree, as parse reads it.
    struct Table {
        std::string path;
        std::vector<std::string> attributes;
    };
    // As parse, with the tables read apart; the same documents are refused
    // with the same reasons.
    static std::unique_ptr<XMLDocument> parse(std::string_view text, std::vector<Table> const& tables,
                                              std::string* error = nullptr);
    // The same read from a file in pieces, so that its text is not held
    // beside the model. Null for a file that cannot be opened ("cannot
    // open": the system's reason), that is empty, or larger than
    // MaximumSize.
    static std::unique_ptr<XMLDocument> parseFile(std::string const& path, std::vector<Table> const& tables,
                                                  std::string* error = nullptr);
    // How many entries are held apart from the tree.
    std::size_t entriesReadApart() const;
    ~XMLDocument();
    XMLDocument(XMLDocument const&) = delete;
    XMLDocument& operator=(XMLDocument const&) = delete;

    // The document as UTF-8 text with its declaration.
    std::string xmlString() const;
    // The same given to `write` a piece at a time, so that a large
    // document's text need not be held whole to be written out.
    void writeXMLString(std::function<void(std::string_view)> const& write) const;
    // The same pretty-printed: the parsed text's blanks between elements
    // give way to one element a line, indented by its depth. Empty when the
    // library has no memory for it.
    std::string formattedXMLString() const;

    // The string values of every node the path selects, in document order;
    // empty when it selects nothing (or the path does not compile). Names
    // without a prefix match elements of the default namespace too.
    std::vector<std::string> stringsForXPath(std::string const& path) const;
    // The first of those, or nothing.
    std::optional<std::string> stringForXPath(std::string const& path) const;
    // Every node the path selects, in document order: an element, or nothing
    // for a node of another kind (text, attribute, comment).
    std::vector<std::optional<Element>> nodesForXPath(std::string const& path) const;
    // For every element the path selects, in document order, the values of
    // the named attributes (those of no namespace, as "@name" selects them),
    // each missing where the element has none. A table of entries is read
    // with one evaluation of the path, not one per entry and attribute:
    // each evaluation costs time in proportion to the whole document.
    std::vector<std::vector<std::optional<std::string>>>
    attributesForXPath(std::string const& path, std::vector<std::string_view> const& names) const;
    // The same an element at a time, so that a caller's table is made
    // without all of the values beside it: `visit` may take the values, and
    // answers false to be given no more.
    void visitAttributesForXPath(std::string const& path, std::vector<std::string_view> const& names,
                                 std::function<bool(std::vector<std::optional<std::string>>&)> const& visit) const;

    // How many paths this thread has evaluated over any document: what a
    // reader's queries cost, so that its tests can hold the count to one
    // that does not grow with a document's entries.
    static std::uint64_t evaluationsOnThisThread();

    // Walks the path's components ("/"-separated) from the document, making
    // missing ones (an "@name" component as an empty attribute, any other as
    // a child element) unless the value is empty; then every node at the full
    // path gets the value, or, without a value, is removed from its parent.
    void setStringForXPath(std::optional<std::string> const& value, std::string const& path);
    // Removes every element the path selects from its parent element.
    void removeElementAtXPath(std::string const& path);

    // Handles on the nodes the path selects from the document, in document
    // order; handles on the root element, and on the first node the path
    // selects from the root element when that node is an element.
    std::vector<Node> nodeHandlesForXPath(std::string const& path) const;
    Node rootElement() const;
    std::optional<Node> elementAtXPath(std::string const& path) const;

private:
    struct Impl;
    struct Parse;
    explicit XMLDocument(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// A node of a parsed document; it keeps the document alive, so it outlives
// the XMLDocument object it came from. Removing the node from its document
// (setStringForXPath without a value, removeElementAtXPath) ends it.
class XMLDocument::Node {
public:
    enum class Kind { Element, Attribute, Text, Other };

    Kind kind() const;
    // The local name; empty for a text.
    std::string name() const;
    // The value of the attribute of the local name, or nothing.
    std::optional<std::string> attribute(std::string_view attributeName) const;
    // The text of the node and its descendants.
    std::string stringValue() const;
    // The node and its descendants as XML text, written afresh from the
    // parsed tree (entity references stay references); empty when the
    // library has no memory for it.
    std::string xmlString() const;
    // Nothing for the root element (whose parent is the document).
    std::optional<Node> parent() const;
    // The path evaluated from this node, as XMLDocument evaluates it.
    std::vector<Node> nodesForXPath(std::string const& path) const;
    std::vector<std::string> stringsForXPath(std::string const& path) const;

private:
    friend class XMLDocument;
    Node(std::shared_ptr<Impl> document, void* node) : document_(std::move(document)), node_(node) {}
    std::shared_ptr<Impl> document_;
    void* node_;
};

} // namespace Foundation
