// The fuzz entry point of the movie file reader: any bytes are read as a
// movie file. A movie that was read is asked what callers ask (durations,
// samples, references, timecodes, pictures), written into a file of its own,
// and what was written must read again. Returns 0; a failure of that property
// aborts. Every other outcome (a movie, or a refusal with a status) is normal.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzOne(std::uint8_t const* data, std::size_t size);
