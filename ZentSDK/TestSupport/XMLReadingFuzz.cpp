#include "XMLReadingFuzz.h"

#include "DocumentFuzz.h"
#include "TestDocument.h"

int fuzzOne(std::uint8_t const* data, std::size_t size)
{
    return DocumentFuzz::readsBack<TestDocument::TestManager>(data, size);
}
