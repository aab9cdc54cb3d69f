// The base of every document manager: it owns the document's element tree
// through its root and fixes the shape of reading and writing. A concrete
// manager overrides
//     void parse(std::istream& in) override { setRoot(MyParser::exec(in)); }
//     void serialize(std::ostream& out, wchar_t const* prefix) override
//     { writeDocument(out, getRoot().get(), prefix, DiscMetaDocument); }
// A failed parse throws before setRoot, so the previous tree stays. The
// root's creation (a new root, its default children) serves every document.
#pragma once

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/XML/DocumentKind.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/XMLException.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

// Writes the document under `root` (the prolog, then the tree through the
// pretty printer), with every element name carrying `prefix` when it is not
// null. The text is made in memory and written to `out` in one piece, so a
// failure writes nothing:
//   no root                                    -> SDKException -1 "no root element";
//   a prefix that would make the document not  -> SDKException -1 "invalid
//   namespace-correct (the empty text, no name,   prefix: "<the prefix>"
//   "xml", "xmlns", one of kind.boundPrefixes)
//   an XMLException (a required value not set) -> SDKException -1 with its
//                                                 file, line and message;
//   `out` failing or failed                    -> SDKException -1400 ("File
//                                                 write error") with the kind word.
void writeDocument(std::ostream& out, GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind);
// The same document as text, for a caller that keeps it in memory: a
// document of tens of MiB, written through a stream into memory, was held
// twice (the text, and the bytes the stream grew).
std::string documentText(GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind);
// The same as bytes, for a caller that keeps them: made in their one buffer
// without the text beside them.
std::vector<unsigned char> documentBytes(GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind);

// Runs `call` under the rule of every manager operation: an XMLException
// of an element or a value (a refused text, a value not set) becomes
// SDKException -1 with the exception's file, line and message; anything
// else passes unchanged.
template <class Call>
decltype(auto) managerCall(Call&& call)
{
    try {
        return call();
    } catch (XMLException const& failure) {
        throw SDKException(failure.getFile(), failure.getLine(), SDKError::Internal, std::string(failure.what()));
    }
}

template <class Root>
class GenericXMLManager {
public:
    GenericXMLManager() = default;
    virtual ~GenericXMLManager() = 0;

    virtual void parse(std::istream& in)
    {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "unexpected request to parse");
    }
    virtual void serialize(std::ostream& out, wchar_t const* prefix)
    {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "unexpected request to serialize");
    }
    // Replaces the root by a new, empty root element.
    virtual void createRoot() { root_ = std::make_shared<Root>(); }
    virtual void clearRoot() { root_.reset(); }
    virtual void setRoot(std::shared_ptr<Root> const& root) { root_ = root; }
    // Empty when there is no tree. By reference: a manager read by many
    // threads at once (a volume's index) copies no pointer, whose count all
    // of them would write; a caller that keeps the tree takes a copy.
    virtual std::shared_ptr<Root> const& getRoot() const { return root_; }
    // createRoot when there is no root, then the root's default children.
    virtual void createChildElements()
    {
        if (!root_)
            createRoot();
        root_->createChildElements();
    }

private:
    std::shared_ptr<Root> root_;
};

template <class Root>
GenericXMLManager<Root>::~GenericXMLManager() = default;

} // namespace ZENTCORE::GDXML
