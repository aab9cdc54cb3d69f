#include "ConverterLibrary/EngineSupport.h"

#include "Foundation/Exception.h"

namespace Pald {

void throwMovieConversionException(long status, std::string const& reason)
{
    throw Foundation::Exception(MovieConversionExceptionName, reason, {{"status", Foundation::Value(status)}});
}

void ThrowOOM(std::string const& reason)
{
    throw Foundation::Exception(OutOfMemoryExceptionName, reason);
}

void ThrowOOMConverterPictureEssence()
{
    ThrowOOM("The importer ran out of memory while processing the picture essence");
}

void ThrowOOMConverterSoundEssence()
{
    ThrowOOM("The importer ran out of memory while processing the sound essence");
}

std::array<std::uint8_t, 4> ConvertToBER(std::uint32_t length)
{
    return {0x83, static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length)};
}

} // namespace Pald
