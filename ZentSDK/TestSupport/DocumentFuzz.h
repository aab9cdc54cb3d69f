// The property every document reader is fuzzed for: any bytes are read as a
// document through a manager; a tree that was read and can be written is
// written, read back and written again, and the two writings must be equal.
// A failure of that property aborts; every other outcome (a tree, or an
// SDKException) is normal.
#pragma once

#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace DocumentFuzz {

// The document written from the tree `Manager` reads from `text`; empty when
// the text is refused or the tree cannot be written.
template <class Manager>
std::string rewrite(std::string const& text)
{
    Manager manager;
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

template <class Manager>
int readsBack(std::uint8_t const* data, std::size_t size)
{
    std::string const written = rewrite<Manager>(std::string(reinterpret_cast<char const*>(data), size));
    if (!written.empty() && rewrite<Manager>(written) != written)
        std::abort();
    return 0;
}

} // namespace DocumentFuzz
