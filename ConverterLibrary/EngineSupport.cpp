#include "ConverterLibrary/EngineSupport.h"

#include "Foundation/Exception.h"

namespace Pald {

void throwMovieConversionException(long status, std::string const& reason)
{
    throw Foundation::Exception(MovieConversionExceptionName, reason, {{"status", Foundation::Value(status)}});
}

std::array<std::uint8_t, 4> ConvertToBER(std::uint32_t length)
{
    return {0x83, static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length)};
}

} // namespace Pald
