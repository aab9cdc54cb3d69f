// The fuzz entry point of the SMIL reader: any bytes are parsed by the SMIL
// document object; a tree that was read (also one whose search failed after
// reading) is written without prefix, read back and written again, and the
// two writings must be equal. Returns 0; a failure of that property aborts.
// Every other outcome (a tree, or an SDKException) is normal.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzSMI(std::uint8_t const* data, std::size_t size);
