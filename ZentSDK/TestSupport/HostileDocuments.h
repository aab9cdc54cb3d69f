// Pieces of hostile documents for the readers' tests.
#pragma once

#include <string>

// Internal entity declarations e0 to e<levels>: e0 holds `text`, each
// further one ten references to the one below. A reference to e<levels>
// makes 1 + 10 + ... + 10^levels expansions.
inline std::string nestedEntityDeclarations(int levels, std::string const& text)
{
    std::string declarations = "<!ENTITY e0 \"" + text + "\">";
    for (int level = 1; level <= levels; ++level) {
        declarations += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            declarations += "&e" + std::to_string(level - 1) + ";";
        declarations += "\">";
    }
    return declarations;
}
