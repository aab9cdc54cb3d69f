/*
 * Passes the bytes unchanged to one shared read-back check, instantiated with the manager of the
 * alias list or of the disc metadata.
 */
#include "VolumeDocumentsFuzz.h"

#include "DocumentFuzz.h"

#include "ZentSDK/XML/AliasListManager.h"
#include "ZentSDK/XML/DiscMetaManager.h"

int fuzzAliasList(std::uint8_t const* data, std::size_t size)
{
    return DocumentFuzz::readsBack<ZENTCORE::GDXML::AliasListManager>(data, size);
}

int fuzzDiscMeta(std::uint8_t const* data, std::size_t size)
{
    return DocumentFuzz::readsBack<ZENTCORE::GDXML::DiscMetaManager>(data, size);
}
