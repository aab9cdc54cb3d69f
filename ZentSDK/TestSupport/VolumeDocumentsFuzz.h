// The fuzz entry points of the volume documents' readers: any bytes are read
// as ALIAS.XML or DISCMETA.XML through the document's manager, and what is
// read must be written so that it reads back the same (DocumentFuzz.h).
// Each returns 0; a failure of the property aborts.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzAliasList(std::uint8_t const* data, std::size_t size);
int fuzzDiscMeta(std::uint8_t const* data, std::size_t size);
