// The fuzz entry point of the media profile's reader: any bytes are read as
// MEDIAPRO.XML through its manager, and what is read must be written so that
// it reads back the same (DocumentFuzz.h). Returns 0; a failure of the
// property aborts.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzMediaProfile(std::uint8_t const* data, std::size_t size);
