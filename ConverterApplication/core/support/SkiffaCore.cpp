/*
 * Answers the version as a string made from SKIFFA_VERSION.
 */
#include "ConverterApplication/core/support/SkiffaCore.h"

namespace SkiffaCore {

std::string version()
{
    return SKIFFA_VERSION;
}

} // namespace SkiffaCore
