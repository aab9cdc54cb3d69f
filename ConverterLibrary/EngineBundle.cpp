#include "ConverterLibrary/EngineBundle.h"

namespace ConverterLibrary {

Foundation::Bundle const& engineBundle()
{
    // "major.minor" is the version people see, the patch level the build.
    static Foundation::Bundle const bundle(
        {{"CFBundleShortVersionString", SKIFFA_ENGINE_SHORT_VERSION}, {"CFBundleVersion", SKIFFA_ENGINE_BUILD_VERSION}},
        "");
    return bundle;
}

} // namespace ConverterLibrary
