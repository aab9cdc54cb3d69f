/*
 * Sizes the caller's buffer to the requested count, then fills it from the stream, asserting that
 * the read succeeded.
 */
#include "WexoFile/FileHelpers.h"

#include "KLV/Assertion.h"

namespace nsFileHelpers {

void read(std::istream& stream, std::vector<unsigned char>& out, unsigned long long size)
{
    out.resize(size);
    stream.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    util::assertion_check(!stream.fail(), "successful read()");
}

} // namespace nsFileHelpers
