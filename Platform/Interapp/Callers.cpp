#include "Interapp/Callers.h"

#include "Foundation/Exception.h"

namespace Interapp {
namespace {

// The length of the control character at `at`; 0 for none.
std::size_t controlLength(std::string_view text, std::size_t at)
{
    auto const c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F)
        return 1;
    // U+0080 to U+009F: 0xC2 then 0x80 to 0x9F (a terminal reads 0x9B as
    // the start of a control sequence).
    if (c == 0xC2 && at + 1 < text.size()) {
        auto const next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F)
            return 2;
    }
    return 0;
}

} // namespace

void checkRequestEntries(std::size_t count, std::size_t limit)
{
    if (count > limit)
        throw Foundation::Exception("InvalidArgs", "A request may carry at most " + std::to_string(limit) +
                                                       " entries; this one carries " + std::to_string(count));
}

bool admitsCaller(std::optional<std::uint32_t> callerUser, std::uint32_t ownUser)
{
    return callerUser.has_value() && *callerUser == ownUser;
}

std::string withoutControlCharacters(std::string_view text, char replacement)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const length = controlLength(text, at);
        if (length == 0) {
            out += text[at++];
            continue;
        }
        out += replacement;
        at += length;
    }
    return out;
}

bool hasControlCharacters(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at)
        if (controlLength(text, at) != 0)
            return true;
    return false;
}

} // namespace Interapp
