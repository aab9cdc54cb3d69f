// The engine's error model and small shared codings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Pald {

// The name of the conversion exception: a Foundation::Exception whose user
// information holds the QuickTime or engine status under "status" (-50 bad or
// missing input, -128 cancelled) and whose reason names the failed step.
inline constexpr char MovieConversionExceptionName[] = "Movie Conversion Exception";

[[noreturn]] void throwMovieConversionException(long status, std::string const& reason);

// Allocation failures of sample descriptions: a Foundation::Exception named
// "Out of memory" with the reason (the converter turns it into -50).
inline constexpr char OutOfMemoryExceptionName[] = "Out of memory";
[[noreturn]] void ThrowOOM(std::string const& reason);
[[noreturn]] void ThrowOOMConverterPictureEssence();
[[noreturn]] void ThrowOOMConverterSoundEssence();

// The four bytes of a BER long-form length as they lie in a KLV header: 0x83,
// then bits 23-16, 15-8 and 7-0 of the length (four bytes can say no more;
// the top eight bits are dropped).
std::array<std::uint8_t, 4> ConvertToBER(std::uint32_t length);

} // namespace Pald
