/*
 * Parses XML with libxml2, opened at run time, and answers, edits and writes documents by XPath. A
 * caller can name large tables of plain entries; the parse then keeps those entries in compact
 * byte form and leaves a marker in the tree, where writing puts them back. When the handlers meet
 * something that form cannot hold, they give up and the source is read a second time into a whole
 * tree. XPath sees the tree alone, so entries kept apart are reached through the attribute visit.
 * Edits must first drop what is remembered about the tree.
 */
#include "Foundation/XMLDocument.h"

#include "Foundation/Exception.h"
#include "Foundation/RegularFile.h"
#include "Foundation/SharedLibrary.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The one list of library functions used here. It makes both the fields of XMLCalls and their
// binding in loadXML, so a new call through xml() needs its name here and nothing else.
#define FOUNDATION_XML_CALLS(X)                                                                                        \
    X(xmlBufferContent)                                                                                                \
    X(xmlBufferCreate)                                                                                                 \
    X(xmlBufferFree)                                                                                                   \
    X(xmlCtxtGetLastError)                                                                                             \
    X(xmlCopyDoc)                                                                                                      \
    X(xmlCtxtReadIO)                                                                                                   \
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
    X(xmlStopParser)                                                                                                   \
    X(xmlUnlinkNode)                                                                                                   \
    X(xmlXPathEvalExpression)                                                                                          \
    X(xmlXPathFreeContext)                                                                                             \
    X(xmlXPathFreeObject)                                                                                              \
    X(xmlXPathNewContext)                                                                                              \
    X(xmlXPathRegisterNs)

struct XMLCalls {
// The type comes from the library's header while the address comes at run time, so naming a
// function here creates no link-time need for it.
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
    // A local static is set up once even when several threads arrive together. A failure is
    // remembered like a success, so the library is not tried again in this process.
    static XMLCalls const* const loaded = []() -> XMLCalls const* {
        std::string failure;
        void* const library = openSharedLibrary(FOUNDATION_XML_LIBRARY, failure);
        if (library == nullptr) {
            log("XML documents cannot be read: %s", failure.c_str());
            return nullptr;
        }
        static XMLCalls calls;
        // A missing name clears this and the binding goes on; the check after the last name throws
        // the whole set away, so callers get every function or none.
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
    // The content is a copy made by the library's allocator and so goes back through the library's
    // own free function once the string has taken it over.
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

// Visits an element before its children and goes on to the siblings after it, which gives document
// order. Starting at the root therefore covers the whole tree; nodes of other kinds are neither
// visited nor entered.
void forEachElement(xmlNodePtr node, std::function<void(xmlNodePtr)> const& visit)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            forEachElement(node->children, visit);
        }
    }
}

// Counts XPath evaluations and reads of a table kept apart alike, per thread, for
// evaluationsOnThisThread.
thread_local std::uint64_t evaluations = 0;

// The processing instruction that stands in the tree where a table's
// entries were: "<?foundation-compact-table N?>", N the table's place. A
// document that names it itself is read whole into the tree.
char const TableMarker[] = "foundation-compact-table";

// The entries of one table element read apart from the tree, in document
// order. An entry is the layout before it (the blanks and comments between
// it and the entry before; a code byte: 0 none, 1 one line end, 2 a 32-bit
// length and the text), its count of attributes, and for each the place of
// its name among the table's names and its value up to a NUL (a value holds
// none). Entries start at `starts`.
struct CompactTable {
    // The path as the caller gave it, "root/table/entry". visitAttributesForXPath compares it as
    // text with the path asked for, so another spelling of the same path goes to the tree.
    std::string path;
    std::string entryName;
    std::vector<std::string> names;
    std::string bytes;
    // Offsets into "bytes", 32 bits wide; readStartElement gives up before the bytes could outgrow
    // them.
    std::vector<std::uint32_t> starts;

    struct Entry {
        std::string_view layout;
        // Attributes in the document's order: the name's place and the value.
        std::vector<std::pair<std::size_t, std::string_view>> attributes;
    };

    // Decodes one entry. The views it returns point into "bytes" and hold while the table is
    // unchanged. With "id" as name 0, an entry on a new line with id="7" is stored as the bytes 1,
    // 1, 0, "7", NUL: code 1 gives the line end, then come one attribute, name 0 and the value
    // "7".
    Entry entry(std::size_t index) const
    {
        Entry found;
        char const* at = bytes.data() + starts[index];
        char const code = *at++;
        if (code == 1) {
            found.layout = "\n";
        } else if (code == 2) {
            std::uint32_t length = 0;
            // Copied out byte by byte, since the length stands at any offset and may not be
            // aligned for a 32-bit read.
            std::memcpy(&length, at, sizeof length);
            at += sizeof length;
            found.layout = std::string_view(at, length);
            at += length;
        }
        std::size_t const count = static_cast<unsigned char>(*at++);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t const name = static_cast<unsigned char>(*at++);
            // The view ends at the NUL, and the step below goes one byte further, onto the next
            // attribute's name.
            std::string_view const value(at);
            at += value.size() + 1;
            found.attributes.emplace_back(name, value);
        }
        return found;
    }

    std::size_t writtenSize() const
    {
        std::size_t size = 0;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            Entry const e = entry(i);
            // The 3 is for "<" and "/>", and the 4 below for the blank, the equals sign and two
            // quotes of an attribute. A line end and the entry <t id="7"/> make 1 + 1 + 3, then 2
            // + 1 + 4, which is 12.
            size += e.layout.size() + entryName.size() + 3;
            for (auto const& [name, value] : e.attributes)
                size += names[name].size() + value.size() + 4;
        }
        return size;
    }

    // The entries as the tree would have written them, a piece of up to
    // 64 KiB at a time.
    void write(std::function<void(std::string_view)> const& to) const
    {
        std::string out;
        out.reserve(std::size_t(64) << 10);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            // Checked between entries, so an entry is not split over two pieces, and an entry of
            // up to about 1 KiB still fits the reserved 64 KiB without growing the text.
            if (out.size() > (std::size_t(63) << 10)) {
                to(out);
                out.clear();
            }
            Entry const e = entry(i);
            out += e.layout;
            out += '<';
            out += entryName;
            for (auto const& [name, value] : e.attributes) {
                out += ' ';
                out += names[name];
                out += "=\"";
                // Written without escaping: plainValue let in no character that would need it.
                out += value;
                out += '"';
            }
            out += "/>";
        }
        if (!out.empty())
            to(out);
    }
};

} // namespace

