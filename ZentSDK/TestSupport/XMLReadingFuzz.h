// The fuzz entry point of the shared reading pattern: any bytes are read as
// a document through the test document's parser; a tree that was read is
// written, read back and written again, and the two writings must be equal.
// Returns 0; a failure of that property aborts. Every other outcome (a tree,
// or an SDKException) is normal.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzOne(std::uint8_t const* data, std::size_t size);
