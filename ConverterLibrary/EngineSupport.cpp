/*
 * Throws the engine's named exceptions, encodes lengths and keeps repeated messages down.
 * logRepeatable() formats a message and asks the thread's innermost RepeatedLogScope whether it is
 * new; the scope counts repeats and logs the counts when it ends. Scopes are linked through outer_
 * with currentScope at the inner end, so they must end in reverse order on the thread that made
 * them.
 */
#include "ConverterLibrary/EngineSupport.h"

#include "Foundation/Exception.h"

#include <cstdarg>
#include <cstdio>

namespace Pald {

namespace {

// Null while no scope lives on this thread.
thread_local RepeatedLogScope* currentScope = nullptr;

} // namespace

RepeatedLogScope::RepeatedLogScope() : outer_(currentScope)
{
    currentScope = this;
}

RepeatedLogScope::~RepeatedLogScope()
{
    // Done before the summary, so the outer scope is current again even if logging throws.
    currentScope = outer_;
    try {
        for (std::string const& text : order_)
            if (std::uint64_t const more = repeats_.at(text); more != 0)
                Foundation::log("%s (repeated %llu time%s)", text.c_str(), static_cast<unsigned long long>(more),
                                more == 1 ? "" : "s");
    } catch (...) {
        // A log that cannot be written loses its summary, nothing else.
    }
}

bool RepeatedLogScope::first(std::string const& text)
{
    // An existing entry is left as it is, so one lookup both finds and adds; a new text starts
    // with 0 repeats.
    auto const [entry, added] = repeats_.try_emplace(text, 0);
    if (added) {
        order_.push_back(text);
        return true;
    }
    ++entry->second;
    return false;
}

void logRepeatable(char const* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // The measuring pass uses up its argument list, so the writing pass needs a copy.
    va_copy(again, arguments);
    int const length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A failed format gives a negative length and so an empty text.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    if (currentScope == nullptr || currentScope->first(text))
        Foundation::log("%s", text.c_str());
}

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
    // For example, 0x012345 becomes 83 01 23 45.
    return {0x83, static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length)};
}

} // namespace Pald
