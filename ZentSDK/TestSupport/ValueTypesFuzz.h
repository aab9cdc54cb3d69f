// The fuzz entry point of the value types: any bytes, read as UTF-8 text, go
// to fromString of every value type and enumeration. A text that one accepts
// is written, and what is written must read back into a fresh object and be
// written again the same. Returns 0; a failure of that property, or any
// exception other than XMLException, aborts.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzValueTypes(std::uint8_t const* data, std::size_t size);
