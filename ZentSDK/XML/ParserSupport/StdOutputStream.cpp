/*
 * Passes Xerces' bytes on to a standard stream.
 */
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"

namespace xercesc_x {

StdOutputStream::StdOutputStream(std::ostream& out) : out_(out) {}

XMLFilePos StdOutputStream::curPos() const
{
    // tellp() gives -1 on a failed stream or one without positions, which would turn into a huge
    // unsigned value.
    std::streamoff const position = out_.tellp();
    return position < 0 ? 0 : static_cast<XMLFilePos>(position);
}

void StdOutputStream::writeBytes(XMLByte const* toWrite, XMLSize_t count)
{
    out_.write(reinterpret_cast<char const*>(toWrite), static_cast<std::streamsize>(count));
    out_.flush();
}

} // namespace xercesc_x
