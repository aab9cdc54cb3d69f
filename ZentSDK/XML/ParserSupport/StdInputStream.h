// Xerces' input stream over a standard input stream (not owned). It delivers
// at most MaximumDocumentSize bytes: a document from a medium that is larger
// is refused, and the stream notes in `limitReached` that bytes were left.
#pragma once

#include <xercesc/util/BinInputStream.hpp>

#include <cstdint>
#include <istream>

namespace xercesc_x {

inline constexpr std::uint64_t MaximumDocumentSize = 64ull * 1024 * 1024;

class StdInputStream : public xercesc::BinInputStream {
public:
    // `limitReached`, when not null, is set once input remains beyond the
    // limit; it must outlive the stream.
    explicit StdInputStream(std::istream& in, bool* limitReached = nullptr);

    // The bytes delivered so far.
    XMLFilePos curPos() const override;
    // Up to maxToRead bytes; 0 at the end of the input, at the limit, or
    // once the standard stream has failed.
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override;
    XMLCh const* getContentType() const override;

private:
    std::istream& in_;
    bool* limitReached_;
    std::uint64_t delivered_ = 0;
};

} // namespace xercesc_x
