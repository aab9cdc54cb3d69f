/*
 * Turns a false result or nonzero error code into an exception carrying the caller's text.
 */
#include "QuickTimeImportComponent/Dovin/nsErrorChecking.h"

#include "WexoFile/WexoException.h"

#include <iostream>

namespace nsErrorChecking {

void ThrowIfFail(bool ok, char const* text)
{
    if (!ok)
        throw nsWexoException::WexoException(text, -301, "");
}

void ThrowIfFail(long error, char const* text)
{
    if (error != 0) {
        // The exception has no room for this number, so it is written here.
        std::cerr << text << ": " << error << std::endl;
        throw nsWexoException::WexoException(text, -301, "");
    }
}

} // namespace nsErrorChecking
