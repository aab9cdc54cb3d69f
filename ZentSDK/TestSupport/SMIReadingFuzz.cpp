#include "SMIReadingFuzz.h"

#include "ZentSDK/XML/SMIManager.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The document written from the tree read from `text`; empty when nothing
// was read.
std::string rewrite(std::string const& text)
{
    ZENTCORE::GDXML::SMIManager manager;
    std::istringstream in(text);
    try {
        manager.parse(in);
    } catch (ZENTCORE::SDKException const&) {
    }
    if (!manager.getRoot())
        return {};
    std::ostringstream out;
    try {
        manager.serialize(out, nullptr);
    } catch (ZENTCORE::SDKException const&) {
        std::abort(); // a tree that was read has everything its writing needs
    }
    return out.str();
}

} // namespace

int fuzzSMI(std::uint8_t const* data, std::size_t size)
{
    std::string const written = rewrite(std::string(reinterpret_cast<char const*>(data), size));
    if (!written.empty() && rewrite(written) != written)
        std::abort();
    return 0;
}