struct XMLDocument::Impl {
    // Owned here and freed with the Impl. Node handles share the Impl, so the tree lives on while
    // one of them does, even after its XMLDocument is gone.
    xmlDocPtr document = nullptr;

    // What an evaluation needs of the document's namespaces: the prefixes
    // it declares, and the elements in a default namespace. Found by one
    // walk of the tree and kept until the tree is edited, not walked again
    // for every path: a table of a million entries made each path cost
    // the whole tree.
    struct Namespaces {
        // Both lists borrow pointers from the tree, which is why an edit has to clear them before
        // it frees or adds nodes.
        std::vector<std::pair<xmlChar const*, xmlChar const*>> prefixes;
        std::vector<std::pair<xmlNodePtr, xmlNsPtr>> defaulted;
    };
    mutable std::optional<Namespaces> namespaces;

    // The tables read apart, in document order, and whether each still has
    // its marker in the tree (an edit may have removed it), found again
    // after an edit.
    std::vector<CompactTable> tables;
    mutable std::vector<bool> present;
    // True from the start because a fresh parse sets "present" itself: each table it made has just
    // put its marker into the tree.
    mutable bool presenceKnown = true;

    // Walks the tree for marker instructions after an edit and ticks off the table each one names.
    // Removing an element around a marker thus takes the table out of counts and visits, though
    // its bytes stay in memory.
    std::vector<bool> const& tablesPresent() const
    {
        if (!presenceKnown) {
            present.assign(tables.size(), false);
            std::function<void(xmlNodePtr)> const walk = [&](xmlNodePtr node) {
                for (; node != nullptr; node = node->next) {
                    if (node->type == XML_PI_NODE && text(node->name) == TableMarker) {
                        std::size_t const index = std::strtoul(reinterpret_cast<char const*>(node->content), nullptr, 10);
                        // The number comes from the tree's text, so it is checked against the
                        // tables there are before it is used as an index.
                        if (index < present.size())
                            present[index] = true;
                    } else if (node->type == XML_ELEMENT_NODE) {
                        walk(node->children);
                    }
                }
            };
            walk(xml().xmlDocGetRootElement(document));
            presenceKnown = true;
        }
        return present;
    }

    ~Impl()
    {
        if (document != nullptr)
            xml().xmlFreeDoc(document);
    }

    // Every edit of the tree calls this before it goes on: the elements
    // found may go.
    void edited()
    {
        namespaces.reset();
        // Without tables there are no markers to look for, so the answer stays known and later
        // calls save the walk.
        presenceKnown = tables.empty();
    }

