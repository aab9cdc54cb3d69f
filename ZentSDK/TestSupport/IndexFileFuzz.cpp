#include "IndexFileFuzz.h"

#include "DocumentFuzz.h"

#include "ZentSDK/XML/IndexFileManager.h"

int fuzzIndexFile(std::uint8_t const* data, std::size_t size)
{
    using ZENTCORE::GDXML::IndexFileManager;
    DocumentFuzz::readsBack<IndexFileManager>(data, size);
    return DocumentFuzz::readsBack<IndexFileManager>(data, size, L"if");
}
