// The system's EUI-64 address, written as the system id of the media profiles
// that volumes generate.
#pragma once

#include <vector>

namespace ZENTCORE {

// Eight zero bytes: the library does not identify the machine it runs on.
std::vector<unsigned char> GetEUI64Address();

} // namespace ZENTCORE
