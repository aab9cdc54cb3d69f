// The engine's error model and small shared codings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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

// Messages that a conversion may meet at every picture (a sequence header
// that the codec tables do not know, say). While a scope lives on a thread,
// logRepeatable on that thread logs each distinct text the first time only,
// and the scope's end logs, for each text that came again, how many more
// times it came: a minute of such a clip gives two lines, not a hundred.
// Without a scope every call logs. Scopes nest; the inner one collects.
class RepeatedLogScope {
public:
    RepeatedLogScope();
    ~RepeatedLogScope();
    RepeatedLogScope(RepeatedLogScope const&) = delete;
    RepeatedLogScope& operator=(RepeatedLogScope const&) = delete;

    // False when the text was logged in this scope before (it is counted).
    bool first(std::string const& text);

private:
    RepeatedLogScope* outer_;
    // Repeats after the first, by text; the texts in the order first met.
    std::unordered_map<std::string, std::uint64_t> repeats_;
    std::vector<std::string> order_;
};

void logRepeatable(char const* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Pald
