// Hostile documents for the readers' tests: documents from a medium that try
// to reach outside themselves or to exhaust the reader (external entities
// and DTDs in a watched folder and on a listening port, nested entities over
// the expansion limit, an unknown encoding, schema locations, a document
// followed by white space past the size limit).
#pragma once

#include "ZentSDK/XML/DocumentKind.h"

#include <cstddef>
#include <functional>
#include <istream>
#include <string>

// Internal entity declarations e0 to e<levels>: e0 holds `text`, each
// further one ten references to the one below. A reference to e<levels>
// makes 1 + 10 + ... + 10^levels expansions.
inline std::string nestedEntityDeclarations(int levels, std::string const& text)
{
    std::string declarations = "<!ENTITY e0 \"" + text + "\">";
    for (int level = 1; level <= levels; ++level) {
        declarations += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            declarations += "&e" + std::to_string(level - 1) + ";";
        declarations += "\">";
    }
    return declarations;
}

// How a document of the reader under test looks: its root element's name,
// for the document type declaration, and the root element with the given
// attributes and the given text (an entity reference, or "x") where the
// document keeps text. Without attributes and with "x" it is a document the
// reader accepts.
struct DocumentShape {
    std::string root;
    std::function<std::string(std::string const& attributes, std::string const& text)> body;
};

// `depth` elements "x", each inside the one before.
std::string nestedElements(std::size_t depth);

// A document whose internal subset nests entities `levels` deep (e0 holds
// ten digits); the body holds the deepest one.
std::string nestedEntities(DocumentShape const& shape, int levels);

// Reads each hostile document with `read`: each read must end with
// SDKException of the kind's code and "unknown error on parsing " + the
// kind's word, show nothing of the file an entity names, open no file of the
// folder and connect to no port (a read waiting on the network fails after
// 30 seconds); so must a document the reader accepts followed by white space
// past the size limit; one whose root holds an attribute value past the
// length limit is refused naming the attribute and the limit. Elements nested where the shape keeps text, 257 and 300,000
// deep, must be refused with the kind's code (by the depth limit, or by the
// reader's rules before it), each at once. A document whose root names
// schemas in the folder and on the port is read by the document's own rules
// (it may refuse the attributes), without following them; so are documents
// within the depth and length limits.
void expectHostileDocumentsRefused(DocumentShape const& shape, ZENTCORE::GDXML::DocumentKind const& kind,
                                   std::function<void(std::istream&)> const& read);
