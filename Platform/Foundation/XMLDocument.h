// An XML document with XPath queries and the small path-based edits that
// metadata documents need. External entities, DTD loading and network access
// are off when parsing.
#pragma once

#include <cstdint>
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

    // Null when the text does not parse.
    static std::unique_ptr<XMLDocument> parse(std::string_view text);
    ~XMLDocument();
    XMLDocument(XMLDocument const&) = delete;
    XMLDocument& operator=(XMLDocument const&) = delete;

    // The document as UTF-8 text with its declaration.
    std::string xmlString() const;

    // The string values of every node the path selects, in document order;
    // empty when it selects nothing (or the path does not compile). Names
    // without a prefix match elements of the default namespace too.
    std::vector<std::string> stringsForXPath(std::string const& path) const;
    // The first of those, or nothing.
    std::optional<std::string> stringForXPath(std::string const& path) const;
    // Every node the path selects, in document order: an element, or nothing
    // for a node of another kind (text, attribute, comment).
    std::vector<std::optional<Element>> nodesForXPath(std::string const& path) const;

    // Walks the path's components ("/"-separated) from the document, making
    // missing ones (an "@name" component as an empty attribute, any other as
    // a child element) unless the value is empty; then every node at the full
    // path gets the value, or, without a value, is removed from its parent.
    void setStringForXPath(std::optional<std::string> const& value, std::string const& path);
    // Removes every element the path selects from its parent element.
    void removeElementAtXPath(std::string const& path);

private:
    struct Impl;
    explicit XMLDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace Foundation
