/*
 * Builds three read-only containers from the one StaticPrimerTable, each on the first call of its
 * accessor, so the lookups by tag and by label cannot drift from the table or from each other.
 */
#include "Labels/StreamLabels.h"

std::vector<std::pair<unsigned short, KLVKey>> const& getStaticPrimer()
{
    static std::vector<std::pair<unsigned short, KLVKey>> const primer(StaticPrimerTable.begin(),
                                                                       StaticPrimerTable.end());
    return primer;
}

std::map<unsigned short, KLVKey> const& getStaticPrimerKeys()
{
    static std::map<unsigned short, KLVKey> const keys(StaticPrimerTable.begin(), StaticPrimerTable.end());
    return keys;
}

std::map<KLVKey, unsigned short> const& getStaticPrimerTags()
{
    static std::map<KLVKey, unsigned short> const tags = [] {
        std::map<KLVKey, unsigned short> map;
        // Swaps each pair: the entry 0x3B05, PrefaceVersion is stored with PrefaceVersion as key.
        for (auto const& [tag, label] : StaticPrimerTable)
            map.emplace(label, tag);
        return map;
    }();
    return tags;
}
