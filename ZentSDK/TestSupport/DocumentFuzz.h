// The property every document reader is fuzzed for: any bytes are read as a
// document through a manager; a tree that was read and can be written is
// written, read back and written again, and the two writings must be equal.
// A reader whose every tree must write back (Writing::Always) fails the
// property too when a tree it read cannot be written. A failure of the
// property aborts; every other outcome (a tree, or an SDKException) is
// normal.
#pragma once

#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace DocumentFuzz {

enum class Writing { MayFail, Always };

// The document written (under `prefix`, when it is not null) from the tree
// `Manager` reads from `text`; empty when the text is refused or the tree
// cannot be written, and then `read` says whether it was read.
template <class Manager>
std::string rewrite(std::string const& text, wchar_t const* prefix = nullptr, bool* read = nullptr)
{
    Manager manager;
    std::istringstream in(text);
    std::ostringstream out;
    if (read != nullptr)
        *read = false;
    try {
        manager.parse(in);
        if (read != nullptr)
            *read = true;
        manager.serialize(out, prefix);
    } catch (ZENTCORE::SDKException const&) {
        return {};
    }
    return out.str();
}

template <class Manager>
int readsBack(std::uint8_t const* data, std::size_t size, wchar_t const* prefix = nullptr,
              Writing writing = Writing::MayFail)
{
    bool read = false;
    std::string const written =
        rewrite<Manager>(std::string(reinterpret_cast<char const*>(data), size), prefix, &read);
    if (read && written.empty() && writing == Writing::Always)
        std::abort();
    if (!written.empty() && rewrite<Manager>(written, prefix) != written)
        std::abort();
    return 0;
}

// The document, every beginning of it, copies with one byte changed every
// 5 bytes (into another character) and copies with the top bit of one byte
// flipped every 3 bytes (broken UTF-8): inputs for the property in the tests
// of a reader.
inline std::vector<std::string> damagedCopies(std::string const& document)
{
    std::vector<std::string> copies{document};
    for (std::size_t size = 0; size < document.size(); ++size)
        copies.push_back(document.substr(0, size));
    auto const damage = [&](std::size_t step, unsigned char bits) {
        for (std::size_t at = 0; at < document.size(); at += step) {
            std::string damaged = document;
            damaged[at] = static_cast<char>(damaged[at] ^ bits);
            copies.push_back(damaged);
        }
    };
    damage(5, 0x21);
    damage(3, 0x80);
    return copies;
}

} // namespace DocumentFuzz
