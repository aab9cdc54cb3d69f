#include "VolumeDocumentsFuzz.h"

#include "DocumentFuzz.h"

#include "ZentSDK/XML/AliasListManager.h"

int fuzzAliasList(std::uint8_t const* data, std::size_t size)
{
    return DocumentFuzz::readsBack<ZENTCORE::GDXML::AliasListManager>(data, size);
}