    Namespaces const& documentNamespaces() const
    {
        if (!namespaces) {
            Namespaces found;
            // Prefixes are gathered from every element, not just the root, so a path may use one
            // that is declared deep in the document.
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
        // The document node stands above the root, so a relative path starts with the root's name
        // here.
        evaluate(path, reinterpret_cast<xmlNodePtr>(document), use);
    }

    // The same with the path evaluated from a node of the document.
    template <class Use>
    void evaluate(std::string const& path, xmlNodePtr from, Use use) const
    {
        ++evaluations;
        // Taken before any namespace is set aside: the walk that fills the list looks at the
        // elements' namespaces and would find none afterwards.
        Namespaces const& known = documentNamespaces();
        xmlXPathContextPtr context = xml().xmlXPathNewContext(document);
        if (context == nullptr)
            return;
        context->node = from;
        context->error = &ignoreXPathError;
        for (auto const& [prefix, href] : known.prefixes)
            xml().xmlXPathRegisterNs(context, prefix, href);
        // XPath 1.0 matches an unprefixed name against elements in no namespace alone. For "a/b"
        // to match under a default namespace, those elements lose theirs while the path runs. The
        // tree is changed meanwhile although this method is const, so nothing else may read the
        // document at that time.
        bool setAside = true;
        for (auto const& [element, ns] : known.defaulted)
            element->ns = nullptr;
        // Called before the result is used and again on the way out, for paths that gave no node
        // set. The flag makes the second call do nothing.
        auto const putBack = [&] {
            if (setAside)
                for (auto const& [element, ns] : known.defaulted)
                    element->ns = ns;
            setAside = false;
        };
        xmlXPathObjectPtr result = xml().xmlXPathEvalExpression(x(path.c_str()), context);
        // A path that yields a number, string or Boolean, such as "count(a)", does not reach
        // "use", and neither does one that fails to compile. Callers see both as no result.
        if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
            std::vector<xmlNodePtr> nodes(result->nodesetval->nodeTab,
                                          result->nodesetval->nodeTab + result->nodesetval->nodeNr);
            // The namespaces must be back before the caller looks at the nodes, so that it meets
            // the tree as it was parsed.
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

namespace {

// A carriage return is no blank here. The parser turns line ends into "\n", so one that arrives
// came from a character reference, which the tree would write escaped.
bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// A value the tree writes as it is: printable ASCII without the characters
// it would escape.
bool plainValue(xmlChar const* begin, xmlChar const* end)
{
    for (xmlChar const* at = begin; at != end; ++at)
        if (*at < 0x20 || *at > 0x7E || *at == '<' || *at == '>' || *at == '&' || *at == '"')
            return false;
    return true;
}

// A parse that reads the wanted tables apart: the tree builder's own
// handlers make the tree, and these stand before them, taking a table's
// entries and what lies between them. Whatever they cannot hold as the tree
// would write it gives up, and the document is read again whole into a tree.
struct TableReading {
    struct Wanted {
        std::string root, table, entry, path;
        std::vector<std::string> names;
    };
    std::vector<Wanted> wanted;
    xmlSAXHandler builder{};
    xmlParserCtxtPtr parser = nullptr;
    // Once set, the result of this parse is void. Each handler looks at it first and returns,
    // because calls may still arrive after the parser was told to stop.
    bool gaveUp = false;

    // Counts the open elements, with entries kept apart included: the root is 1, a table 2, its
    // entries 3.
    int depth = 0;
    bool plainRoot = false;
    std::string root;
    // The table element open at depth 2, its wanted form, and its compact
    // table once an entry was read (-1 otherwise).
    int form = -1;
    int table = -1;
    // Set between the start and end of an entry kept apart. Content arriving in that time has no
    // place in the compact form and makes the reading give up.
    bool inEntry = false;
    // Blanks and comments after an entry: the next entry's layout, or given
    // to the tree when the table ends.
    std::vector<std::pair<bool, std::string>> pending;
    std::vector<CompactTable> tables;

    void giveUp()
    {
        if (!gaveUp) {
            gaveUp = true;
            xml().xmlStopParser(parser);
        }
    }

    // True directly inside a wanted table once its first entry was taken. Before that entry,
    // blanks and comments go straight to the tree, ahead of the marker.
    bool afterEntries() const { return depth == 2 && form >= 0 && table >= 0; }
};

// The handlers' context argument has to stay the parser, which the tree builder's handlers expect,
// so the state reaches them through this pointer. It is set for the length of one parse in
// Parse::run.
thread_local TableReading* reading = nullptr;

void readStartElement(void* context, xmlChar const* localName, xmlChar const* prefix, xmlChar const* uri,
                      int namespaceCount, xmlChar const** namespaces, int attributeCount, int defaultedCount,
                      xmlChar const** attributes)
{
    TableReading& r = *reading;
    if (r.gaveUp)
        return;
    // An element inside an entry cannot be held in the compact form.
    if (r.inEntry)
        return r.giveUp();
    ++r.depth;
    char const* const name = reinterpret_cast<char const*>(localName);
    if (r.depth == 1) {
        r.root = name;
        r.plainRoot = prefix == nullptr;
    } else if (r.depth == 2 && r.plainRoot && prefix == nullptr) {
        // Takes the first wanted form whose root and table names fit; a later form for the same
        // table element is not looked at. An element with a prefix is left to the tree, as is
        // everything under a root that has one.
        for (std::size_t i = 0; i < r.wanted.size() && r.form < 0; ++i)
            if (r.wanted[i].root == r.root && r.wanted[i].table == name)
                r.form = static_cast<int>(i);
    } else if (r.depth == 3 && r.form >= 0) {
        TableReading::Wanted const& wanted = r.wanted[static_cast<std::size_t>(r.form)];
        if (wanted.entry != name || prefix != nullptr) {
            // Another element before the first entry stays in the tree, ahead
            // of them all; after one, the order could not be kept.
            if (r.table >= 0)
                return r.giveUp();
        } else {
            // The count of attributes is stored in one byte, and the compact form has no place for
            // namespace declarations or for attributes that a document type filled in.
            if (namespaceCount != 0 || defaultedCount != 0 || attributeCount > 255)
                return r.giveUp();
            std::string entry;
            for (int i = 0; i < attributeCount; ++i) {
                // libxml2 passes five pointers per attribute: local name, prefix, namespace, and
                // the begin and end of the value, which has no NUL after it.
                xmlChar const** const attribute = attributes + 5 * i;
                if (attribute[1] != nullptr || !plainValue(attribute[3], attribute[4]))
                    return r.giveUp();
                auto const known = std::find(wanted.names.begin(), wanted.names.end(),
                                             reinterpret_cast<char const*>(attribute[0]));
                // An attribute the caller did not list would be lost without a trace, so it ends
                // the table reading instead.
                if (known == wanted.names.end())
                    return r.giveUp();
                // The name's place takes one byte, which is enough because Parse::run skips tables
                // with more than 255 names.
                entry += static_cast<char>(known - wanted.names.begin());
                entry.append(reinterpret_cast<char const*>(attribute[3]),
                             static_cast<std::size_t>(attribute[4] - attribute[3]));
                entry += '\0';
            }
            // The first entry opens the compact table and puts its marker into the tree. It calls
            // the builder directly, since readProcessingInstruction refuses that very name.
            // Waiting for an entry means that a table element without any gets neither marker nor
            // table.
            if (r.table < 0) {
                r.table = static_cast<int>(r.tables.size());
                CompactTable& made = r.tables.emplace_back();
                made.path = wanted.path;
                made.entryName = wanted.entry;
                made.names = wanted.names;
                std::string const place = std::to_string(r.table);
                r.builder.processingInstruction(context, x(TableMarker), x(place.c_str()));
            }
            CompactTable& t = r.tables[static_cast<std::size_t>(r.table)];
            std::string layout;
            // Rebuilds the text between two entries in order, putting back the comment signs the
            // parser had taken off. Nothing is pending at a table's first entry, whose layout is
            // therefore empty.
            for (auto const& [comment, piece] : r.pending)
                layout += comment ? "<!--" + piece + "-->" : piece;
            r.pending.clear();
            // Checked before the offset is stored, so each start fits 32 bits. The 8 covers the
            // layout code, its length and the attribute count, which take 6 bytes at most.
            if (t.bytes.size() + layout.size() + entry.size() + 8 > UINT32_MAX)
                return r.giveUp();
            t.starts.push_back(static_cast<std::uint32_t>(t.bytes.size()));
            // A lone line end, or nothing, costs one byte per entry. Other text, such as a line
            // end with indentation, costs five bytes and the text itself.
            if (layout.empty()) {
                t.bytes += '\0';
            } else if (layout == "\n") {
                t.bytes += '\1';
            } else {
                t.bytes += '\2';
                std::uint32_t const length = static_cast<std::uint32_t>(layout.size());
                t.bytes.append(reinterpret_cast<char const*>(&length), sizeof length);
                t.bytes += layout;
            }
            // A count above 127 may turn negative as a char; CompactTable::entry reads it back as
            // unsigned char, which restores it.
            t.bytes += static_cast<char>(attributeCount);
            t.bytes += entry;
            r.inEntry = true;
            return;
        }
    }
    r.builder.startElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                             defaultedCount, attributes);
}

void readEndElement(void* context, xmlChar const* localName, xmlChar const* prefix, xmlChar const* uri)
{
    TableReading& r = *reading;
    if (r.gaveUp)
        return;
    // The builder did not see this entry start, so it must not see it end either: it would close
    // the table element instead.
    if (r.inEntry) {
        r.inEntry = false;
        --r.depth;
        return;
    }
    // The table itself ends. What followed its last entry goes to the tree now, behind the marker,
    // and the state is cleared so that another table element of the same name gets a compact table
    // of its own.
    if (r.depth == 2 && r.form >= 0) {
        for (auto const& [comment, piece] : r.pending) {
            if (comment)
                r.builder.comment(context, x(piece.c_str()));
            else
                r.builder.characters(context, x(piece.c_str()), static_cast<int>(piece.size()));
        }
        r.pending.clear();
        r.form = -1;
        r.table = -1;
    }
    --r.depth;
    r.builder.endElementNs(context, localName, prefix, uri);
}

void readCharacters(void* context, xmlChar const* characters, int length)
{
    TableReading& r = *reading;
    if (r.gaveUp)
        return;
    // Even blanks between an entry's tags count as content: the entry would be written back as an
    // empty element and lose them.
    if (r.inEntry)
        return r.giveUp();
    if (r.afterEntries()) {
        std::string_view const piece(reinterpret_cast<char const*>(characters), static_cast<std::size_t>(length));
        // Text among the entries would have to keep its place between them, and the layout holds
        // blanks and comments alone.
        if (!std::all_of(piece.begin(), piece.end(), blank))
            return r.giveUp();
        // The parser may deliver one run of blanks in several calls; they are joined into one
        // piece until a comment comes between.
        if (!r.pending.empty() && !r.pending.back().first)
            r.pending.back().second += piece;
        else
            r.pending.emplace_back(false, std::string(piece));
        return;
    }
    r.builder.characters(context, characters, length);
}

void readComment(void* context, xmlChar const* value)
{
    TableReading& r = *reading;
    if (r.gaveUp)
        return;
    // A comment with the marker's name could be taken for a marker when writeXMLString searches
    // the written text. Instructions and CDATA sections are checked for the same reason; plain
    // text needs no check, as its "<" is written escaped.
    if (r.inEntry || std::strstr(reinterpret_cast<char const*>(value), TableMarker) != nullptr)
        return r.giveUp();
    if (r.afterEntries()) {
        r.pending.emplace_back(true, reinterpret_cast<char const*>(value));
        return;
    }
    r.builder.comment(context, value);
}

void readProcessingInstruction(void* context, xmlChar const* target, xmlChar const* data)
{
    TableReading& r = *reading;
    if (r.gaveUp)
        return;
    // An instruction among the entries cannot be held as layout. One elsewhere matters when its
    // target or its data, which may be null, holds the marker's name.
    if (r.inEntry || r.afterEntries() || std::strstr(reinterpret_cast<char const*>(target), TableMarker) != nullptr ||
        (data != nullptr && std::strstr(reinterpret_cast<char const*>(data), TableMarker) != nullptr))
        return r.giveUp();
    r.builder.processingInstruction(context, target, data);
}

void readCDATA(void* context, xmlChar const* value, int length)
{
    TableReading& r = *reading;
    if (r.gaveUp)
        return;
    // The text of a CDATA section comes with a length and without a closing NUL, so it is searched
    // through a view and not with strstr.
    if (r.inEntry || r.afterEntries() ||
        std::string_view(reinterpret_cast<char const*>(value), static_cast<std::size_t>(length)).find(TableMarker) !=
            std::string_view::npos)
        return r.giveUp();
    r.builder.cdataBlock(context, value, length);
}

void readReference(void* context, xmlChar const* name)
{
    TableReading& r = *reading;
    if (r.gaveUp)
        return;
    // An entity reference among the entries stands for content unknown here. Elsewhere it goes
    // into the tree as a reference.
    if (r.inEntry || r.afterEntries())
        return r.giveUp();
    r.builder.reference(context, name);
}

// A document type may define entities and defaults that the entries'
// attributes would take: such a document is read whole.
void readSubset(void*, xmlChar const*, xmlChar const*, xmlChar const*)
{
    if (!reading->gaveUp)
        reading->giveUp();
}

} // namespace

struct XMLDocument::Parse {
    // Runs one parse with `read` (which reads the source with the parser
    // and the options given), the tables read apart when `tables` is given;
    // null with the reason in `error` when the document is refused, or with
    // `gaveUp` set when the table reading gave up.
    static std::unique_ptr<XMLDocument> run(std::function<xmlDocPtr(xmlParserCtxtPtr, int)> const& read,
                                            std::vector<Table> const* tables, bool& gaveUp, std::string* error)
    {
        gaveUp = false;
        auto const fail = [&](std::string reason) -> std::unique_ptr<XMLDocument> {
            if (error != nullptr)
                *error = std::move(reason);
            return nullptr;
        };
        // Comes before any use of xml(), which takes the library for granted. Documents come from
        // here alone, so their methods need not ask again.
        if (loadXML() == nullptr)
            return fail("the XML library cannot be loaded");
        xmlParserCtxtPtr const parser = xml().xmlNewParserCtxt();
        if (parser == nullptr)
            return fail("out of memory");
        TableReading state;
        if (tables != nullptr) {
            for (Table const& table : *tables) {
                TableReading::Wanted wanted;
                // Splits a path with exactly two slashes: "book/list/item" gives the root "book",
                // the table "list" and the entry "item". A path with fewer or more, or with too
                // many attribute names, is skipped and its entries stay in the tree, where XPath
                // finds them.
                std::size_t const first = table.path.find('/');
                std::size_t const second = first == std::string::npos ? first : table.path.find('/', first + 1);
                if (second == std::string::npos || table.path.find('/', second + 1) != std::string::npos ||
                    table.attributes.size() > 255)
                    continue;
                wanted.root = table.path.substr(0, first);
                wanted.table = table.path.substr(first + 1, second - first - 1);
                wanted.entry = table.path.substr(second + 1);
                wanted.path = table.path;
                wanted.names = table.attributes;
                state.wanted.push_back(std::move(wanted));
            }
            state.parser = parser;
            // The parser's handlers are copied before they are replaced. The copy is what the
            // reading functions pass their events on to; after the replacement the originals could
            // not be reached through the parser.
            state.builder = *parser->sax;
            parser->sax->startElementNs = &readStartElement;
            parser->sax->endElementNs = &readEndElement;
            parser->sax->characters = &readCharacters;
            parser->sax->ignorableWhitespace = &readCharacters;
            parser->sax->comment = &readComment;
            parser->sax->processingInstruction = &readProcessingInstruction;
            parser->sax->cdataBlock = &readCDATA;
            parser->sax->reference = &readReference;
            parser->sax->internalSubset = &readSubset;
            parser->sax->externalSubset = &readSubset;
        }
        // The former pointer is put back after the parse, so a parse started while another runs on
        // this thread leaves the outer one its state.
        TableReading* const outer = reading;
        reading = &state;
        // No XML_PARSE_NOENT and no XML_PARSE_DTDLOAD: entities stay
        // references and an external subset is never fetched;
        // XML_PARSE_NONET keeps any other load off the network.
        auto impl = std::make_shared<Impl>();
        impl->document = read(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        reading = outer;
        std::string reason;
        // The message belongs to the parser, so it is copied into "reason" before the parser is
        // freed. Its closing line end is cut off, and it is used below only when there is no
        // document.
        if (auto const* const last = xml().xmlCtxtGetLastError(parser); last != nullptr && last->message != nullptr) {
            reason = "line " + std::to_string(last->line) + ": " + last->message;
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
                reason.pop_back();
        }
        xml().xmlFreeParserCtxt(parser);
        // Asked before the document is: a stopped parse leaves an error that says nothing about
        // the source. A tree it may have left is freed with "impl".
        if (state.gaveUp) {
            gaveUp = true;
            return nullptr;
        }
        if (impl->document == nullptr)
            return fail(reason.empty() ? "the text is not an XML document" : reason);
        if (xml().xmlDocGetRootElement(impl->document) == nullptr)
            return fail("the document has no root element");
        // The tables move in only now that the document is accepted, with each marker known to be
        // in the tree.
        impl->tables = std::move(state.tables);
        impl->present.assign(impl->tables.size(), true);
        return std::unique_ptr<XMLDocument>(new XMLDocument(std::move(impl)));
    }

    // With the tables read apart, or, when that gives up, whole.
    static std::unique_ptr<XMLDocument> withTables(std::function<xmlDocPtr(xmlParserCtxtPtr, int)> const& read,
                                                   std::vector<Table> const& tables, std::string* error)
    {
        bool gaveUp = false;
        // Without tables a null pointer is passed and the parser keeps its own handlers, so a
        // plain parse pays nothing for the table reading.
        std::unique_ptr<XMLDocument> document = run(read, tables.empty() ? nullptr : &tables, gaveUp, error);
        // The source is read from its start once more, so "read" has to allow a second call. With
        // null tables this run cannot give up, and the loop ends here.
        if (gaveUp)
            document = run(read, nullptr, gaveUp, error);
        return document;
    }
};

std::unique_ptr<XMLDocument> XMLDocument::parse(std::string_view source, std::string* error)
{
    return parse(source, {}, error);
}

std::unique_ptr<XMLDocument> XMLDocument::parse(std::string_view source, std::vector<Table> const& tables,
                                                std::string* error)
{
    // The limit also keeps the size within the int that the parser takes below.
    if (source.size() > MaximumSize) {
        if (error != nullptr)
            *error = "the document is larger than 64 MiB";
        return nullptr;
    }
    return Parse::withTables(
        [&](xmlParserCtxtPtr parser, int options) {
            return xml().xmlCtxtReadMemory(parser, source.data(), static_cast<int>(source.size()), nullptr, nullptr,
                                           options);
        },
        tables, error);
}

namespace {

// The file read a piece at a time by the parser, never past MaximumSize
// however it grows meanwhile.
struct FileInput {
    int descriptor = -1;
    // Bytes handed to the parser in this run; set back to 0 for a second one, which would
    // otherwise count the file twice.
    std::size_t read = 0;
};

int readFileInput(void* context, char* buffer, int length)
{
    // Gives the parser the count read, 0 at the end of the file and -1 for an error. A read
    // interrupted by a signal is tried again, and passing MaximumSize counts as an error.
    FileInput& input = *static_cast<FileInput*>(context);
    for (;;) {
        ssize_t const got = ::read(input.descriptor, buffer, static_cast<std::size_t>(length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        input.read += static_cast<std::size_t>(got);
        return input.read > XMLDocument::MaximumSize ? -1 : static_cast<int>(got);
    }
}

// The parser calls this when it is done with its input. The descriptor stays open because a second
// run may need it; parseFile closes it on return.
int closeFileInput(void*)
{
    return 0;
}

} // namespace

std::unique_ptr<XMLDocument> XMLDocument::parseFile(std::string const& path, std::vector<Table> const& tables,
                                                    std::string* error)
{
    auto const fail = [&](std::string reason) -> std::unique_ptr<XMLDocument> {
        if (error != nullptr)
            *error = std::move(reason);
        return nullptr;
    };
    // A FIFO or a device named like a document would stall the read.
    OpenedRegularFile const opened = openRegularFileForReading(path);
    if (!opened)
        return fail("cannot open: " + describeFileKind(opened.kind, opened.error));
    int const descriptor = opened.fd;
    // Closes the descriptor on each way out from here on, the early failures included.
    struct FileClose {
        int descriptor;
        ~FileClose() { ::close(descriptor); }
    } const closing{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return fail(std::string("cannot open: ") + std::strerror(errno));
    // Refuses a large file before any parsing. The count in readFileInput still matters, since the
    // file may grow after this look at it.
    if (static_cast<std::uint64_t>(status.st_size) > MaximumSize)
        return fail("the document is larger than 64 MiB");
    FileInput input{descriptor, 0};
    return Parse::withTables(
        [&](xmlParserCtxtPtr parser, int options) {
            // Goes back to the start for the run after a given-up table reading, which left the
            // position somewhere inside the file. If that fails, the null document is reported as
            // a failed parse.
            input.read = 0;
            if (::lseek(descriptor, 0, SEEK_SET) != 0)
                return static_cast<xmlDocPtr>(nullptr);
            return xml().xmlCtxtReadIO(parser, &readFileInput, &closeFileInput, &input, nullptr, nullptr, options);
        },
        tables, error);
}

std::size_t XMLDocument::entriesReadApart() const
{
    std::size_t count = 0;
    std::vector<bool> const& present = impl_->tablesPresent();
    // Only tables whose marker is still in the tree count; the entries of a removed one are no
    // longer part of the document.
    for (std::size_t i = 0; i < impl_->tables.size(); ++i)
        if (present[i])
            count += impl_->tables[i].starts.size();
    return count;
}

std::string XMLDocument::xmlString() const
{
    std::string result;
    writeXMLString([&](std::string_view piece) {
        // The first piece decides the space to reserve: its own size and that of all tables, so
        // that the many pieces of a large table seldom move the text again.
        if (result.empty())
            result.reserve(piece.size() + [&] {
                std::size_t more = 0;
                for (CompactTable const& table : impl_->tables)
                    more += table.writtenSize();
                return more;
            }());
        result += piece;
    });
    return result;
}

void XMLDocument::writeXMLString(std::function<void(std::string_view)> const& write) const
{
    xmlChar* buffer = nullptr;
    int size = 0;
    // Format 0 writes the text nodes as they are and adds no layout, so the blanks of the source
    // come out unchanged.
    xml().xmlDocDumpFormatMemoryEnc(impl_->document, &buffer, &size, "UTF-8", 0);
    std::string_view const tree(reinterpret_cast<char const*>(buffer), buffer == nullptr ? 0 : static_cast<std::size_t>(size));
    // Each table's marker gives way to its entries, written as the tree
    // would write them. A marker is found only where the tree wrote one: a
    // document naming it in a comment or an instruction of its own was read
    // whole.
    std::string const opening = std::string("<?") + TableMarker + " ";
    std::size_t at = 0;
    // For <a>, marker 0 and </a> this writes "<a>", then the entries of table 0, then "</a>". A
    // document without tables goes out in one piece without any search.
    while (at < tree.size()) {
        std::size_t const marker = impl_->tables.empty() ? std::string_view::npos : tree.find(opening, at);
        std::size_t const close = marker == std::string_view::npos ? marker : tree.find("?>", marker);
        if (close == std::string_view::npos) {
            write(tree.substr(at));
            break;
        }
        if (marker > at)
            write(tree.substr(at, marker - at));
        std::string const place(tree.substr(marker + opening.size(), close - marker - opening.size()));
        // A table whose marker an edit removed is not met here, so its entries are left out of the
        // text.
        if (std::size_t const index = std::strtoul(place.c_str(), nullptr, 10); index < impl_->tables.size())
            impl_->tables[index].write(write);
        at = close + 2;
    }
    (*xml().free)(buffer);
}

namespace {

// Text of blanks only beside elements is the layout of the text parsed, not
// content: a blank element's own text (<name> </name>) is kept.
void removeLayoutText(xmlNodePtr parent)
{
    // Looks at all children first, because a blank text may come before the first element: in "<a>
    // <b> </b></a>" the blank ahead of b goes, while the one inside b stays as b has no element
    // child.
    bool hasElements = false;
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        hasElements = hasElements || child->type == XML_ELEMENT_NODE;
    for (xmlNodePtr child = parent->children; child != nullptr;) {
        // Taken before the child may be freed; its own link is gone afterwards.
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
    // A document with tables read apart is written from a whole tree of it.
    if (!impl_->tables.empty()) {
        // The whole tree comes from writing the document and parsing it without tables, so the
        // call below takes the other way. If that parse is refused, for instance because the text
        // passes MaximumSize, the result is empty.
        std::unique_ptr<XMLDocument> const whole = parse(xmlString());
        return whole ? whole->formattedXMLString() : std::string();
    }
    // Works on a deep copy, since the layout text is removed for good and this document must keep
    // its own.
    xmlDocPtr const copy = xml().xmlCopyDoc(impl_->document, 1);
    if (copy == nullptr)
        return {};
    // With the old blanks left in, the library would take the elements around them for mixed
    // content and not indent them.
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

// Gives the text content of each node found, in the order of the node set. Entries read apart are
// not in the tree and so give nothing here; attributesForXPath reaches them.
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
    // Evaluates the whole path and keeps the first string, so a path that matches many nodes costs
    // as much as stringsForXPath. No match gives nothing, an empty element the empty string.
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
            // A node of another kind, such as an attribute or a text, leaves an empty place, so
            // that results keep the positions of the nodes found.
            if (node->type != XML_ELEMENT_NODE) {
                found.emplace_back();
                continue;
            }
            // Names are taken without their prefixes, for the element and its attributes alike.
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
    visitAttributesForXPath(path, names, [&](std::vector<std::optional<std::string>>& values) {
        // Moving the values out is fine, as the visit fills its vector afresh for each element.
        found.push_back(std::move(values));
        return true;
    });
    return found;
}

void XMLDocument::visitAttributesForXPath(
    std::string const& path, std::vector<std::string_view> const& names,
    std::function<bool(std::vector<std::optional<std::string>>&)> const& visit) const
{
    // Decides once for the whole path: when a table still present has exactly this path, its
    // entries answer and no XPath runs; otherwise the tree does.
    std::vector<bool> const& present = impl_->tablesPresent();
    bool apart = false;
    for (std::size_t t = 0; t < impl_->tables.size() && !apart; ++t)
        apart = present[t] && impl_->tables[t].path == path;
    if (apart) {
        ++evaluations;
        std::vector<std::optional<std::string>> values;
        for (std::size_t t = 0; t < impl_->tables.size(); ++t) {
            CompactTable const& table = impl_->tables[t];
            if (!present[t] || table.path != path)
                continue;
            // The place of each asked name among the table's names.
            std::vector<std::size_t> asked(table.names.size(), names.size());
            // Turns names into positions once per table, so an entry's attributes need no
            // comparing of strings. A position equal to names.size() marks a name nobody asked
            // for. For the table's names {id, ref} and the single asked name "ref", "asked"
            // becomes {1, 0}.
            for (std::size_t i = names.size(); i-- > 0;)
                for (std::size_t n = 0; n < table.names.size(); ++n)
                    if (table.names[n] == names[i])
                        asked[n] = i;
            for (std::size_t e = 0; e < table.starts.size(); ++e) {
                // Refilled for each entry: the visitor may have moved the strings away, and an
                // attribute this entry lacks must not show the one before.
                values.assign(names.size(), std::nullopt);
                for (auto const& [name, value] : table.entry(e).attributes)
                    if (asked[name] < names.size())
                        values[asked[name]] = std::string(value);
                if (!visit(values))
                    return;
            }
        }
        return;
    }
    impl_->evaluate(path, [&](std::vector<xmlNodePtr> const& nodes) {
        std::vector<std::optional<std::string>> values;
        for (xmlNodePtr node : nodes) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            values.assign(names.size(), std::nullopt);
            for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
                // Attributes in a namespace are passed over, which matches the tables read apart:
                // an attribute with a prefix makes that reading give up.
                if (attribute->ns != nullptr)
                    continue;
                for (std::size_t i = 0; i < names.size(); ++i)
                    if (!values[i] && names[i] == reinterpret_cast<char const*>(attribute->name))
                        values[i] = nodeString(reinterpret_cast<xmlNodePtr>(attribute));
            }
            // The visitor ends the visit by answering no, but the path has been evaluated in full
            // by then.
            if (!visit(values))
                break;
        }
    });
}

std::uint64_t XMLDocument::evaluationsOnThisThread()
{
    return evaluations;
}

void XMLDocument::setStringForXPath(std::optional<std::string> const& value, std::string const& path)
{
    // Called before the first change, since nodes may be added below. The evaluation that follows
    // gathers the namespaces again and so sees the new nodes.
    impl_->edited();
    // Make the missing components on the way, from the document node down.
    if (value.has_value()) {
        // For "/a/b/@c" in a document <a/>: the empty part before the first slash is skipped, a is
        // found, b is added to it, and c is added with an empty value. The evaluation below then
        // finds c and gives it the value. Components are compared as plain names.
        xmlNodePtr parent = reinterpret_cast<xmlNodePtr>(impl_->document);
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t const slash = path.find('/', start);
            std::string const component = path.substr(start, slash == std::string::npos ? std::string::npos
                                                                                        : slash - start);
            start = slash == std::string::npos ? path.size() + 1 : slash + 1;
            if (component.empty())
                continue;
            // The attribute is made empty so that the path has something to find; one that exists
            // is left for the step below. An attribute ends the path, so what follows it is not
            // looked at.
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
                // A component without a prefix fits a child in no namespace or in a default one,
                // the same children that evaluate lets unprefixed names match.
                bool const prefixMatches = prefix.empty() ? child->ns == nullptr || child->ns->prefix == nullptr
                                                          : child->ns != nullptr && child->ns->prefix != nullptr &&
                                                                prefix == text(child->ns->prefix);
                if (child->type == XML_ELEMENT_NODE && name == text(child->name) && prefixMatches)
                    found = child;
            }
            if (found == nullptr) {
                // Leaves the tree as it is: the path then finds nothing below, and the call has no
                // effect.
                if (parent->type == XML_DOCUMENT_NODE)
                    break; // a document has one root, and it is not this one
                // A new element takes the namespace in scope at its parent, the default one or
                // that of its prefix, so it can be found by the same path later.
                xmlNsPtr ns = prefix.empty() ? xml().xmlSearchNs(impl_->document, parent, nullptr)
                                             : xml().xmlSearchNs(impl_->document, parent, x(prefix.c_str()));
                found = xml().xmlNewChild(parent, ns, x(name.c_str()), nullptr);
            }
            parent = found;
        }
    }

    // The nodes are copied out and changed after the evaluation has ended, because evaluate still
    // holds its result set while it calls back.
    std::vector<xmlNodePtr> targets;
    impl_->evaluate(path, [&](std::vector<xmlNodePtr> const& nodes) { targets = nodes; });
    // Needed a second time: the evaluation has just remembered elements that the loop below may
    // free.
    impl_->edited();
    for (xmlNodePtr node : targets) {
        if (value.has_value()) {
            // For an element or attribute the library reads this text as markup, where a bare "&"
            // would begin an entity. "a&b" goes in as "a&amp;b" and is held as "a&b" again.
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
    // Comes between the evaluation, which fills the remembered namespaces, and the removal, which
    // may free elements they point to.
    impl_->edited();
    for (xmlNodePtr node : targets) {
        // The root's parent is the document node, so the root is not removed and the document
        // keeps its one root element. Attributes and texts that a path finds are passed over as
        // well.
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
        // Each handle takes a share of the Impl along with the node, so the tree stays in memory
        // for as long as the handle does.
        for (xmlNodePtr node : nodes)
            found.push_back(Node(impl_, node));
    });
    return found;
}

XMLDocument::Node XMLDocument::rootElement() const
{
    // Parse::run refuses a document without a root element, so a freshly parsed one has a node to
    // give here.
    return Node(impl_, xml().xmlDocGetRootElement(impl_->document));
}

std::optional<XMLDocument::Node> XMLDocument::elementAtXPath(std::string const& path) const
{
    // The path starts at the root element, not at the document node as in stringForXPath: a
    // relative path leaves out the root's name. The first node found decides, so an attribute or
    // text in that place gives nothing even when an element follows.
    std::vector<Node> const found = rootElement().nodesForXPath(path);
    if (found.empty() || found.front().kind() != Node::Kind::Element)
        return std::nullopt;
    return found.front();
}

XMLDocument::Node::Kind XMLDocument::Node::kind() const
{
    // CDATA sections count as text, so callers need not care how the characters were written.
    // Comments and instructions fall under Other.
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
    // The library gives texts and comments fixed names of its own, which are no names from the
    // document; the answer for them is empty.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE)
        return {};
    return text(node->name);
}

std::optional<std::string> XMLDocument::Node::attribute(std::string_view attributeName) const
{
    xmlNodePtr const node = static_cast<xmlNodePtr>(node_);
    if (node->type != XML_ELEMENT_NODE)
        return std::nullopt;
    // Compares names without prefixes and gives the first that fits in document order. An
    // attribute present but empty gives the empty string, a missing one nothing.
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next)
        if (attributeName == reinterpret_cast<char const*>(attribute->name))
            return nodeString(reinterpret_cast<xmlNodePtr>(attribute));
    return std::nullopt;
}

std::string XMLDocument::Node::stringValue() const
{
    // For an element this is the joined text of everything inside it, for an attribute its value.
    return nodeString(static_cast<xmlNodePtr>(node_));
}

std::string XMLDocument::Node::xmlString() const
{
    xmlBufferPtr const buffer = xml().xmlBufferCreate();
    if (buffer == nullptr)
        return {};
    xmlNodePtr const node = static_cast<xmlNodePtr>(node_);
    std::string result;
    // A negative count means that writing failed, and the answer stays empty. The text is copied
    // out here because the buffer that owns it is freed next.
    if (xml().xmlNodeDump(buffer, node->doc, node, 0, 0) >= 0)
        result = text(xml().xmlBufferContent(buffer));
    xml().xmlBufferFree(buffer);
    return result;
}

std::optional<XMLDocument::Node> XMLDocument::Node::parent() const
{
    xmlNodePtr const parent = static_cast<xmlNodePtr>(node_)->parent;
    // The root's parent is the document node, which is not handed out, so climbing with parent()
    // ends at the root. For an attribute this is the element that carries it.
    if (parent == nullptr || parent->type != XML_ELEMENT_NODE)
        return std::nullopt;
    return Node(document_, parent);
}

std::vector<XMLDocument::Node> XMLDocument::Node::nodesForXPath(std::string const& path) const
{
    std::vector<Node> found;
    // A relative path starts at this node, while one beginning with "/" still starts at the
    // document. The handles found share the same Impl as this one.
    document_->evaluate(path, static_cast<xmlNodePtr>(node_), [&](std::vector<xmlNodePtr> const& nodes) {
        for (xmlNodePtr node : nodes)
            found.push_back(Node(document_, node));
    });
    return found;
}

std::vector<std::string> XMLDocument::Node::stringsForXPath(std::string const& path) const
{
    std::vector<std::string> strings;
    // Takes the strings while the nodes are at hand and makes no handles, so the result does not
    // keep the document alive.
    document_->evaluate(path, static_cast<xmlNodePtr>(node_), [&](std::vector<xmlNodePtr> const& nodes) {
        for (xmlNodePtr node : nodes)
            strings.push_back(nodeString(node));
    });
    return strings;
}

} // namespace Foundation
