/*
 * Puts the same bytes through two write-and-reread passes, unprefixed then prefixed, each aborting
 * on unequal writings.
 */
#include "IndexFileFuzz.h"

#include "DocumentFuzz.h"

#include "ZentSDK/XML/IndexFileManager.h"

int fuzzIndexFile(std::uint8_t const* data, std::size_t size)
{
    using ZENTCORE::GDXML::IndexFileManager;
    // Every index the reader accepts writes back.
    DocumentFuzz::readsBack<IndexFileManager>(data, size, nullptr, DocumentFuzz::Writing::Always);
    // Parses the bytes afresh, since each pass makes its own managers.
    return DocumentFuzz::readsBack<IndexFileManager>(data, size, L"if", DocumentFuzz::Writing::Always);
}
