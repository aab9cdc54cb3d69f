#include "XMLReadingFuzz.h"

#include "TestDocument.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The document written from the tree read from `text`; empty when the text
// is refused or the tree cannot be written.
std::string rewrite(std::string const& text)
{
    TestDocument::TestManager manager;
    std::istringstream in(text);
    std::ostringstream out;
    try {
        manager.parse(in);
        manager.serialize(out, nullptr);
    } catch (ZENTCORE::SDKException const&) {
        return {};
    }
    return out.str();
}

} // namespace

int fuzzOne(std::uint8_t const* data, std::size_t size)
{
    std::string const written = rewrite(std::string(reinterpret_cast<char const*>(data), size));
    if (!written.empty() && rewrite(written) != written)
        std::abort();
    return 0;
}
