// The fuzz entry point of the non-real-time metadata reader: any bytes are
// read as a clip's M01.XML through the manager; a document that was read and
// can be written (unprefixed, and under the prefix "nrt") must read back and
// be written again to the same text. Returns 0; a failure of that property
// aborts. Every other outcome (a document, a tree that cannot be written
// because it lacks a value its writing needs, or an SDKException) is normal.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzNonRealTimeMeta(std::uint8_t const* data, std::size_t size);
