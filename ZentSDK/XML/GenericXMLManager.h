// The base of every document manager: it owns the document's element tree
// through its root and fixes the shape of reading and writing. A concrete
// manager overrides
//     void parse(std::istream& in) override { setRoot(MyParser::exec(in)); }
//     void serialize(std::ostream& out, wchar_t const* prefix) override
//     { writeDocument(out, getRoot().get(), prefix, DiscMetaDocument); }
// A failed parse throws before setRoot, so the previous tree stays.
#pragma once

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/XML/DocumentKind.h"
#include "ZentSDK/XML/GenericXMLElement.h"

#include <istream>
#include <memory>
#include <ostream>

namespace ZENTCORE::GDXML {

// Writes the document under `root` (the prolog, then the tree through the
// pretty printer), with every element name carrying `prefix` when it is not
// null. The text is made in memory and written to `out` in one piece, so a
// failure writes nothing:
//   no root                                    -> SDKException -1 "no root element";
//   an XMLException (a required value not set) -> SDKException -1 with its
//                                                 file, line and message;
//   `out` failing or failed                    -> SDKException -1400 ("File
//                                                 write error") with the kind word.
void writeDocument(std::ostream& out, GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind);

template <class Root>
class GenericXMLManager {
public:
    GenericXMLManager() = default;
    virtual ~GenericXMLManager() = 0;

    virtual void parse(std::istream& in)
    {
        throw SDKException(__FILE__, __LINE__, -1, "unexpected request to parse");
    }
    virtual void serialize(std::ostream& out, wchar_t const* prefix)
    {
        throw SDKException(__FILE__, __LINE__, -1, "unexpected request to serialize");
    }
    // Replaces the root by a new, empty root element.
    virtual void createRoot() = 0;
    virtual void clearRoot() { root_.reset(); }
    virtual void setRoot(std::shared_ptr<Root> const& root) { root_ = root; }
    // Shared with the caller; empty when there is no tree.
    virtual std::shared_ptr<Root> getRoot() const { return root_; }
    // createRoot when there is no root, then the root's default children.
    virtual void createChildElements() = 0;

private:
    std::shared_ptr<Root> root_;
};

template <class Root>
GenericXMLManager<Root>::~GenericXMLManager() = default;

} // namespace ZENTCORE::GDXML
