#include "KLV/Assertion.h"

#include <utility>

namespace util {

namespace {

struct Refusal {
    // The condition, or its beginning for a call's check with its status.
    char const* check;
    char const* words;
};

// The checks that refuse files of other writers. Each sentence says what
// the file is and what this system reads instead.
constexpr Refusal refusals[] = {
    {"AES3AudioDescriptor has 1 channel",
     "A clip with several sound channels in one AES3 track is not a clip this system reads: it reads clips with "
     "one AES3 track per sound channel"},
    {"AES3AudioDescriptor has 1 fixedChannelStatusData",
     "A clip with several sound channels in one AES3 track is not a clip this system reads: it reads clips with "
     "one AES3 track per sound channel"},
    {"recognized essence container",
     "The clip's essence container is not one this system reads: it reads D-10, DV, MPEG HD long-GOP and proxy "
     "clips in their own containers"},
    {"unsupported operationalPattern value",
     "The file is not an MXF clip of operational pattern OP1a, the only kind this system reads"},
};

} // namespace

char const* refusalInWords(std::string const& check)
{
    for (Refusal const& refusal : refusals)
        if (check.compare(0, std::char_traits<char>::length(refusal.check), refusal.check) == 0)
            return refusal.words;
    return nullptr;
}

assertion_failure::assertion_failure(std::string const& text) : check_(text)
{
    char const* const words = refusalInWords(text);
    refusal_ = words != nullptr;
    message_ = refusal_ ? std::string(words) : "assertion failure: " + text;
}

assertion_failure::assertion_failure(std::string check, std::string words)
    : check_(std::move(check)), message_(std::move(words)), refusal_(true)
{
}

char const* assertion_failure::what() const noexcept
{
    return message_.c_str();
}

void assertion_fail(char const* text)
{
    throw assertion_failure(text);
}

} // namespace util
