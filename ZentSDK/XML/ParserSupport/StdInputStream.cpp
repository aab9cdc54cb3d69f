/*
 * Feeds Xerces from a standard stream while counting the bytes in delivered_, which never passes
 * MaximumDocumentSize, so the subtraction in readBytes() cannot wrap.
 */
#include "ZentSDK/XML/ParserSupport/StdInputStream.h"

#include <algorithm>
#include <string>

namespace xercesc_x {

StdInputStream::StdInputStream(std::istream& in, bool* limitReached) : in_(in), limitReached_(limitReached) {}

XMLFilePos StdInputStream::curPos() const
{
    return delivered_;
}

XMLSize_t StdInputStream::readBytes(XMLByte* toFill, XMLSize_t maxToRead)
{
    std::uint64_t const room = MaximumDocumentSize - delivered_;
    // The peek tells a document of exactly the maximum size, which ends here and leaves the flag
    // unset, from a larger one.
    if (room == 0) {
        if (limitReached_ != nullptr && in_.peek() != std::istream::traits_type::eof())
            *limitReached_ = true;
        return 0;
    }
    std::streamsize const wanted = static_cast<std::streamsize>(std::min<std::uint64_t>(maxToRead, room));
    in_.read(reinterpret_cast<char*>(toFill), wanted);
    // A read cut short by the end of input fails, yet its bytes count.
    std::streamsize const got = in_.gcount();
    delivered_ += static_cast<std::uint64_t>(got);
    return static_cast<XMLSize_t>(got);
}

XMLCh const* StdInputStream::getContentType() const
{
    return nullptr;
}

} // namespace xercesc_x
