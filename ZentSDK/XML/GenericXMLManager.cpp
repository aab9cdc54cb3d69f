#include "ZentSDK/XML/GenericXMLManager.h"

#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"
#include "ZentSDK/XML/ParserSupport/XString.h"
#include "ZentSDK/XML/ParserSupport/XercesScope.h"

#include <xercesc/util/XMLChar.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

namespace {

// A prefix that keeps the document namespace-correct: a name without a
// colon (the empty text would declare "xmlns:"), none that XML reserves,
// and none that the root binds to another namespace beside the document's
// own (the same attribute twice).
bool isWritablePrefix(std::wstring const& prefix, DocumentKind const& kind)
{
    if (prefix == L"xml" || prefix == L"xmlns")
        return false;
    for (wchar_t const* bound : kind.boundPrefixes)
        if (prefix == bound)
            return false;
    xercesc_x::xstring name;
    try {
        name = xercesc_x::w2x(prefix.c_str());
    } catch (...) {
        return false; // not even text
    }
    return !name.empty() && xercesc::XMLChar1_0::isValidNCName(name.c_str(), name.size());
}

// The bytes of a document as the printer hands them on, in pieces of their
// own mapping: a piece is given back to the system as soon as it is copied
// into the document's one buffer, so the document is never held twice (a
// stream into memory grows by doubling, and its text was then copied).
class Pieces : public xercesc::BinOutputStream {
public:
    static constexpr std::size_t PieceSize = std::size_t{4} << 20;

    Pieces() = default;
    Pieces(Pieces const&) = delete;
    Pieces& operator=(Pieces const&) = delete;
    ~Pieces() override
    {
        for (Piece const& piece : pieces_)
            ::munmap(piece.bytes, PieceSize);
    }

    XMLFilePos curPos() const override { return size_; }
    void writeBytes(XMLByte const* toWrite, XMLSize_t count) override
    {
        while (count > 0) {
            if (pieces_.empty() || pieces_.back().used == PieceSize)
                addPiece();
            Piece& piece = pieces_.back();
            std::size_t const step = std::min<std::size_t>(count, PieceSize - piece.used);
            std::memcpy(piece.bytes + piece.used, toWrite, step);
            piece.used += step;
            size_ += step;
            toWrite += step;
            count -= step;
        }
    }

    // Moves the bytes into `out` (empty, of any contiguous container of
    // bytes), freeing each piece as it goes.
    template <class Container>
    void moveInto(Container& out)
    {
        out.reserve(size_);
        for (Piece& piece : pieces_) {
            out.insert(out.end(), piece.bytes, piece.bytes + piece.used);
            ::munmap(piece.bytes, PieceSize);
            piece.bytes = nullptr;
        }
        pieces_.clear();
        size_ = 0;
    }

private:
    struct Piece {
        unsigned char* bytes;
        std::size_t used;
    };

    void addPiece()
    {
        pieces_.reserve(pieces_.size() + 1); // so that a mapping made is never lost
        void* const bytes = ::mmap(nullptr, PieceSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bytes == MAP_FAILED)
            throw std::bad_alloc();
        pieces_.push_back({static_cast<unsigned char*>(bytes), 0});
    }

    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

template <class Container>
Container writtenDocument(GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind)
{
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "no root element");
    assertionCheck(__FILE__, __LINE__, xercesc_x::xercesReady(), SDKError::Internal, "the XML platform is not initialised");
    if (prefix != nullptr && !isWritablePrefix(prefix, kind))
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, L"invalid prefix: \"" + std::wstring(prefix) + L"\"");
    Pieces pieces;
    managerCall([&] {
        xercesc_x::SAX2PrettyPrinter printer(&pieces);
        printer.startDocument();
        root->serialize(&printer, prefix, nullptr);
        printer.endDocument();
    });
    Container out;
    pieces.moveInto(out);
    return out;
}

} // namespace

std::string documentText(GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind)
{
    return writtenDocument<std::string>(root, prefix, kind);
}

std::vector<unsigned char> documentBytes(GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind)
{
    return writtenDocument<std::vector<unsigned char>>(root, prefix, kind);
}

void writeDocument(std::ostream& out, GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind)
{
    std::string const bytes = documentText(root, prefix, kind);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    assertionCheck(__FILE__, __LINE__, !out.fail(), SDKError::FileWrite, kind.word);
}

} // namespace ZENTCORE::GDXML
