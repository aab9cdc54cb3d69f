#include "NonRealTimeMetaFuzz.h"

#include "DocumentFuzz.h"

#include "ZentSDK/XML/NonRealTimeMetaManager.h"

int fuzzNonRealTimeMeta(std::uint8_t const* data, std::size_t size)
{
    using ZENTCORE::GDXML::NonRealTimeMetaManager;
    DocumentFuzz::readsBack<NonRealTimeMetaManager>(data, size);
    // A document written under a prefix must keep what it says, its version
    // included.
    return DocumentFuzz::readsBack<NonRealTimeMetaManager>(data, size, L"nrt");
}
