/*
 * Builds the fixed all-zero address anew for each caller.
 */
#include "ZentSDK/SDKCommon/GetEUI64Address.h"

namespace ZENTCORE {

std::vector<unsigned char> GetEUI64Address()
{
    return std::vector<unsigned char>(8, 0);
}

} // namespace ZENTCORE
