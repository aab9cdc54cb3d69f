// The fuzz entry point of the index reader: any bytes are read as INDEX.XML
// through the index file manager; an index that was read is written
// (unprefixed and with the prefix "if": it must be), read back and written
// again, and the two writings must be equal. Returns 0; a failure of that property
// aborts. Every other outcome (an index, or an SDKException) is normal.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzIndexFile(std::uint8_t const* data, std::size_t size);
